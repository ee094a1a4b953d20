#pragma once

// What a number field of a dialog can show and take. A value stored outside its field's range
// (a profile edited by hand, a file written elsewhere) is not taken as it stands: it reads as the
// field's default, so that what the window shows is what the program runs with.

#include <type_traits>
#include <utility>

#include "common/types.h"

template <class T>
struct ValueRange {
  T min;
  T max;

  // False for a real that is no number, as for anything outside; integers of any type and sign
  // are compared by their values.
  template <class V>
  constexpr bool Holds(V value) const {
    if constexpr (std::is_integral_v<V> && std::is_integral_v<T>)
      return std::cmp_greater_equal(value, min) && std::cmp_less_equal(value, max);
    else
      return value >= min && value <= max;
  }
};

using IntRange = ValueRange<int>;
using RealRange = ValueRange<double>;

// The range of a field that takes at most `digits` decimal digits and no sign.
constexpr IntRange gDigitsRange(int digits) {
  int max = 0;
  for (int i = 0; i < digits; ++i) max = max * 10 + 9;
  return {0, max};
}

// How many digits a field of the range takes: those of its largest value.
constexpr int gDigitsOf(const IntRange& range) {
  int digits = 1;
  for (int v = range.max; v >= 10; v /= 10) ++digits;
  return digits;
}

// The stored value when its field could show it, else the field's default.
template <class T, class V>
constexpr V gWithinRange(V value, const ValueRange<T>& range, V fallback) {
  return range.Holds(value) ? value : fallback;
}

// Reals open in their fields with 7 decimals in at most 16 characters. Below this magnitude a
// field keeps the sign and every digit of the integer part (the fraction rounded where it must).
inline constexpr BYTE kRealFieldPrecision = 7;
inline constexpr BYTE kRealFieldWidth = 16;
inline constexpr double kRealFieldLimit = [] {
  double limit = 1;
  for (int i = 0; i < kRealFieldWidth - 2; ++i) limit *= 10;
  return limit;
}();
// Real fields that take a minus sign, and those that take none.
inline constexpr RealRange kSignedRealRange{-kRealFieldLimit, kRealFieldLimit};
inline constexpr RealRange kUnsignedRealRange{0.0, kRealFieldLimit};
