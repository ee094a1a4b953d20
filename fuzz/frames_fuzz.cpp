// Bytes from the line in each framing. Three properties:
// - whatever arrives, a decoded answer never exceeds the room it is decoded into, and nothing past
//   that room is touched;
// - an answer framed by our own builder is decoded back to the answer it was built from;
// - the Modbus master, taking whatever decodes as the answer to its register read, register write
//   and file-record read, writes no byte past the block it was given.
// Input: protocol selector, room selector, then the bytes.

#include <cstring>

#include "common/checksums.h"
#include "common/bytes.h"
#include "fuzz/fuzz_check.h"
#include "link/frame_protocols.h"
#include "link/link_test_owner.h"
#include "link/modbus_protocol.h"

namespace {

constexpr int kProtocols = 6;
constexpr BYTE kCanary = 0xA5;

void CheckRawDecode(FrameProtocol protocol, WORD room, const BYTE* in, WORD inLen) {
  // A request sent before the answer, for the echo skip.
  BYTE sent[MAX_FRAME];
  WORD sentLen = 0;
  FrameCounters counters;
  const BYTE request[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD};
  gPrepareBufferByProtocol(protocol, request, sizeof request, counters, sent, &sentLen, nullptr);
  static BYTE dst[MAX_FRAME + 16];
  std::memset(dst, kCanary, sizeof dst);
  WORD len = 0xFFFF;
  DecodeResult r = gDecodeAnswer(protocol, in, inLen, sent, sentLen, 0, dst, room, &len, nullptr);
  Q8_FUZZ_CHECK(r != DecodeResult::kError, "a known framing reported an error");
  if (r == DecodeResult::kDone) Q8_FUZZ_CHECK(len <= room, "decoded answer longer than its room");
  for (size_t i = room; i < sizeof dst; ++i) Q8_FUZZ_CHECK(dst[i] == kCanary, "decoder wrote past its room");
}

// The answer as the decoder must hand it back for a frame built in this framing.
WORD ExpectedAnswer(FrameProtocol protocol, const BYTE* frame, WORD n, BYTE* out) {
  switch (protocol) {
    case FrameProtocol::kModbusAscii:
      std::memcpy(out, frame, n - 2);
      out[n - 2] = gCalcLrc(frame, static_cast<WORD>(n - 2));
      return static_cast<WORD>(n - 1);
    case FrameProtocol::kModbusTcp:
      std::memcpy(out, frame, n - 2);
      return static_cast<WORD>(n - 2);
    case FrameProtocol::kRtuX25:
      std::memcpy(out, frame, n);
      gPutLe16(out + n - 2, gCrc16X25(frame, static_cast<WORD>(n - 2)));
      return n;
    default:
      std::memcpy(out, frame, n);
      return n;
  }
}

void CheckRoundTrip(FrameProtocol protocol, const BYTE* data, WORD n) {
  const bool pulse = protocol == FrameProtocol::kPulseCounter;
  // An RTU answer is longer than its CRC and one more byte; a counter answer needs its address 0,
  // a sequence byte and a sum between its markers.
  if (n < (pulse ? 5 : 4) || n > MAX_FRAME) return;
  BYTE frame[MAX_FRAME];
  std::memcpy(frame, data, n);
  if (pulse) {
    frame[0] = 0xFD;
    frame[1] = 0x00;
    frame[n - 1] = 0xFE;
  } else {
    gPutLe16(frame + n - 2, gCrc16Modbus(frame, static_cast<WORD>(n - 2)));
  }
  // The request the answer follows, so a Modbus TCP answer carries that request's identifier.
  FrameCounters counters;
  counters.m_TransactionId = static_cast<WORD>(data[0] << 8 | data[1]);
  counters.m_Sequence = data[0];
  BYTE sent[MAX_FRAME];
  WORD sentLen = 0;
  const BYTE request[] = {0xFD, 0x80, 0x00, 0x01, 0x00, 0xFE};
  const BYTE modbusRequest[] = {0x11, 0x04, 0x00, 0x01, 0x00, 0x02, 0x22, 0x9B};
  FrameCounters answerCounters = counters;
  gPrepareBufferByProtocol(protocol, pulse ? request : modbusRequest, pulse ? sizeof request : sizeof modbusRequest,
                           counters, sent, &sentLen, nullptr);
  BYTE wire[MAX_FRAME];
  WORD wireLen = 0;
  if (!gPrepareBufferByProtocol(protocol, frame, n, answerCounters, wire, &wireLen, nullptr)) return;
  // A line that echoes: an answer that begins with the whole request is taken for its echo.
  if (wireLen >= sentLen && std::memcmp(wire, sent, sentLen) == 0) return;
  BYTE expected[MAX_FRAME];
  const WORD expectedLen = ExpectedAnswer(protocol, frame, n, expected);
  if (pulse) {
    // The counter frame as it went out, unescaped: the builder put in the sequence and the sum.
    std::memcpy(expected, frame, n);
    expected[2] = data[0];
    expected[n - 2] = static_cast<BYTE>(gSumBytes(expected, 1, n - 3));
  }
  static BYTE dst[MAX_FRAME];
  WORD len = 0;
  DecodeResult r = gDecodeAnswer(protocol, wire, wireLen, sent, sentLen, data[0], dst, MAX_FRAME, &len, nullptr);
  Q8_FUZZ_CHECK(r == DecodeResult::kDone, "a frame we built was not decoded");
  Q8_FUZZ_CHECK(len == expectedLen, "decoded length differs from the frame built");
  Q8_FUZZ_CHECK(std::memcmp(dst, expected, len) == 0, "decoded answer differs from the frame built");
}

bool Untouched(const BYTE* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != kCanary) return false;
  return true;
}

void CheckMasterTakesAnswer(FrameProtocol protocol, const BYTE* in, WORD inLen) {
  CLinkTestOwner owner;
  owner.m_Protocol = protocol;
  static CModbusProtocol mb;
  mb.SetOwner(&owner);
  FrameCounters counters;
  // The line's bytes answer whatever request the master sends.
  owner.m_OnSend = [&](BYTE, WORD) {
    BYTE sent[MAX_FRAME];
    WORD sentLen = 0;
    gPrepareBufferByProtocol(protocol, mb.m_Request, mb.m_RequestLen, counters, sent, &sentLen, nullptr);
    WORD len = 0;
    const BYTE sequence = static_cast<BYTE>(counters.m_Sequence - 1);
    if (gDecodeAnswer(protocol, in, inLen, sent, sentLen, sequence, mb.m_Answer, MAX_FRAME, &len, nullptr) !=
        DecodeResult::kDone)
      return 0;
    mb.m_AnswerLen = len;
    return 1;
  };
  constexpr WORD kBlock = 20;
  static BYTE image[2004];
  BYTE dst[kBlock + 32];
  std::memset(dst, kCanary, sizeof dst);
  mb.ReadBlock(image, image + 201, kBlock, dst, 1, 1, 3);
  Q8_FUZZ_CHECK(Untouched(dst + kBlock, sizeof dst - kBlock), "a register read wrote past its block");
  mb.WriteBlock(image, image + 400, kBlock, 1, 1);
  constexpr WORD kRecordRegisters = 32;
  BYTE record[2 * kRecordRegisters + 32];
  std::memset(record, kCanary, sizeof record);
  mb.ReadFileRecord(1, 1, kRecordRegisters, record, 1, 1);
  Q8_FUZZ_CHECK(Untouched(record + 2 * kRecordRegisters, sizeof record - 2 * kRecordRegisters),
                "a file record read wrote past its record");
  mb.SetOwner(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const BYTE* data, size_t size) {
  if (size < 2 || size > 2 + MAX_FRAME + 64) return 0;
  // The first byte chooses the framing by its code.
  const auto protocol = static_cast<FrameProtocol>(data[0] % kProtocols);
  const WORD room = static_cast<WORD>(data[1] * MAX_FRAME / 255);
  const BYTE* payload = data + 2;
  const WORD n = static_cast<WORD>(size - 2);
  CheckRawDecode(protocol, room, payload, n);
  CheckRoundTrip(protocol, payload, n);
  CheckMasterTakesAnswer(protocol, payload, n);
  return 0;
}
