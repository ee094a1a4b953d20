// The main window's commands: the command table with each handler and update handler, the update
// pass, the connection choice, the settings command and the data log.

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "app/dlg_about.h"
#include "app/dlg_communications.h"
#include "app/dlg_io_monitor.h"
#include "app/dlg_main.h"
#include "app/dlg_password.h"
#include "app/dlg_tunes.h"
#include "app/help_file.h"
#include "app/page_properties.h"
#include "app/page_tree_item.h"
#include "app/profile.h"
#include "common/str_format.h"
#include "common/system.h"
#include "pages/plain/named_values.h"
#include "res/ids.h"

namespace {

using namespace ids;

// The profile's "ConnectType" when it holds none: the IP network.
constexpr int kDefaultConnectType = static_cast<int>(ChannelKind::kIp);

// The fixed channel of the pulse counter.
constexpr WORD kCounterTimeout = 3;
constexpr BYTE kCounterAttempts = 5;
constexpr int kCounterByteSize = 8;
constexpr const char* kLocalAddress = "127.0.0.1";
constexpr int kSharedMemoryCounterPort = 5001;

constexpr const char* kTextViewerNotStarted = "Не удалось запустить программу просмотра справки \"%s\": %s";

// The command table: each command with its handler and its update handler (none: always
// enabled).
struct CommandRow {
  int id;
  void (CDlgMain::*handler)();
  void (CDlgMain::*update)(CCmdUI*);
};
// Row order ties this table to m_CommandTargets: ConnectCommandUpdates stores one entry per row in
// this order and ApplyCommandStates pairs the two by index. A row needs a handler, since OnCommand
// calls it without a null test, while a null update handler is allowed.
constexpr CommandRow kCommands[] = {
    {ID_DEVICE_LIST, &CDlgMain::OnDeviceList, nullptr},
    {ID_ABOUT, &CDlgMain::OnAbout, nullptr},
    {ID_HELP, &CDlgMain::OnHelp, &CDlgMain::OnUpdateEnable},
    {ID_SETTINGS, &CDlgMain::OnSettings, &CDlgMain::OnUpdateEnable},
    {ID_RESET_ACCESS_LEVEL, &CDlgMain::OnResetAccessLevel, &CDlgMain::OnUpdateServiceCommand},
    {ID_REFRESH, &CDlgMain::OnRefresh, &CDlgMain::OnUpdateRefresh},
    {ID_VIEW_IO_MONITOR, &CDlgMain::OnViewIoMonitor, &CDlgMain::OnUpdateViewIoMonitor},
    {ID_GRAPH_PROPERTIES, &CDlgMain::OnGraphProperties, &CDlgMain::OnUpdateEnable},
    {ID_KALIBR_ZERO, &CDlgMain::OnKalibrZero, &CDlgMain::OnUpdateKalibrZero},
    {ID_KALIBR_HIGH, &CDlgMain::OnKalibrHigh, &CDlgMain::OnUpdateKalibrHigh},
    {ID_KALIBR_LOW, &CDlgMain::OnKalibrLow, &CDlgMain::OnUpdateKalibrLow},
    {ID_CONNECT, &CDlgMain::OnConnect, &CDlgMain::OnUpdateConnect},
    {ID_DISCONNECT, &CDlgMain::OnDisconnect, &CDlgMain::OnUpdateDisconnect},
    {ID_STOP_PROCESS, &CDlgMain::OnStopProcess, &CDlgMain::OnUpdateStopProcess},
    {ID_KALIBR_EXECUTE, &CDlgMain::OnKalibrExecute, &CDlgMain::OnUpdateKalibrExecute},
    {ID_ERASE_ARCHIVES, &CDlgMain::OnEraseArchives, &CDlgMain::OnUpdateServiceCommand},
    {ID_EXTRA_SCREENS_ON, &CDlgMain::OnExtraScreensOn, &CDlgMain::OnUpdateServiceCommand},
    {ID_EXTRA_SCREENS_OFF, &CDlgMain::OnExtraScreensOff, &CDlgMain::OnUpdateServiceCommand},
    {ID_GRAPH_RESET, &CDlgMain::OnGraphReset, nullptr},
    {ID_VIEW_SET_REGISTERS, &CDlgMain::OnViewSetRegisters, &CDlgMain::OnUpdateViewSetRegisters},
};
// UpdateToolBarButtons shows these on the calibration page alone. The graph reset button is kept
// out of the list because it also stays visible on the readings page.
constexpr int kKalibrButtons[] = {ID_KALIBR_ZERO, ID_KALIBR_HIGH, ID_KALIBR_LOW, ID_KALIBR_EXECUTE};

// Returns null for an id without a row, so callers test the result before using it.
const CommandRow* commandOf(int id) {
  for (const CommandRow& row : kCommands)
    if (row.id == id) return &row;
  return nullptr;
}

// A hook's answer is passed on unchanged, while a dialog that really runs yields only IDOK or
// IDCANCEL. Callers compare with IDOK, so any other answer counts as a cancel.
int runModal(const std::function<int(QDialog&)>& hook, QDialog& dlg) {
  if (hook) return hook(dlg);
  return dlg.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// The meter's channel as the connection record gives it.
ChannelSettings meterChannelOf(const ObjectRecord& r) {
  ChannelSettings ch;
  ch.kind = r.ConnectionType;
  ch.bTcp = static_cast<int>(r.IpProtocol);
  ch.protocol = r.Protocol;
  // The flag counts only on a direct connection, where it overrides the record's own protocol. An
  // IP record with the same flag set keeps r.Protocol.
  if (r.ConnectionType == ChannelKind::kDirect && (r.Flags & kObjectFlagUsbLin) != 0)
    ch.protocol = FrameProtocol::kRtuX25;
  ch.ipAddress = gObjectText(r.IpAddress);
  ch.phone = gObjectText(r.Phone);
  ch.port = static_cast<int>(r.IpPort);
  ch.comPort = r.ComPort;
  ch.baudRate = static_cast<int>(r.BaudRate);
  // The numbering shifts by one here: the record's Reserved2 and Reserved3 fill the channel's
  // reserved1 and reserved2.
  ch.reserved1 = static_cast<int>(r.Reserved2);
  ch.reserved2 = static_cast<int>(r.Reserved3);
  ch.answerTimeout = r.Timeout;
  ch.attempts = r.Retries;
  ch.byteSize = static_cast<int>(r.ByteSize);
  ch.parity = static_cast<int>(r.Parity);
  ch.stopBits = static_cast<int>(r.StopBits);
  return ch;
}

// The pulse counter's channel: fixed, at the first reference channel's address, and on this
// computer when the meter's link is the shared-memory channel.
ChannelSettings counterChannelOf(const ObjectRecord& r, const TunesSettings& tunes) {
  ChannelSettings cc;
  cc.kind = ChannelKind::kIp;
  cc.protocol = FrameProtocol::kPulseCounter;
  cc.bTcp = tunes.FreqIsTcp[0];
  cc.ipAddress = tunes.FreqIpAddress[0];
  cc.port = tunes.FreqIpPort[0];
  cc.answerTimeout = kCounterTimeout;
  cc.attempts = kCounterAttempts;
  cc.byteSize = kCounterByteSize;
  if (r.ConnectionType == ChannelKind::kMap) {
    cc.ipAddress = kLocalAddress;
    cc.port = kSharedMemoryCounterPort;
    cc.bTcp = 1;
  }
  return cc;
}

}  // namespace

// Hands out a whole copy taken under the lock, so a caller works on one consistent record even if
// the settings are replaced meanwhile. The mutex is not recursive: never call this while already
// holding m_TunesLock.
TunesSettings CDlgMain::CopyTunes() const {
  std::lock_guard<std::mutex> lock(m_TunesLock);
  return m_Tunes;
}

TunesSnapshot CDlgMain::GetTunesSettings() {
  // The worker calls this on its own thread, so the conversion is done under the lock, on m_Tunes
  // itself.
  std::lock_guard<std::mutex> lock(m_TunesLock);
  return gTunesForEngine(m_Tunes);
}

std::vector<AccessLevelName> CDlgMain::GetAccessLevelNames() { return gAccessLevelNames(); }

void CDlgMain::LoadSettings() {
  // The settings are read into a local first, so the lock is held for the assignment alone and the
  // worker does not wait for the load.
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

// The command states.

bool CDlgMain::IsCurrentPage(PageKind kind) const { return m_pCurPage != nullptr && Page(kind) == m_pCurPage; }

// Runs the update handler afresh instead of reading the menu item, so the answer reflects the
// engine's flags at the moment of the call. An id without a row also gives true; OnCommand then
// finds no handler to run.
bool CDlgMain::IsCommandEnabled(int id) {
  const CommandRow* row = commandOf(id);
  if (row == nullptr || row->update == nullptr) return true;
  CCmdUI ui(id);
  (this->*row->update)(&ui);
  return ui.m_bEnabled;
}

void CDlgMain::OnUpdateEnable(CCmdUI* pCmdUI) { pCmdUI->Enable(TRUE); }

// Sets texts only and never disables the command, because OnConnect has an action for each state:
// connect, disconnect or stop. The part after the tab is the key shown in the menu, so the button
// gets the text without it.
void CDlgMain::OnUpdateConnect(CCmdUI* pCmdUI) {
  const bool linked = m_Q8.m_bConnected.load() == 1 || m_Q8.IsFrequencymeterConnected();
  const QString text = QString::fromUtf8(linked ? kDisconnectText : kConnectText);
  pCmdUI->SetText(text + QStringLiteral("\tF8"));
  pCmdUI->SetButtonText(text);
}

// Enabled while a process runs even without a link, so a connect still in progress can be
// abandoned.
void CDlgMain::OnUpdateDisconnect(CCmdUI* pCmdUI) {
  pCmdUI->Enable(m_Q8.m_bConnected.load() == 1 || m_Q8.IsFrequencymeterConnected() || m_Q8.m_bBusy.load() != 0);
}

void CDlgMain::OnUpdateStopProcess(CCmdUI* pCmdUI) { pCmdUI->Enable(m_Q8.m_bBusy.load() != 0); }

// The two pages named here are the ones OnRefresh has a process for; a new page must be added in
// both places.
void CDlgMain::OnUpdateRefresh(CCmdUI* pCmdUI) {
  pCmdUI->Enable((IsCurrentPage(PageKind::DeviceInfo) || IsCurrentPage(PageKind::Current)) &&
                 m_Q8.m_bConnected.load() == 1 && m_Q8.m_bBusy.load() == 0);
}

void CDlgMain::OnUpdateServiceCommand(CCmdUI* pCmdUI) {
  pCmdUI->Enable(m_Q8.m_bConnected.load() != 0 && m_Q8.m_bBusy.load() == 0);
}

void CDlgMain::OnUpdateViewIoMonitor(CCmdUI* pCmdUI) {
  // Without a monitor window no check state is set, and ApplyCommandStates then leaves the item's
  // check mark as it is.
  if (m_pIoMonitor != nullptr) pCmdUI->SetCheck(m_pIoMonitor->isVisible() ? 1 : 0);
}

// Off the calibration page its buttons are hidden and its commands do not run.
void CDlgMain::UpdateKalibrCommand(CCmdUI* pCmdUI) {
  CPageProperties* page = IsCurrentPage(PageKind::Kalibr) ? Page(PageKind::Kalibr) : nullptr;
  // The null test must come first, as page is null whenever another page is current. The page
  // decides by command id, which lets the four calibration commands share this function.
  pCmdUI->Enable(page != nullptr && page->IsCommandEnabled(pCmdUI->m_nID) != FALSE);
}

void CDlgMain::OnUpdateKalibrZero(CCmdUI* pCmdUI) { UpdateKalibrCommand(pCmdUI); }
void CDlgMain::OnUpdateKalibrHigh(CCmdUI* pCmdUI) { UpdateKalibrCommand(pCmdUI); }
void CDlgMain::OnUpdateKalibrLow(CCmdUI* pCmdUI) { UpdateKalibrCommand(pCmdUI); }
void CDlgMain::OnUpdateKalibrExecute(CCmdUI* pCmdUI) { UpdateKalibrCommand(pCmdUI); }

void CDlgMain::ApplyCommandStates(bool withTexts) {
  // Until ConnectCommandUpdates has filled the targets the sizes differ and the pass does nothing,
  // so calls made earlier during start-up are harmless.
  if (m_CommandTargets.size() != std::size(kCommands)) return;
  for (size_t i = 0; i < std::size(kCommands); ++i) {
    const CommandRow& row = kCommands[i];
    CCmdUI ui(row.id);
    if (row.update != nullptr) (this->*row.update)(&ui);
    QAction* item = m_CommandTargets[i].item;
    QAction* button = m_CommandTargets[i].button;
    // Either pointer may be null, for a command without a menu item or without a button. Comparing
    // before setting matters because this pass runs at every idle moment, and an unconditional set
    // would repeat work in the menu and toolbar each time.
    for (QAction* target : {item, button})
      if (target != nullptr && target->isEnabled() != ui.m_bEnabled) target->setEnabled(ui.m_bEnabled);
    // The check state is optional: it is applied only if the update handler set one. The item is
    // made checkable on first use, because Qt ignores setChecked on an action that is not
    // checkable.
    if (item != nullptr && ui.m_bChecked && (!item->isCheckable() || item->isChecked() != *ui.m_bChecked)) {
      item->setCheckable(true);
      item->setChecked(*ui.m_bChecked);
    }
    if (!withTexts) continue;
    if (item != nullptr && ui.m_strText && item->text() != *ui.m_strText) item->setText(*ui.m_strText);
    if (button != nullptr && ui.m_strButtonText && button->text() != *ui.m_strButtonText)
      button->setText(*ui.m_strButtonText);
  }
}

void CDlgMain::UpdateCommandStates() { ApplyCommandStates(true); }

void CDlgMain::UpdateDialogControls() { ApplyCommandStates(false); }

int CDlgMain::OnKickIdle() {
  // During closing the pages and controls may already be going away, so neither the commands nor
  // the page is touched.
  if (m_bDestroyed || m_Bridge.IsClosing()) return 0;
  UpdateCommandStates();
  // The cast gives null both for no current page and for a page of another class, and the call is
  // then skipped.
  if (auto* page = qobject_cast<CPageProperties*>(m_pCurPage)) page->OnKickIdle();
  return 0;
}

void CDlgMain::OnInitMenuPopup() { UpdateCommandStates(); }

void CDlgMain::ConnectCommandUpdates() {
  // The list is rebuilt from empty so that its size matches the table, which ApplyCommandStates
  // requires.
  m_CommandTargets.clear();
  for (const CommandRow& row : kCommands) {
    // Buttons are found by object name, the name gIdName gives for the id. A command without a
    // button gets null here and still takes its place, which keeps the indexes aligned.
    QAction* button = m_pToolBar != nullptr ? m_pToolBar->findChild<QAction*>(gIdName(row.id)) : nullptr;
    m_CommandTargets.push_back({Command(row.id), button});
  }
  UpdateDialogControls();
  for (QAction* top : m_pMenuBar->actions())
    if (QMenu* popup = top->menu()) connect(popup, &QMenu::aboutToShow, this, &CDlgMain::OnInitMenuPopup);
  // The engine's flags change on its own thread: whenever the loop has nothing left to do, the
  // commands catch up with them.
  if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread()))
    m_IdleConnection = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &CDlgMain::OnKickIdle);
}

// Changes visibility only; whether a visible button is enabled is left to the update pass.
void CDlgMain::UpdateToolBarButtons() {
  if (m_pToolBar == nullptr) return;
  const bool kalibr = IsCurrentPage(PageKind::Kalibr);
  const bool current = IsCurrentPage(PageKind::Current);
  for (int id : kKalibrButtons)
    if (QAction* a = m_pToolBar->findChild<QAction*>(gIdName(id))) a->setVisible(kalibr);
  if (QAction* a = m_pToolBar->findChild<QAction*>(gIdName(ID_GRAPH_RESET))) a->setVisible(kalibr || current);
}

void CDlgMain::OnPageChanged() {
  // The new section is published before the old page's work is cancelled, so the worker's next
  // poll already reads the page now shown.
  PublishSectionState();
  UpdateToolBarButtons();
  // Leaving a page cancels its work, except a connect in progress.
  m_Q8.ClearAndPreemptUnlessConnecting();
  // The connect text follows the link, which a page switch does not change.
  UpdateDialogControls();
}

void CDlgMain::OnCommand(int id) {
  // The state is checked again here because a key press can arrive after the engine's flags
  // changed but before the menu item was disabled.
  if (!IsCommandEnabled(id)) return;
  if (const CommandRow* row = commandOf(id)) (this->*row->handler)();
  // The handler may have changed what other commands depend on, so their states are refreshed at
  // once instead of at the next idle moment.
  UpdateCommandStates();
}

// Handlers.

void CDlgMain::OnAbout() {
  CDlgAbout about(this);
  about.DoModal();
}

void CDlgMain::OnHelp() {
  // One viewer at a time: while it runs, a further help command does nothing.
  if (m_HelpViewer.IsRunning()) return;
  // A viewer handed a file that is gone or cannot be read shows its own empty page and says
  // nothing, and it would keep every later F1 waiting while it runs: a missing file is written
  // again as start-up writes it, and one that cannot be opened is said here.
  if (!WriteMissingHelpFile()) return;
  const std::string help = gHelpFilePath();
  if (const int error = gHelpFileOpenError(help)) {
    gShowSystemError(static_cast<DWORD>(error), FALSE, this);
    return;
  }
  // Start returns 0 on success and otherwise a system error code, which goes into the message.
  // With the named viewer unavailable, the desktop's opener is tried, and the box below appears
  // only if that does not start either.
  const int code = m_HelpViewer.Start(kHelpViewerProgram, {help});
  if (code == 0) return;
  // Whatever the desktop's opener makes of the file, the engineer learns which viewer to install.
  const std::string notStarted =
      gFormat(kTextViewerNotStarted, kHelpViewerProgram, gGetSystemErrorText(static_cast<DWORD>(code)).c_str());
  if (m_HelpViewer.Start(kDesktopOpenProgram, {help}, notStarted) == 0) return;
  ThreadMessageBox(notStarted, kCaptionInfo, MB_OK | MB_ICONINFORMATION);
}

void CDlgMain::OnViewIoMonitor() {
  if (m_pIoMonitor == nullptr) return;
  m_pIoMonitor->setVisible(!m_pIoMonitor->isVisible());
  // Stored after the toggle, so what is remembered is the new visibility.
  m_pIoMonitor->StoreShowState();
}

void CDlgMain::OnDisconnect() {
  // The order matters: waiting processes are dropped first so that none follows the interrupted
  // one, and the disconnect is queued last because clearing the queue after it would remove it
  // too.
  m_Q8.ClearProcessQueue();
  m_Q8.InterruptProcess(InterruptType::kUser);
  m_Q8.StartProcess(ProcessType::kDisconnect, Page(PageKind::DeviceInfo));
}

// The first two steps of OnDisconnect without the third: work is stopped, but no disconnect is
// queued.
void CDlgMain::OnStopProcess() {
  m_Q8.ClearProcessQueue();
  m_Q8.InterruptProcess(InterruptType::kUser);
}

void CDlgMain::OnRefresh() {
  if (IsCurrentPage(PageKind::DeviceInfo))
    m_Q8.StartProcess(ProcessType::kReadInfo, Page(PageKind::DeviceInfo));
  else if (IsCurrentPage(PageKind::Current))
    m_Q8.StartProcess(ProcessType::kCurrent, Page(PageKind::Current));
}

void CDlgMain::OnResetAccessLevel() {
  // The kept password is dropped before level 0 is written to the device, so the program and the
  // device give up the access together.
  m_Q8.ForgetPassword();
  EditValues values;
  values.m_Image.SetU16(ParamRegister::kAccessLevel, 0);
  m_Q8.WriteParam(Page(PageKind::DeviceInfo), ParamNumber::kAccessLevel, values);
}

void CDlgMain::OnEraseArchives() {
  CDlgPassword dlg(nullptr);
  // Called by hand because runModal only executes the dialog or passes it to the hook; either way
  // it must be initialised first.
  dlg.OnInitDialog();
  if (runModal(m_ModalHook, dlg) != IDOK) return;
  EditValues values;
  // The text typed in the dialog, converted to a number, is itself the value written to the
  // service command register. A cancelled dialog writes nothing.
  values.m_Image.SetU32(ParamRegister::kServiceCommand, static_cast<DWORD>(gAtoi(dlg.m_strPassword)));
  m_Q8.WriteParam(Page(PageKind::DeviceInfo), ParamNumber::kServiceCommand, values);
}

void CDlgMain::WriteExtraScreens(WORD on) {
  EditValues values;
  values.m_Image.SetU16(ParamRegister::kExtraScreens, on);
  m_Q8.WriteParam(Page(PageKind::DeviceInfo), ParamNumber::kExtraScreens, values);
}

void CDlgMain::OnExtraScreensOn() { WriteExtraScreens(1); }
void CDlgMain::OnExtraScreensOff() { WriteExtraScreens(0); }

void CDlgMain::OnGraphReset() {
  // Both graphs are reset whichever page is shown, since the samples dropped here are held by the
  // device object and not by a page.
  m_Q8.ClearSamples();
  ResetPageGraph(PageKind::Current);
  ResetPageGraph(PageKind::Kalibr);
}

void CDlgMain::ForwardToKalibrPage(int id) {
  if (!IsCurrentPage(PageKind::Kalibr)) return;
  if (auto* page = qobject_cast<CPageProperties*>(m_pCurPage)) page->OnCommand(id);
}

void CDlgMain::OnKalibrZero() { ForwardToKalibrPage(ID_KALIBR_ZERO); }
void CDlgMain::OnKalibrHigh() { ForwardToKalibrPage(ID_KALIBR_HIGH); }
void CDlgMain::OnKalibrLow() { ForwardToKalibrPage(ID_KALIBR_LOW); }
void CDlgMain::OnKalibrExecute() { ForwardToKalibrPage(ID_KALIBR_EXECUTE); }

// Connection.

void CDlgMain::OnConnect() {
  // One command serves three states, tested in this order: a link leads to a disconnect, a running
  // process without a link is stopped, and only an idle, unlinked device goes on to choose a
  // connection.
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
  // The log is prepared before the connect is queued, so it is ready when the first sample
  // arrives.
  SetupDataLog();
  m_Q8.StartProcess(ConnectRequest(m_CurObject), Page(PageKind::DeviceInfo));
}

void CDlgMain::OnDeviceList() { ChooseConnection(FALSE); }

// Returns 1 with the chosen record in m_CurObject, or 0 when the folder check, the load or the
// save fails or the dialog is cancelled. The device list command passes FALSE to open the dialog
// in every case and ignores the result.
int CDlgMain::ChooseConnection(BOOL allowAuto) {
  m_CurObject = ObjectRecord{};
  if (!CheckServiceFolder(FALSE) || !LoadObjects()) return 0;
  if (allowAuto) {
    const ChannelKind kind = gConnectTypeOf(
        CProfile::GetInt(QString::fromUtf8(kBaseSection), QString::fromUtf8(kConnectTypeEntry), kDefaultConnectType));
    // The dialog is skipped only when exactly one record has the profile's connection type. With
    // records IP, direct, IP and type IP, matches ends at 2 and the dialog opens; with type direct
    // it is 1 and that record is used without asking.
    int matches = 0;
    for (const ObjectRecord& r : m_ObjectList.m_Records) {
      if (r.ConnectionType != kind) continue;
      ++matches;
      m_CurObject = r;
    }
    if (matches == 1) return 1;
  }
  CDlgCommunications dlg(this, &m_ObjectList, m_bComPortPresent.data(), kComPortCount);
  // The dialog starts from the rows it showed last, and they are taken back only after IDOK, so a
  // cancel leaves them unchanged.
  dlg.m_Rows = m_CommRows;
  dlg.OnInitDialog();
  if (runModal(m_ModalHook, dlg) != IDOK) return 0;
  m_CommRows = dlg.m_Rows;
  // The dialog works on m_ObjectList itself, so the list is saved before the result is used. If
  // saving fails, no connection is made.
  if (!SaveObjects()) return 0;
  m_CurObject = dlg.m_Result;
  return 1;
}

// The channels travel with the connect and the worker sets them as it begins, so a connect queued
// behind a disconnect still running never goes over the channels of the device before. The node's
// name becomes the connection's name the window shows from now on.
ProcessRequest CDlgMain::ConnectRequest(const ObjectRecord& r) {
  m_strConnectionName = gObjectText(r.Name);
  // The counter's channel is built from the settings as they are now; settings changed later do
  // not alter a request already queued.
  return ProcessRequest::Connect(
      {r.NetAddress, meterChannelOf(r), kCounterNetAddress, counterChannelOf(r, CopyTunes())});
}

// Settings.

void CDlgMain::OnSettings() {
  // The dialog edits its own copy, so a cancel changes nothing. This earlier copy is kept to tell
  // afterwards whether the reference channels changed.
  const TunesSettings before = CopyTunes();
  CDlgTunes sheet(nullptr);
  sheet.m_Settings = before;
  sheet.m_PageCommon.m_bLinkUp = m_Q8.m_bConnected.load() == 1 || m_Q8.IsFrequencymeterConnected();
  sheet.m_PageFrequencymeter.m_bLinkUp = FALSE;
  sheet.OpenPage(0);
  if (runModal(m_ModalHook, sheet) != IDOK) return;
  {
    // The inner block releases the lock before SaveSettings, which takes it again through
    // CopyTunes. Holding it longer would deadlock the window thread on itself.
    std::lock_guard<std::mutex> lock(m_TunesLock);
    m_Tunes = sheet.m_Settings;
  }
  SaveSettings();
  // Only a change to the reference channels asks for the counter's disconnect; other settings
  // leave that link alone.
  if (gReferenceChannelsChanged(before, sheet.m_Settings)) m_Q8.RequestFrequencymeterDisconnect();
  // A page takes its rows when it is activated, so the current one is activated again to show the
  // new settings.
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
  // Title, path, archive folder and limits are set even with logging off; only opening the file
  // depends on the setting. The error log's file and lock go along, as they do with every write.
  if (tunes.CurrentUseLog == 1) m_DataLog.Open(&m_ErrorLog.m_File, &m_ErrorLogLock);
}

void CDlgMain::WriteDataLogLine() {
  // One copy serves the whole line, so the step, the inputs and the on/off switch come from the
  // same settings.
  const TunesSettings tunes = CopyTunes();
  if (tunes.CurrentUseLog == 0) return;
  // Asked only while logging is on, so samples that arrive with it off do not count towards the
  // step.
  if (!m_DataLogStep.Take(tunes.CurrentLogRecNum)) return;
  auto state = std::make_unique<DataLogState>();
  state->time = gGetLocalTime();
  state->values = m_Q8.GetCurrentSample();
  const CFrequencymeter* counter = m_Q8.GetFrequencymeter();
  for (int i = 0; i < kReferenceMeters; ++i) {
    int input = tunes.FreqChanel[i];
    // An input outside 0 to kLastCounter, such as -1, falls back to kLastCounter, so GetBlock is
    // never asked for an index out of range. Where it returns null, the counter keeps its default
    // value in the line.
    if (input < 0 || input > kLastCounter) input = kLastCounter;
    if (const CounterBlock* block = counter->GetBlock(i, input)) state->counters[i] = gDataLogCounterOf(*block);
  }
  state->image = m_Q8.CopyReadImage();
  state->debugPage = Page(PageKind::Debug) != nullptr;
  if (state->debugPage)
    for (const DevParam& p : m_DevParams)
      if (p.log != 0) state->columns.push_back({p.name, p.type, p.address});
  // The header and the line are built from the same debugPage flag and the same columns, so the
  // extra values stay under their names. A change to one must be matched in the other.
  state->decimalPoint = m_bDecimalPoint != FALSE;
  m_DataLog.Write(gDataLogHeader(state->debugPage, state->columns), gDataLogLine(*state), &m_ErrorLog.m_File,
                  &m_ErrorLogLock);
}

int CDlgMain::OnNewSample() {
  if (m_Q8.m_bConnected.load() != 0 || m_Q8.IsFrequencymeterConnected()) WriteDataLogLine();
  return 0;
}

// Runs on the worker thread and waits until the window thread has handled the sample, so
// WriteDataLogLine reads the device's data while the worker stands still. The 0 is the result when
// the call cannot be carried out.
int CDlgMain::NotifyNewSample() {
  return SendWorkerMessage([this] { return OnNewSample(); }, 0);
}
