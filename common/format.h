#pragma once

// Measured values, the meter's error word and traffic lines as text. Every number goes through
// gFormat, so the decimal point is "." whatever the user's locale.

#include <string>

#include "common/types.h"

// The text of a value that cannot be shown or that a record does not hold.
inline constexpr const char* kNoValueText = "---";

// The fixed-width rendering of measured values: noise around zero shows as 0, zeros of the
// fraction go (one digit after the point stays), a value that does not fit the width is cut, with
// ">" as the last character when even its integer part does not fit; a value that cannot be shown
// (huge, infinite, NaN) is min(width, 3) dashes.
std::string gFormatNumber(double x, BYTE precision, BYTE width, BOOL padRight);
// The shortest text in fixed notation (digits, one point, a leading minus; no exponent, which
// the entry fields do not take) that reads back as x: read back as a 32-bit float when x is one,
// so a value of the meter shown in an entry field and confirmed unchanged is written as it was.
// Empty for an infinity or NaN, which no text of that form holds.
std::string gFormatRoundTrip(double x);
// The text an entry field opens with: gFormatNumber's (precision 7, width 16), as the lists show
// the value, wherever that reads back as x in the same way; else gFormatRoundTrip's, so a value
// that text would cut or round ("0.0123457", "0.0", "100000000000000>") is not written changed
// when the entry is confirmed untouched.
std::string gFormatEntryNumber(double x);
// TRUE when the eight high bits of the exponent field are all set: magnitudes of 2^1017 and more,
// infinities and NaNs.
BOOL gIsHugeOrNan(double x);
// "%.16f" without the trailing zeros of the fraction, one digit after the point always kept.
std::string gFormatDoubleTrim(double x);
std::string gFloatToText5(float x);
std::string gFloatToText4(float x);
// Fewer decimals as the magnitude grows: below 10 five, below 100 four, below 1000 three, below
// 10000 two, otherwise the integer part. A value an int cannot hold shows as "---".
std::string gFloatToTextAuto(float x);
// The meter's error word: code part ("1A", "1A.2"), then the names of the set flags; "нет" when
// nothing is set.
std::string gFormatErrorWord(DWORD e);
// One line of traffic: prefix, the local minute, second and millisecond, and the bytes in hex.
std::string gFormatHexDumpLine(const BYTE* data, int len, const std::string& prefix);
