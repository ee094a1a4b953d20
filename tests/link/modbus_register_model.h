#pragma once

// A Modbus slave in the test process, written from the Modbus rules and not from the master: it
// parses an RTU request, answers from its registers and files, and can be told to misbehave. It
// hands back the answer in the shape the channel delivers for a framing (RTU with CRC, ASCII with
// LRC, TCP without a checksum).

#include <map>
#include <optional>
#include <vector>

#include "common/types.h"
#include "link/link_test_owner.h"

class CModbusProtocol;

struct ScriptedException {
  BYTE code;
  bool codeInByte3;  // 01 83 00 84 instead of 01 83 84
};

class CModbusRegisterModel {
 public:
  static constexpr int kRegisters = 1002;

  WORD m_Registers[kRegisters] = {};
  // file number -> records, each a list of registers
  std::map<WORD, std::vector<std::vector<WORD>>> m_Files;
  std::vector<std::vector<BYTE>> m_Requests;

  // Misbehaviour for the answers that follow.
  std::optional<ScriptedException> m_Exception;
  int m_FileLengthLie = 0;      // added to the file response length the meter announces
  int m_WriteEchoQuantityError = 0;  // added to the quantity echoed by a write answer
  int m_ExtraAnswerBytes = 0;   // bytes appended before the checksum

  // The RTU answer (with CRC) to an RTU request.
  std::vector<BYTE> Answer(const BYTE* request, WORD len);

 private:
  std::vector<BYTE> exception(BYTE function, BYTE code) const;
  std::vector<BYTE> readRegisters(const BYTE* request);
  std::vector<BYTE> writeRegisters(const BYTE* request, WORD len);
  std::vector<BYTE> readFileRecord(const BYTE* request);
};

// The answer shape of a framing, from an RTU answer with its CRC.
std::vector<BYTE> gAnswerShape(FrameProtocol protocol, const std::vector<BYTE>& rtu);

// An owner whose line is the register model: every SendQueryTo takes the master's request and puts
// the model's answer into the master's answer buffer.
class CModbusModelOwner : public CLinkTestOwner {
 public:
  explicit CModbusModelOwner(CModbusProtocol* master);

  CModbusRegisterModel m_Model;
  int m_SendsBeforeFailure = -1;  // -1 never fails; otherwise the count of sends that succeed

 private:
  int send();
  CModbusProtocol* m_Master;
};
