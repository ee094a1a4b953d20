#pragma once

// A main window for engine tests: it records every service call the worker makes, answers boxes
// and the password prompt from scripted queues, and lets a test wait for a recorded event.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/window_services.h"

struct RecordedBox {
  std::string text;
  std::string caption;
  UINT type = 0;
};

class CRecordingWindowServices : public CWindowServices {
 public:
  // Answer for a box when no scripted answer is queued.
  int defaultBoxAnswer = IDOK;
  // Answer of the password prompt when none is queued: cancelled.
  std::deque<std::string> passwords;
  std::deque<int> boxAnswers;
  TunesSnapshot tunes;
  DebugPageInfo debugPage;
  KeyAccessSettings keySettings;
  std::string connectionName;
  std::vector<PageKind> pages;
  PageKind currentPage = PageKind::None;
  int infoCategory = 0;
  // Called on the worker thread when a box is shown, before its answer is taken.
  std::function<void(const RecordedBox&)> onBox;
  // Called on the worker thread when the password prompt opens; may block, as a user would.
  std::function<void()> onPasswordPrompt;
  // The prompt stays open until the window begins closing, as one the user never answers.
  bool holdPasswordPrompt = false;
  // Called on the worker thread after the count of each notification, outside the lock: a test
  // may move a clock on or change the meter at a known point of the poll.
  std::function<void()> onNewSample;
  std::function<void()> onPagesNotified;
  std::function<void()> onKalibrStep;
  // Called on the worker thread after each process text is recorded; may block.
  std::function<void(const std::string&)> onProcessText;
  // Called on the worker thread with each monitor line, before it is recorded: a test may note
  // the time or act as the user at a known point of a process. Set before the worker starts.
  std::function<void(const std::string&)> onMonitorText;

  // What the main window does first when it closes: every call of the worker returns at once, a
  // box with IDCANCEL, an open prompt cancelled.
  void BeginClosing() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_bClosing = true;
    m_Changed.notify_all();
  }

  bool HasWindow() override { return true; }
  BOOL IsWndInitialized() override { return TRUE; }
  bool IsTreeCreated() override { return true; }

  int ThreadMessageBox(const std::string& text, const std::string& caption, UINT type) override {
    RecordedBox box{text, caption, type};
    if (onBox) onBox(box);
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_bClosing) return IDCANCEL;
    m_Boxes.push_back(box);
    int answer = defaultBoxAnswer;
    if (!boxAnswers.empty()) {
      answer = boxAnswers.front();
      boxAnswers.pop_front();
    }
    m_Changed.notify_all();
    return answer;
  }
  void ThreadMonitorText(const std::string& text, int) override {
    if (onMonitorText) onMonitorText(text);
    Append(m_Monitor, text);
  }
  void ThreadSetLinkText(const std::string& text) override { Append(m_LinkTexts, text); }
  void ThreadSetProcessText(const std::string& text) override {
    // Taken before the text is recorded: a test that waits for this text may set the hook next.
    const auto hook = onProcessText;
    Append(m_ProcessTexts, text);
    if (hook) hook(text);
  }
  void ThreadSetAuxText(const std::string& text) override { Append(m_AuxTexts, text); }
  void ThreadUpdateErrorIcon() override { Count(m_ErrorIconRefreshes); }
  void ThreadSetDeviceLabel(const std::string& text) override { Append(m_DeviceLabels, text); }
  void NotifyPages() override {
    Count(m_PageNotifications);
    if (onPagesNotified) onPagesNotified();
  }
  int NotifyNewSample() override {
    Count(m_NewSamples);
    if (onNewSample) onNewSample();
    return 0;
  }
  int RequestGraphReplay() override {
    Count(m_GraphReplays);
    return 0;
  }
  void SendKalibrStep() override {
    Count(m_KalibrSteps);
    if (onKalibrStep) onKalibrStep();
  }
  void KickIdle() override { Count(m_KickIdles); }
  void UpdateErrorIcon() override { Count(m_ErrorIconUpdates); }
  void RefreshInfoPage() override { Count(m_InfoRefreshes); }
  void RefreshFilePages() override { Count(m_FileRefreshes); }
  void ShowFile() override { Count(m_ShownFiles); }
  void ShowArchive() override { Count(m_ShownArchives); }
  void BuildEventFilter() override { Count(m_EventFilters); }
  void ResetPageGraph(PageKind kind) override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_GraphResets.push_back(kind);
    m_Changed.notify_all();
  }
  void StartLampTimer(UINT timerId) override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_LampTimers.push_back(timerId);
  }
  int RunPasswordDialog(std::string& password) override {
    Count(m_PasswordPrompts);
    if (onPasswordPrompt) onPasswordPrompt();
    std::unique_lock<std::mutex> lock(m_Mutex);
    if (holdPasswordPrompt) m_Changed.wait(lock, [this] { return m_bClosing; });
    if (m_bClosing || passwords.empty()) return IDCANCEL;
    password = passwords.front();
    passwords.pop_front();
    return IDOK;
  }
  bool HasPage(PageKind kind) override {
    for (PageKind k : pages)
      if (k == kind) return true;
    return false;
  }
  // A page of the tests is the address of its PageKind.
  PageKind GetPageKind(PageHandle page) override {
    return page ? *static_cast<PageKind*>(page) : PageKind::None;
  }
  PageKind GetCurrentPageKind() override { return currentPage; }
  int GetInfoPageCategory() override { return infoCategory; }
  TunesSnapshot GetTunesSettings() override {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return tunes;
  }
  // Changes the settings while the worker may be reading them.
  void EditTunes(const std::function<void(TunesSnapshot&)>& edit) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    edit(tunes);
  }
  std::vector<AccessLevelName> GetAccessLevelNames() override {
    return {{0, "нет"}, {1, "пароль"}, {2, "ключ"}, {4, "кнопка"}};
  }
  DebugPageInfo GetDebugPageInfo() override { return debugPage; }
  KeyAccessSettings GetKeyAccessSettings() override { return keySettings; }
  std::string GetConnectionName() override { return connectionName; }
  CLogFile* GetErrorLog() override { return nullptr; }
  CCritSection* GetErrorLogLock() override { return nullptr; }

  // Copies taken under the lock, so a test may read while the worker runs.
  std::vector<RecordedBox> Boxes() { return Copy(m_Boxes); }
  std::vector<std::string> Monitor() { return Copy(m_Monitor); }
  std::vector<std::string> ProcessTexts() { return Copy(m_ProcessTexts); }
  std::vector<std::string> LinkTexts() { return Copy(m_LinkTexts); }
  std::vector<std::string> DeviceLabels() { return Copy(m_DeviceLabels); }
  std::vector<PageKind> GraphResets() { return Copy(m_GraphResets); }
  std::vector<UINT> LampTimers() { return Copy(m_LampTimers); }
  int PasswordPrompts() { return Get(m_PasswordPrompts); }
  int ErrorIconUpdates() { return Get(m_ErrorIconUpdates); }
  int InfoRefreshes() { return Get(m_InfoRefreshes); }
  int ShownFiles() { return Get(m_ShownFiles); }
  int ShownArchives() { return Get(m_ShownArchives); }
  int EventFilters() { return Get(m_EventFilters); }
  int KickIdles() { return Get(m_KickIdles); }
  int PageNotifications() { return Get(m_PageNotifications); }
  int NewSamples() { return Get(m_NewSamples); }
  int GraphReplays() { return Get(m_GraphReplays); }
  int KalibrSteps() { return Get(m_KalibrSteps); }

  // True when the monitor holds a line containing the text.
  bool MonitorHas(const std::string& part) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const auto& line : m_Monitor)
      if (line.find(part) != std::string::npos) return true;
    return false;
  }
  // Waits (generously) until pred holds; pred runs under no lock and may call the getters.
  bool WaitFor(const std::function<bool()>& pred, int seconds = 60) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::unique_lock<std::mutex> lock(m_Mutex);
    while (true) {
      lock.unlock();
      if (pred()) return true;
      lock.lock();
      if (m_Changed.wait_until(lock, std::min(until, std::chrono::steady_clock::now() +
                                                          std::chrono::milliseconds(20))) ==
              std::cv_status::timeout &&
          std::chrono::steady_clock::now() >= until) {
        lock.unlock();
        return pred();
      }
    }
  }
  // Waits until the process text is one of the worker's result texts, and returns it.
  std::string WaitForResultText(size_t afterCount, int seconds = 90) {
    std::string result;
    WaitFor(
        [&] {
          auto texts = ProcessTexts();
          for (size_t i = afterCount; i < texts.size(); ++i)
            if (IsResultText(texts[i])) {
              result = texts[i];
              return true;
            }
          return false;
        },
        seconds);
    return result;
  }
  static bool IsResultText(const std::string& t) {
    return t == "Операция успешно завершена!" || t == "Операция завершена НЕ успешно!" ||
           t == "Операция завершена пользователем!";
  }

 private:
  void Append(std::vector<std::string>& to, const std::string& text) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    to.push_back(text);
    m_Changed.notify_all();
  }
  void Count(int& counter) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    ++counter;
    m_Changed.notify_all();
  }
  int Get(const int& counter) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return counter;
  }
  template <class T>
  std::vector<T> Copy(const std::vector<T>& v) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return v;
  }

  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  bool m_bClosing = false;
  std::vector<RecordedBox> m_Boxes;
  std::vector<std::string> m_Monitor, m_LinkTexts, m_ProcessTexts, m_AuxTexts, m_DeviceLabels;
  std::vector<PageKind> m_GraphResets;
  std::vector<UINT> m_LampTimers;
  int m_ErrorIconRefreshes = 0, m_PageNotifications = 0, m_NewSamples = 0, m_GraphReplays = 0;
  int m_KalibrSteps = 0, m_KickIdles = 0, m_ErrorIconUpdates = 0, m_InfoRefreshes = 0;
  int m_FileRefreshes = 0, m_ShownFiles = 0, m_ShownArchives = 0, m_EventFilters = 0;
  int m_PasswordPrompts = 0;
};
