/*
 * Checks the codec of the simulated meter in both directions for five framings. gSimEncodeAnswer
 * wraps an ADU (address, function, data) and is compared with literal wire bytes;
 * gSimDecodeRequest takes a buffer and reports Frame, Incomplete or Skip, with `consumed` telling
 * how many bytes to drop. Later tests feed encoder output to the decoder, which works because
 * requests and answers share the same envelope.
 */
#include "tools/meter-sim/sim_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// The terminating NUL is not copied, so the result can be compared with wire bytes directly.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Requests and answers of the published Modbus examples, framed by the meter's side.
TEST(SimCodec, EncodesPublishedAnswers) {
  // The ADU holds no checksum; the encoder adds it. For ASCII that is the negated byte sum: 11 +
  // 03 + 6B + 03 = 0x82 gives 7E. The transaction id appears only in the Modbus TCP row, so the
  // others pass 0.
  struct {
    const char* name;
    SimFraming framing;
    Bytes adu;
    WORD tid;
    Bytes wire;
  } rows[] = {
      {"RTU read answer", SimFraming::Rtu, {0x11, 0x03, 0x06, 0xAE, 0x41, 0x56, 0x52, 0x43, 0x40}, 0,
       {0x11, 0x03, 0x06, 0xAE, 0x41, 0x56, 0x52, 0x43, 0x40, 0x49, 0xAD}},
      {"RTU read request", SimFraming::Rtu, {0x11, 0x03, 0x00, 0x6B, 0x00, 0x03}, 0,
       {0x11, 0x03, 0x00, 0x6B, 0x00, 0x03, 0x76, 0x87}},
      {"ASCII read request", SimFraming::Ascii, {0x11, 0x03, 0x00, 0x6B, 0x00, 0x03}, 0,
       Text(":1103006B00037E\r\n")},
      {"ASCII LRC", SimFraming::Ascii, {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}, 0, Text(":01030000000AF2\r\n")},
      {"Modbus TCP", SimFraming::ModbusTcp, {0x11, 0x03, 0x00, 0x6B, 0x00, 0x03}, 0x0001,
       {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x11, 0x03, 0x00, 0x6B, 0x00, 0x03}},
      // CRC-16/X-25 of "123456789" is 0x906E, sent low byte first.
      {"X-25 check value", SimFraming::RtuX25, Text("123456789"), 0,
       {'1', '2', '3', '4', '5', '6', '7', '8', '9', 0x6E, 0x90}},
      // Control bytes and the three marker values are stuffed as 0x7D, value ^ 0x20.
      // CRC of 7E 41 is 0x20E0: 0x20 already lies above the stuffed control range.
      {"PPP stuffing", SimFraming::Ppp, {0x7E, 0x41}, 0, {0x7E, 0x7D, 0x5E, 0x41, 0xE0, 0x20, 0x7F}},
      {"PPP control bytes", SimFraming::Ppp, {0x11, 0x7D, 0x7F, 0x00}, 0,
       {0x7E, 0x7D, 0x31, 0x7D, 0x5D, 0x7D, 0x5F, 0x7D, 0x20, 0xB5, 0x30, 0x7F}},
  };
  for (const auto& r : rows) EXPECT_EQ(gSimEncodeAnswer(r.framing, r.adu, r.tid), r.wire) << r.name;
}

TEST(SimCodec, DecodesEachFramingBackToTheRequest) {
  // A well-formed register write whose byte count 4 lets RTU find the end, with data that includes
  // 7E and 7D so that PPP has to stuff and unstuff.
  const Bytes adu = {0x01, 0x10, 0x01, 0xF4, 0x00, 0x02, 0x04, 0x7E, 0x7D, 0x00, 0x0D};
  for (SimFraming f : {SimFraming::Rtu, SimFraming::Ascii, SimFraming::Ppp, SimFraming::ModbusTcp,
                       SimFraming::RtuX25}) {
    Bytes wire = gSimEncodeAnswer(f, adu, 0x1234);
    SimRequestFrame req;
    ASSERT_EQ(gSimDecodeRequest(f, wire.data(), wire.size(), &req), SimDecode::Frame) << gSimFramingName(f);
    EXPECT_EQ(req.adu, adu) << gSimFramingName(f);
    // `consumed` counts wire bytes, including stuffing, headers and checksum, not the shorter ADU.
    EXPECT_EQ(req.consumed, wire.size()) << gSimFramingName(f);
    if (f == SimFraming::ModbusTcp) {
      EXPECT_EQ(req.transactionId, 0x1234);
    }
    // Every framing waits while the last byte is missing.
    EXPECT_EQ(gSimDecodeRequest(f, wire.data(), wire.size() - 1, &req), SimDecode::Incomplete)
        << gSimFramingName(f);
  }
}

// Skip drops only what is known to be useless. One noise byte goes before an RTU frame, five
// characters before a restarting ':', but a complete ASCII line with a wrong LRC goes whole: 1 +
// 14 + 2 = 17. The good frame behind the noise is left for the next call.
TEST(SimCodec, SkipsWhatCannotStartARequest) {
  struct {
    const char* name;
    SimFraming framing;
    Bytes wire;
    size_t skipped;
  } rows[] = {
      {"RTU noise before a frame", SimFraming::Rtu, {0x55, 0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD}, 1},
      {"ASCII noise before ':'", SimFraming::Ascii, Text("xy:01030000000AF2\r\n"), 2},
      {"ASCII wrong LRC", SimFraming::Ascii, Text(":01030000000AF3\r\n"), 17},
      {"ASCII a new ':' restarts", SimFraming::Ascii, Text(":0103:01030000000AF2\r\n"), 5},
      {"PPP bad CRC", SimFraming::Ppp, {0x7E, 0x01, 0x03, 0x00, 0x00, 0x7F}, 6},
      {"Modbus TCP protocol id not 0", SimFraming::ModbusTcp, {0, 1, 0, 1, 0, 6, 1, 3, 0, 0, 0, 1}, 12},
  };
  for (const auto& r : rows) {
    SimRequestFrame req;
    EXPECT_EQ(gSimDecodeRequest(r.framing, r.wire.data(), r.wire.size(), &req), SimDecode::Skip) << r.name;
    EXPECT_EQ(req.consumed, r.skipped) << r.name;
  }
}

// RTU has no end marker, so the length comes from the function code and, where present, the byte
// count. With the CRC the read takes 6 + 2 = 8 bytes, the write 7 + 2 + 2 = 11 and the file
// request 3 + 7 + 2 = 12.
TEST(SimCodec, RtuReadsEveryRequestLayoutByItsHeader) {
  const Bytes read = {0x01, 0x04, 0x00, 0x00, 0x00, 0x01};
  const Bytes write = {0x01, 0x10, 0x00, 0xC9, 0x00, 0x01, 0x02, 0x12, 0x34};
  const Bytes file = {0x01, 0x14, 0x07, 0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05};
  const Bytes other = {0x01, 0x2B, 0x0E, 0x01, 0x00};  // device identification: no fixed length
  for (const Bytes& adu : {read, write, file, other}) {
    Bytes wire = gSimEncodeAnswer(SimFraming::Rtu, adu, 0);
    // Two requests back to back must come apart.
    Bytes two = wire;
    two.insert(two.end(), wire.begin(), wire.end());
    SimRequestFrame req;
    // The request without a fixed length is offered alone, because its header does not tell where
    // a second one would begin.
    SimDecode d = gSimDecodeRequest(SimFraming::Rtu, two.data(), adu == other ? wire.size() : two.size(), &req);
    ASSERT_EQ(d, SimDecode::Frame);
    EXPECT_EQ(req.adu, adu);
    EXPECT_EQ(req.consumed, wire.size());
  }
}

TEST(SimCodec, AsciiAcceptsLowerCaseDigits) {
  Bytes wire = Text(":01030000000af2\r\n");
  SimRequestFrame req;
  ASSERT_EQ(gSimDecodeRequest(SimFraming::Ascii, wire.data(), wire.size(), &req), SimDecode::Frame);
  // The LRC digits "f2" are checked and removed, so they do not show up in the ADU.
  EXPECT_EQ(req.adu, (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}));
}

TEST(SimCodec, DamagedChecksumIsRejectedByTheSameCodec) {
  const Bytes adu = {0x01, 0x03, 0x02, 0x17, 0x01};
  for (SimFraming f : {SimFraming::Rtu, SimFraming::Ascii, SimFraming::Ppp, SimFraming::RtuX25}) {
    // The last argument asks the encoder to spoil the checksum. Modbus TCP is left out of the list
    // since it carries none.
    Bytes wire = gSimEncodeAnswer(f, adu, 0, true);
    SimRequestFrame req;
    // Both Skip and Incomplete satisfy this check; only accepting the frame fails it.
    EXPECT_NE(gSimDecodeRequest(f, wire.data(), wire.size(), &req), SimDecode::Frame) << gSimFramingName(f);
  }
}

}  // namespace
