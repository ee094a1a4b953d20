/*
 * Formats and parses through the C library with the calling thread switched to the "C" locale for
 * the length of each call. ScopedCLocale makes the switch and puts the previous locale back on
 * every return path, early ones included.
 */
#include "common/str_format.h"

#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <vector>

namespace {

// The "C" locale, made once; uselocale() switches only the calling thread, so other threads and
// the window toolkit keep whatever locale they set.
locale_t cLocale() {
  static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return loc;
}

class ScopedCLocale {
 public:
  ScopedCLocale() : m_Old(uselocale(cLocale())) {}
  ~ScopedCLocale() { uselocale(m_Old); }
  ScopedCLocale(const ScopedCLocale&) = delete;
  ScopedCLocale& operator=(const ScopedCLocale&) = delete;

 private:
  locale_t m_Old;
};

}  // namespace

std::string gFormat(const char* fmt, ...) {
  ScopedCLocale c;
  va_list args;
  va_start(args, fmt);
  va_list again;
  // The first vsnprintf uses up args, so a text too long for the stack buffer needs this copy for
  // its second pass.
  va_copy(again, args);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, fmt, args);
  va_end(args);
  std::string out;
  if (n < 0) {
    va_end(again);
    return out;
  }
  // n leaves out the terminator, so 255 characters still fit and 256 go to the heap.
  if (static_cast<size_t>(n) < sizeof small) {
    out.assign(small, static_cast<size_t>(n));
  } else {
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, again);
    out.assign(big.data(), static_cast<size_t>(n));
  }
  va_end(again);
  return out;
}

int gAtoi(std::string_view text) {
  std::string s(text);
  ScopedCLocale c;
  long v = std::strtol(s.c_str(), nullptr, 10);
  // Where long is wider than int, "3000000000" parses in full and is clamped here to 2147483647.
  if (v > 2147483647L) return 2147483647;
  if (v < -2147483647L - 1) return -2147483647 - 1;
  return static_cast<int>(v);
}

double gAtof(std::string_view text) {
  std::string s(text);
  ScopedCLocale c;
  return std::strtod(s.c_str(), nullptr);
}
