// The debug page's list without a window: the extra read ranges, the column texts and the value
// texts of each type.

#include "pages/plain/debug_params.h"

#include <cstring>

#include <gtest/gtest.h>

#include "common/format.h"

namespace {

DevParam entry(WORD address, WORD access, WORD type = DEVPARAM_FLOAT) {
  DevParam p;
  p.address = address;
  p.access = access;
  p.type = type;
  return p;
}

DWORD floatBits(float f) {
  DWORD d = 0;
  std::memcpy(&d, &f, sizeof d);
  return d;
}

}  // namespace

// Only read-only entries beyond what the engine reads anyway lengthen the reads.
TEST(DebugReadRanges, ReadOnlyEntriesOutsideTheReadBlocks) {
  struct {
    const char* name;
    std::vector<DevParam> params;
    WORD count1, start2, count2;
  } rows[] = {
      {"none", {}, 0, 0, 0},
      {"120 and 150", {entry(150, 0), entry(120, 0)}, 34, 0, 0},
      {"118 alone", {entry(118, 0)}, 2, 0, 0},
      {"199 is the last of the first range", {entry(199, 0)}, 83, 0, 0},
      {"200 and 117 add nothing", {entry(200, 0), entry(117, 0)}, 0, 0, 0},
      {"1010 and 1020", {entry(1020, 0), entry(1010, 0)}, 0, 1010, 12},
      {"1002 alone", {entry(1002, 0)}, 0, 1002, 2},
      {"1001 lies in the image", {entry(1000, 0)}, 0, 0, 0},
      {"writable entries add nothing", {entry(150, 1), entry(1500, 1)}, 0, 0, 0},
      {"both ranges", {entry(130, 0), entry(1500, 1), entry(2000, 0), entry(1100, 0)}, 14, 1100, 902},
  };
  for (const auto& r : rows) {
    const DebugReadRanges got = gCalcDebugReadRanges(r.params);
    EXPECT_EQ(got.readCount1, r.count1) << r.name;
    EXPECT_EQ(got.readStart2, r.start2) << r.name;
    EXPECT_EQ(got.readCount2, r.count2) << r.name;
  }
}

TEST(DebugValueText, EachTypeAsTheMeterReportsIt) {
  struct {
    WORD type;
    DWORD raw;
    std::string text;
  } rows[] = {
      {DEVPARAM_FLOAT, floatBits(2e9f), "2.000000e+09"},
      {DEVPARAM_FLOAT, floatBits(-2e9f), "-2.000000e+09"},
      {DEVPARAM_FLOAT, floatBits(1e9f), gFormatNumber(1e9, 7, 16, FALSE)},
      {DEVPARAM_FLOAT, floatBits(2.5f), gFormatNumber(2.5, 7, 16, FALSE)},
      {DEVPARAM_ULONG, 0xFFFFFFFFu, "4294967295"},
      {DEVPARAM_SLONG, 0xFFFFFFFFu, "-1"},
      {DEVPARAM_SLONG, 123u, "123"},
      {3, 1u, "<error>"},
  };
  for (const auto& r : rows) EXPECT_EQ(gDebugValueText(r.type, r.raw), r.text) << r.type << " " << r.raw;
}

TEST(DebugLineTexts, ColumnsOfOneEntry) {
  DevParam p = entry(1500, 1, DEVPARAM_SLONG);
  p.name = "Смещение";
  p.log = 1;
  EXPECT_EQ(gDebugLineTexts(0, p), (std::vector<std::string>{"1", "Смещение", "1500", "slong", "rw", "", "да"}));
  DevParam odd = entry(7, 2, 9);
  EXPECT_EQ(gDebugLineTexts(41, odd), (std::vector<std::string>{"42", "", "7", "<error>", "<error>", "", "нет"}));
}

TEST(DebugPageInfo, WritableRegistersAndRangesForTheEngine) {
  const std::vector<DevParam> params = {entry(150, 0), entry(700, 1), entry(1500, 1), entry(1010, 0)};
  const DebugPageInfo info = gMakeDebugPageInfo(params, gCalcDebugReadRanges(params));
  EXPECT_TRUE(info.exists);
  EXPECT_EQ(info.writableRegisters, (std::vector<WORD>{700, 1500}));
  EXPECT_EQ(info.readCount1, 34);
  EXPECT_EQ(info.readStart2, 1010);
  EXPECT_EQ(info.readCount2, 2);
}
