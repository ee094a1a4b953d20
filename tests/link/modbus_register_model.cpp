/*
 * Answers the master's requests from registers and file records held in memory. The owner's
 * constructor installs send() as the line; send() passes m_Request to Answer, which records it,
 * checks the CRC, builds the body for the function code and closes it with a new CRC. gAnswerShape
 * then fits the checksum to the framing, and send() copies the result into m_Answer. The scripted
 * faults stay in force until the test resets them.
 */
#include "link/modbus_register_model.h"

#include <algorithm>
#include <cstring>

#include "common/checksums.h"
#include "link/frame_protocols.h"
#include "link/modbus_protocol.h"

namespace {

constexpr BYTE kIllegalFunction = 1;
constexpr BYTE kIllegalAddress = 2;
constexpr BYTE kIllegalValue = 3;

WORD be16(const BYTE* p) { return static_cast<WORD>((p[0] << 8) | p[1]); }

void pushBe16(std::vector<BYTE>& v, WORD w) {
  v.push_back(static_cast<BYTE>(w >> 8));
  v.push_back(static_cast<BYTE>(w));
}

std::vector<BYTE> withCrc(std::vector<BYTE> v) {
  const WORD crc = gCrc16Modbus(v.data(), static_cast<WORD>(v.size()));
  v.push_back(static_cast<BYTE>(crc));
  v.push_back(static_cast<BYTE>(crc >> 8));
  return v;
}

}  // namespace

// The leading 0x01 does not last: Answer overwrites it with the address from the request.
std::vector<BYTE> CModbusRegisterModel::exception(BYTE function, BYTE code) const {
  std::vector<BYTE> v = {0x01, static_cast<BYTE>(function | 0x80)};
  if (m_Exception && m_Exception->codeInByte3) v.push_back(0);
  v.push_back(code);
  return v;
}

std::vector<BYTE> CModbusRegisterModel::Answer(const BYTE* request, WORD len) {
  // Recorded before the CRC check, so a request that gets no answer is still listed.
  m_Requests.emplace_back(request, request + len);
  // A request with a broken CRC is not answered at all.
  if (len < 4 || gCrc16Modbus(request, static_cast<WORD>(len - 2)) != (request[len - 2] | (request[len - 1] << 8))) {
    return {};
  }
  const BYTE function = request[1];
  std::vector<BYTE> answer;
  // A scripted exception comes before the dispatch, so a write answered this way leaves the
  // registers unchanged.
  if (m_Exception) {
    answer = exception(function, m_Exception->code);
  } else if (function == 0x03 || function == 0x04) {
    answer = readRegisters(request);
  } else if (function == 0x10) {
    answer = writeRegisters(request, len);
  } else if (function == 0x14) {
    answer = readFileRecord(request);
  } else {
    answer = exception(function, kIllegalFunction);
  }
  answer[0] = request[0];
  // Added before the CRC is computed, so an overlong answer still carries a valid checksum.
  answer.insert(answer.end(), m_ExtraAnswerBytes, 0x00);
  return withCrc(answer);
}

std::vector<BYTE> CModbusRegisterModel::readRegisters(const BYTE* request) {
  const WORD start = be16(request + 2);
  const WORD quantity = be16(request + 4);
  if (quantity < 1 || quantity > 125) return exception(request[1], kIllegalValue);
  // The sum is computed as int, so a start near 65535 cannot wrap round and pass.
  if (start + quantity > kRegisters) return exception(request[1], kIllegalAddress);
  std::vector<BYTE> v = {request[0], request[1], static_cast<BYTE>(2 * quantity)};
  for (WORD r = start; r < start + quantity; ++r) pushBe16(v, m_Registers[r]);
  return v;
}

std::vector<BYTE> CModbusRegisterModel::writeRegisters(const BYTE* request, WORD len) {
  const WORD start = be16(request + 2);
  const WORD quantity = be16(request + 4);
  const BYTE byteCount = request[6];
  // 9 is the 7 bytes before the data plus the CRC. For 2 registers the byte count must be 4 and
  // the request 13 bytes long.
  if (quantity < 1 || quantity > 123 || byteCount != 2 * quantity || len != 9 + byteCount) {
    return exception(request[1], kIllegalValue);
  }
  if (start + quantity > kRegisters) return exception(request[1], kIllegalAddress);
  for (WORD i = 0; i < quantity; ++i) m_Registers[start + i] = be16(request + 7 + 2 * i);
  std::vector<BYTE> v = {request[0], 0x10};
  pushBe16(v, start);
  pushBe16(v, static_cast<WORD>(quantity + m_WriteEchoQuantityError));
  return v;
}

std::vector<BYTE> CModbusRegisterModel::readFileRecord(const BYTE* request) {
  // Accepts a single sub-request: 7 bytes, reference type 6.
  if (request[2] != 7 || request[3] != 6) return exception(request[1], kIllegalAddress);
  const WORD file = be16(request + 4);
  const WORD record = be16(request + 6);
  const WORD length = be16(request + 8);
  const auto f = m_Files.find(file);
  // The order matters: the iterator is used after it is known to be valid, and the record after
  // its index is checked.
  if (f == m_Files.end() || record >= f->second.size() || length > f->second[record].size()) {
    return exception(request[1], kIllegalAddress);
  }
  std::vector<BYTE> data;
  for (WORD i = 0; i < length; ++i) pushBe16(data, f->second[record][i]);
  // A lying meter announces more (or less) than it was asked for and sends filler to match.
  if (m_FileLengthLie > 0) data.insert(data.end(), m_FileLengthLie, 0xEE);
  // The min keeps a shortening larger than the record from going below zero; the data then ends up
  // empty.
  if (m_FileLengthLie < 0) data.resize(data.size() - std::min<size_t>(data.size(), -m_FileLengthLie));
  // Counts the reference type and the data. Five registers give 11 here and 12 in the byte before
  // it.
  const BYTE fileResponseLength = static_cast<BYTE>(1 + data.size());
  std::vector<BYTE> v = {request[0], 0x14, static_cast<BYTE>(fileResponseLength + 1), fileResponseLength, 0x06};
  v.insert(v.end(), data.begin(), data.end());
  return v;
}

std::vector<BYTE> gAnswerShape(FrameProtocol protocol, const std::vector<BYTE>& rtu) {
  std::vector<BYTE> pdu(rtu.begin(), rtu.end() - 2);
  if (protocol == FrameProtocol::kModbusTcp) return pdu;
  if (protocol == FrameProtocol::kModbusAscii) {
    pdu.push_back(gCalcLrc(pdu.data(), static_cast<WORD>(pdu.size())));
    return pdu;
  }
  return rtu;
}

CModbusModelOwner::CModbusModelOwner(CModbusProtocol* master) : m_Master(master) {
  // The hook captures this, so the owner must stay at its address while the hook is in use.
  m_OnSend = [this](BYTE, WORD) { return send(); };
  master->SetOwner(this);
}

int CModbusModelOwner::send() {
  // Zero means the allowed sends are used up, and it stays zero, so later sends fail too. A
  // negative count is not decremented and does not run out.
  if (m_SendsBeforeFailure == 0) return 0;
  if (m_SendsBeforeFailure > 0) --m_SendsBeforeFailure;
  const std::vector<BYTE> rtu = m_Model.Answer(m_Master->m_Request, m_Master->m_RequestLen);
  if (rtu.empty()) return 0;
  const std::vector<BYTE> shaped = gAnswerShape(m_Protocol, rtu);
  // Clears what a longer earlier answer may have left behind the new one.
  std::memset(m_Master->m_Answer, 0, sizeof m_Master->m_Answer);
  std::memcpy(m_Master->m_Answer, shaped.data(), shaped.size());
  m_Master->m_AnswerLen = static_cast<WORD>(shaped.size());
  return 1;
}
