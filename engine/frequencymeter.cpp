#include "engine/frequencymeter.h"

#include <cstring>

#include "common/bytes.h"
#include "common/checksums.h"
#include "common/event.h"
#include "common/format.h"
#include "common/str_format.h"
#include "engine/query_loop.h"
#include "engine/traffic_line.h"

namespace {

constexpr BYTE kStartMarker = 0xFD;
constexpr BYTE kEndMarker = 0xFE;
constexpr BYTE kAckMarker = '*';
constexpr BYTE kAck = 'U';

constexpr BYTE kCommandReadCounter = 0x00;
constexpr BYTE kCommandReadVersion = 0x01;
constexpr BYTE kCommandResetCounter = 0x02;
constexpr BYTE kCommandEnableRs232 = 0x05;
constexpr BYTE kCommandSetMaskFlagged = 0x10;
constexpr BYTE kCommandSetMaskPlain = 0x18;

constexpr size_t kMaxAddressText = 99;

const char* const kLogFileName = "FreqLog.log";
const char* const kLogTitle = "Лог ВИРК";
const char* const kLogPrefix = "ВИРК: ";

bool isCounterNumber(int c) { return c >= 0 && c < kCounterInputs; }

}  // namespace

CFrequencymeter::CFrequencymeter() {
  std::memset(m_Answer, 0, sizeof m_Answer);
  std::memset(m_Request, 0, sizeof m_Request);
  for (auto& block : m_Blocks) {
    block = std::make_unique<CounterBlock>();
    gClearCounterBlock(block.get());
  }
  m_TransmitChanel.SetOwner(this);
  SetMode(0);
}

void CFrequencymeter::SetOwners(CWindowServices* wnd, CHeatMeter* meter, CEvent* interruptEvent) {
  m_pWnd = wnd;
  m_pMeter = meter;
  m_phInterruptEvent = interruptEvent;
}

void CFrequencymeter::SetLogPath(const std::string& dir) {
  m_LogDir = dir;
  m_Log.m_Title = kLogTitle;
  m_Log.m_Path = dir + "/" + kLogFileName;
  m_Log.m_ArchiveFolder.clear();
  m_Log.m_bRotate = 0;
  m_Log.Open(ErrorFile(), ErrorLock());
}

int CFrequencymeter::SetMode(int mode) {
  m_Mode = mode;
  int on = -1;
  if (mode == 0) on = 1;
  if (mode == 1 || mode == 2) on = 0;
  if (on >= 0) m_bLogToFile = m_bLogToMonitor = m_bMessages = m_bLamps = m_bPageRefresh = on;
  return m_Mode;
}

bool CFrequencymeter::HasWindow() { return m_pWnd != nullptr && m_pWnd->HasWindow(); }

CTextFile* CFrequencymeter::ErrorFile() {
  CLogFile* errors = m_pWnd ? m_pWnd->GetErrorLog() : nullptr;
  return errors ? &errors->m_File : nullptr;
}

CCritSection* CFrequencymeter::ErrorLock() { return m_pWnd ? m_pWnd->GetErrorLogLock() : nullptr; }

CLogBatch CFrequencymeter::BatchLog() { return CLogBatch(m_Log, ErrorFile(), ErrorLock()); }

TunesSnapshot CFrequencymeter::Tunes() { return m_pWnd ? m_pWnd->GetTunesSettings() : TunesSnapshot{}; }

// ---- owner operations ---------------------------------------------------------------------

std::string CFrequencymeter::GetPhoneNumber() { return m_TransmitChanel.m_Phone; }
std::string CFrequencymeter::GetModemInitString() { return m_TransmitChanel.m_InitString; }
void* CFrequencymeter::GetWnd() { return m_pWnd; }
int CFrequencymeter::GetDialTimeout() { return m_TransmitChanel.m_DialTimeout; }
int CFrequencymeter::GetToneDial() { return m_TransmitChanel.m_bToneDial; }
int CFrequencymeter::GetModemType() { return m_TransmitChanel.m_ModemType; }
int CFrequencymeter::IsWndInitialized() { return m_pWnd ? m_pWnd->IsWndInitialized() : FALSE; }
int CFrequencymeter::GetBaudRate() { return m_TransmitChanel.m_BaudRate; }
int CFrequencymeter::GetByteSize() { return m_TransmitChanel.m_ByteSize; }
int CFrequencymeter::GetReserved2() { return m_TransmitChanel.m_Reserved2; }
int CFrequencymeter::GetReserved1() { return m_TransmitChanel.m_Reserved1; }
int CFrequencymeter::IsModemConnected() { return m_TransmitChanel.m_bModemConnected; }
ChannelKind CFrequencymeter::GetChannelKind() { return m_TransmitChanel.m_Kind; }
FrameProtocol CFrequencymeter::GetProtocol() { return m_TransmitChanel.m_Protocol; }
CCommPortClass* CFrequencymeter::GetCommPort() { return &m_TransmitChanel.m_CommPort; }
int CFrequencymeter::OnDeviceError(BYTE, BOOL) { return 0; }
BYTE CFrequencymeter::GetNetAddress() { return m_NetAddress; }
int CFrequencymeter::GetInterruptType() { return m_pMeter ? m_pMeter->GetInterruptType() : 0; }
int CFrequencymeter::GetInterruptFd() { return m_phInterruptEvent ? m_phInterruptEvent->Fd() : -1; }

BOOL CFrequencymeter::CheckInterrupt() {
  // No wait: the link's waits already wake on the event's descriptor.
  if (m_phInterruptEvent == nullptr || !m_phInterruptEvent->Wait(0)) return FALSE;
  AddLog(gFormat("Получено прерывание процесса, тип %d, ВИРК", GetInterruptType()));
  return TRUE;
}

void CFrequencymeter::AddLog(std::string text) {
  if (!m_bLogToFile || !HasWindow()) return;
  std::string line = kLogPrefix + text + "\r\n";
  m_Log.Add(line, ErrorFile(), ErrorLock());
  if (m_bLogToMonitor) m_pWnd->ThreadMonitorText(line, 0);
}

int CFrequencymeter::ShowMessage(std::string text, std::string caption, UINT type) {
  if (!m_bMessages || !HasWindow()) return 0;
  // A box may wait long for its answer: what led to it is in the log by then.
  m_Log.Flush(ErrorFile(), ErrorLock());
  return m_pWnd->ThreadMessageBox(text, caption, type);
}

std::string CFrequencymeter::FormatTrafficLine(const BYTE* data, int len, bool transmit) {
  // Where the piece went or came from: the reference meter's own peer on a UDP link, the one
  // connection on a TCP link.
  const CSocketClass& socket = m_TransmitChanel.m_Socket;
  const std::optional<std::string> prefix = gTrafficPrefix(
      m_TransmitChanel, {socket.m_bTcp != 0, socket.m_Address, static_cast<int>(socket.m_wPort)}, len, transmit);
  if (!prefix)
    AddLog(transmit ? "Ошибка выполнения CFrequencymeter::MyOnCharsTransmitted!"
                    : "Ошибка выполнения CFrequencymeter::MyOnCharsRecieved!");
  return gFormatHexDumpLine(data, len, prefix.value_or(""));
}

int CFrequencymeter::MyOnCharsTransmitted(BYTE* data, int len) {
  if (m_bLamps && HasWindow()) m_pWnd->StartLampTimer(kLampTimerCounterTransmit);
  AddLog(FormatTrafficLine(data, len, true));
  return 0;
}

int CFrequencymeter::MyOnCharsRecieved(BYTE* data, int len) {
  if (m_bLamps && HasWindow()) m_pWnd->StartLampTimer(kLampTimerCounterReceive);
  AddLog(FormatTrafficLine(data, len, false));
  return 0;
}

// ---- request exchange ---------------------------------------------------------------------

int CFrequencymeter::SendQueryTo(BYTE attempts, WORD timeoutS, int, int) {
  const CLogBatch lines = BatchLog();
  // The counter tells of exhausted attempts only while its boxes are on, and then as an error.
  const CQueryReporter report(*this, {MB_ICONERROR, &m_bMessages}, lines);
  return gSendQuery(m_TransmitChanel, {m_Request, m_RequestLen, m_Answer, &m_AnswerLen}, attempts, timeoutS, report);
}

BOOL CFrequencymeter::Execute() {
  if (m_TransmitChanel.m_Kind == ChannelKind::kIp && !PointSocketAtMeter(m_CurMeter)) return FALSE;
  int sent = SendQueryTo(m_TransmitChanel.m_Attempts, m_TransmitChanel.m_AnswerTimeout, 1, 1);
  return sent > 0 && ProcessAnswer() > 0 ? TRUE : FALSE;
}

// Each datagram goes to the address and port of the meter it concerns, so the four reference
// meters may sit on different counters; the socket is not reopened for that. The transport is the
// channel's: a TCP connection has one peer, and the counter's channel over TCP (beside a meter on
// the shared-memory channel) carries the requests of every meter.
BOOL CFrequencymeter::PointSocketAtMeter(int meter) {
  CSocketClass& socket = m_TransmitChanel.m_Socket;
  if (meter < 0 || meter >= kReferenceMeters || !socket.m_bOpen) return TRUE;
  const std::string address = m_Tunes.FreqIpAddress[meter].substr(0, kMaxAddressText);
  return socket.SetPeer(static_cast<WORD>(m_Tunes.FreqIpPort[meter]), address.c_str());
}

BOOL CFrequencymeter::CheckAck() {
  if (m_Answer[3] == kAckMarker && m_Answer[4] == kAck) return TRUE;
  if (m_Answer[3] == kAckMarker)
    AddLog(gFormat("Устройство сет. адрес %d : принят NACK!", m_NetAddress));
  else
    AddLog(gFormat("Устройство сет. адрес %d : Неправильный признак кадра ACK/NACK!", m_NetAddress));
  return FALSE;
}

int CFrequencymeter::TakeCounterReading() {
  int meter = m_CurMeter;
  CounterFlowSettings s;
  s.PulseWeight = m_Tunes.FreqK[meter];
  s.MaxDeviation = m_Tunes.FreqMaxDeviation;
  s.MaxAveragePointCnt = m_Tunes.FreqMaxAveragePointCnt;
  gTakeCounterReading(m_Blocks[meter * kCounterInputs + m_CurCounter].get(), gGetLe32(m_Answer + 4),
                      gGetLe32(m_Answer + 8), s);
  return TRUE;
}

BOOL CFrequencymeter::ProcessAnswer() {
  switch (m_RequestKind) {
    case kCounterRequestPermission:
      return CheckAck();
    case kCounterRequestVersion:
      if (m_Answer[3] == kAckMarker) return CheckAck();
      m_Version = m_Answer[4];
      return TRUE;
    case kCounterRequestRead:
      if (m_bNoDataCommand) return TRUE;
      if (m_AnswerLen < kCounterAnswerLen)
        AddLog(gFormat("Неожиданное количество байт данных. Принято %d байт, ожидалось %d!\r\n", m_AnswerLen,
                       kCounterAnswerLen));
      if (m_Answer[3] == kAckMarker) return CheckAck();
      // A short answer holds no whole reading; what stands past it is not the counter's.
      if (m_AnswerLen < kCounterAnswerLen) return FALSE;
      if (!isCounterNumber(m_CurCounter) || m_CurMeter < 0 || m_CurMeter >= kReferenceMeters) return FALSE;
      return TakeCounterReading();
    case 3:
    case kCounterRequestMaskSet:
    case kCounterRequestNoCheck:
      return TRUE;
    default:
      AddLog("Попытка обработки недопустимого запроса!");
      return TRUE;
  }
}

BOOL CFrequencymeter::BuildAndExecute(BYTE command, const BYTE* data, int dataLen, int kind, BYTE noDataCommand,
                                      const std::string& logLine) {
  const CLogBatch lines = BatchLog();
  AddLog(logLine);
  std::memset(m_Request, 0, sizeof m_Request);
  m_Request[0] = kStartMarker;
  m_Request[1] = m_NetAddress;
  m_Request[2] = 0;  // the channel puts its sequence number here
  m_Request[3] = command;
  if (dataLen > 0) std::memcpy(m_Request + 4, data, dataLen);
  int sumAt = 4 + dataLen;
  m_Request[sumAt] = static_cast<BYTE>(gSumBytes(m_Request, 1, sumAt - 1));
  m_Request[sumAt + 1] = kEndMarker;
  m_RequestLen = static_cast<WORD>(sumAt + 2);
  m_RequestKind = kind;
  m_bNoDataCommand = noDataCommand;
  return Execute();
}

BOOL CFrequencymeter::EnableRS232() {
  BYTE data[4];
  gPutLe32(data, m_PermissionCode);
  return BuildAndExecute(kCommandEnableRs232, data, 4, kCounterRequestPermission, 1,
                         "Запрос на запись разрешения работы RS-232");
}

BOOL CFrequencymeter::ReadVersion() {
  return BuildAndExecute(kCommandReadVersion, nullptr, 0, kCounterRequestVersion, 0,
                         "Запрос на чтение версии устройства");
}

BOOL CFrequencymeter::ReadCounter() {
  BYTE data[1] = {static_cast<BYTE>(m_CurCounter)};
  return BuildAndExecute(kCommandReadCounter, data, 1, kCounterRequestRead, 0,
                         gFormat("Запрос на чтение счетчика №%d", m_CurCounter));
}

BOOL CFrequencymeter::ResetCounter() {
  BYTE data[1] = {static_cast<BYTE>(m_CurCounter)};
  return BuildAndExecute(kCommandResetCounter, data, 1, kCounterRequestNoCheck, 0,
                         gFormat("Запрос на сброс счетчика №%d", m_CurCounter));
}

BOOL CFrequencymeter::SetMask(BYTE flag, BYTE n, WORD value) {
  BYTE data[2];
  gPutLe16(data, value);
  BYTE command = static_cast<BYTE>((flag ? kCommandSetMaskFlagged : kCommandSetMaskPlain) + n);
  return BuildAndExecute(command, data, 2, flag ? kCounterRequestMaskSet : kCounterRequestNoCheck, 1,
                         gFormat("Запрос на установку маски №%d", n));
}

// ---- connection ---------------------------------------------------------------------------

BOOL CFrequencymeter::CheckChanel(BOOL force) {
  if (force) return TRUE;
  if (m_TransmitChanel.m_Kind == ChannelKind::kModem && !m_bConnected && m_TransmitChanel.m_bModemConnected)
    return TRUE;
  BOOL down = m_TransmitChanel.Disconnect();
  BOOL up = m_TransmitChanel.Connect();
  return down > 0 && up > 0 ? TRUE : FALSE;
}

void CFrequencymeter::ClearData() {
  for (auto& block : m_Blocks) gClearCounterBlock(block.get());
}

BOOL CFrequencymeter::Connect() {
  m_bConnected = 0;
  m_Tunes = Tunes();
  for (int i = 0; i < kReferenceMeters; ++i) m_CounterNo[i] = m_Tunes.FreqChanel[i];
  m_PermissionCode = m_Tunes.FreqPermissionCode;
  if (!CheckChanel(FALSE)) return FALSE;
  ClearData();
  for (int i = 0; i < kReferenceMeters; ++i) {
    if (!isCounterNumber(m_CounterNo[i])) continue;
    m_CurMeter = i;
    m_CurCounter = m_CounterNo[i];
    if (!EnableRS232() || !ReadVersion() || !ResetCounter() || !SetMask(1, 1, 0xFFFF) || !ReadCounter()) {
      Disconnect();
      return FALSE;
    }
  }
  // The reading that tested the counter is not kept: the poll's first reading starts afresh.
  ClearData();
  // A disconnect the window asked for meanwhile may come with settings this connect did not read:
  // it stands, and the counter is not shown connected until the worker has carried it out.
  std::lock_guard<std::mutex> lock(m_StateLock);
  if (!m_bDisconnectRequested) m_bConnected = 1;
  return TRUE;
}

BOOL CFrequencymeter::ReadAllCounters() {
  if (HandleDisconnectRequest()) return FALSE;
  m_Tunes = Tunes();
  for (int i = 0; i < kReferenceMeters; ++i) {
    m_CurMeter = i;
    if (!isCounterNumber(m_CounterNo[i])) continue;
    m_CurCounter = m_CounterNo[i];
    if (!ReadCounter()) return FALSE;
  }
  return TRUE;
}

BOOL CFrequencymeter::Disconnect() {
  if (m_bPageRefresh && HasWindow()) m_pWnd->RefreshInfoPage();
  m_bConnected = 0;
  BOOL result = m_TransmitChanel.Disconnect();
  m_TransmitChanel.m_bModemConnected = 0;
  return result != 0 ? TRUE : FALSE;
}

void CFrequencymeter::RequestDisconnect() {
  // Shown as disconnected at once; the socket is closed by the worker.
  std::lock_guard<std::mutex> lock(m_StateLock);
  m_bConnected = 0;
  m_bDisconnectRequested = true;
}

BOOL CFrequencymeter::HandleDisconnectRequest() {
  if (!m_bDisconnectRequested.exchange(false)) return FALSE;
  Disconnect();
  return TRUE;
}

double CFrequencymeter::GetReferenceFlow(int meter) const {
  if (meter < 0 || meter >= kReferenceMeters || !isCounterNumber(m_CounterNo[meter])) return 0;
  return m_Blocks[meter * kCounterInputs + m_CounterNo[meter]]->Delta.Flow;
}

const CounterBlock* CFrequencymeter::GetBlock(int meter, int counter) const {
  if (meter < 0 || meter >= kReferenceMeters || !isCounterNumber(counter)) return nullptr;
  return m_Blocks[meter * kCounterInputs + counter].get();
}
