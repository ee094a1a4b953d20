#pragma once

// The program's main window: the section tree and page frame of its base, a menu, a toolbar, the
// device label and a status row with the process and link texts, the device-error indicator and
// two pairs of exchange lamps. It owns the device object and serves the engine's calls: every one
// of them runs on the window thread, the worker waiting for those whose answer it uses or that read
// its state, and none of them once closing has begun.

#include <array>
#include <functional>
#include <map>
#include <mutex>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <QPointer>
#include <QString>

#include "app/calc_anchored_pos.h"
#include "app/cmd_ui.h"
#include "app/data_log.h"
#include "app/graph_settings.h"
#include "app/help_viewer.h"
#include "app/monitor_text.h"
#include "app/object_list.h"
#include "app/tunes_settings.h"
#include "app/q8_device.h"
#include "app/settings_dialog.h"
#include "app/window_bridge.h"
#include "common/crit_section.h"
#include "common/log_file.h"
#include "common/message_box_host.h"
#include "common/text_file.h"
#include "engine/text_config.h"
#include "engine/window_services.h"

class CDlgIoMonitor;
class CGraphCtrl;
class CPageProperties;
class QAction;
class QDialog;
class QLabel;
class QMenuBar;
class QTimer;
class QToolBar;

constexpr int kComPortCount = 32;
inline constexpr const char* kWindowTitle = "Гидрамис Конфигуратор";
// The connect command's text by the connection state.
inline constexpr const char* kConnectText = "Соединение";
inline constexpr const char* kDisconnectText = "Разъединить";

class CDlgMain : public CSettingsDialog, public CWindowServices, public CMessageBoxHost {
  Q_OBJECT

 public:
  explicit CDlgMain(QWidget* parent = nullptr);
  ~CDlgMain() override;

  BOOL OnInitDialog() override;
  // OnInitDialog, then the window's modal loop; returns when the window has closed.
  int DoModal();

  void CreateIoMonitor();
  BOOL CheckServiceFolder(BOOL quiet);
  BOOL ExtractResourceToFile(int id, const std::string& type, const std::string& path);
  // Writes the help file from the program's resources when none stands beside the executable
  // (an existing one is never overwritten); FALSE when that failed, which has been said in a box.
  BOOL WriteMissingHelpFile();
  void ProbeComPorts();
  BOOL LoadObjects();

  // Controls and their anchoring (dlg_main_layout.cpp).
  void LayoutControls(BOOL record);

  // Menu, accelerators and toolbar (dlg_main_menu.cpp).
  BOOL CreateToolBar();
  void HideServiceMenuItems();
  // The tooltip of a toolbar command, at most 80 characters; empty for any other id.
  QString OnToolTipText(int id) const;

  // Section tree and pages (dlg_main_pages.cpp).
  void FillSectionTree();
  void BindPages();
  void OnRefreshCurrentPage();

  // Handlers of the worker messages (window thread, dlg_main_messages.cpp); each returns the
  // message's result.
  int OnThreadMessageBox(const std::string& text, const std::string& caption, UINT type);
  int OnThreadMonitorText(const QString& text);
  int OnThreadLinkText(const QString& text);
  int OnThreadProcessText(const QString& text);
  int OnThreadAuxText(const QString& text);
  int OnThreadDeviceLabel(const QString& text);
  int OnThreadErrorIcon();
  int OnNewSample();
  void AddMonitorText(const QString& text);

  // Status row, error indicator and lamps (window thread, dlg_main_status.cpp).
  int SetItemTextIfChanged(int id, const QString& text);
  QString GetItemText(int id) const;
  void SetLinkText(const QString& text);
  void SetProcessText(const QString& text);
  void SetAuxText(const QString& text);
  void SetDeviceLabel(const QString& text);
  void UpdateErrorIcon() override;
  void OnErrorIconClick() override;
  void SetLamp(BOOL device, int kind, BOOL lit);
  void PlaceIndicators();
  void OnTimer(int id);

  // Commands (dlg_main_commands.cpp). Each row of the command table names its handler and its
  // update handler; a command runs only while its update handler enables it, from its key as well.
  void OnCommand(int id);
  bool IsCommandEnabled(int id);
  // WM_KICKIDLE, sent by the worker before and after every process and whenever the event loop
  // goes idle: the commands' states, then the current page's own controls. After every other
  // worker message the window runs the update pass alone.
  int OnKickIdle();
  // The update pass: every command's update handler, its menu item and toolbar button touched
  // only where their state differs.
  void UpdateCommandStates();
  // The same without the texts, which keep their table values until the first full pass.
  void UpdateDialogControls();
  // Before a popup opens: the full pass.
  void OnInitMenuPopup();
  // The popups' updates and the idle pass are wired once, at the end of OnInitDialog.
  void ConnectCommandUpdates();
  void UpdateToolBarButtons();

  void OnUpdateEnable(CCmdUI* pCmdUI);
  void OnUpdateConnect(CCmdUI* pCmdUI);
  void OnUpdateDisconnect(CCmdUI* pCmdUI);
  void OnUpdateStopProcess(CCmdUI* pCmdUI);
  void OnUpdateRefresh(CCmdUI* pCmdUI);
  void OnUpdateServiceCommand(CCmdUI* pCmdUI);
  void OnUpdateViewIoMonitor(CCmdUI* pCmdUI);
  // The main window holds no register-setting window: nothing to update.
  void OnUpdateViewSetRegisters(CCmdUI*) {}
  void OnUpdateKalibrZero(CCmdUI* pCmdUI);
  void OnUpdateKalibrHigh(CCmdUI* pCmdUI);
  void OnUpdateKalibrLow(CCmdUI* pCmdUI);
  void OnUpdateKalibrExecute(CCmdUI* pCmdUI);

  void OnAbout();
  void OnHelp();
  void OnViewIoMonitor();
  void OnViewSetRegisters() {}
  void OnConnect();
  void OnDisconnect();
  void OnStopProcess();
  void OnDeviceList();
  void OnRefresh();
  void OnResetAccessLevel();
  void OnEraseArchives();
  void OnExtraScreensOn();
  void OnExtraScreensOff();
  void OnGraphReset();
  void OnSettings();
  void OnKalibrZero();
  void OnKalibrHigh();
  void OnKalibrLow();
  void OnKalibrExecute();
  int ChooseConnection(BOOL allowAuto);
  ProcessRequest ConnectRequest(const ObjectRecord& r);
  BOOL SaveObjects();
  void LoadSettings();
  void SaveSettings();
  void SetupDataLog();
  void WriteDataLogLine();
  TunesSettings CopyTunes() const;

  // The graphs of the readings and calibration pages (dlg_main_graphs.cpp).
  void LoadGraphSettings();
  void SaveGraphSettings();
  void UpdateReferenceChannel();
  void OnGraphProperties();
  void SetupGraph(CGraphCtrl* graph);
  void AddGraphPoint(CGraphCtrl* graph, const SampleRecord* sample, BOOL redraw);
  void ReplayGraph(CGraphCtrl* graph);
  void OnReplayGraphs();
  // The graph control of the page of that kind; null without the page or its graph.
  CGraphCtrl* PageGraph(PageKind kind) const;
  // The debug page's parameters that a graph can show; none without the debug page.
  std::vector<GraphDebugRow> GraphDebugRows() const;

  // CWindowServices, called by the engine on its worker thread.
  bool HasWindow() override;
  BOOL IsWndInitialized() override;
  bool IsTreeCreated() override;
  int ThreadMessageBox(const std::string& text, const std::string& caption, UINT type) override;
  void ThreadMonitorText(const std::string& text, int arg) override;
  void ThreadSetLinkText(const std::string& text) override;
  void ThreadSetProcessText(const std::string& text) override;
  void ThreadSetAuxText(const std::string& text) override;
  void ThreadUpdateErrorIcon() override;
  void ThreadSetDeviceLabel(const std::string& text) override;
  void NotifyPages() override;
  int NotifyNewSample() override;
  int RequestGraphReplay() override;
  void SendKalibrStep() override;
  void KickIdle() override;
  void RefreshInfoPage() override;
  void RefreshFilePages() override;
  void ShowFile() override;
  void ShowArchive() override;
  void BuildEventFilter() override;
  void ResetPageGraph(PageKind kind) override;
  void StartLampTimer(UINT timerId) override;
  int RunPasswordDialog(std::string& password) override;
  bool HasPage(PageKind kind) override;
  PageKind GetPageKind(PageHandle page) override;
  PageKind GetCurrentPageKind() override;
  int GetInfoPageCategory() override;
  TunesSnapshot GetTunesSettings() override;
  std::vector<AccessLevelName> GetAccessLevelNames() override;
  DebugPageInfo GetDebugPageInfo() override;
  KeyAccessSettings GetKeyAccessSettings() override;
  std::string GetConnectionName() override;
  CLogFile* GetErrorLog() override;
  CCritSection* GetErrorLogLock() override;

  // CMessageBoxHost: a box owned by this window, shown on the window thread.
  int MessageBox(const std::string& text, const std::string& caption, UINT type) override;

  CPageProperties* Page(PageKind kind) const;
  CWindowBridge& Bridge() { return m_Bridge; }
  QAction* Command(int id) const;
  QToolBar* ToolBar() const { return m_pToolBar; }
  QMenuBar* MenuBar() const { return m_pMenuBar; }
  CDlgIoMonitor* IoMonitor() const { return m_pIoMonitor; }

  // Members the rest of the program shares for the life of the window. The error log comes before
  // the device object, so the device, whose logs write into it, goes first.
  CLogFile m_ErrorLog;
  CCritSection m_ErrorLogLock{0};
  CQ8Device m_Q8;
  std::string m_strDeviceLabel;
  std::array<BYTE, kComPortCount> m_bComPortPresent{};
  BOOL m_bDecimalPoint = FALSE;
  BOOL m_bPlacementRestored = FALSE;
  BOOL m_bInitialized = FALSE;
  std::string m_strConnectionName;
  // Tables of ParametersDev.txt and SetRegistersMap.txt, read before the window opens, and the
  // lines they refused (written to "Errors.log" once it is open).
  std::vector<DevParam> m_DevParams;
  std::vector<RegistersPreset> m_RegistersPresets;
  std::vector<std::string> m_TextFileRefusals;
  // The device list, the record chosen last and the rows the device-list dialog showed last.
  CObjectList m_ObjectList;
  ObjectRecord m_CurObject{};
  std::array<int, 3> m_CommRows{};
  // The settings record; the worker takes copies of it under the lock.
  TunesSettings m_Tunes;
  mutable std::mutex m_TunesLock;
  CLogFile m_DataLog;
  CDataLogStep m_DataLogStep;
  // Answers the window's modal dialogs (device list, settings, service code) instead of a user;
  // empty: the dialog runs.
  std::function<int(QDialog&)> m_ModalHook;
  GraphSettings m_GraphSettings;
  // Read once at start, before the worker runs, which reads it from then on without a lock.
  KeyAccessSettings m_KeySettings;

 protected:
  void OnPageChanged() override;
  void OnDestroy() override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  void CreateMenu();
  void CreateAccelerators();
  void SavePlacementOfMain();
  // The controls, the bars and the current page follow the window's size.
  void FollowWindowSize();
  // The smallest window at which nothing is cut or overlaps: the template's size, and a frame that
  // holds every page at its own least size.
  void SetLeastSize();
  // A posted worker message to the pages of those kinds that exist, in that order: the handler of
  // each, then one update pass. The pages read the engine's state through copies taken under its
  // locks, so the worker need not wait for them. kinds must outlive the message.
  void PostToPages(std::span<const PageKind> kinds, int (CPageProperties::*handler)());
  // The engine's call of the page of that kind, when it exists; the worker waits for it.
  void CallPage(PageKind kind, void (CPageProperties::*call)());
  // The kind of a page of this window: None for no page, Other for one of no kind.
  PageKind KindOfPage(const void* page) const;
  // Category of the information page's current section entry, or of its first entry while another
  // page is shown.
  int InfoPageCategory() const;
  // Takes what the worker asks of the sections at every poll from the window's state: once the
  // pages are bound, after every change of section (a page takes its rows when it is activated)
  // and when the pages are gone.
  void PublishSectionState();
  int BlockingCall(std::function<int()> fn, int failResult);
  // A worker message: its handler runs on the window thread, then the update pass. Sent, the
  // worker waits for its result; posted, it goes on at once.
  int SendWorkerMessage(std::function<int()> handler, int failResult);
  void PostWorkerMessage(std::function<int()> handler);
  std::function<int()> WithUpdatePass(std::function<int()> handler);
  // The update pass, unless the window is closing.
  void CatchUpCommandStates();
  void ApplyCommandStates(bool withTexts);
  bool IsCurrentPage(PageKind kind) const;
  // The calibration commands and their states are the calibration page's, while it is current.
  void UpdateKalibrCommand(CCmdUI* pCmdUI);
  void ForwardToKalibrPage(int id);
  void WriteExtraScreens(WORD on);
  void CreateLampTimers();
  QWidget* Indicator(int id) const;
  QLabel* Lamp(int id) const;
  QString PlacementSection() const;

  // What the worker asks of the sections at every poll, as the window last published it, so that
  // the poll reads it without waiting for the window thread.
  struct SectionState {
    PageKind currentPage = PageKind::None;
    int infoCategory = 0;
    DebugPageInfo debug;
  };
  mutable std::mutex m_SectionLock;
  SectionState m_Section;
  CWindowBridge m_Bridge;
  QMenuBar* m_pMenuBar = nullptr;
  QToolBar* m_pToolBar = nullptr;
  CDlgIoMonitor* m_pIoMonitor = nullptr;
  CHelpViewer m_HelpViewer;
  std::map<int, QTimer*> m_LampTimers;
  // The lamps, the error indicator and their frames by control id, looked up at every lamp change;
  // one that is gone reads as null.
  std::map<int, QPointer<QWidget>> m_Indicators;
  std::map<int, AnchorRecord> m_Anchors;
  std::array<CPageProperties*, 10> m_Pages{};
  // Each command's menu item and toolbar button, by the row of the command table; found once.
  struct CommandTargets {
    QPointer<QAction> item;
    QPointer<QAction> button;
  };
  std::vector<CommandTargets> m_CommandTargets;
  QMetaObject::Connection m_IdleConnection;
  bool m_bWorkerStopped = false;
};
