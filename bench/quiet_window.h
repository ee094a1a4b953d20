#pragma once

// The main window as the engine sees it in a benchmark: it does nothing with what it is told, so
// that the figures are the engine's and the line's. It counts the samples of the readings poll and
// the ends of processes, so that a benchmark knows when the work it queued is done.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "engine/window_services.h"

class CQuietWindow : public CWindowServices {
 public:
  std::atomic<int> samples{0};

  // The worker tells the window before and after every process.
  int KickIdles() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_KickIdles;
  }
  // Waits until the window has been told count times in all; false after ms.
  bool WaitForKickIdles(int count, int ms) {
    std::unique_lock<std::mutex> lock(m_Lock);
    return m_Changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_KickIdles >= count; });
  }

  bool HasWindow() override { return true; }
  BOOL IsWndInitialized() override { return TRUE; }
  bool IsTreeCreated() override { return true; }
  int ThreadMessageBox(const std::string&, const std::string&, UINT) override { return IDOK; }
  void ThreadMonitorText(const std::string&, int) override {}
  void ThreadSetLinkText(const std::string&) override {}
  void ThreadSetProcessText(const std::string&) override {}
  void ThreadSetAuxText(const std::string&) override {}
  void ThreadUpdateErrorIcon() override {}
  void ThreadSetDeviceLabel(const std::string&) override {}
  void NotifyPages() override {}
  int NotifyNewSample() override {
    ++samples;
    return 0;
  }
  int RequestGraphReplay() override { return 0; }
  void SendKalibrStep() override {}
  void KickIdle() override {
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      ++m_KickIdles;
    }
    m_Changed.notify_all();
  }
  void UpdateErrorIcon() override {}
  void RefreshInfoPage() override {}
  void RefreshFilePages() override {}
  void ShowFile() override {}
  void ShowArchive() override {}
  void BuildEventFilter() override {}
  void ResetPageGraph(PageKind) override {}
  void StartLampTimer(UINT) override {}
  int RunPasswordDialog(std::string&) override { return IDCANCEL; }
  bool HasPage(PageKind) override { return false; }
  PageKind GetPageKind(PageHandle) override { return PageKind::None; }
  PageKind GetCurrentPageKind() override { return PageKind::None; }
  int GetInfoPageCategory() override { return 0; }
  TunesSnapshot GetTunesSettings() override { return TunesSnapshot{}; }
  std::vector<AccessLevelName> GetAccessLevelNames() override { return {}; }
  DebugPageInfo GetDebugPageInfo() override { return {}; }
  KeyAccessSettings GetKeyAccessSettings() override { return {}; }
  std::string GetConnectionName() override { return {}; }
  CLogFile* GetErrorLog() override { return nullptr; }
  CCritSection* GetErrorLogLock() override { return nullptr; }

 private:
  std::mutex m_Lock;
  std::condition_variable m_Changed;
  int m_KickIdles = 0;
};
