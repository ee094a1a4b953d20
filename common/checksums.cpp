/*
 * Computes the check values of frames and records byte by byte, without lookup tables. The two
 * 16-bit CRCs share one step and differ in polynomial and final complement; calculating and
 * checking a CRC-32 share another.
 */
#include "common/checksums.h"

namespace {

constexpr WORD kCrc16ModbusPoly = 0xA001;
constexpr WORD kCrc16X25Poly = 0x8408;
constexpr DWORD kCrc32Poly = 0xEDB88320;
// What the register holds after running over data followed by its own CRC-32.
constexpr DWORD kCrc32Residue = 0xDEBB20E3;

WORD crc16Step(BYTE b, WORD crc, WORD poly) {
  crc ^= b;
  // The polynomials are bit-reversed, so the register shifts right and its low bit decides the
  // XOR.
  for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<WORD>((crc >> 1) ^ poly) : static_cast<WORD>(crc >> 1);
  return crc;
}

}  // namespace

WORD gCrc16Modbus(const BYTE* data, WORD len) {
  WORD crc = 0xFFFF;
  for (WORD i = 0; i < len; ++i) crc = crc16Step(data[i], crc, kCrc16ModbusPoly);
  return crc;
}

BYTE gCalcLrc(const BYTE* data, WORD len) {
  BYTE sum = 0;
  for (WORD i = 0; i < len; ++i) sum = static_cast<BYTE>(sum + data[i]);
  // Adding the result to the sum gives 0 modulo 256: bytes 01 and 03 sum to 04 and yield FC.
  return static_cast<BYTE>(-sum);
}

int gSumBytes(const BYTE* data, int start, int count) {
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += data[start + i];
  return sum;
}

DWORD gCrc32Step(BYTE b, DWORD crc) {
  crc ^= b;
  for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ kCrc32Poly : crc >> 1;
  return crc;
}

DWORD gCrc32(const BYTE* data, DWORD len) {
  DWORD crc = 0xFFFFFFFF;
  for (DWORD i = 0; i < len; ++i) crc = gCrc32Step(data[i], crc);
  return ~crc;
}

BYTE gCheckCrc32(const BYTE* block, WORD len) {
  if (len == 0) return 0;
  // The register is compared without the complement that gCrc32 applies at the end, because
  // kCrc32Residue is the uncomplemented value.
  DWORD crc = 0xFFFFFFFF;
  for (WORD i = 0; i < len; ++i) crc = gCrc32Step(block[i], crc);
  return crc == kCrc32Residue ? 1 : 0;
}

WORD gCrc16X25Step(BYTE b, WORD crc) { return crc16Step(b, crc, kCrc16X25Poly); }

WORD gCrc16X25(const BYTE* data, WORD len) {
  WORD crc = 0xFFFF;
  for (WORD i = 0; i < len; ++i) crc = gCrc16X25Step(data[i], crc);
  return static_cast<WORD>(~crc);
}
