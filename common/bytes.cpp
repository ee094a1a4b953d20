#include "common/bytes.h"

#include <algorithm>

BYTE gHexCharToNibble(char c) {
  const BYTE u = static_cast<BYTE>(c);
  const BYTE high = u >> 4;
  // 'A' is 0x41 and 'a' 0x61; adding 9 gives 0x4A and 0x6A, both with low nibble 10.
  if (high == 4 || high == 6) return static_cast<BYTE>((u + 9) & 0x0F);
  return static_cast<BYTE>(u & 0x0F);
}

void gHexToByte(const char* two, BYTE* out) {
  *out = static_cast<BYTE>((gHexCharToNibble(two[0]) << 4) | gHexCharToNibble(two[1]));
}

// 59 becomes 5 * 16 + 9 = 0x59; only 0 to 99 fit two decimal digits.
BYTE gByteToBcd(BYTE v) { return static_cast<BYTE>((v / 10) * 16 + v % 10); }

BYTE gBcdToByte(BYTE b) { return static_cast<BYTE>((b / 16) * 10 + b % 16); }

void gReverseBytes(BYTE* p, WORD len) { std::reverse(p, p + len); }

WORD gGetLe16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

DWORD gGetLe32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
         (static_cast<DWORD>(p[3]) << 24);
}

void gPutLe16(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}

void gPutLe32(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

WORD gGetBe16(const BYTE* p) { return static_cast<WORD>((p[0] << 8) | p[1]); }

void gPutBe16(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v >> 8);
  p[1] = static_cast<BYTE>(v);
}
