// One request with its retries, the connect and identification of the meter, the reads of its
// parameters and the breaking of the link.

#include <cstring>

#include "common/bytes.h"
#include "common/str_format.h"
#include "engine/cq8.h"
#include "engine/query_loop.h"
#include "engine/traffic_mask.h"

namespace {

// The connect path runs from ConnectProc through EstablishConnection, which opens the channel,
// checks the meter's type, reads its fixed blocks and file directory, and only then sets
// m_bConnected. Register reads go through ReadParamByName to ReadRegisters, which takes the answer
// into a scratch image and lets StoreRegisters copy it out under m_DataLock. SendQueryTo wraps one
// exchange with the traffic masks that hide the authorization field. BreakConnection is the common
// way down, for a failed connect and for DisconnectProc alike.
constexpr WORD kDeviceTypeMk = 0x1701;

// Registers of the authorization field (password or key answer).
constexpr int kAuthFieldFirst = ParamRegister::kAuthorization;
constexpr int kAuthFieldCount = gParamRegisterCount(ParamNumber::kAuthorization);

// Overlap of two half-open ranges. With the field at 201..208, a block of one register at 200 ends
// before it and does not count, while two registers from 200 reach 201 and do.
bool CoversAuthField(int first, int count) {
  return first < kAuthFieldFirst + kAuthFieldCount && first + count > kAuthFieldFirst;
}

}  // namespace

// ---- one request ----

void CQ8::PrepareTrafficMasks() {
  const CModbusProtocol& mb = m_ModbusProtocol;
  m_bMaskTransmit = m_bMaskReceive = false;
  m_TxMask.clear();
  m_TxOffset = 0;
  // The function code and the two big-endian words at bytes 2 and 4 are read below; a shorter
  // request leaves both masks off.
  if (mb.m_RequestLen < 8) return;
  const BYTE function = mb.m_Request[1];
  const int first = gGetBe16(mb.m_Request + 2);
  const int count = gGetBe16(mb.m_Request + 4);
  if (!CoversAuthField(first, count)) return;
  if (function == 0x10 && m_bPasswordInFlight) {
    // Data starts at byte 7; the field's bytes are those of registers 201..208 in the request.
    int from = std::max(first, kAuthFieldFirst);
    int to = std::min(first + count, kAuthFieldFirst + kAuthFieldCount);
    // Only the overlap is masked. A write of 4 registers from 200 gives from = 201 and to = 204,
    // so the mask starts at byte 7 + 2 = 9 and covers 6 bytes.
    m_TxMask = gSecretWireMask(m_TransmitChanel.m_Protocol, mb.m_Request, mb.m_RequestLen,
                               7 + 2 * (from - first), 2 * (to - from));
    m_bMaskTransmit = true;
  }
  // An answer that carries the field back while a password is known is hidden whole.
  if ((function == 3 || function == 4) && (m_bPasswordInFlight || HasPassword()))
    m_bMaskReceive = true;
}

void CQ8::EndTrafficMasks() {
  m_bMaskTransmit = m_bMaskReceive = false;
  m_TxMask.clear();
}

// Clears both buffers by their full size, not by the current length, so bytes left behind by an
// earlier, longer request go too.
void CQ8::WipeRequestBuffers() {
  std::memset(m_ModbusProtocol.m_Request, 0, sizeof m_ModbusProtocol.m_Request);
  m_ModbusProtocol.m_RequestLen = 0;
  std::memset(m_TransmitChanel.m_OutBuf, 0, sizeof m_TransmitChanel.m_OutBuf);
  m_TransmitChanel.m_OutLen = 0;
}

int CQ8::SendQueryTo(BYTE attempts, WORD timeoutS, int, int) {
  CModbusProtocol& mb = m_ModbusProtocol;
  PrepareTrafficMasks();
  const CLogBatch lines = BatchLog();
  // The meter tells of exhausted attempts in its log always, and warns with a box while its boxes
  // are on.
  const CQueryReporter report(*this, {MB_ICONEXCLAMATION}, lines);
  // The mask of a secret follows the bytes of each write from its first one.
  const int result = gSendQuery(m_TransmitChanel, {mb.m_Request, mb.m_RequestLen, mb.m_Answer, &mb.m_AnswerLen},
                                attempts, timeoutS, report, [this] { m_TxOffset = 0; });
  EndTrafficMasks();
  return result;
}

int CQ8::PurgeChanels() {
  const bool stopped = m_TransmitChanel.PurgeInput() == kTrStopped;
  // A separate statement, so that the counter's line is purged even when the meter's purge was
  // stopped; a combined condition would skip it.
  const bool counterStopped = PurgeFrequencymeterChanel() == kTrStopped;
  // A stop that comes while the lines are purged is meant for the process: the purge took it, so
  // it is raised again for the process's next wait.
  if (stopped || counterStopped) m_hInterruptEvent.Set();
  return 1;
}

// ---- register reads ----

void CQ8::StoreRegisters(BYTE* image, int firstReg, int count, const BYTE* hostOrder) {
  std::lock_guard<std::mutex> lock(m_DataLock);
  for (int i = 0; i < count; ++i) {
    const int reg = firstReg + i;
    // Registers below kRegisterCount go to the image, the rest to m_HighRegisters counted from
    // there. A block of 4 from 1000 fills image bytes 2000..2003 and then slots 0 and 1.
    if (reg < kRegisterCount) {
      image[2 * reg] = hostOrder[2 * i];
      image[2 * reg + 1] = hostOrder[2 * i + 1];
    } else if (reg < 65536) {
      m_HighRegisters[reg - kRegisterCount] =
          static_cast<WORD>(hostOrder[2 * i] | (hostOrder[2 * i + 1] << 8));
    }
  }
}

BOOL CQ8::ReadRegisters(BYTE* image, int firstReg, int count, BYTE function) {
  // Refuses an empty block and one that runs past register 65535, before the scratch image is
  // sized from the sum.
  if (count <= 0 || firstReg < 0 || firstReg + count > 65536) return FALSE;
  // The master names registers by their place in an image; the scratch image covers the block.
  std::vector<BYTE> scratch(2 * static_cast<size_t>(firstReg + count), 0);
  // For 8 registers from 201 the scratch image has 418 bytes and the answer lands at byte 402.
  BYTE* target = scratch.data() + 2 * firstReg;
  const CTransmitChanel& ch = m_TransmitChanel;
  if (!m_ModbusProtocol.ReadBlock(scratch.data(), target, static_cast<WORD>(2 * count), target,
                                  ch.m_Attempts, ch.m_AnswerTimeout, function))
    return FALSE;
  // StoreRegisters expects the low byte first. Answers of a kMap channel are stored as they come;
  // those of the other kinds have the bytes of each register exchanged here.
  if (ch.m_Kind != ChannelKind::kMap) gSwapRegisterBytes(target, 2 * count);
  StoreRegisters(image, firstReg, count, target);
  return TRUE;
}

void CQ8::ReportMissingDescriptor(int number) {
  std::string text = gFormat(kTextParamNotFound, number);
  AddLog(text);
  ShowMessage(text, kCaptionError, MB_ICONERROR);
}

BOOL CQ8::ReadParamByName(BYTE* image, int number) {
  const CLogBatch lines = BatchLog();
  AddLog(std::string("Чтение параметра") + "...");
  m_ModbusProtocol.m_QuietCodes.clear();
  if (number == kExplicitBlock)
    return ReadRegisters(image, m_Run.m_ReadBlockAddress, m_Run.m_ReadBlockCount, 4);
  const int index = gFindParamDescriptor(number);
  const ParamDescriptor* row = index < 0 ? nullptr : &gParamDescriptors[index];
  if (row == nullptr) {
    ReportMissingDescriptor(number);
    return FALSE;
  }
  int first = row->m_Offset / 2;
  int count = (row->m_Length + 1) / 2;
  BYTE function = static_cast<BYTE>(row->m_Function);
  DebugPageInfo debug;
  const bool readings = number == ParamNumber::kReadOnlyStruct;
  if (readings && m_pWnd) debug = m_pWnd->GetDebugPageInfo();
  if (readings && debug.exists) {
    // Only registers that the image holds lengthen the block.
    count = std::min(count + debug.readCount1, kRegisterCount - first);
  }
  if (!ReadRegisters(image, first, count, function)) return FALSE;
  if (readings && debug.exists && debug.readCount2 > 0)
    return ReadRegisters(image, debug.readStart2, debug.readCount2, function);
  return TRUE;
}

// ---- connect ----

void CQ8::ApplyChannels(const ConnectionChannels& channels) {
  m_NetAddress = channels.netAddress;
  m_TransmitChanel.ApplySettings(channels.meter);
  m_Frequencymeter.SetNetAddress(channels.counterAddress);
  m_Frequencymeter.GetTransmitChanel()->ApplySettings(channels.counter);
}

// With force the channel is taken as it stands. Otherwise it is closed and opened anew, except for
// a modem line that is up without a connected meter, as DisconnectProc leaves it when the operator
// answers "No": that call is kept and not dialled again.
BOOL CQ8::CheckChanel(BOOL force) {
  if (force) return TRUE;
  CTransmitChanel& ch = m_TransmitChanel;
  if (ch.m_Kind == ChannelKind::kModem && m_bConnected == 0 && ch.m_bModemConnected) return TRUE;
  ch.Disconnect();
  return ch.Connect() ? TRUE : FALSE;
}

int CQ8::ConnectProc(DeviceData* dev) {
  ClearSamples();
  SetProcessText("Установка связи...");
  int r1 = EstablishConnection(dev);
  auto refresh = [this] {
    if (!m_pWnd) return;
    m_pWnd->RefreshInfoPage();
    m_pWnd->RefreshFilePages();
  };
  // Only a failure together with an interrupt ends the process here. A meter that merely did not
  // answer still lets the counter be tried, and either device alone makes the result 1.
  if (r1 <= 0 && m_InterruptType != 0) {
    refresh();
    return 0;
  }
  int r2 = 0;
  if (m_pWnd && m_pWnd->GetTunesSettings().FreqPresent) {
    r2 = ConnectFrequencymeter();
    if (r2 <= 0 && m_InterruptType != 0) {
      refresh();
      return 0;
    }
  }
  refresh();
  return r1 > 0 || r2 > 0 ? 1 : 0;
}

BOOL CQ8::FailConnect() {
  SetDeviceLabel("");
  BreakConnection();
  return FALSE;
}

BOOL CQ8::EstablishConnection(DeviceData* dev) {
  AddLog(std::string("Попытка соединения с прибором") + "...");
  ForgetPassword();
  {
    std::lock_guard<std::mutex> lock(m_DataLock);
    dev->Clear();
    m_Archive.clear();
  }
  // Cleared before CheckChanel, which keeps an open modem line only while this is 0.
  m_bConnected = 0;
  ResetFilter();
  // Nothing has been read yet, so this exit does without FailConnect, which the later steps use to
  // close the channel and clear the label.
  if (!CheckChanel(FALSE)) return FALSE;

  // No step of the connect is skipped, whatever interrupted it: a meter whose type was not
  // confirmed, or whose blocks were not read, is never reported connected.
  if (!ReadVersion(dev) || !ReadParams(dev)) return FailConnect();
  if (m_bDeviceLabel) ShowDeviceDesignation(dev);
  FindCalibRecord(dev);
  if (!ReadFileDirectory(dev)) return FailConnect();
  if (m_pWnd) {
    m_pWnd->ResetPageGraph(PageKind::Current);
    m_pWnd->ResetPageGraph(PageKind::Kalibr);
  }
  // Set last, after each required read has succeeded and the graphs are reset, since both threads
  // read this flag.
  m_bConnected = 1;
  return TRUE;
}

BOOL CQ8::ReadVersion(DeviceData* dev) {
  AddLog(std::string("Чтение версии") + "...");
  {
    std::lock_guard<std::mutex> lock(m_DataLock);
    // Zeroed before the read, so that a failed one cannot leave an earlier meter's type and
    // versions in the image.
    std::memset(dev->m_Image.At(ParamRegister::kVersionStruct), 0,
                gParamDescriptors[ParamNumber::kVersionStruct].m_Length);
  }
  if (!ReadParamByName(dev->m_Image.m_Bytes, ParamNumber::kVersionStruct)) {
    std::lock_guard<std::mutex> lock(m_DataLock);
    std::memset(dev->m_Text, 0, sizeof dev->m_Text);
    return FALSE;
  }
  // Checked before any other block is read: a device of another type ends the connect through
  // FailConnect.
  if (dev->m_Image.GetU16(ParamRegister::kDeviceType) != kDeviceTypeMk) {
    std::string text = "Подключенное устройство не является прибором заданного типа!";
    AddLog(text);
    ShowMessage(text, kCaptionInfo, MB_ICONEXCLAMATION);
    return FALSE;
  }
  const WORD hw = dev->m_Image.GetU16(ParamRegister::kHardware);
  const WORD fw = dev->m_Image.GetU16(ParamRegister::kFirmware);
  // The high byte is the major number and the low byte the minor: 0x0203 is shown as 2.3.
  std::string id = gFormat("%s АВ %d.%d ПВ %d.%d", kModelName, hw >> 8, hw & 0xFF, fw >> 8, fw & 0xFF);
  std::lock_guard<std::mutex> lock(m_DataLock);
  std::snprintf(dev->m_Text, sizeof dev->m_Text, "%s", id.c_str());
  return TRUE;
}

BOOL CQ8::ReadParams(DeviceData* dev) {
  AddLog(std::string("Чтение параметров") + "...");
  BOOL r = TRUE;
  for (int number : {ParamNumber::kReadOnlyStruct, ParamNumber::kButtonStruct, ParamNumber::kPasswordStruct,
                     ParamNumber::kKeyStruct, ParamNumber::kAccessLevel}) {
    r = ReadParamByName(dev->m_Image.m_Bytes, number);
    if (!r) return r;
  }
  DebugPageInfo debug = m_pWnd ? m_pWnd->GetDebugPageInfo() : DebugPageInfo{};
  if (!debug.exists) return r;
  for (WORD reg : debug.writableRegisters) {
    m_Run.m_ReadBlockAddress = reg;
    m_Run.m_ReadBlockCount = kDevParamRegisters;
    r = ReadParamByName(dev->m_Image.m_Bytes, kExplicitBlock);
  }
  return r;
}

// Replaces the version line that ReadVersion put into m_Text with the full designation, which
// needs the blocks read by ReadParams. The connection's name follows in brackets when there is
// one.
void CQ8::ShowDeviceDesignation(DeviceData* dev) {
  const std::string designation = gMakeDeviceDesignation(*dev);
  {
    std::lock_guard<std::mutex> lock(m_DataLock);
    std::snprintf(dev->m_Text, sizeof dev->m_Text, "%s", designation.c_str());
  }
  std::string name = m_pWnd ? m_pWnd->GetConnectionName() : std::string();
  std::string label = "Подключено к " + designation;
  if (!name.empty()) label += gFormat(" (%s)", name.c_str());
  SetDeviceLabel(label);
}

// Used both for a failed connect and for a disconnect on request. The result is that of closing
// the meter's channel; the flags are cleared whatever it is.
BOOL CQ8::BreakConnection() {
  SetProcessText("Соединение разорвано...");
  SetLinkText("");
  if (m_bDeviceLabel) {
    SetDeviceLabel("");
    if (m_pWnd) m_pWnd->RefreshInfoPage();
  }
  // A counter still connected after its settings were switched off is let go as well.
  if ((m_pWnd && m_pWnd->GetTunesSettings().FreqPresent) || IsFrequencymeterConnected())
    DisconnectFrequencymeter();
  m_bConnected = 0;
  BOOL r = m_TransmitChanel.Disconnect();
  // Cleared even if the closing failed; otherwise CheckChanel could take the modem line as still
  // up and skip opening the channel.
  m_TransmitChanel.m_bModemConnected = 0;
  return r;
}

// The meter's connection went under an established link: the link is broken at once, as the
// poll that meets the failure would break it afterwards, so that the window shows it down while
// the failure's box is up.
void CQ8::OnConnectionLost() {
  if (m_bConnected == 1) BreakConnection();
}

BOOL CQ8::DisconnectProc() {
  CTransmitChanel& ch = m_TransmitChanel;
  if (ch.m_Kind == ChannelKind::kModem && m_bConnected == 0 && ch.m_bModemConnected &&
      m_bMessages) {
    std::string text =
        "В данный момент установлено соединение между модемами. Однако, связь с прибором не "
        "установлена.\r\n"
        "- Для того, чтобы остановить процесс и разорвать модемное соединение нажмите \"Да\"\r\n"
        "- Для того, чтобы остановить процесс без разрыва модемного соединения нажмите "
        "\"Нет\"\r\n";
    // Any answer but "Yes" leaves the modem line and its flag untouched, so the next connect can
    // use the same call. With messages off nothing is asked and the line is closed.
    if (ShowMessage(text, "Остановить процесс", MB_YESNO | MB_ICONQUESTION) != IDYES) return FALSE;
  }
  BOOL r = BreakConnection();
  if (m_bDeviceLabel) {
    SetDeviceLabel("");
    if (m_pWnd) m_pWnd->RefreshInfoPage();
  }
  return r;
}
