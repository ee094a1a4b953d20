/*
 * Checks how outgoing requests are wrapped, and how raw input is turned back into answers, for
 * RTU, RTU with an X-25 CRC, ASCII, PPP, TCP and the pulse counter. The builder takes a frame that
 * ends in its Modbus CRC and rewrites it for the chosen framing; the decoder takes the raw input
 * together with the request as sent, and reports an answer, a need for more bytes or an error.
 * Transaction and sequence numbers live in a counters object that passes from one build to the
 * next. The helpers prefill buffers and lengths with marker values, so that a result left unset,
 * or set when it should not be, shows up.
 */
#include "link/frame_protocols.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/checksums.h"
#include "link/link_test_owner.h"

namespace {

using Bytes = std::vector<BYTE>;

// The CRC goes on low byte first. For 01 03 00 00 00 0A it is 0xCDC5, so the frame ends in C5 CD.
Bytes withModbusCrc(Bytes frame) {
  const WORD crc = gCrc16Modbus(frame.data(), static_cast<WORD>(frame.size()));
  frame.push_back(static_cast<BYTE>(crc));
  frame.push_back(static_cast<BYTE>(crc >> 8));
  return frame;
}

// The byte order is the same as for the Modbus CRC; only the checksum differs.
Bytes withX25Crc(Bytes frame) {
  const WORD crc = gCrc16X25(frame.data(), static_cast<WORD>(frame.size()));
  frame.push_back(static_cast<BYTE>(crc));
  frame.push_back(static_cast<BYTE>(crc >> 8));
  return frame;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The first argument is taken by value, so calls can be nested and the caller's frame stays as it
// was.
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Read 10 holding registers from address 1, register 0.
const Bytes kReadRequest = withModbusCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A});

// The output is already cut to the length the builder reported, so a refused frame shows up as an
// empty one.
struct Built {
  BOOL ok;
  Bytes out;
};

Built build(FrameProtocol protocol, const Bytes& frame, FrameCounters& counters, CHeatMeter* owner = nullptr) {
  Bytes out(MAX_FRAME, 0xAA);
  // A builder that forgot to set the length would leave 65535 here, and the size checks would
  // fail.
  WORD outLen = 0xFFFF;
  const BOOL ok = gPrepareBufferByProtocol(protocol, frame.data(), static_cast<WORD>(frame.size()),
                                           counters, out.data(), &outLen, owner);
  out.resize(outLen);
  return {ok, out};
}

// The answer holds bytes only with kDone; for other results it is empty.
struct Decoded {
  DecodeResult result;
  Bytes answer;
};

Decoded decode(FrameProtocol protocol, const Bytes& in, const Bytes& sent = {}, BYTE sequenceSent = 0,
               WORD room = MAX_FRAME, CHeatMeter* owner = nullptr) {
  Bytes dst(MAX_FRAME, 0xAA);
  // The decoder may set the length only together with an answer. This value shows whether it was
  // touched otherwise.
  WORD len = 0xFFFF;
  const DecodeResult r = gDecodeAnswer(protocol, in.data(), static_cast<WORD>(in.size()), sent.data(),
                                       static_cast<WORD>(sent.size()), sequenceSent, dst.data(), room,
                                       &len, owner);
  if (r != DecodeResult::kDone) {
    EXPECT_EQ(len, 0xFFFF) << "length set without an answer";
    return {r, {}};
  }
  dst.resize(len);
  return {r, dst};
}

// The pulse counter's frame as the counter sends it: 0xFD, address 0, sequence, body, sum, 0xFE.
Bytes pulseAnswer(BYTE address, BYTE sequence, const Bytes& body) {
  // The sum runs from the address to the last body byte, without the start marker, and keeps its
  // low byte. Address 00, sequence 21 and body 10 11 give 0x42. The frame is not escaped yet,
  // which is also the form the decoder hands back.
  Bytes f = {0xFD, address, sequence};
  f.insert(f.end(), body.begin(), body.end());
  f.push_back(static_cast<BYTE>(gSumBytes(f.data(), 1, static_cast<int>(f.size()) - 1)));
  f.push_back(0xFE);
  return f;
}

Bytes pulseEscape(const Bytes& f) {
  Bytes out = {f.front()};
  // The first and last bytes are the real markers and stay as they are. Inside, the code after FF
  // is 0xFF minus the byte: FD gives 02, FE gives 01 and FF gives 00.
  for (size_t i = 1; i + 1 < f.size(); ++i) {
    if (f[i] == 0xFD) out.insert(out.end(), {0xFF, 0x02});
    else if (f[i] == 0xFE) out.insert(out.end(), {0xFF, 0x01});
    else if (f[i] == 0xFF) out.insert(out.end(), {0xFF, 0x00});
    else out.push_back(f[i]);
  }
  out.push_back(f.back());
  return out;
}

// ---- building ----------------------------------------------------------------------------------

TEST(FrameBuild, ReadRequestInEveryModbusFraming) {
  const Bytes x25 = withX25Crc({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A});
  struct {
    const char* name;
    FrameProtocol protocol;
    // ASCII and TCP drop the request's CRC. ASCII puts an LRC in its place: 01 + 03 + 0A is 0E,
    // and 0x100 - 0x0E is F2. TCP has no checksum here, and its header announces the 6 bytes that
    // remain. PPP keeps the CRC and stuffs it like the data.
    Bytes wire;
  } rows[] = {
      {"RTU unchanged", FrameProtocol::kModbusRtu, kReadRequest},
      {"X-25 CRC in place of the Modbus CRC", FrameProtocol::kRtuX25, x25},
      {"ASCII with LRC F2", FrameProtocol::kModbusAscii, text(":01030000000AF2\r\n")},
      {"TCP MBAP, no CRC", FrameProtocol::kModbusTcp,
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}},
      // 01 03 00 00 00 0A C5 CD: every byte below 0x20 is escaped.
      {"PPP stuffed between markers", FrameProtocol::kPpp,
       {0x7E, 0x7D, 0x21, 0x7D, 0x23, 0x7D, 0x20, 0x7D, 0x20, 0x7D, 0x20, 0x7D, 0x2A, 0xC5, 0xCD, 0x7F}},
  };
  for (const auto& r : rows) {
    // New counters for each row make the TCP transaction number start at zero, as the expected
    // header has it.
    FrameCounters counters;
    const Built b = build(r.protocol, kReadRequest, counters);
    EXPECT_TRUE(b.ok) << r.name;
    EXPECT_EQ(b.out, r.wire) << r.name;
  }
}

TEST(FrameBuild, TcpTransactionIdRunsOnAndWraps) {
  FrameCounters counters;
  counters.m_TransactionId = 0xFFFE;
  const WORD expected[] = {0xFFFE, 0xFFFF, 0x0000, 0x0001};
  for (WORD id : expected) {
    const Built b = build(FrameProtocol::kModbusTcp, kReadRequest, counters);
    // The 8-byte request loses its 2 CRC bytes and gains a 6-byte header.
    ASSERT_EQ(b.out.size(), 12u);
    EXPECT_EQ(gGetBe16(b.out.data()), id);
  }
  // The counter holds the number for the next frame, so four frames from 0xFFFE leave it at 2.
  EXPECT_EQ(counters.m_TransactionId, 0x0002);
}

TEST(FrameBuild, PppStuffsMarkersAndEscapeAndSendsChosenMarkers) {
  const Bytes frame = {0x41, 0x7E, 0x7D, 0x7F, 0x20, 0x1F};
  // An escaped byte becomes 7D followed by the byte XOR 0x20: 7E gives 7D 5E and 1F gives 7D 3F.
  // 0x20 itself is the first value that passes without an escape.
  const Bytes stuffed = {0x41, 0x7D, 0x5E, 0x7D, 0x5D, 0x7D, 0x5F, 0x20, 0x7D, 0x3F};
  struct {
    int markers;
    bool start;
    bool end;
  } rows[] = {{PppMarkers::kBoth, true, true}, {PppMarkers::kStartOnly, true, false}, {PppMarkers::kEndOnly, false, true}};
  for (const auto& r : rows) {
    FrameCounters counters;
    // The setting decides only which markers are sent; the stuffing between them is the same in
    // all three rows.
    counters.m_PppMarkers = r.markers;
    Bytes expected;
    if (r.start) expected.push_back(0x7E);
    expected.insert(expected.end(), stuffed.begin(), stuffed.end());
    if (r.end) expected.push_back(0x7F);
    EXPECT_EQ(build(FrameProtocol::kPpp, frame, counters).out, expected) << "markers " << r.markers;
  }
}

TEST(FrameBuild, PulseCounterTakesSequenceSumsAndEscapes) {
  // Start, address, sequence placeholder, data FD FF 05, sum placeholder, end.
  const Bytes frame = {0xFD, 0x80, 0x00, 0xFD, 0xFF, 0x05, 0x00, 0xFE};
  FrameCounters counters;
  // 0xFF tests two things at once: the counter wraps after it, and as a frame byte it has to be
  // escaped to FF 00. The sequence and the sum are put in before escaping, so the sum covers the
  // plain bytes.
  counters.m_Sequence = 0xFF;
  const Built first = build(FrameProtocol::kPulseCounter, frame, counters);
  ASSERT_TRUE(first.ok);
  // Sum of 80 FF FD FF 05 = 0x380 -> 0x80.
  const Bytes expected = {0xFD, 0x80, 0xFF, 0x00, 0xFF, 0x02, 0xFF, 0x00, 0x05, 0x80, 0xFE};
  EXPECT_EQ(first.out, expected);
  EXPECT_EQ(counters.m_Sequence, 0x00) << "sequence wraps at 256";
  const Built second = build(FrameProtocol::kPulseCounter, frame, counters);
  ASSERT_GE(second.out.size(), 3u);
  EXPECT_EQ(second.out[2], 0x00);
  EXPECT_EQ(counters.m_Sequence, 0x01);
}

// Three bytes leave no place for a sequence and a sum. The inner FF is still escaped, and the
// counter does not move because no number was used.
TEST(FrameBuild, ShortPulseFrameGoesOutWithoutSequence) {
  FrameCounters counters;
  counters.m_Sequence = 7;
  const Built b = build(FrameProtocol::kPulseCounter, {0xFD, 0xFF, 0xFE}, counters);
  EXPECT_TRUE(b.ok);
  EXPECT_EQ(b.out, (Bytes{0xFD, 0xFF, 0x00, 0xFE}));
  EXPECT_EQ(counters.m_Sequence, 7);
}

TEST(FrameBuild, BoundsOfEveryFraming) {
  const char* const kNone = nullptr;
  struct {
    FrameProtocol protocol;
    // The largest accepted sizes follow from the 2148 bytes of MAX_FRAME. ASCII drops 2 of 1073
    // bytes, adds the LRC and writes 1072 * 2 digits plus 3 more characters, 2147 in all; one byte
    // more would need 2149. PPP is limited by its worst case: 1073 * 2 plus two markers is 2148,
    // although plain bytes give just 1075. TCP drops 2 bytes and adds 6, so 2144 gives 2148.
    size_t n;
    const char* refusal;  // null: built
    size_t outLen;
  } rows[] = {
      {FrameProtocol::kModbusRtu, 2148, kNone, 2148},
      {FrameProtocol::kModbusRtu, 2149, "Ошибка выполнения CTransmitChanel::Send(1.1)!", 0},
      {FrameProtocol::kRtuX25, 2148, kNone, 2148},
      {FrameProtocol::kRtuX25, 2149, "Ошибка выполнения CTransmitChanel::Send(1.1)!", 0},
      {FrameProtocol::kModbusAscii, 1073, kNone, 2147},
      {FrameProtocol::kModbusAscii, 1074, "Ошибка выполнения CTransmitChanel::Send(2.1)!", 0},
      {FrameProtocol::kPpp, 1073, kNone, 1075},
      {FrameProtocol::kPpp, 1074, "Ошибка выполнения CTransmitChanel::Send(3.1)!", 0},
      {FrameProtocol::kModbusTcp, 2144, kNone, 2148},
      {FrameProtocol::kModbusTcp, 2145, "Ошибка выполнения CTransmitChanel::Send(4.1)!", 0},
      {FrameProtocol::kPulseCounter, 2148, kNone, 2148},
      {FrameProtocol::kPulseCounter, 2149, "Ошибка выполнения CTransmitChanel::Send(5.1)!", 0},
  };
  for (const auto& r : rows) {
    // Bytes that no framing escapes, so the output length shows the framing alone.
    Bytes frame(r.n, 0x41);
    // The pulse frame needs its markers at the ends. The builder puts in sequence 0 and a sum of
    // 2144 times 0x41, whose low byte is 0x60; neither is escaped, so the length does not grow.
    if (r.protocol == FrameProtocol::kPulseCounter) {
      frame.front() = 0xFD;
      frame.back() = 0xFE;
    }
    CLinkTestOwner owner;
    FrameCounters counters;
    const Built b = build(r.protocol, frame, counters, &owner);
    EXPECT_EQ(b.ok, r.refusal ? FALSE : TRUE) << r.protocol << " n=" << r.n;
    EXPECT_EQ(b.out.size(), r.outLen) << r.protocol << " n=" << r.n;
    if (!r.refusal) {
      EXPECT_TRUE(owner.m_Logs.empty());
      continue;
    }
    ASSERT_EQ(owner.m_Boxes.size(), 1u);
    EXPECT_EQ(owner.m_Boxes[0].text, r.refusal);
    EXPECT_EQ(owner.m_Boxes[0].caption, "Информация");
    EXPECT_EQ(owner.m_Boxes[0].type, MB_ICONINFORMATION);
    // A refusal goes to the owner twice, once as a box and once as a log line with the same text.
    EXPECT_EQ(owner.m_Logs, std::vector<std::string>{r.refusal});
  }
}

TEST(FrameBuild, PulseFrameThatEscapesPastTheBufferIsRefused) {
  // 1100 bytes are within the length limit, so the refusal has to come from the escaping. Without
  // markers, sequence and sum, 1096 bytes of FF remain, and they alone double to 2192, more than
  // the 2148 available.
  Bytes frame(1100, 0xFF);
  frame.front() = 0xFD;
  frame.back() = 0xFE;
  CLinkTestOwner owner;
  FrameCounters counters;
  const Built b = build(FrameProtocol::kPulseCounter, frame, counters, &owner);
  EXPECT_FALSE(b.ok);
  EXPECT_TRUE(b.out.empty());
  EXPECT_EQ(owner.m_Logs, std::vector<std::string>{"Ошибка выполнения CTransmitChanel::Send(5.1)!"});
  EXPECT_EQ(counters.m_Sequence, 0) << "a refused frame takes no sequence number";
}

// The framing's code is the index into the texts. Codes 0 and 5 share one, just as RTU and X-25
// share their text in the test of the upper bounds.
TEST(FrameBuild, TooShortFramesGiveTheirFramingsText) {
  const char* texts[] = {
      "Ошибка выполнения CTransmitChanel::Send(1.2)!", "Ошибка выполнения CTransmitChanel::Send(2.2)!",
      "Ошибка выполнения CTransmitChanel::Send(3.2)!", "Ошибка выполнения CTransmitChanel::Send(4.2)!",
      "Ошибка выполнения CTransmitChanel::Send(5.2)!", "Ошибка выполнения CTransmitChanel::Send(1.2)!",
  };
  for (int code = 0; code <= 5; ++code) {
    const auto protocol = static_cast<FrameProtocol>(code);
    for (size_t n : {0u, 1u}) {
      CLinkTestOwner owner;
      FrameCounters counters;
      const Built b = build(protocol, Bytes(n, 0x01), counters, &owner);
      EXPECT_FALSE(b.ok) << protocol;
      ASSERT_EQ(owner.m_Boxes.size(), 1u) << protocol;
      EXPECT_EQ(owner.m_Boxes[0].text, texts[code]);
    }
    FrameCounters counters;
    // Two bytes are the shortest frame that is accepted. For the pulse counter they are the two
    // markers with nothing between them.
    EXPECT_TRUE(build(protocol, {0xFD, 0xFE}, counters).ok) << "2 bytes, protocol " << protocol;
  }
}

TEST(FrameBuild, RefusalLeavesOutputEmptyAndNeedsNoOwner) {
  FrameCounters counters;
  // A refusal clears the whole MAX_FRAME bytes and sets the length to 0, so a caller must pass a
  // buffer of at least that size even for a short frame.
  Bytes out(MAX_FRAME, 0xAA);
  WORD outLen = 99;
  const auto unknown = static_cast<FrameProtocol>(6);
  EXPECT_FALSE(gPrepareBufferByProtocol(unknown, kReadRequest.data(), 8, counters, out.data(), &outLen, nullptr));
  EXPECT_EQ(outLen, 0);
  EXPECT_EQ(out, Bytes(MAX_FRAME, 0x00));

  CLinkTestOwner owner;
  // A code below the range is refused like one above it, with a text that names no framing.
  build(static_cast<FrameProtocol>(-1), kReadRequest, counters, &owner);
  EXPECT_EQ(owner.m_Logs, std::vector<std::string>{"Ошибка выполнения CTransmitChanel::PrepareBufferByProtocol(6.1)!"});
}

// ---- decoding ----------------------------------------------------------------------------------

// A register answer (address 1, function 3, two registers) as the meter frames it in each framing,
// and what the caller receives.
TEST(FrameDecode, AnswerInEveryModbusFraming) {
  // The data bytes 7E, 7F, 00 and 0A all have to be escaped in PPP, so one answer tests the
  // unstuffing as well.
  const Bytes pdu = {0x01, 0x03, 0x04, 0x7E, 0x7F, 0x00, 0x0A};
  const Bytes rtu = withModbusCrc(pdu);
  const Bytes x25 = withX25Crc(pdu);
  Bytes asciiAnswer = pdu;
  asciiAnswer.push_back(gCalcLrc(pdu.data(), static_cast<WORD>(pdu.size())));
  struct {
    const char* name;
    FrameProtocol protocol;
    Bytes wire;
    // What follows the data depends on the framing: RTU, X-25 and PPP answers keep their CRC,
    // ASCII keeps its LRC and TCP adds nothing. ASCII input is read from its last colon, which is
    // how the noise row loses its false start. No request is passed, so TCP accepts the
    // transaction number it finds.
    Bytes answer;
  } rows[] = {
      {"RTU", FrameProtocol::kModbusRtu, rtu, rtu},
      {"X-25", FrameProtocol::kRtuX25, x25, x25},
      {"ASCII keeps its LRC", FrameProtocol::kModbusAscii, text(":0103047E7F000AF1\r\n"), asciiAnswer},
      {"ASCII lower-case digits", FrameProtocol::kModbusAscii, text(":0103047e7f000af1\r\n"), asciiAnswer},
      {"ASCII after noise", FrameProtocol::kModbusAscii, text("\x13?:0:0103047E7F000AF1\r\n"), asciiAnswer},
      {"TCP strips the header", FrameProtocol::kModbusTcp,
       concat({0x12, 0x34, 0x00, 0x00, 0x00, 0x07}, pdu), pdu},
      {"PPP unstuffs, CRC kept", FrameProtocol::kPpp,
       concat(concat({0x7E, 0x7D, 0x21, 0x7D, 0x23, 0x7D, 0x24, 0x7D, 0x5E, 0x7D, 0x5F, 0x7D, 0x20, 0x7D, 0x2A},
                     {rtu[7], rtu[8]}),
              {0x7F}),
       rtu},
  };
  // The table spells the LRC out as F1. The answer bytes add up to 0x10F, whose low byte 0F gives
  // 0x100 - 0x0F = F1.
  ASSERT_EQ(asciiAnswer.back(), 0xF1);
  for (const auto& r : rows) {
    const Decoded d = decode(r.protocol, r.wire);
    EXPECT_EQ(d.result, DecodeResult::kDone) << r.name;
    EXPECT_EQ(d.answer, r.answer) << r.name;
  }
}

// Damaged input gives the same result as unfinished input: kNeedMore, not kError. A caller cannot
// tell the two apart and needs a limit of its own on how long it goes on reading.
TEST(FrameDecode, IncompleteOrInvalidInputWaitsForMore) {
  const Bytes rtu = withModbusCrc({0x01, 0x03, 0x02, 0x12, 0x34});
  Bytes badCrc = rtu;
  badCrc.back() ^= 0x01;
  struct {
    const char* name;
    FrameProtocol protocol;
    // RTU has no markers, so the whole input has to be the frame, and a stray byte on either side
    // spoils the CRC. The short TCP row announces 5 bytes after its header and brings 4. The PPP
    // row with one byte inside has no room for a CRC.
    Bytes wire;
  } rows[] = {
      {"RTU half a frame", FrameProtocol::kModbusRtu, Bytes(rtu.begin(), rtu.begin() + 4)},
      {"RTU wrong CRC", FrameProtocol::kModbusRtu, badCrc},
      {"RTU noise after the frame", FrameProtocol::kModbusRtu, concat(rtu, {0x55})},
      {"RTU noise before the frame", FrameProtocol::kModbusRtu, concat({0x00}, rtu)},
      {"RTU three bytes", FrameProtocol::kModbusRtu, {0x01, 0x81, 0x02}},
      {"X-25 with the Modbus CRC", FrameProtocol::kRtuX25, rtu},
      {"ASCII without LF", FrameProtocol::kModbusAscii, text(":01030212349A\r")},
      {"ASCII new frame after the last CR LF", FrameProtocol::kModbusAscii, text(":01030212349A\r\n:01")},
      {"ASCII wrong LRC", FrameProtocol::kModbusAscii, text(":01030212349B\r\n")},
      {"ASCII no digits", FrameProtocol::kModbusAscii, text(":\r\n\r\n")},
      {"PPP no end marker", FrameProtocol::kPpp, {0x7E, 0x01, 0x03, 0x02, 0x12}},
      {"PPP restarted after its end", FrameProtocol::kPpp, concat(concat({0x7E}, rtu), {0x7F, 0x7E, 0x01})},
      {"PPP wrong CRC", FrameProtocol::kPpp, concat(concat({0x7E}, badCrc), {0x7F})},
      {"PPP one byte inside", FrameProtocol::kPpp, {0x7E, 0x41, 0x7F, 0x00}},
      {"TCP header only", FrameProtocol::kModbusTcp, {0x00, 0x01, 0x00, 0x00, 0x00}},
      {"TCP body short", FrameProtocol::kModbusTcp, {0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x12}},
  };
  for (const auto& r : rows) EXPECT_EQ(decode(r.protocol, r.wire).result, DecodeResult::kNeedMore) << r.name;
}

TEST(FrameDecode, PppLastStartMarkerWins) {
  const Bytes rtu = withModbusCrc({0x01, 0x03, 0x02, 0x41, 0x42});
  // The first 7E and the 55 after it are dropped, because a marker cannot occur inside stuffed
  // data and a second one means a new start. Bytes below 0x20 arrive here without escapes and are
  // accepted all the same.
  const Decoded d = decode(FrameProtocol::kPpp, concat(concat({0x7E, 0x55, 0x7E}, rtu), {0x7F}));
  EXPECT_EQ(d.result, DecodeResult::kDone);
  EXPECT_EQ(d.answer, rtu);
}

TEST(FrameDecode, TcpTakesExactlyTheAnnouncedLength) {
  // The header announces 3 bytes, so the EE behind them is ignored. The same extra byte after an
  // RTU frame would spoil its CRC.
  const Decoded d = decode(FrameProtocol::kModbusTcp, {0x00, 0x09, 0x00, 0x00, 0x00, 0x03, 0x01, 0x83, 0x02, 0xEE});
  EXPECT_EQ(d.result, DecodeResult::kDone);
  EXPECT_EQ(d.answer, (Bytes{0x01, 0x83, 0x02}));
}

// An answer carries the transaction identifier of its request: the late answer of an abandoned
// request, ahead of ours in the stream, is passed over.
TEST(FrameDecode, TcpAnswerOfAnotherRequestIsPassedOver) {
  // Transaction 7 is ours and 6 is the abandoned one. The late frame has a 6-byte header that
  // announces 5 bytes, so the next frame is found 11 bytes further on.
  const Bytes request = {0x00, 0x07, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
  const Bytes late = {0x00, 0x06, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x11, 0x11};
  const Bytes ours = {0x00, 0x07, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x22, 0x22};
  struct {
    const char* name;
    Bytes wire;
    DecodeResult result;
  } rows[] = {
      {"ours", ours, DecodeResult::kDone},
      {"a late one, then ours", concat(late, ours), DecodeResult::kDone},
      {"a late one alone", late, DecodeResult::kNeedMore},
      {"a late one, then part of ours", concat(late, Bytes(ours.begin(), ours.begin() + 7)), DecodeResult::kNeedMore},
  };
  for (const auto& r : rows) {
    const Decoded d = decode(FrameProtocol::kModbusTcp, r.wire, request);
    EXPECT_EQ(d.result, r.result) << r.name;
    if (r.result == DecodeResult::kDone) {
      // The caller gets the answer without its 6 header bytes.
      EXPECT_EQ(d.answer, Bytes(ours.begin() + 6, ours.end())) << r.name;
    }
  }
}

// A line read ends at the last byte of a whole answer; whatever the length rule cannot tell keeps
// the rule of the silence after the last byte.
TEST(FrameDecode, WholeAnswerIsKnownByItsFunctionsLength) {
  // The third byte counts the data, so this answer is 3 + 4 + 2 = 9 bytes long; the file record
  // follows the same rule. An exception has a fixed length of 5 bytes and a write answer one of 8.
  const Bytes registers = withModbusCrc({0x01, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02});
  const Bytes exception = withModbusCrc({0x01, 0x83, 0x02});
  const Bytes written = withModbusCrc({0x01, 0x10, 0x00, 0x10, 0x00, 0x02});
  const Bytes record = withModbusCrc({0x01, 0x14, 0x04, 0x03, 0x06, 0x12, 0x34});
  Bytes badCrc = registers;
  badCrc.back() ^= 0x01;
  FrameCounters counters;
  // The echo is compared with the bytes as they went out, so the ASCII rows need the built request
  // and not the original frame.
  const Bytes asciiRequest = build(FrameProtocol::kModbusAscii, kReadRequest, counters).out;
  struct {
    const char* name;
    FrameProtocol protocol;
    Bytes wire;
    Bytes sent;
    // False does not mean that the answer is bad. An unknown function, the longer exception form,
    // PPP and the pulse counter are whole here, but this check does not vouch for them. Returning
    // true too early would cut an answer short, while false merely makes the read wait for
    // silence.
    bool complete;
  } rows[] = {
      {"registers", FrameProtocol::kModbusRtu, registers, {}, true},
      {"exception", FrameProtocol::kModbusRtu, exception, {}, true},
      {"write answer", FrameProtocol::kModbusRtu, written, {}, true},
      {"file record", FrameProtocol::kModbusRtu, record, {}, true},
      {"after the echo of the request", FrameProtocol::kModbusRtu, concat(kReadRequest, registers), kReadRequest, true},
      {"X-25", FrameProtocol::kRtuX25, withX25Crc({0x01, 0x03, 0x02, 0x00, 0x2A}), {}, true},
      {"the last byte still to come", FrameProtocol::kModbusRtu, Bytes(registers.begin(), registers.end() - 1), {}, false},
      {"wrong CRC", FrameProtocol::kModbusRtu, badCrc, {}, false},
      {"noise after", FrameProtocol::kModbusRtu, concat(registers, {0x00}), {}, false},
      {"a function of unknown length", FrameProtocol::kModbusRtu, withModbusCrc({0x01, 0x2B, 0x0E, 0x01}), {}, false},
      {"the long form of an exception", FrameProtocol::kModbusRtu, withModbusCrc({0x01, 0x83, 0x00, 0x84}), {}, false},
      {"ASCII closed", FrameProtocol::kModbusAscii, text(":010302002AD0\r\n"), {}, true},
      {"ASCII after its echo", FrameProtocol::kModbusAscii, concat(asciiRequest, text(":010302002AD0\r\n")), asciiRequest, true},
      {"ASCII without LF", FrameProtocol::kModbusAscii, text(":010302002AD0\r"), {}, false},
      {"ASCII wrong LRC", FrameProtocol::kModbusAscii, text(":010302002AD1\r\n"), {}, false},
      {"PPP", FrameProtocol::kPpp, concat(concat({0x7E}, withModbusCrc({0x01, 0x03, 0x02, 0x41, 0x42})), {0x7F}), {}, false},
      {"pulse counter", FrameProtocol::kPulseCounter, pulseAnswer(0x00, 0x00, {0x10}), {}, false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(gIsCompleteAnswer(r.protocol, r.wire.data(), static_cast<WORD>(r.wire.size()), r.sent.data(),
                                static_cast<WORD>(r.sent.size())),
              r.complete)
        << r.name;
  }
}

TEST(FrameDecode, EchoedRequestIsSkippedOnlyWhenWhole) {
  const Bytes answer = withModbusCrc({0x01, 0x03, 0x02, 0x00, 0x2A});
  const Decoded echoed = decode(FrameProtocol::kModbusRtu, concat(kReadRequest, answer), kReadRequest);
  EXPECT_EQ(echoed.result, DecodeResult::kDone);
  EXPECT_EQ(echoed.answer, answer);

  // Five of the eight echoed bytes do not count as an echo. They stay in front of the answer like
  // noise, and the CRC over the whole input fails.
  const Bytes partialEcho(kReadRequest.begin(), kReadRequest.begin() + 5);
  EXPECT_EQ(decode(FrameProtocol::kModbusRtu, concat(partialEcho, answer), kReadRequest).result,
            DecodeResult::kNeedMore);

  // The echo of an ASCII request is text too; what follows it is the answer.
  FrameCounters counters;
  const Bytes sent = build(FrameProtocol::kModbusAscii, kReadRequest, counters).out;
  const Decoded asciiOk = decode(FrameProtocol::kModbusAscii, concat(sent, text(":010302002AD0\r\n")), sent);
  EXPECT_EQ(asciiOk.result, DecodeResult::kDone);
  EXPECT_EQ(asciiOk.answer, (Bytes{0x01, 0x03, 0x02, 0x00, 0x2A, 0xD0}));
}

TEST(FrameDecode, PulseCounterTakesOnlyItsOwnSequence) {
  // The body holds the three values that need an escape, so the wire form is longer than the frame
  // that the decoder returns.
  const Bytes ours = pulseAnswer(0x00, 0x21, {0x10, 0xFD, 0xFE, 0xFF});
  const Bytes stale = pulseAnswer(0x00, 0x20, {0x10, 0x11});
  const Bytes foreign = pulseAnswer(0x05, 0x21, {0x10, 0x11});
  const Bytes oursWire = pulseEscape(ours);
  Bytes badSum = pulseAnswer(0x00, 0x21, {0x10, 0x11});
  // This is the sum, the last byte before the end marker.
  badSum[badSum.size() - 2] ^= 0x01;
  struct {
    const char* name;
    Bytes wire;
    // Candidates that are too short or have a wrong sum are passed over, and the search goes on. A
    // sound frame with another sequence or address ends it: the result is kNeedMore even when our
    // frame follows. This differs from TCP, where a late answer is stepped over.
    DecodeResult result;
  } rows[] = {
      {"ours, escaped", oursWire, DecodeResult::kDone},
      {"noise before ours", concat({0x00, 0xFE, 0x13}, oursWire), DecodeResult::kDone},
      {"wrong sum skipped, ours next", concat(badSum, oursWire), DecodeResult::kDone},
      {"too short candidate skipped", concat({0xFD, 0x00, 0x21, 0xFE}, oursWire), DecodeResult::kDone},
      {"stale sequence alone", pulseEscape(stale), DecodeResult::kNeedMore},
      {"stale sequence ahead of ours", concat(pulseEscape(stale), oursWire), DecodeResult::kNeedMore},
      {"foreign address ahead of ours", concat(pulseEscape(foreign), oursWire), DecodeResult::kNeedMore},
      {"no end marker yet", Bytes(oursWire.begin(), oursWire.end() - 1), DecodeResult::kNeedMore},
  };
  for (const auto& r : rows) {
    const Decoded d = decode(FrameProtocol::kPulseCounter, r.wire, {}, 0x21);
    EXPECT_EQ(d.result, r.result) << r.name;
    if (r.result == DecodeResult::kDone) {
      EXPECT_EQ(d.answer, ours) << r.name;
    }
  }
}

// The length has to be checked after unescaping too. Here the address and the sequence would both
// match the request, so a check of the raw length alone would let the candidate through to a sum
// that is not there.
TEST(FrameDecode, PulseCandidateShortAfterUnescapingIsSkipped) {
  // Three bytes inside, but the trailing escape has no code: 00 00 is left, no room for a sum.
  EXPECT_EQ(decode(FrameProtocol::kPulseCounter, {0xFD, 0x00, 0x00, 0xFF, 0xFE}, {}, 0x00).result,
            DecodeResult::kNeedMore);
}

TEST(FrameDecode, PulseEscapeWithUnknownCodeIsDropped) {
  // FF 07: the escape is dropped and 07 is read as the next inner byte.
  const Bytes decodedFrame = pulseAnswer(0x00, 0x03, {0x07, 0x08});
  Bytes wire = decodedFrame;
  // Index 3 is the first body byte, after the marker, address and sequence, so the wire reads FF
  // 07 while the sum still belongs to the frame without the FF.
  wire.insert(wire.begin() + 3, 0xFF);
  const Decoded d = decode(FrameProtocol::kPulseCounter, wire, {}, 0x03);
  EXPECT_EQ(d.result, DecodeResult::kDone);
  EXPECT_EQ(d.answer, decodedFrame);
}

// What the channel sends for one framing comes back through the same framing's decoder: a meter that
// answers with the request's own shape is understood.
TEST(FrameDecode, BuiltFramesDecodeBackToTheirAnswerShape) {
  // The data holds 7E and 7F, so the PPP row goes through both stuffing and unstuffing.
  const Bytes frame = withModbusCrc({0x01, 0x10, 0x00, 0x7E, 0x00, 0x01, 0x02, 0xFD, 0x7F});
  Bytes ascii(frame.begin(), frame.end() - 2);
  ascii.push_back(gCalcLrc(ascii.data(), static_cast<WORD>(ascii.size())));
  struct {
    FrameProtocol protocol;
    Bytes answer;
  } rows[] = {
      {FrameProtocol::kModbusRtu, frame},
      {FrameProtocol::kRtuX25, withX25Crc(Bytes(frame.begin(), frame.end() - 2))},
      {FrameProtocol::kModbusAscii, ascii},
      {FrameProtocol::kPpp, frame},
      {FrameProtocol::kModbusTcp, Bytes(frame.begin(), frame.end() - 2)},
  };
  for (const auto& r : rows) {
    FrameCounters counters;
    const Built b = build(r.protocol, frame, counters);
    // No request is passed, so the decoder does not take the built frame for an echo and skip it.
    const Decoded d = decode(r.protocol, b.out);
    EXPECT_EQ(d.result, DecodeResult::kDone) << r.protocol;
    EXPECT_EQ(d.answer, r.answer) << r.protocol;
  }
}

TEST(FrameDecode, AnswerLongerThanRoomIsNeverCopied) {
  const Bytes rtu = withModbusCrc({0x01, 0x03, 0x02, 0x00, 0x2A});
  Bytes dst(16, 0xAA);
  WORD len = 0xFFFF;
  // The answer has 7 bytes and the stated room is 6. The limit is that argument, not the 16 bytes
  // really there. Nothing is written, not even a part, and the call at the end shows that a room
  // of exactly 7 is enough.
  const DecodeResult r = gDecodeAnswer(FrameProtocol::kModbusRtu, rtu.data(), static_cast<WORD>(rtu.size()),
                                       nullptr, 0, 0, dst.data(), 6, &len, nullptr);
  EXPECT_EQ(r, DecodeResult::kNeedMore);
  EXPECT_EQ(len, 0xFFFF);
  EXPECT_EQ(dst, Bytes(16, 0xAA));
  EXPECT_EQ(decode(FrameProtocol::kModbusRtu, rtu, {}, 0, 7).result, DecodeResult::kDone);
}

TEST(FrameDecode, InputLongerThanAFrameBufferIsNoAnswer) {
  // A PPP frame of 2147 plain bytes between its markers would unstuff to more than MAX_FRAME.
  Bytes wire(MAX_FRAME + 1, 0x41);
  wire.front() = 0x7E;
  wire.back() = 0x7F;
  for (FrameProtocol protocol : {FrameProtocol::kPpp, FrameProtocol::kModbusTcp, FrameProtocol::kPulseCounter}) {
    EXPECT_EQ(decode(protocol, wire).result, DecodeResult::kNeedMore) << protocol;
  }
}

// An unknown framing is kError and not kNeedMore, because further bytes could not change the
// outcome. The text ends in a line break, unlike those of the builder.
TEST(FrameDecode, UnknownProtocolIsAnErrorWithItsText) {
  CLinkTestOwner owner;
  const auto unknown = static_cast<FrameProtocol>(9);
  EXPECT_EQ(decode(unknown, kReadRequest, {}, 0, MAX_FRAME, &owner).result, DecodeResult::kError);
  ASSERT_EQ(owner.m_Boxes.size(), 1u);
  EXPECT_EQ(owner.m_Boxes[0].text, "Ошибка выполнения CTransmitChanel::ReadData!\r\n");
  EXPECT_EQ(owner.m_Boxes[0].caption, "Информация");
  EXPECT_EQ(owner.m_Logs.size(), 1u);
  EXPECT_EQ(decode(unknown, kReadRequest).result, DecodeResult::kError) << "no owner: silent, still an error";
}

}  // namespace
