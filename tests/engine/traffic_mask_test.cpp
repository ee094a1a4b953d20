#include "engine/traffic_mask.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/format.h"
#include "common/str_format.h"
#include "link/frame_protocols.h"

namespace {

using Bytes = std::vector<BYTE>;

// The authorization write: registers 201..210, the password field first. Every byte of the field
// is one that the framings escape or spell out, so a mask in the wrong place shows.
Bytes PasswordWrite() {
  return {0x01, 0x10, 0x00, 0xC9, 0x00, 0x0A, 0x14,
          's',  0x7E, 'c',  0x7D, 'e',  0x01, 't', 0, 0, 0, 0, 0, 0, 0, 0, 0,  // the field
          0x11, 0x22, 0x33, 0x44,                                            // time stamp
          0xAB, 0xCD};                                                       // CRC, not checked here
}

std::string Hex(const Bytes& b) {
  std::string s;
  for (BYTE x : b) s += gFormat("%.2X ", x);
  return s;
}

// Frames the request as the channel would and checks that exactly the wire bytes of the field
// are masked: nothing of the secret in the line, everything around it intact.
TEST(TrafficMask, HidesTheFieldInEveryFraming) {
  const Bytes rtu = PasswordWrite();
  struct {
    const char* name;
    FrameProtocol protocol;
  } rows[] = {
      {"RTU", FrameProtocol::kModbusRtu}, {"ASCII", FrameProtocol::kModbusAscii},
      {"PPP", FrameProtocol::kPpp},       {"TCP", FrameProtocol::kModbusTcp},
      {"X.25", FrameProtocol::kRtuX25},
  };
  for (const auto& r : rows) {
    BYTE out[MAX_FRAME];
    WORD outLen = 0;
    FrameCounters counters;
    ASSERT_TRUE(gPrepareBufferByProtocol(r.protocol, rtu.data(), static_cast<WORD>(rtu.size()),
                                         counters, out, &outLen, nullptr))
        << r.name;
    std::vector<bool> mask =
        gSecretWireMask(r.protocol, rtu.data(), static_cast<int>(rtu.size()), 7, 16);
    ASSERT_EQ(mask.size(), outLen) << r.name;

    std::string line = gFormatHexDumpLine(out, outLen, "(0001) TCP 127.0.0.1:00502 Out");
    gMaskDumpLine(line, outLen, mask, 0, false);
    // Rebuild the expected line: the wire bytes with the masked ones replaced.
    std::string expectedBytes;
    for (WORD i = 0; i < outLen; ++i)
      expectedBytes += mask[i] ? std::string("** ") : gFormat("%.2X ", out[i]);
    EXPECT_NE(line.find(expectedBytes), std::string::npos) << r.name << ": " << line;
    // The field is 16 bytes of the request whatever the framing spells them as.
    int hidden = static_cast<int>(std::count(mask.begin(), mask.end(), true));
    EXPECT_GE(hidden, 16) << r.name;
    // Only the bytes are searched: the clock in the header may read "...873 мс".
    const std::string bytes = line.substr(line.find("==>>"));
    EXPECT_EQ(bytes.find(" 73 "), std::string::npos) << r.name << ": 's' shows in " << line;
  }
}

TEST(TrafficMask, PiecesOfAFrameAreMaskedAtTheirOffset) {
  const Bytes rtu = PasswordWrite();
  std::vector<bool> mask = gSecretWireMask(FrameProtocol::kModbusRtu, rtu.data(),
                                           static_cast<int>(rtu.size()), 7, 16);
  // The port wrote the frame in two pieces; the second starts inside the field.
  const size_t split = 12;
  Bytes second(rtu.begin() + split, rtu.end());
  std::string line = gFormatHexDumpLine(second.data(), static_cast<int>(second.size()), "x");
  gMaskDumpLine(line, static_cast<int>(second.size()), mask, split, false);
  std::string expected;
  for (size_t i = split; i < rtu.size(); ++i)
    expected += (i < 7 + 16) ? std::string("** ") : gFormat("%.2X ", rtu[i]);
  EXPECT_NE(line.find(expected), std::string::npos) << line;
}

TEST(TrafficMask, MaskAllHidesEveryByteAndKeepsThePrefix) {
  const Bytes answer = {0x01, 0x03, 0x16, 0x70, 0x61, 0x73, 0x73};
  std::string line = gFormatHexDumpLine(answer.data(), static_cast<int>(answer.size()), "(0007) COM1 In ");
  gMaskDumpLine(line, static_cast<int>(answer.size()), {}, 0, true);
  EXPECT_EQ(line.find(Hex(answer)), std::string::npos);
  EXPECT_NE(line.find("** ** ** ** ** ** ** "), std::string::npos) << line;
  EXPECT_EQ(line.rfind("(0007) COM1 In ", 0), 0u) << line;
}

}  // namespace
