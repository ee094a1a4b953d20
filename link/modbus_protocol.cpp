/*
 * Moves blocks of the device image and file records over Modbus and decides whether each answer
 * may be used. A transfer method builds its request in m_Request, exchange has the owner send it,
 * and CheckAnswer then judges m_Answer against that same request, so the request must stay
 * untouched until the verdict. Data is copied to the caller only after a good verdict. The buffers
 * and status fields are members shared by these steps, so one object can carry only one exchange
 * at a time.
 */
#include "link/modbus_protocol.h"

#include <algorithm>
#include <cstring>

#include "common/bytes.h"
#include "common/checksums.h"
#include "common/str_format.h"
#include "link/heat_meter.h"

namespace {

constexpr const char* kTextUnhandledCode = "Устройство вернуло необрабатываемый код ошибки (код %d)!";
constexpr const char* kTextUnhandledFunction = "Необрабатываемый код функции при анализе ответа!";
constexpr const char* kTextBadWriteAnswer = "Неправильный формат ответа для функции 0x10!";
constexpr const char* kTextWrongFunction = "Неправильный код функции в ответе!";
constexpr const char* kTextWrongLength = "Принято неверное количество байт данных (принято %d, ожидалось %d)!";
constexpr const char* kTextOddWrite =
    "Запись регистров отклонена: блок должен начинаться с целого регистра и содержать целое число "
    "регистров (смещение %d, длина %d байт)!";

constexpr WORD kReadRequestLen = 8;
constexpr WORD kWriteRequestHeader = 7;
constexpr BYTE kFileRecordByteCount = 0x07;
constexpr BYTE kFileRecordReferenceType = 0x06;
// Address, function, byte count: where register data and file record data begin in an answer.
constexpr WORD kReadDataOffset = 3;
// File record data starts two bytes later than register data: the record's own length and
// reference type stand in between.
constexpr WORD kFileDataOffset = 5;
// Three header bytes and two checksum bytes, the RTU shape; judgeNormalAnswer takes off what the
// other framings lack.
constexpr WORD kReadAnswerOverhead = 5;
constexpr WORD kWriteAnswerLen = 8;

// The checksum covers the *len bytes already in place, so it must come last. It goes in low byte
// first, unlike the other 16-bit fields, and the buffer needs two spare bytes.
void appendCrc(BYTE* request, WORD* len) {
  gPutLe16(request + *len, gCrc16Modbus(request, *len));
  *len = static_cast<WORD>(*len + 2);
}

}  // namespace

std::string gModbusExceptionText(BYTE code) {
  for (const ModbusExceptionCode& row : gModbusExceptionCodes) {
    if (row.m_Code == code) return row.m_Text;
  }
  return gFormat(kTextUnhandledCode, code);
}

CModbusProtocol::CModbusProtocol() = default;

CModbusProtocol::~CModbusProtocol() = default;

void CModbusProtocol::BuildReadRequest(BYTE address, WORD start, WORD quantity, BYTE function) {
  std::memset(m_Request, 0, sizeof m_Request);
  m_Request[0] = address;
  m_Request[1] = function;
  gPutBe16(m_Request + 2, start);
  gPutBe16(m_Request + 4, quantity);
  // Six bytes are filled so far; appendCrc brings the length to 8.
  m_RequestLen = kReadRequestLen - 2;
  appendCrc(m_Request, &m_RequestLen);
}

void CModbusProtocol::BuildWriteRequest(BYTE address, WORD start, WORD quantity, BYTE byteCount,
                                        const BYTE* data) {
  std::memset(m_Request, 0, sizeof m_Request);
  m_Request[0] = address;
  m_Request[1] = ModbusFunction::kWriteMultiple;
  gPutBe16(m_Request + 2, start);
  gPutBe16(m_Request + 4, quantity);
  m_Request[6] = byteCount;
  std::memcpy(m_Request + kWriteRequestHeader, data, byteCount);
  // WriteBlock's largest part, 123 registers, has 246 data bytes and so gives a frame of 7 + 246 +
  // 2 = 255 bytes.
  m_RequestLen = static_cast<WORD>(kWriteRequestHeader + byteCount);
  appendCrc(m_Request, &m_RequestLen);
}

// TRUE means CheckAnswer accepted the answer, which includes an exception that judgeException
// counts as done.
BOOL CModbusProtocol::exchange(BYTE attempts, WORD timeoutS) {
  if (!m_pOwner) return FALSE;
  if (m_pOwner->SendQueryTo(attempts, timeoutS, 1, 1) <= 0) return FALSE;
  return CheckAnswer() > 0 ? TRUE : FALSE;
}

BOOL CModbusProtocol::ReadBlock(const BYTE* imageBase, const BYTE* target, WORD byteCount, BYTE* dst,
                                BYTE attempts, WORD timeoutS, BYTE function) {
  // Cleared once per block, so that after the call they tell of this block and not of an earlier
  // one.
  m_ArchiveStatus = ArchiveStatus::kNone;
  m_LastCode = 0;
  const long offset = target - imageBase;
  // Widens the byte range to whole registers. For offset 5 and 4 bytes, odd is 1, firstRegister 2
  // and registers 3: image bytes 4 to 9 are read, and the loop below keeps 5 to 8.
  const int odd = static_cast<int>(offset % 2);
  const long firstRegister = (offset - odd) / 2;
  const int registers = (odd + byteCount + 1) / 2;
  int done = 0;
  while (done < registers) {
    const WORD quantity = static_cast<WORD>(std::min<int>(registers - done, kMaxReadRegisters));
    const BYTE address = m_pOwner ? m_pOwner->GetNetAddress() : 0;
    BuildReadRequest(address, static_cast<WORD>(firstRegister + done), quantity, function);
    // A failure part way leaves the parts already read in dst.
    if (!exchange(attempts, timeoutS)) return FALSE;
    // Image byte i of this answer's registers lies at target + (2 * done + i - odd); bytes before
    // target (odd start) and past its end are left out.
    for (int i = 0; i < 2 * quantity; ++i) {
      const int at = 2 * done + i - odd;
      if (at >= 0 && at < byteCount) dst[at] = m_Answer[kReadDataOffset + i];
    }
    done += quantity;
  }
  return TRUE;
}

BOOL CModbusProtocol::WriteBlock(const BYTE* imageBase, const BYTE* source, WORD byteCount, BYTE attempts,
                                 WORD timeoutS) {
  m_ArchiveStatus = ArchiveStatus::kNone;
  m_LastCode = 0;
  const long offset = source - imageBase;
  // A register is written whole: half of one would carry a byte the caller never meant to send.
  if (offset % 2 != 0 || byteCount % 2 != 0) {
    if (m_pOwner) m_pOwner->AddLog(gFormat(kTextOddWrite, static_cast<int>(offset), byteCount));
    return FALSE;
  }
  const long firstRegister = offset / 2;
  const int registers = byteCount / 2;
  int done = 0;
  // 300 bytes are 150 registers: the first request carries 123, the second 27, starting 123
  // registers and 246 source bytes further on. If the second fails, the first has already been
  // accepted by the device.
  while (done < registers) {
    const WORD quantity = static_cast<WORD>(std::min<int>(registers - done, kMaxWriteRegisters));
    const BYTE address = m_pOwner ? m_pOwner->GetNetAddress() : 0;
    BuildWriteRequest(address, static_cast<WORD>(firstRegister + done), quantity,
                      static_cast<BYTE>(2 * quantity), source + 2 * done);
    if (!exchange(attempts, timeoutS)) return FALSE;
    done += quantity;
  }
  return TRUE;
}

BOOL CModbusProtocol::ReadFileRecord(WORD file, WORD record, WORD length, BYTE* dst, BYTE attempts,
                                     WORD timeoutS) {
  m_LastCode = 0;
  std::memset(m_Request, 0, sizeof m_Request);
  m_Request[0] = m_pOwner ? m_pOwner->GetNetAddress() : 0;
  m_Request[1] = ModbusFunction::kReadFileRecord;
  // The 7 bytes counted are the reference type and the three 16-bit fields after it.
  m_Request[2] = kFileRecordByteCount;
  m_Request[3] = kFileRecordReferenceType;
  gPutBe16(m_Request + 4, file);
  gPutBe16(m_Request + 6, record);
  gPutBe16(m_Request + 8, length);
  m_RequestLen = 10;
  appendCrc(m_Request, &m_RequestLen);
  if (!exchange(attempts, timeoutS)) return FALSE;
  // Address, 0x14, response length, file response length F, reference type, then F - 1 data bytes.
  // The meter's F is not trusted: no more than the answer holds and no more than was asked for.
  const int claimed = m_Answer[3] > 0 ? m_Answer[3] - 1 : 0;
  // For 10 registers in RTU form, 20 data bytes make an answer of 27: held is 27 - 5 - 2 = 20, and
  // F is 21, so claimed is 20 too. The max keeps an answer shorter than its header from giving a
  // negative count.
  const int held = std::max(0, m_AnswerLen - kFileDataOffset - answerTrailer());
  const int count = std::min({claimed, held, 2 * static_cast<int>(length)});
  // Bytes of dst past count stay as they were, and the return value does not tell how many were
  // copied.
  if (count > 0) std::memcpy(dst, m_Answer + kFileDataOffset, count);
  return TRUE;
}

// The checksum bytes that stay at the end of an answer in the link's answer shape.
WORD CModbusProtocol::answerTrailer() const {
  const FrameProtocol protocol = m_pOwner ? m_pOwner->GetProtocol() : FrameProtocol::kModbusRtu;
  if (protocol == FrameProtocol::kModbusTcp) return 0;
  if (protocol == FrameProtocol::kModbusAscii) return 1;
  return 2;
}

// Code 0 is never quiet, even when it is listed.
bool CModbusProtocol::isQuiet(BYTE code) const {
  return code != 0 && std::find(m_QuietCodes.begin(), m_QuietCodes.end(), code) != m_QuietCodes.end();
}

int CModbusProtocol::CheckAnswer() {
  // Tested first, because a function byte with this bit set matches no case in judgeNormalAnswer.
  if (m_Answer[1] & ModbusFunction::kExceptionBit) return judgeException();
  return judgeNormalAnswer();
}

int CModbusProtocol::judgeException() {
  // Byte 2 holds the code, or byte 3 when byte 2 is 0.
  const BYTE code = m_Answer[2] != 0 ? m_Answer[2] : m_Answer[3];
  const bool quiet = isQuiet(code);
  bool box = !quiet;
  int result = 0;
  m_LastCode = code;
  if (code == ModbusExceptionCode::kDateOutOfArchive) m_ArchiveStatus = ArchiveStatus::kDateOutOfArchive;
  if (code == ModbusExceptionCode::kNoDataForDate) m_ArchiveStatus = ArchiveStatus::kNoDataForDate;
  // Code 2 to a write counts as done, without a box: the meter's writes rely on it.
  if (code == ModbusExceptionCode::kIllegalDataAddress && m_Request[1] == ModbusFunction::kWriteMultiple) {
    box = false;
    result = 1;
  }
  BOOL first = FALSE;
  if (!quiet) {
    int clear = 0;
    // Comparing and setting are one step, so only the exception that finds the latch at 0 is
    // reported as first; later ones are not until the window clears it. Code 2 to a write takes
    // the latch as well, although it shows no box.
    first = m_FirstErrorLatch.compare_exchange_strong(clear, kFirstErrorLatchSet) ? TRUE : FALSE;
  }
  // The code, archive status and latch are already recorded, so they hold even without an owner.
  if (!m_pOwner) return result;
  const std::string text = gModbusExceptionText(code);
  m_pOwner->OnDeviceError(code, first);
  m_pOwner->AddLog(text);
  if (box) m_pOwner->ShowMessage(text, kCaptionInfo, MB_ICONEXCLAMATION);
  return result;
}

// Returns the bad verdict, so that a check can report and leave in one statement.
int CModbusProtocol::refuseAnswer(const std::string& text) {
  if (m_pOwner) m_pOwner->ShowMessage(text, kCaptionInfo, MB_ICONEXCLAMATION);
  return 0;
}

int CModbusProtocol::judgeNormalAnswer() {
  const BYTE function = m_Answer[1];
  const BYTE requested = m_Request[1];
  int expected = 0;
  switch (function) {
    case ModbusFunction::kReadHolding:
    case ModbusFunction::kReadInput:
      if (function != requested) return refuseAnswer(kTextUnhandledFunction);
      expected = kReadAnswerOverhead + 2 * gGetBe16(m_Request + 4);
      break;
    case ModbusFunction::kWriteMultiple:
      // The answer must echo the start and quantity. A read request holds the same fields in these
      // bytes, so a write answer could match it too; the function comparison after the switch
      // catches that.
      if (std::memcmp(m_Answer + 2, m_Request + 2, 4) != 0) return refuseAnswer(kTextBadWriteAnswer);
      expected = kWriteAnswerLen;
      break;
    case ModbusFunction::kReadFileRecord:
      break;
    default:
      return refuseAnswer(kTextUnhandledFunction);
  }
  if (function != requested) return refuseAnswer(kTextWrongFunction);
  // No length is expected here, since ReadFileRecord limits its own copy to what the answer holds.
  if (function == ModbusFunction::kReadFileRecord) return 1;
  const FrameProtocol protocol = m_pOwner ? m_pOwner->GetProtocol() : FrameProtocol::kModbusRtu;
  // Ten registers give 5 + 20 = 25 bytes in RTU form, 24 in ASCII with its one checksum byte, and
  // 23 in TCP with none.
  if (protocol == FrameProtocol::kModbusAscii) expected -= 1;
  if (protocol == FrameProtocol::kModbusTcp) expected -= 2;
  if (m_AnswerLen == expected) return 1;
  if (m_pOwner) {
    const std::string text = gFormat(kTextWrongLength, m_AnswerLen, expected);
    m_pOwner->AddLog(text);
    m_pOwner->ShowMessage(text, kCaptionInfo, MB_ICONEXCLAMATION);
  }
  return 0;
}
