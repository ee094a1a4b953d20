// The main window's own life: its construction, the start-up sequence, the service folder, its
// placement as it is moved, resized and shown, and the close that stops the worker before any
// window goes. Its parts live beside it: controls and layout (dlg_main_layout.cpp), menu and
// toolbar (dlg_main_menu.cpp), status display (dlg_main_status.cpp), section pages
// (dlg_main_pages.cpp), the worker's messages (dlg_main_messages.cpp), the commands
// (dlg_main_commands.cpp) and the graphs (dlg_main_graphs.cpp).

#include "app/dlg_main.h"

#include <sys/stat.h>

#include <cerrno>

#include <QAction>
#include <QFileInfo>
#include <QMenuBar>
#include <QResizeEvent>
#include <QTimer>
#include <QToolBar>

#include "app/dlg_io_monitor.h"
#include "app/help_file.h"
#include "app/key_access_settings.h"
#include "app/message_box.h"
#include "app/page_properties.h"
#include "app/profile.h"
#include "app/window_placement.h"
#include "common/str_format.h"
#include "common/system.h"
#include "link/comm_port_class.h"
#include "res/ids.h"

using namespace ids;

CDlgMain::CDlgMain(QWidget* parent) : CSettingsDialog(parent), m_Bridge(this) {
  CreateControls();
  CreateMenu();
  CreateAccelerators();
  connect(&m_HelpViewer, &CHelpViewer::Failed, this,
          [this](const QString& text) { ThreadMessageBox(text.toStdString(), kCaptionInfo, MB_OK | MB_ICONINFORMATION); });
  CreateLampTimers();
}

CDlgMain::~CDlgMain() {
  if (!m_bDestroyed) OnDestroy();
}

BOOL CDlgMain::OnInitDialog() {
  CSettingsDialog::OnInitDialog();
  setWindowTitle(QString::fromUtf8(kWindowTitle));
  std::string separator;
  m_bDecimalPoint = gReadDecimalSeparator(separator) && separator == "." ? TRUE : FALSE;
  CreateToolBar();
  InitTree();
  m_bInitialized = TRUE;
  CreateIoMonitor();
  m_bComPortPresent.fill(1);
  LoadGraphSettings();
  gLoadComPortMap();
  m_ErrorLog.m_Path = g_strAppFolder + "/Errors.log";
  if (m_ErrorLog.m_File.Create(m_ErrorLog.m_Path)) {
    CCritSectionGuard guard(m_ErrorLogLock);
    for (const std::string& refusal : m_TextFileRefusals) m_ErrorLog.m_File.WriteText(refusal + "\r\n");
  }
  LoadSettings();
  m_KeySettings = gLoadKeyAccessSettings();
  m_Q8.Init(this, 0, g_strAppFolder);
  if (CheckServiceFolder(TRUE)) LoadObjects();
  LayoutControls(TRUE);
  LayoutControls(FALSE);
  FillSectionTree();
  BindPages();
  PlaceIndicators();
  update();
  if (QAction* disconnect = m_pToolBar->findChild<QAction*>(gIdName(ID_DISCONNECT))) disconnect->setVisible(false);
  HideServiceMenuItems();
  WriteMissingHelpFile();
  ConnectCommandUpdates();
  SetLeastSize();
  return TRUE;
}

int CDlgMain::DoModal() {
  OnInitDialog();
  return exec();
}

BOOL CDlgMain::CheckServiceFolder(BOOL quiet) {
  const std::string path = g_strAppFolder + "/Base";
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return TRUE;
  if (::mkdir(path.c_str(), 0755) == 0) return TRUE;
  const int code = errno;
  if (!quiet)
    gMessageBox(this,
                gFormat("Невозможно создать папку настроек \"%s\"!\r\n(%s)!", path.c_str(),
                        gGetSystemErrorText(static_cast<DWORD>(code)).c_str()),
                kCaptionError, MB_OK | MB_ICONERROR);
  return FALSE;
}

BOOL CDlgMain::ExtractResourceToFile(int id, const std::string& type, const std::string& path) {
  return gExtractResourceToFile(id, type, path, this);
}

BOOL CDlgMain::WriteMissingHelpFile() {
  const std::string help = gHelpFilePath();
  if (QFileInfo::exists(QString::fromStdString(help))) return TRUE;
  return ExtractResourceToFile(kHelpFileId, kHelpFileType, help);
}

void CDlgMain::ProbeComPorts() {
  m_bComPortPresent.fill(0);
  for (int n = 1; n <= kComPortCount; ++n) m_bComPortPresent[static_cast<size_t>(n - 1)] = gIsComPortPresent(n) ? 1 : 0;
}

void CDlgMain::CreateIoMonitor() {
  m_pIoMonitor = new CDlgIoMonitor(this);
  m_pIoMonitor->OnInitDialog();
  m_pIoMonitor->setVisible(CIoMonitorWindow::StoredShown());
}

// Window events.

QString CDlgMain::PlacementSection() const {
  // The main window's own copy lives under "Settings\Screen\" followed by the base's whole key.
  return QStringLiteral("Settings\\Screen\\") + (m_strKey.isEmpty() ? QStringLiteral("SettingsDialog") : m_strKey);
}

void CDlgMain::SavePlacementOfMain() { SavePlacement(PlacementSection()); }

void CDlgMain::resizeEvent(QResizeEvent* event) {
  CSettingsDialog::resizeEvent(event);
  if (!m_bCreated || !m_bInitialized || !m_bPlacementRestored) return;
  if (!isMaximized() && !isMinimized()) SavePlacementOfMain();
  FollowWindowSize();
}

void CDlgMain::FollowWindowSize() {
  if (m_pMenuBar != nullptr) m_pMenuBar->setGeometry(0, 0, width(), m_pMenuBar->height());
  if (m_pToolBar != nullptr) m_pToolBar->setGeometry(0, m_pToolBar->y(), width(), m_pToolBar->height());
  LayoutControls(FALSE);
  PlaceIndicators();
  if (m_pCurPage != nullptr) {
    MovePage(m_pCurPage);
    if (auto* page = qobject_cast<CPageProperties*>(m_pCurPage); page != nullptr && m_pCurItem != nullptr)
      page->Activate(m_pCurItem);
  }
  update();
}

void CDlgMain::moveEvent(QMoveEvent* event) {
  CSettingsDialog::moveEvent(event);
  if (m_bCreated && m_bInitialized && m_bPlacementRestored) SavePlacementOfMain();
}

void CDlgMain::showEvent(QShowEvent* event) {
  if (!m_bPlacementRestored) {
    m_bPlacementRestored = TRUE;
    QByteArray stored;
    if (CProfile::GetBinary(PlacementSection(), QStringLiteral("Position"), stored))
      gApplyStoredPlacement(this, stored);
    // A size given before the first show (the least size included) was not followed yet.
    if (m_bCreated && m_bInitialized) FollowWindowSize();
  }
  PlaceIndicators();
  update();
  CSettingsDialog::showEvent(event);
}

void CDlgMain::OnDestroy() {
  if (m_bDestroyed) return;
  // Worker first: from here on its calls into the window return at once, so it can always finish.
  m_Bridge.BeginClosing();
  disconnect(m_IdleConnection);
  if (!m_bWorkerStopped) {
    m_bWorkerStopped = true;
    m_Q8.ClearProcessQueue();
    m_Q8.InterruptProcess(1);
    m_Q8.StopWorker();
    // Nothing the worker uses may be freed while it runs; its calls into the window already fail
    // fast, so only a link wait can hold it, and the interrupt ends that.
    while (!m_Q8.WorkerStopped()) m_Q8.StopWorker();
    if (CTransmitChanel* chanel = m_Q8.GetTransmitChanel()) chanel->Disconnect();
  }
  for (auto& [id, timer] : m_LampTimers) timer->stop();
  m_HelpViewer.End();
  m_Pages.fill(nullptr);
  CSettingsDialog::OnDestroy();
  PublishSectionState();
  delete m_pIoMonitor;
  m_pIoMonitor = nullptr;
  CCritSectionGuard guard(m_ErrorLogLock);
  if (m_ErrorLog.m_File.IsOpen()) m_ErrorLog.m_File.Close();
}

// What the engine asks of the window itself.

bool CDlgMain::HasWindow() { return m_bInitialized && !m_Bridge.IsClosing(); }
BOOL CDlgMain::IsWndInitialized() { return m_bInitialized; }
bool CDlgMain::IsTreeCreated() { return m_bCreated != FALSE; }

KeyAccessSettings CDlgMain::GetKeyAccessSettings() { return m_KeySettings; }
std::string CDlgMain::GetConnectionName() { return m_strConnectionName; }
CLogFile* CDlgMain::GetErrorLog() { return &m_ErrorLog; }
CCritSection* CDlgMain::GetErrorLogLock() { return &m_ErrorLogLock; }
