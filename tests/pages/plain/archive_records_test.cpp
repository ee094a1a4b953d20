// Event and value records as the meter stores them: the CRC check, the display order and the
// texts of times, numbers, event names and event values.

#include "pages/plain/archive_records.h"

#include <cmath>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "pages/archive_records_builder.h"
#include "common/format.h"

namespace {

TEST(ArchiveRecord, CrcCoversEveryByteBeforeIt) {
  RecordBytes good = gMakeEvent({});
  EXPECT_TRUE(gIsRecordValid(good.data()));
  struct Case {
    const char* what;
    int byte;
    BYTE mask;
  } cases[] = {
      {"stored CRC", 63, 0x80}, {"event code", 8, 0x01}, {"uninterpreted tail", 59, 0x40}, {"sort key", 0, 0x01}};
  for (const Case& c : cases) {
    RecordBytes r = good;
    r[static_cast<size_t>(c.byte)] ^= c.mask;
    EXPECT_FALSE(gIsRecordValid(r.data())) << c.what;
  }
}

TEST(ArchiveRecord, FieldsReadAtTheirOddOffsets) {
  TestEvent e;
  e.code = 2;
  e.minutes = 0x01020304;
  e.unixTime = 0xA0B0C0D0;
  e.type = 5;
  e.reg = 550;
  e.oldValue = 0x1122334455667788ull;
  e.errors = 0x80000001;
  e.order = 77;
  const RecordBytes r = gMakeEvent(e);
  const EventRecord d = EventRecord::FromBytes(r.data());
  EXPECT_EQ(d.m_Event, 2);
  EXPECT_EQ(d.m_OperatingMinutes, 0x01020304u);
  EXPECT_EQ(d.m_UnixTime, 0xA0B0C0D0u);
  EXPECT_EQ(d.m_ValueType, 5);
  EXPECT_EQ(d.m_Register, 550);
  EXPECT_EQ(d.m_OldValue[0], 0x88);
  EXPECT_EQ(d.m_OldValue[7], 0x11);
  EXPECT_EQ(d.m_KeyUid[0], 0xA1);
  EXPECT_EQ(d.m_Errors, 0x80000001u);
  EXPECT_EQ(d.m_OrderNumber, 77u);

  TestValue v;
  v.plus = -7.25;
  v.flowMax = 2e9f;
  const ValueRecord vr = ValueRecord::FromBytes(gMakeValue(v).data());
  EXPECT_EQ(vr.m_IntegralPlus, -7.25);
  EXPECT_EQ(vr.m_FlowMax, 2e9f);
  EXPECT_EQ(vr.m_WaterResistance, 3.25f);
  EXPECT_EQ(vr.m_ErrorMinutes, 125u);
}

std::vector<std::int64_t> keysAfterSort(const std::vector<std::int64_t>& keys, std::vector<int>* tags) {
  std::vector<RecordBytes> records;
  for (size_t i = 0; i < keys.size(); ++i) {
    TestEvent e;
    e.key = keys[i];
    e.minutes = static_cast<DWORD>(i);  // tags the record
    records.push_back(gMakeEvent(e));
  }
  std::vector<BYTE> buffer = gJoin(records);
  gSortRecords(buffer.data(), static_cast<int>(keys.size()));
  std::vector<std::int64_t> out;
  for (size_t i = 0; i < keys.size(); ++i) {
    const EventRecord r = EventRecord::FromBytes(buffer.data() + 64 * i);
    out.push_back(r.m_SortKey);
    if (tags) tags->push_back(static_cast<int>(r.m_OperatingMinutes));
    EXPECT_TRUE(gIsRecordValid(buffer.data() + 64 * i)) << "records move whole";
  }
  return out;
}

TEST(ArchiveRecord, SortByExchangeKeepsTheMetersOrderOfEqualKeys) {
  // A, B, C with keys 2, 2, 1: C is swapped with A, and B and A are never swapped back.
  std::vector<int> tags;
  EXPECT_EQ(keysAfterSort({2, 2, 1}, &tags), (std::vector<std::int64_t>{1, 2, 2}));
  EXPECT_EQ(tags, (std::vector<int>{2, 1, 0}));
  // The key is signed.
  EXPECT_EQ(keysAfterSort({5, -1, 0, -300}, nullptr), (std::vector<std::int64_t>{-300, -1, 0, 5}));
  EXPECT_TRUE(keysAfterSort({}, nullptr).empty());
}

TEST(ArchiveTexts, ClockMinutesAndUnixTime) {
  BYTE clock[6];
  gPutBcdClock(clock, 5, 3, 2015, 14, 7, 9);
  EXPECT_EQ(gClockText(clock), "05.03.2015 14:07:09");
  struct {
    DWORD minutes;
    const char* text;
  } rows[] = {{0, "0ч:0мин"}, {61, "1ч:1мин"}, {59, "0ч:59мин"}, {0xFFFFFFFF, "71582788ч:15мин"}};
  for (const auto& r : rows) EXPECT_EQ(gMinutesText(r.minutes), r.text) << r.minutes;

  EXPECT_EQ(gUnixTimeText(0), "---");
  std::tm local{};
  local.tm_year = 115;
  local.tm_mon = 2;
  local.tm_mday = 5;
  local.tm_hour = 14;
  local.tm_min = 7;
  local.tm_sec = 9;
  local.tm_isdst = -1;
  const std::time_t t = std::mktime(&local);
  EXPECT_EQ(gUnixTimeText(static_cast<DWORD>(t)), "05.03.15 14:07:09");
}

TEST(ArchiveTexts, RealNumbersChangeToExponentAboveOneBillion) {
  EXPECT_EQ(gRealText(1e9), gFormatNumber(1e9, 7, 16, FALSE));
  EXPECT_EQ(gRealText(1.5e9), "1.500000e+09");
  EXPECT_EQ(gRealText(-1.5e9), "-1.500000e+09");
  EXPECT_EQ(gRealText(2.5), "2.5");
  EXPECT_EQ(gRealText(std::nan("")), gFormatNumber(std::nan(""), 7, 16, FALSE));
  EXPECT_EQ(gFixedOrExpText(12.5), "12.500000");
  EXPECT_EQ(gFixedOrExpText(2e9), "2.000000e+09");
}

TEST(ArchiveTexts, EventNames) {
  struct {
    BYTE code;
    WORD reg;
    const char* name;
  } rows[] = {
      {0, 0, "None"},
      {3, 0, "Вкл.пит."},
      {4, 0, "Перезапуск"},
      {16, 0, "Ош.стека"},
      {17, 0, "Ош.измерения"},
      {18, 0, "Ош.часов"},
      {19, 0, "Первый запуск"},
      {20, 0, "Перепрошивка"},
      {21, 0, "Очистка стека"},
      {99, 540, "Тип 99"},
      {1, 0, "Тип 1"},
      {2, 540, "ДУ"},
      {2, 500, "Режим выхода F1"},
      {2, 700, "Write addr=0700"},
      {2, 12345, "Write addr=12345"},
  };
  for (const auto& r : rows) EXPECT_EQ(gEventName(r.code, r.reg), r.name) << int(r.code) << " " << r.reg;
}

TEST(ArchiveTexts, EventValuesByTypeAndCode) {
  BYTE clock[6];
  gPutBcdClock(clock, 31, 12, 2024, 23, 59, 58);
  std::uint64_t clockValue = 0;
  for (int i = 5; i >= 0; --i) clockValue = (clockValue << 8) | clock[i];
  float f = 1e9f;
  DWORD fbits = 0;
  std::memcpy(&fbits, &f, 4);
  double big = 1.5e9;
  std::uint64_t dbits = 0;
  std::memcpy(&dbits, &big, 8);
  const std::string atThreshold = gFormatNumber(1e9, 7, 16, FALSE);
  struct Case {
    const char* what;
    BYTE code;
    BYTE type;
    WORD reg;
    std::uint64_t oldValue, newValue;
    const char* oldText;
    const char* newText;
  } cases[] = {
      {"no value", 2, 0, 700, 5, 6, "", ""},
      {"u64 as hex for power on", 3, 8, 0, 1ull << 32, 1, "0x0000000100000000", "0x0000000000000001"},
      {"u64 as decimal for a write", 2, 8, 700, 1ull << 32, 1, "4294967296", "1"},
      {"negative byte widened", 3, 2, 0, 0x85, 0x05, "0xFFFFFF85", "0x05"},
      {"negative byte decimal", 2, 2, 700, 0x85, 0x7F, "-123", "127"},
      {"16 bits", 4, 3, 0, 0xBEEF, 0x1, "0xBEEF", "0x0001"},
      {"signed 16 bits", 2, 4, 700, 0xFFFE, 0x7FFF, "-2", "32767"},
      {"signed 32 bits hex", 21, 6, 0, 0xFFFFFFFF, 0x10, "0xFFFFFFFF", "0x00000010"},
      {"signed 64 bits", 2, 9, 700, ~0ull, 3, "-1", "3"},
      {"float at the threshold", 2, 7, 700, fbits, 0, atThreshold.c_str(), "0.0"},
      {"double beyond it", 2, 10, 700, dbits, 0, "1.500000e+09", "0.0"},
      {"clock", 2, 17, 700, clockValue, 0, "31.12.2024 23:59:58", "00.00.2000 00:00:00"},
      {"unsupported type", 2, 12, 700, 1, 2, "err type 12", "err type 12"},
      {"measurement error names the error word", 17, 5, 0, 0, 4, "нет", ""},
      {"class names", 2, 3, 550, 65, 67, "A", "C"},
      {"diameter by its low byte", 2, 3, 540, 50, 0x100 + 80, "50", "80"},
      {"diameter unknown", 2, 3, 540, 51, 80, "unknown value", "80"},
      {"a filter type of a float type reads code 0", 2, 7, 600, fbits, 0, "Тип фильтра 1", "Тип фильтра 1"},
      {"filter order", 2, 1, 610, 1, 7, "2-го порядка", "unknown value"},
  };
  const CNamedValueTables& tables = gNamedValueTables();
  for (const Case& c : cases) {
    TestEvent e;
    e.code = c.code;
    e.type = c.type;
    e.reg = c.reg;
    e.oldValue = c.oldValue;
    e.newValue = c.newValue;
    const EventValueTexts t = gEventValueTexts(EventRecord::FromBytes(gMakeEvent(e).data()), tables);
    std::string oldText = c.oldText, newText = c.newText;
    if (c.code == 17) newText = gFormatErrorWord(4);
    EXPECT_EQ(t.oldText, oldText) << c.what;
    EXPECT_EQ(t.newText, newText) << c.what;
  }
}

}  // namespace
