// Reading a numeric entry: its whole range, and the texts that hold no number.

#include "pages/plain/value_entry.h"

#include <gtest/gtest.h>

namespace {

TEST(ValueEntry, Integers) {
  struct Case {
    const char* text;
    EntryRead result;
    long long value;
  } cases[] = {
      {"255", EntryRead::kOk, 255},
      {"-1", EntryRead::kOk, -1},
      {"4294967295", EntryRead::kOk, 4294967295LL},
      {"9223372036854775807", EntryRead::kOk, 9223372036854775807LL},
      {"-9223372036854775808", EntryRead::kOk, -9223372036854775807LL - 1},
      {"9223372036854775808", EntryRead::kOutOfRange, 0},
      {"-9223372036854775809", EntryRead::kOutOfRange, 0},
      {"99999999999999999999999", EntryRead::kOutOfRange, 0},
      {"12-3", EntryRead::kOk, 12},
      {"007", EntryRead::kOk, 7},
      {"", EntryRead::kNoNumber, 0},
      {"-", EntryRead::kNoNumber, 0},
      {"--5", EntryRead::kNoNumber, 0},
  };
  for (const Case& c : cases) {
    long long v = 0;
    EXPECT_EQ(gReadIntEntry(c.text, &v), c.result) << c.text;
    if (c.result == EntryRead::kOk) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(ValueEntry, RealNumbers) {
  struct Case {
    const char* text;
    EntryRead result;
    double value;
  } cases[] = {
      {"1.25", EntryRead::kOk, 1.25},
      {"-0.5", EntryRead::kOk, -0.5},
      {".5", EntryRead::kOk, 0.5},
      {"-.5", EntryRead::kOk, -0.5},
      {"3.", EntryRead::kOk, 3.0},
      {"", EntryRead::kNoNumber, 0},
      {"-", EntryRead::kNoNumber, 0},
      {".", EntryRead::kNoNumber, 0},
      {"-.", EntryRead::kNoNumber, 0},
  };
  for (const Case& c : cases) {
    double v = 99;
    EXPECT_EQ(gReadRealEntry(c.text, &v), c.result) << c.text;
    if (c.result == EntryRead::kOk) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  double v = 0;
  EXPECT_EQ(gReadRealEntry(std::string(400, '9'), &v), EntryRead::kOutOfRange);
  v = 99;
  EXPECT_EQ(gReadRealEntry("0." + std::string(400, '0') + "1", &v), EntryRead::kOk) << "too small reads as 0";
  EXPECT_EQ(v, 0.0);
}

}  // namespace
