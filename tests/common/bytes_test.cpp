/*
 * Checks the byte helpers: hex digits, packed decimal, in-place reversal and 16 or 32 bit fields
 * in a given byte order. Conversions are run in both directions, and fixed expected bytes catch a
 * pair of errors that would cancel out in a round trip.
 */
#include "common/bytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(HexDigits, NibblesBothWays) {
  const char digits[] = "0123456789ABCDEF";
  for (BYTE v = 0; v < 16; ++v) {
    EXPECT_EQ(gNibbleToHexChar(v), digits[v]);
    EXPECT_EQ(gHexCharToNibble(digits[v]), v);
  }
  const char lower[] = "abcdef";
  for (BYTE v = 0; v < 6; ++v) EXPECT_EQ(gHexCharToNibble(lower[v]), 10 + v) << lower[v];
}

// Characters that are not hex digits are not rejected: they read by the same letter/digit rule.
TEST(HexDigits, OtherCharactersFollowTheSameRule) {
  // The results fit c - 48 for digits and c - 55 or c - 87 for letters, cut to the low four bits:
  // 'O' gives 79 - 55 = 24, which leaves 8, and ':' gives 58 - 48 = 10.
  struct {
    char c;
    BYTE v;
  } rows[] = {{'G', 0x00}, {'O', 0x08}, {'g', 0x00}, {':', 0x0A}, {' ', 0x00}, {'@', 0x09}};
  for (const auto& r : rows) EXPECT_EQ(gHexCharToNibble(r.c), r.v) << r.c;
}

TEST(HexDigits, EveryByteRoundTrips) {
  // An int counter can reach 256 and end the loop; a BYTE would wrap to 0.
  for (int b = 0; b < 256; ++b) {
    char two[2];
    gByteToHex(static_cast<BYTE>(b), two);
    BYTE back = 0;
    gHexToByte(two, &back);
    EXPECT_EQ(back, b);
  }
  char two[2];
  gByteToHex(0xA7, two);
  // The two characters carry no terminator, so the length is given.
  EXPECT_EQ(std::string(two, 2), "A7");
  BYTE v = 0;
  gHexToByte("3f", &v);
  EXPECT_EQ(v, 0x3F);
}

TEST(Bcd, ClockDigits) {
  struct {
    BYTE value;
    BYTE bcd;
  } rows[] = {{0, 0x00}, {9, 0x09}, {10, 0x10}, {31, 0x31}, {59, 0x59}, {99, 0x99}};
  for (const auto& r : rows) {
    EXPECT_EQ(gByteToBcd(r.value), r.bcd) << int(r.value);
    EXPECT_EQ(gBcdToByte(r.bcd), r.value) << int(r.value);
  }
}

TEST(ReverseBytes, WordsDoubleWordsAndOddLengths) {
  struct {
    std::vector<BYTE> in;
    std::vector<BYTE> out;
  } rows[] = {
      {{}, {}},
      {{0x12}, {0x12}},
      {{0x12, 0x34}, {0x34, 0x12}},
      {{0x01, 0x02, 0x03}, {0x03, 0x02, 0x01}},
      {{0x3F, 0x80, 0x00, 0x00}, {0x00, 0x00, 0x80, 0x3F}},
  };
  // Taken by value because the reversal overwrites its input.
  for (auto r : rows) {
    gReverseBytes(r.in.data(), static_cast<WORD>(r.in.size()));
    EXPECT_EQ(r.in, r.out);
  }
}

TEST(FixedFields, ByteOrders) {
  BYTE b[4] = {};
  gPutLe16(b, 0x1234);
  EXPECT_EQ(b[0], 0x34);
  EXPECT_EQ(b[1], 0x12);
  EXPECT_EQ(gGetLe16(b), 0x1234);
  gPutBe16(b, 0x1234);
  EXPECT_EQ(b[0], 0x12);
  EXPECT_EQ(gGetBe16(b), 0x1234);
  gPutLe32(b, 0xDEADBEEF);
  EXPECT_EQ(b[0], 0xEF);
  EXPECT_EQ(b[3], 0xDE);
  EXPECT_EQ(gGetLe32(b), 0xDEADBEEFu);
}

}  // namespace
