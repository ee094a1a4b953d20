/*
 * Checks the CRC, LRC and byte sum routines against known results, and shows that a record
 * followed by its own CRC-32 is accepted while a damaged one is not.
 */
#include "common/checksums.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The array also holds a terminating zero, so callers pass 9 and not sizeof, which is 10.
const BYTE kDigits[] = "123456789";

// Each row is a published check value of its standard over the nine ASCII digits.
TEST(Crc, PublishedCheckValues) {
  struct {
    const char* name;
    WORD (*crc)(const BYTE*, WORD);
    WORD check;
  } rows[] = {
      {"CRC-16/MODBUS", gCrc16Modbus, 0x4B37},
      {"CRC-16/X-25", gCrc16X25, 0x906E},
  };
  for (const auto& r : rows) EXPECT_EQ(r.crc(kDigits, 9), r.check) << r.name;
  EXPECT_EQ(gCrc32(kDigits, 9), 0xCBF43926u) << "CRC-32";
}

TEST(Crc, ModbusRequestCarriesKnownCrc) {
  // Read 10 holding registers from address 1: the CRC on the wire is C5 CD (low byte first).
  const BYTE frame[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A};
  EXPECT_EQ(gCrc16Modbus(frame, sizeof frame), 0xCDC5);
}

TEST(Crc32Check, ResidueAcceptsOnlyIntactRecords) {
  BYTE record[64];
  for (int i = 0; i < 60; ++i) record[i] = static_cast<BYTE>(i * 7 + 3);
  const DWORD crc = gCrc32(record, 60);
  // The CRC goes in low byte first; the check over all 64 bytes depends on that order.
  for (int i = 0; i < 4; ++i) record[60 + i] = static_cast<BYTE>(crc >> (8 * i));
  EXPECT_EQ(gCheckCrc32(record, 64), 1);
  EXPECT_EQ(gCheckCrc32(record, 0), 0);
  // Steps through 14 single-bit errors. The last, bit 481, falls in byte 60 and so damages the
  // stored CRC itself.
  for (int bit = 0; bit < 64 * 8; bit += 37) {
    BYTE damaged[64];
    std::memcpy(damaged, record, sizeof damaged);
    damaged[bit / 8] ^= static_cast<BYTE>(1u << (bit % 8));
    EXPECT_EQ(gCheckCrc32(damaged, 64), 0) << "bit " << bit;
  }
}

TEST(Lrc, SumAndEmptyRange) {
  const BYTE frame[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A};
  // The bytes add up to 0x0E, and its two's complement is 0xF2.
  EXPECT_EQ(gCalcLrc(frame, sizeof frame), 0xF2);
  EXPECT_EQ(gCalcLrc(frame, 0), 0);
}

TEST(SumBytes, RangeAndEmptyCount) {
  const BYTE data[] = {0xFD, 0x80, 0xFF, 0x10, 0xFE};
  // The sum is 399, more than a byte can hold; the bytes on either side of the range must stay
  // out.
  EXPECT_EQ(gSumBytes(data, 1, 3), 0x80 + 0xFF + 0x10);
  EXPECT_EQ(gSumBytes(data, 1, 0), 0);
  EXPECT_EQ(gSumBytes(data, 1, -3), 0);
}

}  // namespace
