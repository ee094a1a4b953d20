/*
 * Creates a fresh engine for each test, passes processes to its worker and returns the result text
 * that the window records. SetUp attaches neither the window, the log folder nor the line to the
 * engine, so a derived fixture has to do that before calling Connect. TearDown stops the worker
 * before the engine, the simulator and the folder go.
 */
#pragma once

// The flow meter engine with its real worker, the recording window and a scratch folder for its
// logs, against the meter simulator; the engine's test fixtures build on it and choose the line.

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>
#include <gtest/gtest.h>

#include "engine/cq8.h"
#include "engine/recording_window_services.h"
#include "link/com_port_map.h"
#include "tools/meter-sim/meter_sim.h"

class EngineFixture : public ::testing::Test {
 protected:
  static constexpr const char* kOk = "Операция успешно завершена!";
  static constexpr const char* kFailed = "Операция завершена НЕ успешно!";
  static constexpr const char* kByUser = "Операция завершена пользователем!";

  void SetUp() override {
    char pattern[] = "/tmp/q8engine-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    m_LogDir = pattern;
    m_pQ8 = std::make_unique<CQ8>();
  }

  void TearDown() override {
    if (HasFailure()) {
      for (const RecordedBox& b : m_Wnd.Boxes()) std::cerr << "box: " << b.text << "\n";
      auto lines = m_Wnd.Monitor();
      // Prints the last 300 lines at most: with 450 recorded, i starts at 150. The size is tested
      // first because the unsigned subtraction would wrap on a shorter log.
      for (size_t i = lines.size() > 300 ? lines.size() - 300 : 0; i < lines.size(); ++i)
        std::cerr << "monitor: " << lines[i];
    }
    m_Wnd.BeginClosing();
    m_pQ8->ClearProcessQueue();
    m_pQ8->InterruptProcess(InterruptType::kUser);
    m_pQ8->StopWorker();
    m_pQ8->GetTransmitChanel()->Disconnect();
    m_pQ8->GetFrequencymeter()->GetTransmitChanel()->Disconnect();
    m_pQ8.reset();
    m_Sim.Stop();
    gClearComPortMap();
    std::filesystem::remove_all(m_LogDir);
  }

  // Queues the process and waits for the worker's result text.
  std::string Run(int process, PageHandle page = nullptr) {
    // Counted before the start: a quick worker could otherwise post its text ahead of the count,
    // and the wait would miss it.
    size_t before = m_Wnd.ProcessTexts().size();
    m_pQ8->StartProcess(process, page);
    return m_Wnd.WaitForResultText(before);
  }
  std::string Run(ProcessRequest request, PageHandle page = nullptr) {
    size_t before = m_Wnd.ProcessTexts().size();
    m_pQ8->StartProcess(std::move(request), page);
    return m_Wnd.WaitForResultText(before);
  }

  std::string Connect() { return Run(ProcessType::kConnect); }

  bool BoxShown(const std::string& text) {
    for (const RecordedBox& b : m_Wnd.Boxes())
      if (b.text == text) return true;
    return false;
  }

  std::string m_LogDir;
  CMeterSim m_Sim;
  CRecordingWindowServices m_Wnd;
  std::unique_ptr<CQ8> m_pQ8;
};
