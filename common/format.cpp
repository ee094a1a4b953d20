#include "common/format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/bytes.h"
#include "common/local_time.h"
#include "common/str_format.h"

namespace {

// The named flags of the error word's high half, in the order they are listed.
struct ErrorFlag {
  int bit;
  const char* name;
};
constexpr ErrorFlag kErrorFlags[] = {
    {30, "RTC"}, {29, "MG"}, {28, "W"},  {27, "IN"}, {26, "IC"}, {25, "MX"},
    {24, "OF"},  {20, "GR"}, {19, "WC"}, {18, "FR"}, {17, "RR"}, {16, "K"},
};
// Bits 31 and 23 to 21 have no name and are shown as a hex mask.
constexpr DWORD kUnnamedErrorFlags = 0x80E00000;
constexpr const char* kNoErrorText = "нет";

// A value of 0 or more in at least width digits, as "%.2d" and "%.3d" write it.
void appendZeroPadded(std::string& out, int value, size_t width) {
  char digits[16];
  const size_t n = static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
  if (n < width) out.append(width - n, '0');
  out.append(digits, n);
}

// The fewest significant digits that read back as x, written out in fixed notation: the
// library's own fixed form would give all the digits of a large value, not the fewest.
template <typename Real>
std::string shortestFixed(Real x) {
  char buf[64];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  if (r.ec != std::errc()) return std::string();
  const std::string sci(buf, r.ptr);  // "-d.ddde+XX"
  const size_t e = sci.find('e');
  const bool negative = sci[0] == '-';
  std::string digits;
  for (size_t i = negative ? 1 : 0; i < e; ++i)
    if (sci[i] != '.') digits += sci[i];
  // The point stands after the first digit, moved by the exponent.
  const int point = 1 + std::atoi(sci.c_str() + e + 1);
  std::string text;
  if (point <= 0) {
    text = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    text = digits + std::string(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    text = digits.substr(0, static_cast<size_t>(point)) + "." + digits.substr(static_cast<size_t>(point));
  }
  return negative ? "-" + text : text;
}

// The text read back as an entry field reads it, as a double, and narrowed to a float when x is
// one: that twice-rounded way must land on the same float as well.
bool readsBackAs(const std::string& text, double x) {
  const double back = gAtof(text);
  const float f = static_cast<float>(x);
  if (static_cast<double>(f) == x) return static_cast<float>(back) == f;
  return back == x;
}

std::string padded(std::string text, size_t width, BOOL padRight) {
  if (padRight && text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

// Zeros at the end of the fraction go; at least one digit after the point stays.
std::string trimFractionZeros(std::string text) {
  if (text.find('.') == std::string::npos) return text;
  while (text.size() >= 2 && text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
  return text;
}

// A text longer than the width: round at the last place that fits and cut; ">" marks an integer
// part that does not fit.
std::string fitToWidth(double x, const std::string& text, size_t width) {
  const size_t point = text.find('.');
  const int d = point == std::string::npos ? 0 : static_cast<int>(point);
  const int k = static_cast<int>(width) - d - 1;
  const double m = k > 0 ? std::pow(10.0, k) : 1.0;
  x = x >= 0 ? (x * m + 0.5) / m : (x * m - 0.5) / m;
  std::string out = gFormat("%f", x);
  if (out.size() <= width) return out;
  if (width == 0) return std::string();
  if (d > static_cast<int>(width)) return out.substr(0, width - 1) + ">";
  return out.substr(0, width);
}

std::string errorCodePart(DWORD e) {
  const DWORD code = e & 0xFF;
  const DWORD sub = (e >> 8) & 0x0F;
  if (code == 0) return std::string();
  if (sub == 0) return gFormat("%.2X", code);
  return gFormat("%.2X%s%X", code, ".", sub);
}

std::string errorFlagPart(DWORD e) {
  std::string out;
  if (e <= 0xFFFF) return out;
  auto add = [&out](const std::string& item) {
    if (!out.empty()) out += ",";
    out += item;
  };
  for (const auto& f : kErrorFlags)
    if (e & (DWORD{1} << f.bit)) add(f.name);
  if (e & kUnnamedErrorFlags) add(gFormat("0x%.8X", e & kUnnamedErrorFlags));
  return out;
}

}  // namespace

BOOL gIsHugeOrNan(double x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  // The exponent field is bits 52 to 62; its eight high bits are 55 to 62.
  return ((bits >> 55) & 0xFF) == 0xFF ? TRUE : FALSE;
}

std::string gFormatNumber(double x, BYTE precision, BYTE width, BOOL padRight) {
  if (std::fabs(x) < 4 * std::pow(0.1, precision + 1)) x = 0;
  if (gIsHugeOrNan(x)) return padded(std::string(std::min<size_t>(width, 3), '-'), width, padRight);
  std::string text = trimFractionZeros(gFormat("%.*f", static_cast<int>(precision), x));
  if (text.size() > width) text = fitToWidth(x, text, width);
  return padded(text, width, padRight);
}

std::string gFormatDoubleTrim(double x) { return trimFractionZeros(gFormat("%.16f", x)); }

std::string gFloatToText5(float x) { return gFormat("%.5f", static_cast<double>(x)); }

std::string gFloatToText4(float x) { return gFormat("%.4f", static_cast<double>(x)); }

std::string gFloatToTextAuto(float x) {
  const double v = x;
  const double magnitude = std::fabs(v);
  if (magnitude < 10) return gFormat("%.5f", v);
  if (magnitude < 100) return gFormat("%.4f", v);
  if (magnitude < 1000) return gFormat("%.3f", v);
  if (magnitude < 10000) return gFormat("%.2f", v);
  // Converting a value outside int's range (or NaN) is undefined; such values show as missing.
  if (!(v >= -2147483648.0 && v < 2147483648.0)) return kNoValueText;
  return gFormat("%d", static_cast<int>(v));
}

std::string gFormatErrorWord(DWORD e) {
  const std::string code = errorCodePart(e);
  const std::string flags = errorFlagPart(e);
  if (!code.empty() && !flags.empty()) return code + "," + flags;
  if (!code.empty()) return code;
  if (!flags.empty()) return flags;
  return kNoErrorText;
}

// Every frame of the link passes here, so the line is put together piece by piece rather than
// formatted as "%s ->: %.2d мин. :%.2d с. :%.3d мс==>>  " followed by the bytes.
std::string gFormatHexDumpLine(const BYTE* data, int len, const std::string& prefix) {
  constexpr size_t kClockTextRoom = 48;  // the bytes of the time part, and a few more
  const LocalTime t = gGetLocalTime();
  const size_t count = data != nullptr && len > 0 ? static_cast<size_t>(len) : 0;
  std::string line;
  // Room for the CR LF the logs end the line with as well, so that the line is not grown again.
  line.reserve(prefix.size() + kClockTextRoom + 3 * count + 3);
  line += prefix;
  line += " ->: ";
  appendZeroPadded(line, t.minute, 2);
  line += " мин. :";
  appendZeroPadded(line, t.second, 2);
  line += " с. :";
  appendZeroPadded(line, t.millisecond, 3);
  line += " мс==>>  ";
  const size_t head = line.size();
  line.resize(head + 3 * count + 1, ' ');
  for (size_t i = 0; i < count; ++i) gByteToHex(data[i], &line[head + 3 * i]);
  return line;
}

std::string gFormatRoundTrip(double x) {
  if (!std::isfinite(x)) return std::string();
  const float f = static_cast<float>(x);
  if (static_cast<double>(f) == x) {
    std::string text = shortestFixed(f);
    if (!text.empty() && readsBackAs(text, x)) return text;
  }
  return shortestFixed(x);
}

std::string gFormatEntryNumber(double x) {
  std::string text = gFormatNumber(x, 7, 16, FALSE);
  return readsBackAs(text, x) ? text : gFormatRoundTrip(x);
}
