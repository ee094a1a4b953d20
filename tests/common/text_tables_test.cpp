/*
 * Pins the texts shown in lists and combo boxes, both how many entries each table has and what
 * stands at chosen indices. The entries are found by position, so the count test catches an added
 * or lost entry and the index test catches reorderings that keep the count but move a chosen
 * entry.
 */
#include "common/text_tables.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

// Sizes as the lists and combo boxes expect them; a missing or extra entry shifts every index
// after it.
TEST(TextTables, EntryCounts) {
  EXPECT_EQ(std::size(gGraphScaleModeNames), 4u);
  EXPECT_EQ(std::size(gParamListColumns), 7u);
  EXPECT_EQ(std::size(gValueTypeNames), 3u);
  EXPECT_EQ(std::size(gAccessNames), 2u);
  // Indices 0 to 13; the text test below reads both ends of this table.
  EXPECT_EQ(std::size(gKalibrStepTexts), 14u);
  EXPECT_EQ(std::size(gFilterTypeNames), 3u);
  EXPECT_EQ(std::size(gAveragingNames), 2u);
  EXPECT_EQ(std::size(gEventListColumns), 9u);
  EXPECT_EQ(std::size(gValueListColumns), 10u);
  EXPECT_EQ(std::size(gNodeListColumns), 5u);
  EXPECT_EQ(std::size(gProtocolNames), 4u);
}

// Entries a caller reaches by code: the ends of each coded table and a few from the middle.
TEST(TextTables, TextsByIndex) {
  struct {
    const char* table;
    const char* text;
    const char* expected;
  } rows[] = {
      {"scale 2", gGraphScaleModeNames[2], "Среднее +-N%"},
      {"scale 3", gGraphScaleModeNames[3], "Ведомый"},
      {"step 0", gKalibrStepTexts[0], "Старт калибровки"},
      {"step 1", gKalibrStepTexts[1], "Не нажата кнопка ДОСТУП"},
      {"step 10", gKalibrStepTexts[10], "ВСЕ ЗНАЧЕНИЯ В ДОПУСКЕ"},
      {"step 11", gKalibrStepTexts[11], "Перекройте подачу воды(подстр.нуля)"},
      {"step 13", gKalibrStepTexts[13], "Подстройка нуля выполнена"},
      {"type 2", gValueTypeNames[2], "slong"},
      {"access 1", gAccessNames[1], "rw"},
      {"filter 2", gFilterTypeNames[2], "Тип 2 (сходящ.)"},
      {"averaging 1", gAveragingNames[1], "Отношения Q/U"},
      {"protocol 0", gProtocolNames[0], "Modbus RTU"},
      {"protocol 3", gProtocolNames[3], "Modbus TCP"},
      {"param list first", gParamListColumns[0], "№"},
      {"event list last", gEventListColumns[8], "Ошибки"},
      {"value list last", gValueListColumns[9], "Сопр.воды(кОм)"},
      {"node list last", gNodeListColumns[4], "Примечание"},
  };
  // EXPECT_STREQ compares characters; comparing the pointers would test addresses. The table label
  // names the failing row.
  for (const auto& r : rows) EXPECT_STREQ(r.text, r.expected) << r.table;
}

// The node list starts with the Latin letter N and the parameter list with the single character №,
// so the two headings cannot share one text.
TEST(TextTables, DeviceListNumberHeadingIsLatinN) {
  EXPECT_STREQ(gNodeListColumns[0], "N");
  EXPECT_STRNE(gNodeListColumns[0], gParamListColumns[0]);
}

}  // namespace
