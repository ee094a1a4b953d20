// The main window's commands: their enabling rules and handlers, the connection choice, the
// settings command and the data log.

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "app/dlg_communications.h"
#include "app/dlg_io_monitor.h"
#include "app/dlg_main.h"
#include "app/dlg_password.h"
#include "app/dlg_tunes.h"
#include "app/page_properties.h"
#include "app/page_tree_item.h"
#include "app/profile.h"
#include "common/str_format.h"
#include "pages/named_values.h"
#include "res/ids.h"

namespace {

using namespace ids;

constexpr const char* kConnectText = "Соединение";
constexpr const char* kDisconnectText = "Разъединить";
constexpr int kRegAccessLevel = 200;
constexpr int kParamAccessLevel = 5;
constexpr int kRegServiceCommand = 690;
constexpr int kParamServiceCommand = 50;
constexpr int kRegExtraScreens = 670;
constexpr int kParamExtraScreens = 52;
constexpr int kDefaultConnectType = 2;
constexpr int kSharedMemoryKind = 3;
constexpr int kUsbLinProtocol = 5;
// The calibration page's own handlers take the toolbar's calibration commands as WM_COMMAND.
constexpr UINT kWmCommand = 0x0111;

// The fixed channel of the pulse counter.
constexpr int kCounterProtocol = 4;
constexpr WORD kCounterTimeout = 3;
constexpr BYTE kCounterAttempts = 5;
constexpr int kCounterByteSize = 8;
constexpr const char* kLocalAddress = "127.0.0.1";
constexpr int kSharedMemoryCounterPort = 5001;

constexpr int kCommandIds[] = {
    ID_DEVICE_LIST, ID_ABOUT,         ID_HELP,           ID_SETTINGS,          ID_RESET_ACCESS_LEVEL, ID_REFRESH,
    ID_VIEW_IO_MONITOR, ID_GRAPH_PROPERTIES, ID_KALIBR_ZERO, ID_KALIBR_HIGH,   ID_KALIBR_LOW,         ID_CONNECT,
    ID_DISCONNECT,  ID_STOP_PROCESS,  ID_KALIBR_EXECUTE, ID_ERASE_ARCHIVES,    ID_EXTRA_SCREENS_ON,   ID_EXTRA_SCREENS_OFF,
    ID_GRAPH_RESET, ID_VIEW_SET_REGISTERS};
constexpr int kKalibrButtons[] = {ID_KALIBR_ZERO, ID_KALIBR_HIGH, ID_KALIBR_LOW, ID_KALIBR_EXECUTE};

int runModal(const std::function<int(QDialog&)>& hook, QDialog& dlg) {
  if (hook) return hook(dlg);
  return dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

}  // namespace

TunesSettings CDlgMain::CopyTunes() const {
  std::lock_guard<std::mutex> lock(m_TunesLock);
  return m_Tunes;
}

TunesSnapshot CDlgMain::GetTunesSettings() {
  std::lock_guard<std::mutex> lock(m_TunesLock);
  return gTunesForEngine(m_Tunes);
}

std::vector<AccessLevelName> CDlgMain::GetAccessLevelNames() { return gAccessLevelNames(); }

void CDlgMain::LoadSettings() {
  TunesSettings loaded;
  gLoadTunesSettings(loaded);
  std::lock_guard<std::mutex> lock(m_TunesLock);
  m_Tunes = loaded;
}

void CDlgMain::SaveSettings() { gSaveTunesSettings(CopyTunes()); }

BOOL CDlgMain::LoadObjects() {
  m_ObjectList.m_Owner = this;
  return m_ObjectList.Load(g_strAppFolder);
}

BOOL CDlgMain::SaveObjects() {
  m_ObjectList.m_Owner = this;
  return m_ObjectList.Save(g_strAppFolder);
}

// Enabling rules.

bool CDlgMain::IsCommandEnabled(int id) {
  const bool connected = m_Q8.m_bConnected.load() != 0;
  const bool connectedOne = m_Q8.m_bConnected.load() == 1;
  const bool busy = m_Q8.m_bBusy.load() != 0;
  const bool counter = m_Q8.IsFrequencymeterConnected();
  const bool onPage = m_pCurPage != nullptr;
  auto isPage = [&](PageKind kind) { return onPage && Page(kind) == m_pCurPage; };
  switch (id) {
    case ID_RESET_ACCESS_LEVEL:
    case ID_ERASE_ARCHIVES:
    case ID_EXTRA_SCREENS_ON:
    case ID_EXTRA_SCREENS_OFF:
      return connected && !busy;
    case ID_REFRESH:
      return (isPage(PageKind::DeviceInfo) || isPage(PageKind::Current)) && connectedOne && !busy;
    case ID_DISCONNECT:
      return connectedOne || counter || busy;
    case ID_STOP_PROCESS:
      return busy;
    case ID_KALIBR_ZERO:
    case ID_KALIBR_HIGH:
    case ID_KALIBR_LOW:
    case ID_KALIBR_EXECUTE:
      if (!isPage(PageKind::Kalibr)) return false;
      return Page(PageKind::Kalibr)->IsCommandEnabled(id) != FALSE;
    default:
      return true;
  }
}

void CDlgMain::UpdateCommandEnabling() {
  if (m_pMenuBar == nullptr) return;
  for (int id : kCommandIds) {
    const bool enabled = IsCommandEnabled(id);
    if (QAction* item = Command(id)) item->setEnabled(enabled);
    if (m_pToolBar == nullptr) continue;
    if (QAction* button = m_pToolBar->findChild<QAction*>(gIdName(id))) button->setEnabled(enabled);
  }
}

void CDlgMain::UpdateCommandStates() {
  if (m_pMenuBar == nullptr) return;
  UpdateCommandEnabling();
  const bool linked = m_Q8.m_bConnected.load() == 1 || m_Q8.IsFrequencymeterConnected();
  const QString text = QString::fromUtf8(linked ? kDisconnectText : kConnectText);
  if (QAction* item = Command(ID_CONNECT)) item->setText(text + QStringLiteral("\tF8"));
  if (QAction* item = Command(ID_VIEW_IO_MONITOR); item != nullptr && m_pIoMonitor != nullptr) {
    item->setCheckable(true);
    item->setChecked(m_pIoMonitor->isVisible());
  }
  if (m_pToolBar == nullptr) return;
  if (QAction* button = m_pToolBar->findChild<QAction*>(gIdName(ID_CONNECT)); button != nullptr && button->text() != text)
    button->setText(text);
}

void CDlgMain::ConnectCommandUpdates() {
  UpdateCommandEnabling();
  for (QAction* top : m_pMenuBar->actions())
    if (QMenu* popup = top->menu()) connect(popup, &QMenu::aboutToShow, this, &CDlgMain::UpdateCommandStates);
}

void CDlgMain::UpdateToolBarButtons() {
  if (m_pToolBar == nullptr) return;
  const bool kalibr = m_pCurPage != nullptr && Page(PageKind::Kalibr) == m_pCurPage;
  const bool current = m_pCurPage != nullptr && Page(PageKind::Current) == m_pCurPage;
  for (int id : kKalibrButtons)
    if (QAction* a = m_pToolBar->findChild<QAction*>(gIdName(id))) a->setVisible(kalibr);
  if (QAction* a = m_pToolBar->findChild<QAction*>(gIdName(ID_GRAPH_RESET))) a->setVisible(kalibr || current);
}

void CDlgMain::OnPageChanged() {
  UpdateToolBarButtons();
  const int process = m_Q8.m_ProcessType.load();
  // Leaving a page cancels its work, except a connect in progress.
  if (process != 0 && !(process == ProcessType::kConnect && m_Q8.m_bBusy.load() != 0)) {
    m_Q8.ClearProcessQueue();
    m_Q8.InterruptProcess(InterruptType::kPreempted);
  }
  // The connect text follows the link, which a page switch does not change.
  UpdateCommandEnabling();
}

void CDlgMain::OnCommand(int id) {
  if (!IsCommandEnabled(id)) return;
  switch (id) {
    case ID_ABOUT: OnAbout(); break;
    case ID_HELP: OnHelp(); break;
    case ID_VIEW_IO_MONITOR: OnViewIoMonitor(); break;
    case ID_VIEW_SET_REGISTERS: OnViewSetRegisters(); break;
    case ID_CONNECT: OnConnect(); break;
    case ID_DISCONNECT: OnDisconnect(); break;
    case ID_STOP_PROCESS: OnStopProcess(); break;
    case ID_DEVICE_LIST: OnDeviceList(); break;
    case ID_REFRESH: OnRefresh(); break;
    case ID_RESET_ACCESS_LEVEL: OnResetAccessLevel(); break;
    case ID_ERASE_ARCHIVES: OnEraseArchives(); break;
    case ID_EXTRA_SCREENS_ON: OnExtraScreens(TRUE); break;
    case ID_EXTRA_SCREENS_OFF: OnExtraScreens(FALSE); break;
    case ID_GRAPH_RESET: OnGraphReset(); break;
    case ID_GRAPH_PROPERTIES: OnGraphProperties(); break;
    case ID_SETTINGS: OnSettings(); break;
    case ID_KALIBR_ZERO:
    case ID_KALIBR_HIGH:
    case ID_KALIBR_LOW:
    case ID_KALIBR_EXECUTE: OnKalibrCommand(id); break;
    default: break;
  }
  UpdateCommandStates();
}

// Handlers.

void CDlgMain::OnDisconnect() {
  m_Q8.ClearProcessQueue();
  m_Q8.InterruptProcess(InterruptType::kUser);
  m_Q8.StartProcess(ProcessType::kDisconnect, Page(PageKind::DeviceInfo));
}

void CDlgMain::OnStopProcess() {
  m_Q8.ClearProcessQueue();
  m_Q8.InterruptProcess(InterruptType::kUser);
}

void CDlgMain::OnRefresh() {
  if (m_pCurPage == nullptr) return;
  if (m_pCurPage == Page(PageKind::DeviceInfo))
    m_Q8.StartProcess(ProcessType::kReadInfo, Page(PageKind::DeviceInfo));
  else if (m_pCurPage == Page(PageKind::Current))
    m_Q8.StartProcess(ProcessType::kCurrent, Page(PageKind::Current));
}

void CDlgMain::OnResetAccessLevel() {
  m_Q8.ForgetPassword();
  m_Q8.m_EditImage.SetU16(kRegAccessLevel, 0);
  m_Q8.WriteParam(Page(PageKind::DeviceInfo), kParamAccessLevel);
}

void CDlgMain::OnEraseArchives() {
  CDlgPassword dlg(nullptr);
  dlg.OnInitDialog();
  if (runModal(m_ModalHook, dlg) != IDOK) return;
  m_Q8.m_EditImage.SetU32(kRegServiceCommand, static_cast<DWORD>(gAtoi(dlg.m_strPassword)));
  m_Q8.WriteParam(Page(PageKind::DeviceInfo), kParamServiceCommand);
}

void CDlgMain::OnExtraScreens(BOOL on) {
  m_Q8.m_EditImage.SetU16(kRegExtraScreens, on ? 1 : 0);
  m_Q8.WriteParam(Page(PageKind::DeviceInfo), kParamExtraScreens);
}

void CDlgMain::OnGraphReset() {
  m_Q8.ClearSamples();
  ResetPageGraph(PageKind::Current);
  ResetPageGraph(PageKind::Kalibr);
}

void CDlgMain::OnKalibrCommand(int id) {
  if (m_pCurPage == nullptr || m_pCurPage != Page(PageKind::Kalibr)) return;
  if (auto* page = qobject_cast<CPageProperties*>(m_pCurPage)) page->OnMessage(kWmCommand, id, 0);
}

// Connection.

void CDlgMain::OnConnect() {
  if (m_Q8.m_bConnected.load() != 0 || m_Q8.IsFrequencymeterConnected()) {
    OnDisconnect();
    return;
  }
  // The channel is the worker's while it runs a process: stop that first, rewrite nothing.
  if (m_Q8.m_bBusy.load() != 0) {
    OnStopProcess();
    return;
  }
  if (ChooseConnection(TRUE) <= 0) return;
  SetupDataLog();
  m_Q8.StartProcess(ProcessType::kConnect, Page(PageKind::DeviceInfo));
}

void CDlgMain::OnDeviceList() { ChooseConnection(FALSE); }

int CDlgMain::ChooseConnection(BOOL allowAuto) {
  m_CurObject = ObjectRecord{};
  if (!CheckServiceFolder(FALSE) || !LoadObjects()) return 0;
  if (allowAuto) {
    const int kind = gConnectTypeOf(CProfile::GetInt(QString::fromUtf8(kBaseSection), QString::fromUtf8(kConnectTypeEntry),
                                                     kDefaultConnectType));
    int matches = 0;
    for (const ObjectRecord& r : m_ObjectList.m_Records) {
      if (r.ConnectionType != kind) continue;
      ++matches;
      m_CurObject = r;
    }
    if (matches == 1) {
      ApplyConnection(m_CurObject);
      return 1;
    }
  }
  CDlgCommunications dlg(this, &m_ObjectList, m_bComPortPresent.data(), kComPortCount);
  dlg.m_Rows = m_CommRows;
  dlg.OnInitDialog();
  if (runModal(m_ModalHook, dlg) != IDOK) return 0;
  m_CommRows = dlg.m_Rows;
  if (!SaveObjects()) return 0;
  m_CurObject = dlg.m_Result;
  if (allowAuto) ApplyConnection(m_CurObject);
  return 1;
}

void CDlgMain::ApplyConnection(ObjectRecord r) {
  // The worker reads the channel only while it runs a process; never rewrite it under one.
  if (m_Q8.m_bBusy.load() != 0) return;
  m_strConnectionName = gObjectText(r.Name);
  m_Q8.SetNetAddress(r.NetAddress);
  CTransmitChanel* ch = m_Q8.GetTransmitChanel();
  ch->m_MapFile.m_MapNumber = 0;
  ch->m_Kind = r.ConnectionType;
  ch->m_bTcp = static_cast<int>(r.IpProtocol);
  ch->m_Protocol = r.Protocol;
  if (r.ConnectionType == 0 && (r.Flags & kObjectFlagUsbLin) != 0) ch->m_Protocol = kUsbLinProtocol;
  ch->m_IpAddress = gObjectText(r.IpAddress);
  ch->m_Phone = gObjectText(r.Phone);
  ch->m_Port = static_cast<int>(r.IpPort);
  ch->m_ComPort = r.ComPort;
  ch->m_BaudRate = static_cast<int>(r.BaudRate);
  ch->m_Reserved1 = static_cast<int>(r.Reserved2);
  ch->m_Reserved2 = static_cast<int>(r.Reserved3);
  ch->m_AnswerTimeout = r.Timeout;
  ch->m_Attempts = r.Retries;
  ch->m_ByteSize = static_cast<int>(r.ByteSize);
  ch->m_Parity = static_cast<int>(r.Parity);
  ch->m_StopBits = static_cast<int>(r.StopBits);

  const TunesSettings tunes = CopyTunes();
  CFrequencymeter* counter = m_Q8.GetFrequencymeter();
  counter->SetNetAddress(kCounterNetAddress);
  CTransmitChanel* cc = counter->GetTransmitChanel();
  cc->m_MapFile.m_MapNumber = 0;
  cc->m_Kind = ChannelKind::kIp;
  cc->m_Protocol = kCounterProtocol;
  cc->m_bTcp = tunes.FreqIsTcp[0];
  cc->m_IpAddress = tunes.FreqIpAddress[0];
  cc->m_Port = tunes.FreqIpPort[0];
  cc->m_Phone.clear();
  cc->m_ComPort = 0;
  cc->m_BaudRate = 0;
  cc->m_Reserved1 = 0;
  cc->m_Reserved2 = 0;
  cc->m_AnswerTimeout = kCounterTimeout;
  cc->m_Attempts = kCounterAttempts;
  cc->m_ByteSize = kCounterByteSize;
  cc->m_Parity = 0;
  cc->m_StopBits = 0;
  if (r.ConnectionType == kSharedMemoryKind) {
    cc->m_IpAddress = kLocalAddress;
    cc->m_Port = kSharedMemoryCounterPort;
    cc->m_bTcp = 1;
  }
}

// Settings.

void CDlgMain::OnSettings() {
  const TunesSettings before = CopyTunes();
  CDlgTunes sheet(nullptr);
  sheet.m_Settings = before;
  sheet.m_PageCommon.m_bLinkUp = m_Q8.m_bConnected.load() == 1 || m_Q8.IsFrequencymeterConnected();
  sheet.m_PageFrequencymeter.m_bLinkUp = FALSE;
  sheet.OpenPage(0);
  if (runModal(m_ModalHook, sheet) != IDOK) return;
  {
    std::lock_guard<std::mutex> lock(m_TunesLock);
    m_Tunes = sheet.m_Settings;
  }
  SaveSettings();
  if (gReferenceChannelsChanged(before, sheet.m_Settings)) m_Q8.RequestFrequencymeterDisconnect();
  if (auto* page = qobject_cast<CPageProperties*>(m_pCurPage); page != nullptr && m_pCurItem != nullptr)
    page->Activate(m_pCurItem);
}

// The data log.

void CDlgMain::SetupDataLog() {
  const TunesSettings tunes = CopyTunes();
  m_DataLog.m_Title = kDataLogTitle;
  m_DataLog.m_Path = g_strAppFolder + "/" + kDataLogFileName;
  m_DataLog.m_ArchiveFolder = tunes.CurrentLogFolder;
  m_DataLog.m_bRotate = 1;
  m_DataLog.m_MaxLines = kDataLogMaxLines;
  if (tunes.CurrentUseLog == 1) m_DataLog.Open(&m_ErrorLog.m_File, &m_ErrorLogLock);
}

void CDlgMain::WriteDataLogLine() {
  const TunesSettings tunes = CopyTunes();
  if (tunes.CurrentUseLog == 0) return;
  if (!m_DataLogStep.Take(tunes.CurrentLogRecNum)) return;
  auto state = std::make_unique<DataLogState>();
  state->time = gGetLocalTime();
  state->values = m_Q8.GetCurrentSample();
  const CFrequencymeter* counter = m_Q8.GetFrequencymeter();
  for (int i = 0; i < kReferenceMeters; ++i) {
    int input = tunes.FreqChanel[i];
    if (input < 0 || input > kLastCounter) input = kLastCounter;
    if (const CounterBlock* block = counter->GetBlock(i, input)) state->counters[i] = gDataLogCounterOf(*block);
  }
  state->image = m_Q8.CopyReadImage();
  state->debugPage = Page(PageKind::Debug) != nullptr;
  if (state->debugPage)
    for (const DevParam& p : m_DevParams)
      if (p.log != 0) state->columns.push_back({p.name, p.type, p.address});
  state->decimalPoint = m_bDecimalPoint != FALSE;
  m_DataLog.Write(gDataLogHeader(state->debugPage, state->columns), gDataLogLine(*state), &m_ErrorLog.m_File,
                  &m_ErrorLogLock);
}

int CDlgMain::NotifyNewSample() {
  return BlockingCall(
      [this] {
        if (m_Q8.m_bConnected.load() != 0 || m_Q8.IsFrequencymeterConnected()) WriteDataLogLine();
        return 0;
      },
      0);
}
