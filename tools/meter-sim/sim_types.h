#pragma once

// Settings, faults and log entries of the meter simulator.

#include <string>
#include <vector>

#include "common/types.h"

enum class SimFraming {
  Rtu,        // address, function, data, CRC-16/MODBUS low byte first
  Ascii,      // ':' hex text, LRC, CR LF
  Ppp,        // RTU frame stuffed between 0x7E and 0x7F
  ModbusTcp,  // MBAP header and PDU
  RtuX25,     // RTU frame with CRC-16/X-25 in place of the Modbus CRC
};

enum class SimChannel { None, Tcp, Udp, Serial, Modem, SharedMemory };

enum class SimFaultKind {
  NoAnswer,        // the request is taken and never answered
  LateAnswer,      // answered after delayMs
  BadChecksum,     // CRC or LRC of the answer damaged (Modbus TCP carries none: no effect)
  Truncated,       // only the first half of the framed answer is sent
  Echo,            // the request comes back before the answer, as from an echoing line
  Noise,           // a few stray bytes before the answer
  StaleTransaction,  // Modbus TCP: the answer carries the previous transaction identifier
  DropConnection,  // TCP: the connection is closed instead of answering
  HeldAnswer,      // answered when the test calls ReleaseHeldAnswer; later requests wait behind it
};

struct SimFault {
  SimFaultKind kind = SimFaultKind::NoAnswer;
  int count = 1;      // requests it applies to; negative: every request until cleared
  int delayMs = 0;    // LateAnswer
  int function = 0;   // only requests of this function; 0 any
};

// An exception answer instead of the normal one for requests that match.
struct SimExceptionRule {
  BYTE code = 4;
  int function = 0;      // 0 any function
  int firstReg = -1;     // register range touched by the request; -1 any
  int lastReg = -1;
  int file = -1;         // file number of a 0x14 request; -1 any
  bool longForm = false; // 0 in byte 2 and the code in byte 3
  int count = -1;        // negative: until cleared
};

struct SimFile {
  WORD kind = 1;          // 1, 4 events; 2, 3, 5 value archives
  WORD readable = 1;      // second word of the directory entry
  WORD recordSize = 64;
  std::vector<std::vector<BYTE>> records;  // 64-byte images, little-endian fields
};

struct SimLogEntry {
  SimChannel channel = SimChannel::None;
  BYTE address = 0;
  BYTE function = 0;
  WORD start = 0;           // first register, or file number for 0x14
  WORD quantity = 0;        // registers, or record length for 0x14
  WORD record = 0;          // 0x14 record number
  std::vector<WORD> values; // registers written by 0x10, in host order
  BYTE exception = 0;       // exception code answered; 0 none
  bool answered = false;    // an answer (normal or exception) was sent
  std::string fault;        // name of the fault applied, if any
};

const char* gSimFaultName(SimFaultKind kind);
const char* gSimFramingName(SimFraming framing);
// The test transform of the key challenge: each byte XOR 0x5A, then the order reversed. The
// engine's tests install the same transform in place of an electronic key.
void gSimDefaultKeyTransform(BYTE* block16);
