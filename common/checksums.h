#pragma once

// The checks that the meter's protocols and records carry. Every CRC is the published bitwise,
// reflected algorithm; frames carry the 16-bit ones low byte first.

#include "common/types.h"

// CRC-16/MODBUS: 0xA001, initial 0xFFFF, no final XOR.
WORD gCrc16Modbus(const BYTE* data, WORD len);
// Modbus ASCII LRC: two's complement of the 8-bit sum.
BYTE gCalcLrc(const BYTE* data, WORD len);
// Plain sum of data[start] .. data[start + count - 1]; callers keep the low byte.
int gSumBytes(const BYTE* data, int start, int count);
// One byte of the reflected CRC-32 (0xEDB88320).
DWORD gCrc32Step(BYTE b, DWORD crc);
// Standard CRC-32 (IEEE 802.3) of a block: initial 0xFFFFFFFF, final complement.
DWORD gCrc32(const BYTE* data, DWORD len);
// 1 when the block ends with the standard CRC-32 of the bytes before it, stored little-endian.
BYTE gCheckCrc32(const BYTE* block, WORD len);
// One byte of CRC-16/X-25 (0x8408).
WORD gCrc16X25Step(BYTE b, WORD crc);
// CRC-16/X-25: 0x8408, initial 0xFFFF, result complemented.
WORD gCrc16X25(const BYTE* data, WORD len);
