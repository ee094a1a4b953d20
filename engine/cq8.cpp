#include "engine/cq8.h"

#include <cstring>
#include <utility>

#include "common/encoding.h"
#include "common/format.h"
#include "common/str_format.h"
#include "common/log_file.h"
#include "common/text_file.h"
#include "engine/traffic_line.h"
#include "engine/traffic_mask.h"

namespace {

// The mode in force from construction until SetMode or Init chooses another; SetMode turns every
// output switch on for it.
constexpr UINT kModeInteractive = 0;

}  // namespace

// Sized for registers kRegisterCount to 65535, so together with the image any WORD register number
// has a place.
CQ8::CQ8() : m_HighRegisters(65536 - kRegisterCount, 0) {
  m_pKeys = gMakeDeviceKeyAccess();
  SetMode(kModeInteractive);
}

CQ8::~CQ8() {
  StopWorker();
  // A worker that did not end in time is still waited for: nothing is freed under it.
  if (m_WorkerThread.joinable()) m_WorkerThread.join();
  // Comes after the join, when no worker thread is left that could be using the password.
  ForgetPassword();
}

// Mode 0 turns the five switches on, 1 and 2 turn them off. Any other value is stored in m_Mode
// but leaves the switches as they stand.
void CQ8::SetMode(int mode) {
  m_Mode = mode;
  int on = -1;
  if (mode == 0) on = 1;
  if (mode == 1 || mode == 2) on = 0;
  if (on < 0) return;
  m_bLogToFile = m_bLogToMonitor = m_bMessages = m_bStatusTexts = m_bDeviceLabel = on;
}

void CQ8::SetModbusOwner() { m_ModbusProtocol.m_pOwner = this; }

// The key access made by the constructor is destroyed here, so no pointer to it may be kept across
// this call.
void CQ8::SetKeyAccess(std::unique_ptr<CKeyAccess> keys) { m_pKeys = std::move(keys); }

BOOL CQ8::Init(CWindowServices* wnd, int mode, const std::string& logDir) {
  m_LogDir = logDir;
  // Must be set before m_Log.Open, because ErrorFile and ErrorLock get their results from this
  // window.
  m_pWnd = wnd;
  m_Log.m_Title = "Лог Q8";
  if (!logDir.empty()) {
    m_Log.m_Path = logDir + "/Q8Log.log";
    m_Log.Open(ErrorFile(), ErrorLock());
  }
  SetMode(mode);
  SetModbusOwner();
  m_TransmitChanel.SetOwner(this);
  // The counter is ready before the worker that drives it starts.
  m_Frequencymeter.SetOwners(wnd, this, &m_hInterruptEvent);
  if (!logDir.empty()) m_Frequencymeter.SetLogPath(logDir);
  m_Frequencymeter.SetMode(mode);
  // Both flags are set before the thread exists, so ThreadProc can't start on old values. Init
  // must not run again while m_WorkerThread is joinable: assigning over a joinable std::thread
  // ends the program.
  m_bStopWorker = false;
  m_bWorkerRunning = true;
  m_WorkerThread = std::thread([this] { ThreadProc(); });
  return TRUE;
}

bool CQ8::WindowUp() { return m_pWnd != nullptr && m_pWnd->HasWindow(); }

// ---- the owner operations of the link ----

std::string CQ8::GetPhoneNumber() { return m_TransmitChanel.m_Phone; }
std::string CQ8::GetModemInitString() { return m_TransmitChanel.m_InitString; }
void* CQ8::GetWnd() { return m_pWnd; }
int CQ8::GetDialTimeout() { return m_TransmitChanel.m_DialTimeout; }
int CQ8::GetToneDial() { return m_TransmitChanel.m_bToneDial; }
int CQ8::GetModemType() { return m_TransmitChanel.m_ModemType; }
int CQ8::IsWndInitialized() { return m_pWnd ? m_pWnd->IsWndInitialized() : FALSE; }
int CQ8::GetBaudRate() { return m_TransmitChanel.m_BaudRate; }
int CQ8::GetByteSize() { return m_TransmitChanel.m_ByteSize; }
int CQ8::GetReserved2() { return m_TransmitChanel.m_Reserved2; }
int CQ8::GetReserved1() { return m_TransmitChanel.m_Reserved1; }
int CQ8::IsModemConnected() { return m_TransmitChanel.m_bModemConnected; }
ChannelKind CQ8::GetChannelKind() { return m_TransmitChanel.m_Kind; }
FrameProtocol CQ8::GetProtocol() { return m_TransmitChanel.m_Protocol; }
int CQ8::GetInterruptType() { return m_InterruptType; }
CCommPortClass* CQ8::GetCommPort() { return &m_TransmitChanel.m_CommPort; }
BYTE CQ8::GetNetAddress() { return m_NetAddress; }
int CQ8::GetInterruptFd() { return m_hInterruptEvent.Fd(); }

// Closing is tested first and logs nothing; only an interrupt signalled during normal work leaves
// a line with its type.
BOOL CQ8::CheckInterrupt() {
  if (IsStopping()) {
    // Closing: every wait of the link ends at once, so the event stays readable.
    m_hInterruptEvent.Set();
    return TRUE;
  }
  // No wait: the link's waits already wake on the event's descriptor.
  if (!m_hInterruptEvent.Wait(0)) return FALSE;
  AddLog(gFormat("Получено прерывание процесса, тип %d, расходомер", m_InterruptType.load()));
  return TRUE;
}

// Null without a window or without its error log, so whoever receives the result has to allow for
// null.
CTextFile* CQ8::ErrorFile() {
  CLogFile* errors = m_pWnd ? m_pWnd->GetErrorLog() : nullptr;
  return errors ? &errors->m_File : nullptr;
}

CCritSection* CQ8::ErrorLock() { return m_pWnd ? m_pWnd->GetErrorLogLock() : nullptr; }

void CQ8::WriteDeviceLog(const std::string& line) {
  if (m_Log.m_Path.empty()) return;
  m_Log.Add(line, ErrorFile(), ErrorLock());
}

CLogBatch CQ8::BatchLog() { return CLogBatch(m_Log, ErrorFile(), ErrorLock()); }

void CQ8::AddLog(std::string text) {
  text += "\r\n";
  if (!WindowUp()) return;
  if (m_bLogToFile) WriteDeviceLog(text);
  // During closing the monitor gets no more lines, while the file still receives them.
  if (m_bLogToMonitor && !IsStopping()) m_pWnd->ThreadMonitorText(text, 0);
}

int CQ8::ShowMessage(std::string text, std::string caption, UINT type) {
  if (!m_bMessages || !WindowUp()) return 0;
  // Once closing has begun nobody is there to answer.
  if (IsStopping()) return IDCANCEL;
  // A box may wait long for its answer: what led to it is in the log by then.
  m_Log.Flush(ErrorFile(), ErrorLock());
  return m_pWnd->ThreadMessageBox(text, caption, type);
}

int CQ8::OnDeviceError(BYTE code, BOOL first) {
  // Done at each access refusal, not just the first, so a password the meter has turned down isn't
  // kept; the icon is updated for a first error only.
  if (code == ModbusExceptionCode::kAccessDenied) ForgetPassword();
  if (first && m_pWnd) m_pWnd->UpdateErrorIcon();
  return 0;
}

std::string CQ8::FormatTrafficLine(const BYTE* data, int len, bool transmit) {
  // The meter's lines name the peer its channel was set up for.
  const CTransmitChanel& ch = m_TransmitChanel;
  const std::optional<std::string> prefix =
      gTrafficPrefix(ch, {ch.m_bTcp != 0, ch.m_IpAddress.c_str(), ch.m_Port}, len, transmit);
  if (!prefix)
    AddLog(transmit ? "Ошибка выполнения CQ8::MyOnCharsTransmitted!"
                    : "Ошибка выполнения CQ8::MyOnCharsRecieved!");
  // Without a prefix the bytes are still dumped, after the error line that AddLog has just
  // written.
  return gFormatHexDumpLine(data, len, prefix.value_or(""));
}

int CQ8::MyOnCharsTransmitted(BYTE* data, int len) {
  if (m_bStatusTexts && WindowUp()) m_pWnd->StartLampTimer(kLampTimerDeviceTransmit);
  std::string line = FormatTrafficLine(data, len, true);
  if (m_bMaskTransmit) gMaskDumpLine(line, len, m_TxMask, m_TxOffset, false);
  m_TxOffset += static_cast<size_t>(len > 0 ? len : 0);
  AddLog(std::move(line));
  return 0;
}

int CQ8::MyOnCharsRecieved(BYTE* data, int len) {
  if (m_bStatusTexts && WindowUp()) m_pWnd->StartLampTimer(kLampTimerDeviceReceive);
  std::string line = FormatTrafficLine(data, len, false);
  if (m_bMaskReceive) gMaskDumpLine(line, len, {}, 0, true);
  AddLog(std::move(line));
  return 0;
}

// ---- copies for the window ----

DeviceData CQ8::CopyDeviceData() {
  // The lock is held until the copy is complete, so the window can't see a half-updated structure.
  std::lock_guard<std::mutex> lock(m_DataLock);
  return m_DeviceData;
}

RegisterImage CQ8::CopyReadImage() {
  std::lock_guard<std::mutex> lock(m_DataLock);
  return m_DeviceData.m_Image;
}

WORD CQ8::GetReadRegister(WORD reg) {
  std::lock_guard<std::mutex> lock(m_DataLock);
  if (reg < kRegisterCount) return m_DeviceData.m_Image.GetU16(reg);
  // Register kRegisterCount is element 0 here; lower numbers were answered from the image.
  return m_HighRegisters[reg - kRegisterCount];
}

std::vector<FileInfo> CQ8::CopyFileDirectory() {
  std::lock_guard<std::mutex> lock(m_DataLock);
  return m_DeviceData.m_Files;
}

// Shares the buffer instead of copying it: the caller's pointer keeps it alive even after
// m_pFileBuffer is given another.
std::shared_ptr<const DeviceFileBuffer> CQ8::GetFileBuffer() {
  std::lock_guard<std::mutex> lock(m_DataLock);
  return m_pFileBuffer;
}

std::vector<ArchiveRecord> CQ8::CopyArchive() {
  std::lock_guard<std::mutex> lock(m_DataLock);
  return m_Archive;
}

std::string CQ8::GetDeviceLabel() {
  std::lock_guard<std::mutex> lock(m_DataLock);
  return m_DeviceLabel;
}

bool CQ8::HasPassword() {
  std::lock_guard<std::mutex> lock(m_PasswordMutex);
  return !m_Password.empty();
}

void CQ8::ForgetPassword() {
  std::lock_guard<std::mutex> lock(m_PasswordMutex);
  // Overwritten in place before it is let go, so no copy of it stays in freed memory.
  volatile char* p = m_Password.data();
  // The volatile access keeps the compiler from dropping these writes as dead. clear() has to
  // follow, since it sets the size that bounds the loop to 0.
  for (size_t i = 0; i < m_Password.size(); ++i) p[i] = 0;
  m_Password.clear();
}

// Takes no lock, unlike the copies above. The pointer leads into the live image, so the caller
// needs m_DataLock while another thread may touch the bytes.
BYTE* CQ8::ReadImage() { return m_DeviceData.m_Image.m_Bytes; }
