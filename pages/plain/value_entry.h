#pragma once

// Reading what the user typed into a numeric entry field. The field's filter lets only digits, a
// leading minus and (for real numbers) one point stand, so the text is a number or a part of one.

#include <string>
#include <string_view>

enum class EntryRead {
  kOk,
  kNoNumber,    // empty, a lone "-" or "." : nothing to take
  kOutOfRange,  // more than the value type holds
};

// The text's leading decimal integer, the whole range of long long.
EntryRead gReadIntEntry(std::string_view text, long long* value);
// The text's leading decimal number; a magnitude beyond double is out of range, one too small
// for it reads as 0.
EntryRead gReadRealEntry(std::string_view text, double* value);

inline constexpr const char* kTextOutOfRangeInt =
    "Значение параметра выходит за пределы разрешенного диапазона (%lld - %lld)";
inline constexpr const char* kTextOutOfRangeReal =
    "Значение параметра выходит за пределы разрешенного диапазона (%s - %s)";
inline constexpr const char* kTextNoNumber = "Не введено значение параметра";
