// What the archive pages show of the records: file lists, dumps, list rows and the event filter.

#include "pages/plain/archive_lists.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pages/archive_records_builder.h"
#include "common/format.h"

namespace {

FileInfo entry(WORD kind, WORD readable = 1, WORD count = 8) { return {0, readable, count, 64, kind}; }

TEST(FileChoices, ItemsNameTheirDirectoryNumberAcrossGaps) {
  const std::vector<FileInfo> dir = {entry(1), entry(2, 1, 3), entry(4, 0), entry(3, 1, 10), entry(5), entry(7)};
  struct Case {
    const char* what;
    bool events, values;
    std::vector<int> indexes;
  } cases[] = {
      {"dump page: every readable file", true, true, {0, 1, 3, 4}},
      {"value page", false, true, {1, 3, 4}},
      {"event files", true, false, {0}},
  };
  for (const Case& c : cases) {
    std::vector<int> indexes;
    for (const FileChoice& f : gFileChoices(dir, c.events, c.values)) indexes.push_back(f.index);
    EXPECT_EQ(indexes, c.indexes) << c.what;
  }
  const std::vector<FileChoice> values = gFileChoices(dir, false, true);
  EXPECT_EQ(values[0].text, "2 - Файл архива (3 зап., по 64 байт)");
  EXPECT_EQ(values[1].text, "4 - Файл архива (10 зап., по 64 байт)");
  EXPECT_EQ(gFileChoices(dir, true, false)[0].text, "1 - Файл событий (8 зап., по 64 байт)");
  EXPECT_EQ(gCountEventFiles(dir), 1);
  EXPECT_EQ(gCountEventFiles({entry(4, 0), entry(2)}), 0);
}

double asDoubleBits(double v, std::uint64_t* bits) {
  std::memcpy(bits, &v, 8);
  return v;
}

TEST(FileDump, EventRecordLines) {
  std::uint64_t oldBits = 0, newBits = 0;
  asDoubleBits(2.5, &oldBits);
  asDoubleBits(3e12, &newBits);
  TestEvent e;
  e.code = 2;
  e.minutes = 0xFFFFFFFF;  // a 32-bit field under %d prints signed
  e.unixTime = 1425564429;
  e.type = 10;
  e.reg = 540;
  e.oldValue = oldBits;
  e.newValue = newBits;
  e.errors = 0x1A;
  e.damaged = true;  // the dump shows every record unchecked
  const RecordBytes r = gMakeEvent(e);
  EXPECT_EQ(gDumpEventRecords(r.data(), 1),
            "Запись №1\r\n"
            "\t_FEVS_event = 2\r\n"
            "\t_FEVS_iTime_Stamp = -1\r\n"
            "\t_FEVS_eTime_Stamp = 1425564429\r\n"
            "\t_Sys_RTC = 05.03.2015 14:07:09\r\n"
            "\t_FEVS_iID = 540\r\n"
            "\t_FEVS_Key_UID = 0xA1B2C304\r\n"
            "\t_Sys_Errors = 0000001A\r\n"
            "\t_FEVS_OldVal = 2.500000\r\n"
            "\t_FEVS_NewVal = 3.000000e+12\r\n");
}

std::string valueLinesOf(BYTE type, std::uint64_t oldValue, std::uint64_t newValue) {
  TestEvent e;
  e.type = type;
  e.oldValue = oldValue;
  e.newValue = newValue;
  const std::string dump = gDumpEventRecords(gMakeEvent(e).data(), 1);
  return dump.substr(dump.find("\t_Sys_Errors"));
}

TEST(FileDump, EventValueLinesByType) {
  float f = -0.5f;
  DWORD fbits = 0;
  std::memcpy(&fbits, &f, 4);
  const std::uint64_t twoFloats = fbits | (static_cast<std::uint64_t>(fbits) << 32);
  struct Case {
    BYTE type;
    std::uint64_t oldValue, newValue;
    const char* lines;
  } cases[] = {
      {0, 1, 2, "\t_FEVS_OldVal неподдерживаемый тип данных (0)\r\n"},
      {13, 1, 2, "\t_FEVS_OldVal неподдерживаемый тип данных (13)\r\n"},
      {1, 0x85, 0x1FF, "\t_FEVS_OldVal = 85\r\n\t_FEVS_NewVal = FF\r\n"},
      {2, 0x85, 0x05, "\t_FEVS_OldVal = FFFFFF85\r\n\t_FEVS_NewVal = 05\r\n"},
      {4, 0x8001, 0x7FFF, "\t_FEVS_OldVal = FFFF8001\r\n\t_FEVS_NewVal = 7FFF\r\n"},
      {6, 0xFFFFFFFE, 0x12, "\t_FEVS_OldVal = FFFFFFFE\r\n\t_FEVS_NewVal = 00000012\r\n"},
      {8, 1ull << 32, 0xABCDEF0123456789ull,
       "\t_FEVS_OldVal = 0000000100000000\r\n\t_FEVS_NewVal = ABCDEF0123456789\r\n"},
      {7, twoFloats, fbits, "\t_FEVS_OldVal = -0.500000\r\n\t_FEVS_NewVal = -0.500000\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(valueLinesOf(c.type, c.oldValue, c.newValue), "\t_Sys_Errors = 00000000\r\n" + std::string(c.lines))
        << int(c.type);
}

TEST(FileDump, ValueRecordLinesByKind) {
  TestValue v;
  v.plus = 1.5e10;
  const RecordBytes r = gMakeValue(v);
  const std::string common =
      "\t_Timer_lifelength = 61\r\n"
      "\t_Sys_RTC; = 05.03.2015 14:07:09\r\n"
      "\t_ITG_FSum_Plus = 1.500000e+10\r\n"
      "\t_ITG_FSum_Minus = 0.250000\r\n"
      "\t_Water_Charge = 1.500000\r\n"
      "\t_Sys_Errors = 00000000\r\n";
  const std::string extremes =
      "\t_Timer_Error = 125\r\n"
      "\t_Water_Charge_Min = 0.500000\r\n"
      "\t_Water_Charge_Max = 12.500000\r\n";
  struct Case {
    WORD kind;
    std::string tail;
  } cases[] = {
      {2, "---\r\n---\r\n---\r\n---\r\n"},
      {3, extremes + "---\r\n"},
      {5, extremes + "\t_WaterResistance = 3.250000\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gDumpValueRecords(r.data(), 1, c.kind), "Запись №1\r\n" + common + c.tail) << c.kind;

  // The next record starts on its own line after the placeholder.
  const std::vector<BYTE> two = gJoin({r, r});
  const std::string dump = gDumpValueRecords(two.data(), 2, 3);
  EXPECT_NE(dump.find("---\r\nЗапись №2\r\n"), std::string::npos);
  EXPECT_TRUE(gDumpValueRecords(two.data(), 0, 3).empty());
}

TEST(ValueList, ValidRecordsNumberedWithoutGaps) {
  std::vector<RecordBytes> records;
  for (int i = 0; i < 10; ++i) {
    TestValue v;
    v.minutes = static_cast<DWORD>(i);
    v.damaged = i == 2;
    v.flowMax = i == 0 ? 2e9f : 12.5f;
    records.push_back(gMakeValue(v));
  }
  const std::vector<BYTE> bytes = gJoin(records);
  const std::vector<ValueListRow> rows = gValueListRows(bytes.data(), 10, 3);
  ASSERT_EQ(rows.size(), 9u);
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i][0], std::to_string(i + 1));
  EXPECT_EQ(rows[2][2], "0ч:3мин") << "the damaged third record takes no row";
  const ValueListRow expected = {"1",           "05.03.2015 14:07:09", "0ч:0мин", "12.5",
                                 "0.25",        gFormatErrorWord(0),   "2ч:5мин", "0.500000",
                                 "2.000000e+09"};
  EXPECT_EQ(rows[0], expected);
  EXPECT_EQ(rows[1][8], "12.500000");

  const std::vector<ValueListRow> kind2 = gValueListRows(bytes.data(), 10, 2);
  for (const ValueListRow& row : kind2) {
    EXPECT_EQ(row[6], "---");
    EXPECT_EQ(row[7], "---");
    EXPECT_EQ(row[8], "---");
  }
}

TEST(EventList, CellsThatTheEventCodeBlanks) {
  struct Case {
    BYTE code;
    bool oldShown, newShown, keyShown;
  } cases[] = {
      {3, true, true, true},     {16, false, false, false}, {17, true, true, false}, {18, false, true, false},
      {19, false, false, false}, {20, true, true, false},   {21, true, true, false}, {22, true, true, true},
  };
  for (const Case& c : cases) {
    TestEvent e;
    e.code = c.code;
    e.type = 5;
    e.oldValue = 1;
    e.newValue = 2;
    const EventListRow row = gEventListRow(EventRecord::FromBytes(gMakeEvent(e).data()), 4, gNamedValueTables());
    EXPECT_EQ(row[0], "4");
    EXPECT_EQ(!row[5].empty(), c.oldShown) << int(c.code);
    EXPECT_EQ(!row[6].empty(), c.newShown) << int(c.code);
    EXPECT_EQ(row[7] == "0xA1B2C304", c.keyShown) << int(c.code);
    EXPECT_TRUE(c.keyShown || row[7].empty()) << int(c.code);
  }
}

TEST(EventList, WholeRowOfAWrite) {
  TestEvent e;
  e.code = 2;
  e.type = 3;
  e.reg = 550;
  e.oldValue = 65;
  e.newValue = 67;
  e.minutes = 61;
  const EventListRow row = gEventListRow(EventRecord::FromBytes(gMakeEvent(e).data()), 1, gNamedValueTables());
  const EventListRow expected = {"1", "05.03.2015 14:07:09", "1ч:1мин",          "---", "Класс", "A",
                                 "C", "0xA1B2C304",          gFormatErrorWord(0)};
  EXPECT_EQ(row, expected);
}

// Three restarts, two writes of register 540 and one of 500, a damaged power-on and a code 0.
std::vector<ArchiveRecord> mixedArchive() {
  std::vector<RecordBytes> r;
  auto add = [&](BYTE code, WORD reg, bool damaged = false) {
    TestEvent e;
    e.code = code;
    e.reg = reg;
    e.minutes = static_cast<DWORD>(r.size());
    e.damaged = damaged;
    r.push_back(gMakeEvent(e));
  };
  add(4, 0);
  add(2, 540);
  add(4, 7);  // the register of other codes does not count
  add(2, 500);
  add(2, 540);
  add(4, 0);
  add(3, 0, true);
  add(0, 0);
  return gArchiveOf(r);
}

TEST(EventFilter, OneItemPerEventInOrderOfFirstAppearance) {
  const std::vector<EventFilterItem> f = gBuildEventFilter(mixedArchive());
  ASSERT_EQ(f.size(), 5u);
  struct {
    int code, reg;
  } expected[] = {{4, 0}, {2, 540}, {2, 500}, {3, 0}, {0, 0}};
  for (size_t i = 0; i < f.size(); ++i) {
    EXPECT_EQ(f[i].m_Code, expected[i].code) << i;
    EXPECT_EQ(f[i].m_Register, expected[i].reg) << i;
    EXPECT_EQ(f[i].m_Enabled, 1) << i;
  }
  EXPECT_EQ(gEventFilterItemText(f[0]), "Перезапуск");
  EXPECT_EQ(gEventFilterItemText(f[1]), "ДУ");
  EXPECT_EQ(gEventFilterItemText(f[2]), "Режим выхода F1");
}

std::vector<std::string> listedMinutes(const std::vector<EventListRow>& rows) {
  std::vector<std::string> out;
  for (const EventListRow& row : rows) out.push_back(row[0] + ":" + row[2]);
  return out;
}

TEST(EventFilter, HiddenEventsLeaveTheListRenumbered) {
  const std::vector<ArchiveRecord> archive = mixedArchive();
  std::vector<EventFilterItem> f = gBuildEventFilter(archive);
  // Damaged records and code 0 are never listed.
  EXPECT_EQ(listedMinutes(gEventListRows(archive, f, gNamedValueTables())),
            (std::vector<std::string>{"1:0ч:0мин", "2:0ч:1мин", "3:0ч:2мин", "4:0ч:3мин", "5:0ч:4мин", "6:0ч:5мин"}));
  f[0].m_Enabled = 0;  // restarts
  EXPECT_EQ(listedMinutes(gEventListRows(archive, f, gNamedValueTables())),
            (std::vector<std::string>{"1:0ч:1мин", "2:0ч:3мин", "3:0ч:4мин"}));
  f[1].m_Enabled = 0;  // writes of 540 only
  EXPECT_EQ(listedMinutes(gEventListRows(archive, f, gNamedValueTables())), (std::vector<std::string>{"1:0ч:3мин"}));
  for (EventFilterItem& item : f) item.m_Enabled = 0;
  EXPECT_TRUE(gEventListRows(archive, f, gNamedValueTables()).empty());
  // Events no item knows of are shown.
  EXPECT_EQ(gEventListRows(archive, {}, gNamedValueTables()).size(), 6u);
}

}  // namespace
