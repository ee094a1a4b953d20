#pragma once

// Connecting a test's main window to the meter simulator over loopback Modbus TCP, the way a user
// would from the connection settings, and telling when the engine has nothing left to do.

#include <gtest/gtest.h>

#include "app/dlg_main.h"
#include "app/window_test_support.h"
#include "res/ids.h"
#include "tools/meter-sim/meter_sim.h"

inline bool gEngineIdle(CDlgMain& dlg) {
  return dlg.m_Q8.m_bBusy.load() == 0 && dlg.m_Q8.m_ProcessType.load() == 0;
}

inline ::testing::AssertionResult gConnectToSim(CDlgMain& dlg, const CMeterSim& sim, PageHandle page,
                                                int timeoutMs) {
  CTransmitChanel* ch = dlg.m_Q8.GetTransmitChanel();
  ch->m_Kind = ChannelKind::kIp;
  ch->m_bTcp = 1;
  ch->m_Protocol = FrameProtocol::kModbusTcp;
  ch->m_IpAddress = "127.0.0.1";
  ch->m_Port = sim.Port();
  ch->m_Attempts = 2;
  ch->m_AnswerTimeout = 2;
  dlg.m_Q8.SetNetAddress(sim.Address());
  dlg.m_Q8.StartProcess(ProcessType::kConnect, page);
  if (gWaitFor([&] { return dlg.m_Q8.m_bConnected.load() == 1 && gEngineIdle(dlg); }, timeoutMs))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "not connected: " << dlg.GetItemText(ids::IDC_PROCESS_TEXT).toStdString();
}

// Returns at once when the window is not connected.
inline bool gDisconnectFromSim(CDlgMain& dlg, int timeoutMs) {
  if (dlg.m_Q8.m_bConnected.load() != 1) return true;
  dlg.m_Q8.StartProcess(ProcessType::kDisconnect, nullptr);
  return gWaitFor([&] { return dlg.m_Q8.m_bConnected.load() == 0 && gEngineIdle(dlg); }, timeoutMs);
}
