/*
 * Builds 64-byte archive records for the tests. A test fills a TestEvent or TestValue, gMakeEvent
 * or gMakeValue writes each field little-endian at its offset, and gSeal stores the CRC of the
 * first 60 bytes in the last four. Damage is applied after sealing, so the data stay readable
 * while the check fails. gJoin then lays records out as a file buffer, and gArchiveOf wraps them
 * as ArchiveRecord entries.
 */
#pragma once

// Event and value records written field by field at their offsets, sealed with their CRC-32, the
// way the meter stores them; the decoding under test never sees how they were made.

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/bytes.h"
#include "common/checksums.h"
#include "common/types.h"
#include "engine/device_data.h"

using RecordBytes = std::array<BYTE, 64>;

inline void gPutLe64(BYTE* p, std::uint64_t v) {
  gPutLe32(p, static_cast<DWORD>(v));
  gPutLe32(p + 4, static_cast<DWORD>(v >> 32));
}
inline void gPutLeFloat(BYTE* p, float v) {
  DWORD bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  gPutLe32(p, bits);
}
inline void gPutLeDouble(BYTE* p, double v) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  gPutLe64(p, bits);
}
// second, minute, hour, day, month, year - 2000 as packed BCD.
inline void gPutBcdClock(BYTE* p, int day, int month, int year, int hour, int minute, int second) {
  // The year has to lie within 2000 to 2099 to fit one BCD byte: 2015 becomes 15 and is stored as
  // 0x15.
  const int parts[6] = {second, minute, hour, day, month, year - 2000};
  for (int i = 0; i < 6; ++i) p[i] = gByteToBcd(static_cast<BYTE>(parts[i]));
}

// Must follow the last field write, since a later change to bytes 0 to 59 would no longer match
// the stored CRC.
inline RecordBytes& gSeal(RecordBytes& r) {
  gPutLe32(r.data() + 60, gCrc32(r.data(), 60));
  return r;
}

struct TestEvent {
  std::int64_t key = 0;
  BYTE code = 3;
  DWORD minutes = 61;
  DWORD unixTime = 0;
  BYTE type = 0;
  WORD reg = 0;
  std::uint64_t oldValue = 0;
  std::uint64_t newValue = 0;
  DWORD errors = 0;
  DWORD order = 0;
  bool damaged = false;  // one bit of the stored CRC flipped
};

inline RecordBytes gMakeEvent(const TestEvent& e) {
  // Zero filling matters: bytes 54 to 59 hold no field but count towards the CRC.
  RecordBytes r{};
  gPutLe64(&r[0], static_cast<std::uint64_t>(e.key));
  r[8] = e.code;
  gPutLe32(&r[9], e.minutes);
  gPutLe32(&r[13], e.unixTime);
  gPutBcdClock(&r[17], 5, 3, 2015, 14, 7, 9);
  r[23] = e.type;
  gPutLe16(&r[24], e.reg);
  gPutLe64(&r[26], e.oldValue);
  gPutLe64(&r[34], e.newValue);
  r[42] = 0xA1;
  r[43] = 0xB2;
  r[44] = 0xC3;
  r[45] = 0x04;
  gPutLe32(&r[46], e.errors);
  gPutLe32(&r[50], e.order);
  gSeal(r);
  // Byte 61 lies inside the stored CRC, so the fields themselves stay intact.
  if (e.damaged) r[61] ^= 0x10;
  return r;
}

struct TestValue {
  std::int64_t key = 0;
  DWORD minutes = 61;
  double plus = 12.5;
  double minus = 0.25;
  float flow = 1.5f;
  DWORD errors = 0;
  DWORD errorMinutes = 125;
  float flowMin = 0.5f;
  float flowMax = 12.5f;
  float resistance = 3.25f;
  bool damaged = false;
};

inline RecordBytes gMakeValue(const TestValue& v) {
  RecordBytes r{};
  gPutLe64(&r[0], static_cast<std::uint64_t>(v.key));
  // A value record has no code byte, so its minutes start at 8, one byte earlier than in an event.
  gPutLe32(&r[8], v.minutes);
  gPutBcdClock(&r[12], 5, 3, 2015, 14, 7, 9);
  gPutLeDouble(&r[18], v.plus);
  gPutLeDouble(&r[26], v.minus);
  gPutLeFloat(&r[34], v.flow);
  gPutLe32(&r[38], v.errors);
  gPutLe32(&r[42], v.errorMinutes);
  gPutLeFloat(&r[46], v.flowMin);
  gPutLeFloat(&r[50], v.flowMax);
  gPutLeFloat(&r[54], v.resistance);
  gSeal(r);
  if (v.damaged) r[60] ^= 0x01;
  return r;
}

// Records one after another at the 64-byte stride, as a file buffer holds them.
inline std::vector<BYTE> gJoin(const std::vector<RecordBytes>& records) {
  std::vector<BYTE> bytes;
  for (const RecordBytes& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
  return bytes;
}

inline std::vector<ArchiveRecord> gArchiveOf(const std::vector<RecordBytes>& records, DWORD kind = 1) {
  std::vector<ArchiveRecord> archive;
  for (const RecordBytes& r : records) {
    // The empty braces clear the members that are not set below.
    ArchiveRecord a{};
    std::memcpy(a.m_Record, r.data(), r.size());
    a.m_FileKind = kind;
    archive.push_back(a);
  }
  return archive;
}
