/*
 * Checks conversion between UTF-8 and Windows-1251 in both directions, including text that one
 * side cannot represent, long text and embedded zero bytes.
 */
#include "common/encoding.h"

#include <gtest/gtest.h>

namespace {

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

TEST(Encoding, WhatCp1251CannotHoldBecomesQuestionMark) {
  // One question mark stands for one character or one broken sequence, not for each byte: the
  // four-byte emoji gives a single mark. A lead byte without its tail must not swallow the letter
  // after it.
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

// The input is 12000 bytes of UTF-8 and becomes 6000 bytes, since each of these letters takes two
// bytes in UTF-8 and one in Windows-1251.
TEST(Encoding, LongTextCrossesConversionBuffers) {
  std::string utf8;
  for (int i = 0; i < 3000; ++i) utf8 += "Жж";
  const std::string cp = gUtf8ToCp1251(utf8);
  ASSERT_EQ(cp.size(), 6000u);
  EXPECT_EQ(gCp1251ToUtf8(cp), utf8);
}

TEST(Encoding, EmbeddedNulIsKept) {
  // The explicit length is needed because a plain literal would end at the zero byte.
  const std::string cp("\xC0\0\xC1", 3);
  EXPECT_EQ(gCp1251ToUtf8(cp), std::string("А\0Б", 5));
}

}  // namespace
