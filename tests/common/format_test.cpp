/*
 * Checks how numbers, error words and frames are turned into text. Measured values go through a
 * formatter bound by width and precision, which may round, cut or mark them, while the round-trip
 * form has to give the same value back when parsed. Tables of value and expected text hold the
 * edge cases, and the last test repeats a sample of them under a locale that writes a decimal
 * comma.
 */
#include "common/format.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <locale.h>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "common/str_format.h"
#include "test_support.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Every caller of the program passes precision 7, width 16 and no padding.
TEST(FormatNumber, MeasuredValuesAtTheUsualWidth) {
  // At precision 7, values below about 0.00000004 count as noise: 0.00000003 shows as 0.0, but
  // 0.00000006 rounds up to 0.0000001. Negative noise loses its sign. In 16 characters 123456789
  // leaves room for the point and six decimals; an integer part that is too long is cut to 15
  // characters plus ">". One of exactly 16 digits fits without ".0".
  struct {
    double x;
    const char* text;
  } rows[] = {
      {12.5, "12.5"},
      {0.00000003, "0.0"},
      {-0.00000003, "0.0"},
      {-0.0, "0.0"},
      {0.00000006, "0.0000001"},
      {0.0000004, "0.0000004"},
      {100, "100.0"},
      {-3.25, "-3.25"},
      {1.0 / 3, "0.3333333"},
      {123456789.1234567, "123456789.123457"},
      {-12345678.125, "-12345678.125"},
      {1.0e20, "100000000000000>"},
      {-1.0e20, "-10000000000000>"},
      {1234567890123456.0, "1234567890123456"},
      {kInf, "---"},
      {-kInf, "---"},
      {kNan, "---"},
      {0x1p1017, "---"},
  };
  for (const auto& r : rows) EXPECT_EQ(gFormatNumber(r.x, 7, 16, FALSE), r.text) << r.x;
}

TEST(FormatNumber, WidthPrecisionAndPadding) {
  // The dashes for a value that cannot be shown obey the width as well: width 2 leaves "--" and
  // width 0 leaves nothing. Padding adds spaces on the right up to the width.
  struct {
    double x;
    int precision;
    int width;
    BOOL padRight;
    const char* text;
  } rows[] = {
      {12.5, 7, 8, TRUE, "12.5    "},
      {12.5, 2, 4, TRUE, "12.5"},
      {kInf, 7, 8, TRUE, "---     "},
      {kInf, 7, 2, FALSE, "--"},
      {kNan, 7, 0, TRUE, ""},
      // Noise threshold follows the precision: 4 units of the place after the last shown.
      {0.0003, 3, 16, FALSE, "0.0"},
      {0.004, 3, 16, FALSE, "0.004"},
      // Too long for the width but the integer part fits: cut, no marker.
      {3.14159265, 7, 5, FALSE, "3.142"},
      {99.75, 7, 4, FALSE, "99.8"},
      // The integer part alone is too long: marker.
      {123456.5, 7, 5, FALSE, "1234>"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(gFormatNumber(r.x, static_cast<BYTE>(r.precision), static_cast<BYTE>(r.width), r.padRight), r.text)
        << r.x << " p" << r.precision << " w" << r.width;
}

TEST(IsHugeOrNan, ExponentBoundary) {
  EXPECT_TRUE(gIsHugeOrNan(kInf));
  EXPECT_TRUE(gIsHugeOrNan(-kInf));
  EXPECT_TRUE(gIsHugeOrNan(kNan));
  // The limit is 2^1017, where the upper eight of the eleven exponent bits of a double are all
  // set. The limit itself counts as huge and the next double below it does not, so some finite
  // values are refused too.
  EXPECT_TRUE(gIsHugeOrNan(0x1p1017));
  EXPECT_TRUE(gIsHugeOrNan(-0x1p1020));
  EXPECT_FALSE(gIsHugeOrNan(std::nextafter(0x1p1017, 0.0)));
  EXPECT_FALSE(gIsHugeOrNan(1.0e300));
  EXPECT_FALSE(gIsHugeOrNan(0.0));
}

TEST(FloatText, FixedAndTrimmedForms) {
  EXPECT_EQ(gFloatToText5(1.5f), "1.50000");
  EXPECT_EQ(gFloatToText4(-0.25f), "-0.2500");
  EXPECT_EQ(gFormatDoubleTrim(2.5), "2.5");
  // Trimming keeps one digit after the point.
  EXPECT_EQ(gFormatDoubleTrim(3.0), "3.0");
  EXPECT_EQ(gFormatDoubleTrim(-0.125), "-0.125");
  EXPECT_EQ(gFormatDoubleTrim(1.0 / 3), "0.3333333333333333");
}

TEST(FloatText, AutoPrecisionByMagnitude) {
  // Decimals shrink as the value grows, five below 10, four below 100, three below 1000 and two
  // below 10000, which keeps six digits in view. From 10000 on the fraction is dropped, not
  // rounded: 12345.9 gives 12345.
  struct {
    float x;
    const char* text;
  } rows[] = {
      {9.99999f, "9.99999"},
      {-9.5f, "-9.50000"},
      {10.0f, "10.0000"},
      {99.5f, "99.5000"},
      {123.5f, "123.500"},
      {9999.5f, "9999.50"},
      {10000.0f, "10000"},
      {12345.9f, "12345"},
      {-12345.9f, "-12345"},
      {2147483520.0f, "2147483520"},
      {-2147483648.0f, "-2147483648"},
  };
  for (const auto& r : rows) EXPECT_EQ(gFloatToTextAuto(r.x), r.text) << r.x;
}

TEST(FloatText, AutoOfValueOutsideIntShowsDashes) {
  // The first two are the floats nearest to the int range on the outside: 2^31 itself and the next
  // float below -2^31. Converting such values to int is undefined in C++, so they have to be
  // caught before the cast.
  const float rows[] = {2147483648.0f,
                        -2147483904.0f,
                        1.0e30f,
                        std::numeric_limits<float>::infinity(),
                        -std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN()};
  for (float x : rows) EXPECT_EQ(gFloatToTextAuto(x), "---") << x;
}

// The text an entry field opens with: what gFormatNumber cuts or rounds to zero comes back whole.
TEST(RoundTripText, ShortestFixedFormOfTheValue) {
  // A float arrives widened to double, yet its text is the shortest one for the float: 0.1f is
  // about 0.100000001490116 as a double and still gives "0.1". Infinity and NaN give an empty
  // text.
  struct {
    double x;
    const char* text;
  } rows[] = {
      {1e20f, "100000000000000000000"},
      {3e-8f, "0.00000003"},
      {12.5f, "12.5"},
      {0.1f, "0.1"},
      {-2.75f, "-2.75"},
      {0.0, "0"},
      {-std::numeric_limits<float>::max(), "-340282350000000000000000000000000000000"},
      {0.1, "0.1"},             // a double that is no float keeps its own shortest form
      {1.0 / 3, "0.3333333333333333"},
      {std::numeric_limits<double>::infinity(), ""},
      {std::numeric_limits<double>::quiet_NaN(), ""},
  };
  for (const auto& r : rows) EXPECT_EQ(gFormatRoundTrip(r.x), r.text) << r.x;
}

// Over floats of every magnitude, the text holds only what an entry field takes and reads back,
// through a double, as the same float.
TEST(RoundTripText, EveryFloatComesBackAsItself) {
  // A fixed seed makes the sequence the same on each run, so a failing value can be found again.
  // The unsigned arithmetic wraps by definition.
  std::uint32_t bits = 0x9E3779B9u;
  for (int i = 0; i < 20000; ++i) {
    bits = bits * 1664525u + 1013904223u;
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    // Random bit patterns also produce infinities and NaNs, which have no number text.
    if (!std::isfinite(f)) continue;
    const std::string text = gFormatRoundTrip(f);
    ASSERT_EQ(text.find_first_not_of("0123456789.-"), std::string::npos) << text;
    ASSERT_EQ(static_cast<float>(gAtof(text)), f) << text;
  }
}

TEST(ErrorWord, CodePartAndFlags) {
  // The low byte is the code, shown as two hex digits, and bits 8 to 11 follow after a point:
  // 0x21A gives "1A.2". With a zero code that part is dropped, and bits 12 to 15 are ignored.
  // Named flags come next from the high bit down, and set bits without a name are gathered into
  // one hex number at the end.
  struct {
    DWORD e;
    const char* text;
  } rows[] = {
      {0, "нет"},
      {0x0000001A, "1A"},
      {0x0000021A, "1A.2"},
      {0x00000F05, "05.F"},
      {0x00000200, "нет"},
      {0x0000F000, "нет"},
      {0x0000F003, "03"},
      {0x40010003, "03,RTC,K"},
      {0x80000000, "0x80000000"},
      {0x00010000, "K"},
      {0x7F1F0000, "RTC,MG,W,IN,IC,MX,OF,GR,WC,FR,RR,K"},
      {0x80E10001, "01,K,0x80E00000"},
      {0x00200000, "0x00200000"},
  };
  for (const auto& r : rows) EXPECT_EQ(gFormatErrorWord(r.e), r.text) << std::hex << r.e;
}

TEST(HexDumpLine, PrefixTimeAndBytes) {
  const BYTE frame[] = {0x01, 0x03, 0x00, 0xAB, 0xFF};
  // The clock part differs on each run, so it is matched by pattern. Each byte is followed by a
  // space and the line by one more, which is why an empty frame still ends in three spaces.
  EXPECT_THAT(gFormatHexDumpLine(frame, 5, "TX"),
              ::testing::MatchesRegex("TX ->: [0-5][0-9] мин\\. :[0-5][0-9] с\\. :[0-9]{3} мс==>>  01 03 00 AB FF  "));
  EXPECT_THAT(gFormatHexDumpLine(frame, 0, "RX"),
              ::testing::MatchesRegex("RX ->: [0-9]{2} мин\\. :[0-9]{2} с\\. :[0-9]{3} мс==>>   "));
}

// Under a locale with a decimal comma every number text still carries ".".
TEST(FormatUnderCommaLocale, DecimalPointStaysDot) {
  const std::string name = q8test::CommaLocale::Get().Name();
  if (name.empty()) GTEST_SKIP() << "no locale with a decimal comma can be loaded or built";
  locale_t comma = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(nullptr));
  ASSERT_NE(comma, static_cast<locale_t>(nullptr));
  // uselocale changes the locale of this thread only. The checks up to the restore are EXPECT, not
  // ASSERT, so a failure cannot leave the function with the comma locale still active.
  const locale_t old = uselocale(comma);
  char native[16];
  snprintf(native, sizeof native, "%.1f", 0.5);
  EXPECT_STREQ(native, "0,5") << "the locale itself writes a comma";
  EXPECT_EQ(gFormatNumber(12.5, 7, 16, FALSE), "12.5");
  EXPECT_EQ(gFormatNumber(123456789.1234567, 7, 16, FALSE), "123456789.123457");
  EXPECT_EQ(gFormatDoubleTrim(2.5), "2.5");
  EXPECT_EQ(gFloatToText5(1.5f), "1.50000");
  EXPECT_EQ(gFloatToText4(1.5f), "1.5000");
  EXPECT_EQ(gFloatToTextAuto(123.5f), "123.500");
  EXPECT_DOUBLE_EQ(gAtof("0.5"), 0.5);
  // The old locale goes back first, because a locale must not be freed while it is in use.
  uselocale(old);
  freelocale(comma);
}

}  // namespace
