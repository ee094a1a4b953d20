#pragma once

// The flow meter engine with its real worker against the meter simulator over TCP and, when a test
// asks for it, the pulse counter simulator over UDP with a clock that moves only when told.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <stdlib.h>
#include <gtest/gtest.h>

#include "common/event.h"
#include "engine/cq8.h"
#include "engine/engine_fixture.h"
#include "engine/poll_clocks.h"
#include "engine/recording_window_services.h"
#include "link/ip_channel.h"
#include "tools/meter-sim/meter_sim.h"
#include "tools/meter-sim/pulse_counter_sim.h"

// What a hook of the recording window collects. The worker calls the hooks until the fixture
// stops it, after the test's body has returned, so a hook owns what it writes to.
template <class T>
struct SharedRecord {
  std::mutex mutex;
  T value;
};

class MeasurementTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    m_Sim.SetReadingsFrozen(true);
    // Quick passes: a test waits for samples, never for the time itself.
    m_Wnd.tunes.ReadCurrentPeriod = 20;
    m_Wnd.tunes.KalibrGoodPointsCnt = 3;
  }

  void TearDown() override {
    EngineFixture::TearDown();
    m_Counter.Stop();
  }

  // The pulse counter on 127.0.0.3 for every reference meter, inputs as given (-1: meter unused).
  void UseCounter(std::vector<int> inputs) {
    m_Counter.SetManualClock(true);
    ASSERT_TRUE(m_Counter.StartUdp("127.0.0.3", 0)) << m_Counter.LastError();
    m_Wnd.tunes.FreqPresent = 1;
    for (int i = 0; i < 4; ++i) {
      m_Wnd.tunes.FreqChanel[i] = i < static_cast<int>(inputs.size()) ? inputs[i] : -1;
      m_Wnd.tunes.FreqIpAddress[i] = "127.0.0.3";
      m_Wnd.tunes.FreqIpPort[i] = m_Counter.Port();
      m_Wnd.tunes.FreqIsTcp[i] = 0;
    }
    // What the main window puts into the counter's channel when it connects.
    CTransmitChanel* ch = m_pQ8->GetFrequencymeter()->GetTransmitChanel();
    PointChannelAt(ch, false, FrameProtocol::kPulseCounter, "127.0.0.3", m_Counter.Port());
    ch->m_AnswerTimeout = 3;
    ch->m_Attempts = 2;
  }

  void Start(BYTE attempts = 2, WORD timeoutS = 1) {
    ASSERT_TRUE(m_Sim.StartTcp("127.0.0.1", 0)) << m_Sim.LastError();
    CTransmitChanel* ch = m_pQ8->GetTransmitChanel();
    PointChannelAt(ch, true, FrameProtocol::kModbusTcp, "127.0.0.1", m_Sim.Port());
    ch->m_Attempts = attempts;
    ch->m_AnswerTimeout = timeoutS;
    m_pQ8->SetNetAddress(m_Sim.Address());
    ASSERT_TRUE(m_pQ8->Init(&m_Wnd, 0, m_LogDir));
  }

  // Waits until the history holds n samples (generously).
  bool WaitForSamples(int n) {
    return m_Wnd.WaitFor([&] { return m_pQ8->SampleCount() >= n; });
  }

  // The registers the meter was asked to write, in order, among those named.
  std::vector<WORD> WrittenRegisters(const std::vector<WORD>& of) {
    std::vector<WORD> out;
    for (const SimLogEntry& e : m_Sim.Log()) {
      if (e.function != 0x10 || !e.answered || e.exception != 0) continue;
      for (WORD r : of)
        if (e.start <= r && r < e.start + e.quantity) out.push_back(r);
    }
    return out;
  }

  CPulseCounterSim m_Counter;
};
