// The worker's messages to the main window: each wrapper called by the engine, the way its
// message travels to the window thread, and the handler that acts on it there. A message whose
// answer the worker uses, or whose handler reads engine buffers that only the worker's wait keeps
// still (a box, the password prompt, the error indicator, a new sample for the data log), is waited
// for; the monitor and status texts and the page notifications are posted, so the worker never
// waits for a line or a page to be drawn. Both travel in one queue, so the window handles them in
// the order they were sent.

#include "app/dlg_io_monitor.h"
#include "app/dlg_main.h"
#include "app/dlg_password.h"
#include "app/message_box.h"

namespace {

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

int CDlgMain::BlockingCall(std::function<int()> fn, int failResult) { return m_Bridge.Call(std::move(fn), failResult); }

void CDlgMain::CatchUpCommandStates() {
  if (!m_Bridge.IsClosing()) UpdateCommandStates();
}

std::function<int()> CDlgMain::WithUpdatePass(std::function<int()> handler) {
  // Whatever the engine changed before it sent the message, the commands show it at once.
  return [this, handler = std::move(handler)] {
    const int result = handler();
    CatchUpCommandStates();
    return result;
  };
}

int CDlgMain::SendWorkerMessage(std::function<int()> handler, int failResult) {
  return BlockingCall(WithUpdatePass(std::move(handler)), failResult);
}

void CDlgMain::PostWorkerMessage(std::function<int()> handler) {
  m_Bridge.Post([run = WithUpdatePass(std::move(handler))] { run(); });
}

int CDlgMain::ThreadMessageBox(const std::string& text, const std::string& caption, UINT type) {
  return SendWorkerMessage(
      [this, text, caption, type] {
        // The box holds the window until it is answered: the commands first show whatever the
        // engine changed before it asked, a link that went down among it.
        CatchUpCommandStates();
        return OnThreadMessageBox(text, caption, type);
      },
      IDCANCEL);
}

int CDlgMain::MessageBox(const std::string& text, const std::string& caption, UINT type) {
  return ThreadMessageBox(text, caption, type);
}

void CDlgMain::ThreadMonitorText(const std::string& text, int) {
  PostWorkerMessage([this, text] { return OnThreadMonitorText(qs(text)); });
}

void CDlgMain::ThreadSetLinkText(const std::string& text) {
  PostWorkerMessage([this, text] { return OnThreadLinkText(qs(text)); });
}

void CDlgMain::ThreadSetProcessText(const std::string& text) {
  PostWorkerMessage([this, text] { return OnThreadProcessText(qs(text)); });
}

void CDlgMain::ThreadSetAuxText(const std::string& text) {
  PostWorkerMessage([this, text] { return OnThreadAuxText(qs(text)); });
}

// Sent before and after every process: the worker takes up its next process only once the window
// has shown every text of the one before.
void CDlgMain::ThreadUpdateErrorIcon() {
  SendWorkerMessage([this] { return OnThreadErrorIcon(); }, 0);
}

void CDlgMain::ThreadSetDeviceLabel(const std::string& text) {
  PostWorkerMessage([this, text] { return OnThreadDeviceLabel(qs(text)); });
}

void CDlgMain::KickIdle() {
  m_Bridge.Post([this] { OnKickIdle(); });
}

int CDlgMain::RunPasswordDialog(std::string& password) {
  // The typed text travels in a cell the call owns: a caller released by the closing window must
  // not be written to afterwards.
  auto typed = std::make_shared<std::string>();
  const int r = BlockingCall(
      [this, typed] {
        CDlgPassword dlg(this);
        const int answer = dlg.DoModal();
        if (answer == IDOK) *typed = dlg.m_strPassword;
        return answer;
      },
      IDCANCEL);
  if (r == IDOK) password = *typed;
  return r;
}

int CDlgMain::OnThreadMessageBox(const std::string& text, const std::string& caption, UINT type) {
  return gMessageBox(this, text, caption, type);
}

int CDlgMain::OnThreadMonitorText(const QString& text) {
  AddMonitorText(text);
  return 0;
}

int CDlgMain::OnThreadLinkText(const QString& text) {
  SetLinkText(text);
  return 0;
}

int CDlgMain::OnThreadProcessText(const QString& text) {
  SetProcessText(text);
  return 0;
}

int CDlgMain::OnThreadAuxText(const QString& text) {
  SetAuxText(text);
  return 0;
}

int CDlgMain::OnThreadDeviceLabel(const QString& text) {
  SetDeviceLabel(text);
  return 0;
}

int CDlgMain::OnThreadErrorIcon() {
  UpdateErrorIcon();
  return 0;
}

void CDlgMain::AddMonitorText(const QString& text) {
  if (m_pIoMonitor != nullptr) m_pIoMonitor->AppendAtEnd(text);
}
