#include "pages/plain/value_entry.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "common/str_format.h"

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

size_t skipBlanks(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  return i;
}

}  // namespace

EntryRead gReadIntEntry(std::string_view text, long long* value) {
  size_t i = skipBlanks(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i >= text.size() || !isDigit(text[i])) return EntryRead::kNoNumber;
  // Accumulated towards the negative side, which holds one more value than the positive one.
  constexpr long long kMin = std::numeric_limits<long long>::min();
  long long acc = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    const int d = text[i] - '0';
    if (acc < (kMin + d) / 10) return EntryRead::kOutOfRange;
    acc = acc * 10 - d;
  }
  if (!negative) {
    if (acc == kMin) return EntryRead::kOutOfRange;
    acc = -acc;
  }
  *value = acc;
  return EntryRead::kOk;
}

EntryRead gReadRealEntry(std::string_view text, double* value) {
  size_t i = skipBlanks(text);
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  const bool digitFirst = i < text.size() && isDigit(text[i]);
  const bool digitAfterPoint = i + 1 < text.size() && text[i] == '.' && isDigit(text[i + 1]);
  if (!digitFirst && !digitAfterPoint) return EntryRead::kNoNumber;
  const double v = gAtof(text);
  if (!std::isfinite(v)) return EntryRead::kOutOfRange;
  *value = v;
  return EntryRead::kOk;
}
