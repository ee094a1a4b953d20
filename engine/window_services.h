#pragma once

// What the device engine needs from the main window. The engine runs on its own worker thread and
// never touches a widget: every visible effect goes through these services, which the main window
// carries to the window thread (a call made on the window thread itself runs directly), in the order
// they were made. Once the window has begun closing, every service returns at once: a box answers
// IDCANCEL, the password prompt is cancelled, notifications are dropped.
//
// The numbers of the worker messages are kept so that logs and tests name them alike.

#include <string>
#include <vector>

#include "common/types.h"

class CLogFile;
class CCritSection;

enum WorkerMessage : UINT {
  WM_THREAD_MESSAGEBOX = WM_USER + 10,
  WM_THREAD_MONITORTEXT = WM_USER + 11,
  WM_THREAD_LINKTEXT = WM_USER + 12,
  WM_THREAD_PROCESSTEXT = WM_USER + 13,
  WM_THREAD_AUXTEXT = WM_USER + 14,
  WM_PAGE_CONTROLTEXT = WM_USER + 15,
  WM_THREAD_ERRORICON = WM_USER + 16,
  WM_THREAD_DEVICELABEL = WM_USER + 17,
  WM_REFRESH_CURRENT_PAGE = WM_USER + 18,
  WM_KALIBR_STEP = WM_USER + 19,
  WM_NEW_VALUES = WM_USER + 20,
  WM_NEW_SAMPLE = WM_USER + 21,
  WM_REPLAY_GRAPHS = WM_USER + 23,
};

// Sent before and after every process so that the window updates its command states.
constexpr UINT WM_KICKIDLE = 0x036A;

// Timers of the main window that the traffic callbacks start (1 ms): each lights its lamp and
// starts the timer numbered after it, which puts the lamp out 50 ms later.
constexpr UINT kLampTimerDeviceReceive = 1026;
constexpr UINT kLampTimerDeviceTransmit = 1028;
constexpr UINT kLampTimerCounterReceive = 1030;
constexpr UINT kLampTimerCounterTransmit = 1032;

// An opaque page of the main window, as the engine keeps it in a queue entry; null when the
// request came from no page.
using PageHandle = void*;

// The section pages the engine asks about by class.
enum class PageKind {
  None = 0,
  DeviceInfo,  // CDlgDeviceInfo
  Current,     // CDlgCurrent
  Kalibr,      // CDlgKalibr3
  Debug,       // CDlgDebug
  Files,       // CDlgFiles: device file dump
  Files2,      // CDlgFiles2: event archive
  Files3,      // CDlgFiles3: value archive
  GroupWrite,  // CDlgGroupWrite
  Other,
};

// What the pulse counter expects before it takes requests over its network port ("RS32" as a
// little-endian word); a setting, this is only its default.
constexpr DWORD kDefaultCounterPermissionCode = 0x32335352;

// The settings record fields the engine reads while it polls and calibrates, as one copy taken
// when asked: the engine never holds a reference into the window's record.
struct TunesSnapshot {
  int FreqPresent = 0;
  DWORD FreqPermissionCode = kDefaultCounterPermissionCode;
  std::string FreqIpAddress[4] = {"192.168.1.1", "192.168.1.1", "192.168.1.1", "192.168.1.1"};
  int FreqIpPort[4] = {5000, 5000, 5000, 5000};
  int FreqIsTcp[4] = {0, 0, 0, 0};
  // Input of the pulse counter that measures reference meter i; -1: meter i not used.
  int FreqChanel[4] = {0, -1, -1, -1};
  double FreqK[4] = {1.0, 1.0, 1.0, 1.0};
  int FreqDu[4] = {32, 32, 32, 32};
  float FreqConstFlowVal_Lo = 1.0f;
  float FreqConstFlowVal_Hi = 10.0f;
  float FreqMaxDeviation = 0.5f;
  int FreqMaxAveragePointCnt = 100;
  int CurrentFilterType = 0;
  int CurrentFilterOrder = 16;
  int KalibrGoodPointsCnt = 100;
  int KalibrAdcLo = 10000;
  int KalibrAdcHi = 1000000;
  int KalibrAdcZero = 100;
  int KalibrCriterionZero = 16;
  int KalibrCriterionLo = 16;
  int KalibrCriterionHi = 16;
  int KalibrAverageType = 0;
  int ReadCurrentPeriod = 500;
};

// One row of the information page's table of access levels: the value and its display name.
struct AccessLevelName {
  int value = 0;
  std::string name;
};

// What the engine reads of the debug page: the registers of its writable rows, read one by one
// with the device information, and the two extra ranges that the readings read adds.
struct DebugPageInfo {
  bool exists = false;
  std::vector<WORD> writableRegisters;
  WORD readCount1 = 0;  // registers directly after 117
  WORD readStart2 = 0;  // second range, from register 1002 up; 0 count: none
  WORD readCount2 = 0;
};

// Settings of the electronic keys that answer the meter's access challenge. The token library is
// loaded from this absolute path only; an empty path means no token.
struct KeyAccessSettings {
  std::string tokenLibraryPath;
  std::string tokenReaderName = "LUF qlsd 9";
  // -1: the token module's own default key set.
  int tokenSecurityEnvironment = -1;
};

class CWindowServices {
 public:
  virtual ~CWindowServices() = default;

  // The main window exists and has its window: before that, and after it is gone, the engine
  // logs nothing to the monitor and shows nothing.
  virtual bool HasWindow() = 0;
  // OnInitDialog has run.
  virtual BOOL IsWndInitialized() = 0;
  // The section tree has been set up, so the status texts may be written.
  virtual bool IsTreeCreated() = 0;

  // Worker messages. A box waits until the window thread has handled it; the monitor and status
  // texts, which need no answer, do not wait, and show before whatever the worker sends after them.
  virtual int ThreadMessageBox(const std::string& text, const std::string& caption, UINT type) = 0;
  virtual void ThreadMonitorText(const std::string& text, int arg) = 0;
  virtual void ThreadSetLinkText(const std::string& text) = 0;
  virtual void ThreadSetProcessText(const std::string& text) = 0;
  virtual void ThreadSetAuxText(const std::string& text) = 0;
  // Waits for the window. Sent before and after every process, it also has every text of a
  // process shown before the engine takes up the next.
  virtual void ThreadUpdateErrorIcon() = 0;
  virtual void ThreadSetDeviceLabel(const std::string& text) = 0;
  // WM_NEW_VALUES to the information, readings, calibration and debug pages that exist. Posted:
  // the pages read the engine's values through copies taken under its locks.
  virtual void NotifyPages() = 0;
  // Waits for the window: the data log line reads the pulse counter's blocks, which the worker
  // writes at the next pass.
  virtual int NotifyNewSample() = 0;
  virtual int RequestGraphReplay() = 0;
  // WM_KALIBR_STEP to the calibration page when it exists; the page reads the step from the engine.
  // Posted.
  virtual void SendKalibrStep() = 0;
  // WM_KICKIDLE: the window updates its command states.
  virtual void KickIdle() = 0;

  // Calls the engine makes into window code, run on the window thread while the worker waits.
  virtual void UpdateErrorIcon() = 0;
  virtual void RefreshInfoPage() = 0;
  virtual void RefreshFilePages() = 0;
  virtual void ShowFile() = 0;          // CDlgFiles::ShowFile
  virtual void ShowArchive() = 0;       // CDlgFiles3::ShowArchive
  virtual void BuildEventFilter() = 0;  // CDlgFiles2::BuildEventFilter
  // Clears and redraws the graph of the page of that kind, when the page exists.
  virtual void ResetPageGraph(PageKind kind) = 0;
  virtual void StartLampTimer(UINT timerId) = 0;

  // The modal password prompt of a parameter write: IDOK with the typed text, else IDCANCEL.
  virtual int RunPasswordDialog(std::string& password) = 0;

  // Pages, by class.
  virtual bool HasPage(PageKind kind) = 0;
  virtual PageKind GetPageKind(PageHandle page) = 0;
  // Asked at every poll, so answered without waiting, from what the window last told of its
  // sections (as the debug page's record below).
  virtual PageKind GetCurrentPageKind() = 0;
  // Category of the information page's current section entry (0 "Параметры", 3
  // "Конфигурирование").
  virtual int GetInfoPageCategory() = 0;

  // Records the engine reads.
  virtual TunesSnapshot GetTunesSettings() = 0;
  virtual std::vector<AccessLevelName> GetAccessLevelNames() = 0;
  virtual DebugPageInfo GetDebugPageInfo() = 0;
  virtual KeyAccessSettings GetKeyAccessSettings() = 0;
  // Name of the chosen connection object, for the device label; empty when it has none.
  virtual std::string GetConnectionName() = 0;
  // The main window's error log "Errors.log" and its lock, shared by the device log; null when the
  // window has none.
  virtual CLogFile* GetErrorLog() = 0;
  virtual CCritSection* GetErrorLogLock() = 0;
};
