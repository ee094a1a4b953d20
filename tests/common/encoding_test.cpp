/*
 * Checks the conversions between UTF-8 and Windows-1251 in both directions against two references:
 * iconv, asked at run time, and byte strings written out in tables. For the iconv comparisons a
 * wrapper converts one character at a time and puts "?" where iconv refuses, which is the
 * substitution expected from the tested functions too. The table tests need no iconv and add
 * malformed UTF-8, appending to a filled buffer, long texts and embedded NULs.
 */
#include "common/encoding.h"

#include <iconv.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// The system's own converter, the reference for ours: iconv between Windows-1251 and UTF-8.
class CIconv {
 public:
  // iconv_open takes the target encoding first, then the source, and reports failure as
  // (iconv_t)-1, so Ok() must hold before Convert is called.
  CIconv(const char* to, const char* from) : m_Cd(iconv_open(to, from)) {}
  ~CIconv() {
    if (Ok()) iconv_close(m_Cd);
  }
  CIconv(const CIconv&) = delete;
  CIconv& operator=(const CIconv&) = delete;

  bool Ok() const { return m_Cd != reinterpret_cast<iconv_t>(-1); }

  // The conversion of text, taken whole; a character iconv refuses becomes "?". step gives the
  // length of the character at a place: the texts given are well formed.
  template <typename Step>
  std::string Convert(std::string_view text, Step step) {
    // step must return at least 1 and at most text.size(): 0 would loop forever, and more would
    // reach past the end.
    std::string out;
    while (!text.empty()) {
      const size_t n = step(text);
      char buf[16];
      char* src = const_cast<char*>(text.data());
      size_t srcLeft = n;
      char* dst = buf;
      size_t dstLeft = sizeof buf;
      // Puts the descriptor back in its initial state, so a refused character leaves nothing
      // behind for the next one.
      iconv(m_Cd, nullptr, nullptr, nullptr, nullptr);
      if (iconv(m_Cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1))
        out += '?';
      else
        out.append(buf, static_cast<size_t>(dst - buf));
      text.remove_prefix(n);
    }
    return out;
  }

 private:
  iconv_t m_Cd;
};

// Looks at the lead byte only: 0xD0 gives 2, 0xE2 gives 3, 0xF0 gives 4. A continuation byte would
// also give 2, and an empty text has no lead byte.
size_t utf8Length(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

size_t oneByte(std::string_view) { return 1; }

// The branches write the lead byte and any middle ones; the last six bits follow after them for
// every length above one. U+0416 gives 0xC0 | 0x10 = 0xD0, then 0x80 | 0x16 = 0x96.
std::string encodeUtf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  }
  if (c >= 0x80) s += static_cast<char>(0x80 | (c & 0x3F));
  return s;
}

// Every character of the Basic Multilingual Plane and a sample of the planes beyond, and every
// byte back: the program's own chart gives what iconv gives.
TEST(Encoding, SameAsIconvForEveryCharacter) {
  CIconv toCp1251("CP1251", "UTF-8");
  CIconv toUtf8("UTF-8", "CP1251");
  ASSERT_TRUE(toCp1251.Ok() && toUtf8.Ok());
  int mismatches = 0;
  // Steps by one up to U+10000, then by 0x101, which moves the two lowest bytes together: U+10000,
  // U+10101, U+10202.
  for (char32_t c = 0; c <= 0x10FFFF; c += c < 0x10000 ? 1 : 0x101) {
    if (c >= 0xD800 && c < 0xE000) continue;  // surrogates are no characters of UTF-8
    const std::string utf8 = encodeUtf8(c);
    const std::string expected = toCp1251.Convert(utf8, utf8Length);
    if (gUtf8ToCp1251(utf8) != expected && ++mismatches <= 5) ADD_FAILURE() << "U+" << std::hex << static_cast<unsigned>(c);
  }
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(gCp1251ToUtf8(one), toUtf8.Convert(one, oneByte)) << "byte " << b;
  }
  EXPECT_EQ(mismatches, 0);
}

// Whole texts as the logs and files carry them, beside iconv's conversion of each.
TEST(Encoding, SameAsIconvForTexts) {
  CIconv toCp1251("CP1251", "UTF-8");
  CIconv toUtf8("UTF-8", "CP1251");
  ASSERT_TRUE(toCp1251.Ok() && toUtf8.Ok());
  const char* texts[] = {
      "(0007) TCP 192.168.1.1:00502 Out ->: 05 мин. :07 с. :123 мс==>>  00 01 00 00 00 06 01 04 \r\n",
      "Получено прерывание процесса, тип 1, расходомер\r\n",
      "ВИРК: Устройство сет. адрес 3 : принят NACK!",
      "Выделение памяти под файл №1, 500 записей по 64 байт",
      "Ёжик «в тумане» — 5 € ± 0,5 °C; Ђ ‰ ™ ї Ґ",
      "日本語 and Ωmega, 😀 and été",
      "",
  };
  for (const char* text : texts) {
    const std::string cp1251 = toCp1251.Convert(text, utf8Length);
    EXPECT_EQ(gUtf8ToCp1251(text), cp1251) << text;
    // The way back is compared with iconv's, not with the original text: a character that became
    // "?" cannot return.
    EXPECT_EQ(gCp1251ToUtf8(cp1251), toUtf8.Convert(cp1251, oneByte)) << text;
  }
}

TEST(Encoding, AppendedTextFollowsWhatTheBufferHolds) {
  std::string out = "\xC0";
  gAppendUtf8AsCp1251(out, "Б ok");
  EXPECT_EQ(out, "\xC0\xC1 ok");
}

// Each row pairs UTF-8 text with its Windows-1251 bytes, checked against the code page chart.
TEST(Encoding, Cp1251RoundTrip) {
  struct {
    const char* utf8;
    const char* cp1251;
  } rows[] = {
      {"plain ASCII 0.5\r\n", "plain ASCII 0.5\r\n"},
      {"Старт калибровки", "\xD1\xF2\xE0\xF0\xF2 \xEA\xE0\xEB\xE8\xE1\xF0\xEE\xE2\xEA\xE8"},
      {"АЯая", "\xC0\xDF\xE0\xFF"},
      {"Ёё№", "\xA8\xB8\xB9"},
      {"€ «»", "\x88 \xAB\xBB"},
      {"Сопр.воды(кОм)", "\xD1\xEE\xEF\xF0.\xE2\xEE\xE4\xFB(\xEA\xCE\xEC)"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(gUtf8ToCp1251(r.utf8), r.cp1251) << r.utf8;
    EXPECT_EQ(gCp1251ToUtf8(r.cp1251), r.utf8) << r.utf8;
  }
}

// A well-formed character gives one "?" however many bytes it has: the six bytes of "日本" give two.
// A broken sequence must not swallow what follows it, so the z after a lone 0xD0 stays.
TEST(Encoding, WhatCp1251CannotHoldBecomesQuestionMark) {
  struct {
    const char* name;
    std::string utf8;
    std::string cp1251;
  } rows[] = {
      {"CJK", "日本", "??"},
      {"Greek omega among Cyrillic", "аΩб", "\xE0?\xE1"},
      {"emoji, four bytes", "x😀y", "x?y"},
      {"stray continuation byte", "a\x80z", "a?z"},
      {"lead byte without its tail", "a\xD0z", "a?z"},
      {"cut off at the end", "ok\xD0", "ok?"},
      {"byte never valid in UTF-8", "\xFF", "?"},
  };
  for (const auto& r : rows) EXPECT_EQ(gUtf8ToCp1251(r.utf8), r.cp1251) << r.name;
}

TEST(Encoding, UndefinedCp1251ByteBecomesQuestionMark) { EXPECT_EQ(gCp1251ToUtf8("\xC0\x98\xC1"), "А?Б"); }

TEST(Encoding, LongTextCrossesConversionBuffers) {
  std::string utf8;
  for (int i = 0; i < 3000; ++i) utf8 += "Жж";
  const std::string cp = gUtf8ToCp1251(utf8);
  ASSERT_EQ(cp.size(), 6000u);
  EXPECT_EQ(gCp1251ToUtf8(cp), utf8);
}

TEST(Encoding, EmbeddedNulIsKept) {
  // The lengths are given because a string built from the bare literal would end at the NUL. The 5
  // below is two bytes for each letter and one for the NUL.
  const std::string cp("\xC0\0\xC1", 3);
  EXPECT_EQ(gCp1251ToUtf8(cp), std::string("А\0Б", 5));
}

}  // namespace
