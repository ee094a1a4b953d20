#include "common/encoding.h"

#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

constexpr char kReplacement = '?';

// The characters of the Windows-1251 bytes 0x80 to 0xBF, by the code page's chart; 0 where it
// defines none (0x98). The bytes 0xC0 to 0xFF are А to я, U+0410 to U+044F, in order, and the
// bytes below 0x80 are ASCII.
constexpr char16_t kUpperPunctuation[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 0x88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 0x98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // 0xA0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // 0xA8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // 0xB8
};
constexpr unsigned char kFirstPunctuation = 0x80;
constexpr unsigned char kFirstLetter = 0xC0;
constexpr char32_t kLetterA = 0x0410;
constexpr char32_t kLetterYaSmall = 0x044F;

// The character of a Windows-1251 byte of 0x80 and above; 0 when the code page has none.
char32_t upperByteToChar(unsigned char b) {
  if (b >= kFirstLetter) return kLetterA + (b - kFirstLetter);
  return kUpperPunctuation[b - kFirstPunctuation];
}

// The Windows-1251 byte of a character beyond ASCII; 0 when it has none.
unsigned char charToUpperByte(char32_t c) {
  if (c >= kLetterA && c <= kLetterYaSmall) return static_cast<unsigned char>(kFirstLetter + (c - kLetterA));
  for (size_t i = 0; i < std::size(kUpperPunctuation); ++i)
    if (kUpperPunctuation[i] != 0 && kUpperPunctuation[i] == c)
      return static_cast<unsigned char>(kFirstPunctuation + i);
  return 0;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  out += static_cast<char>(0x80 | (c & 0x3F));
}

// How many bytes from s on are ASCII, looked at eight at a time: a traffic line is mostly hex
// digits.
size_t asciiRun(const unsigned char* s, size_t left) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  size_t n = 0;
  for (; n + sizeof(std::uint64_t) <= left; n += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, s + n, sizeof word);
    if (word & kHighBits) break;
  }
  while (n < left && s[n] < 0x80) ++n;
  return n;
}

// The length of the well-formed UTF-8 sequence at the start of s, or 0 when it is broken, so that
// an unmappable character costs one "?" and a broken byte costs one "?" as well.
size_t utf8SequenceLength(const unsigned char* s, size_t left) {
  const unsigned char lead = s[0];
  size_t n = 0;
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF)
    n = 2;
  else if (lead >= 0xE0 && lead <= 0xEF)
    n = 3;
  else if (lead >= 0xF0 && lead <= 0xF4)
    n = 4;
  else
    return 0;
  if (n > left) return 0;
  for (size_t i = 1; i < n; ++i)
    if ((s[i] & 0xC0) != 0x80) return 0;
  return n;
}

// The character of a well-formed sequence of n bytes; an overlong form, which names its character
// in more bytes than it needs, is no character, and neither is anything past U+10FFFF.
char32_t decodeUtf8(const unsigned char* s, size_t n) {
  constexpr char32_t kNone = 0xFFFFFFFF;
  char32_t c = s[0] & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) c = (c << 6) | (s[i] & 0x3F);
  if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF))) return kNone;
  return c;
}

}  // namespace

std::string gCp1251ToUtf8(std::string_view cp1251) {
  std::string out;
  out.reserve(cp1251.size() * 2);
  for (char ch : cp1251) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < kFirstPunctuation) {
      out += ch;
      continue;
    }
    const char32_t c = upperByteToChar(b);
    if (c == 0)
      out += kReplacement;
    else
      appendUtf8(out, c);
  }
  return out;
}

void gAppendUtf8AsCp1251(std::string& out, std::string_view utf8) {
  const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
  size_t left = utf8.size();
  out.reserve(out.size() + left);
  while (left > 0) {
    // ASCII is the same in both, and most of a log line is ASCII: it goes over a run at a time.
    const size_t ascii = asciiRun(s, left);
    out.append(reinterpret_cast<const char*>(s), ascii);
    s += ascii;
    left -= ascii;
    if (left == 0) break;
    const size_t n = utf8SequenceLength(s, left);
    if (n == 0) {
      out += kReplacement;
      ++s;
      --left;
      continue;
    }
    const unsigned char b = charToUpperByte(decodeUtf8(s, n));
    out += b != 0 ? static_cast<char>(b) : kReplacement;
    s += n;
    left -= n;
  }
}

std::string gUtf8ToCp1251(std::string_view utf8) {
  std::string out;
  gAppendUtf8AsCp1251(out, utf8);
  return out;
}
