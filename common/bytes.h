#pragma once

// Byte conversions: hex digits, packed BCD of the meter's clock and byte-order reversal of the
// meter's big-endian words and the Modbus and MBAP fields.

#include "common/types.h"

// Inline: the traffic lines turn every byte of every frame into two digits.
inline char gNibbleToHexChar(BYTE v) { return "0123456789ABCDEF"[v & 0x0F]; }
// Letters (high nibble 4 or 6) read as (c + 9) & 0x0F, anything else as c & 0x0F: the digits and
// both cases of A-F read correctly, other characters are not rejected.
BYTE gHexCharToNibble(char c);
inline void gByteToHex(BYTE b, char* out) {
  out[0] = gNibbleToHexChar(static_cast<BYTE>(b >> 4));
  out[1] = gNibbleToHexChar(b);
}
void gHexToByte(const char* two, BYTE* out);
BYTE gByteToBcd(BYTE v);
BYTE gBcdToByte(BYTE b);
void gReverseBytes(BYTE* p, WORD len);

// Little-endian fields of the fixed layouts that cross a file or the wire.
WORD gGetLe16(const BYTE* p);
DWORD gGetLe32(const BYTE* p);
void gPutLe16(BYTE* p, WORD v);
void gPutLe32(BYTE* p, DWORD v);
WORD gGetBe16(const BYTE* p);
void gPutBe16(BYTE* p, WORD v);
