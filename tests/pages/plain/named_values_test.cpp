// The value-name tables and the category masks as the engine and the passport read them.

#include "pages/plain/named_values.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<int> rowsOf(int category) {
  std::vector<int> rows;
  const DeviceInfoMask& mask = gDeviceInfoMask(category);
  for (int r = 0; r < kDeviceInfoRowCount; ++r)
    if (mask[static_cast<size_t>(r)] != 0) rows.push_back(r);
  return rows;
}

TEST(DeviceInfoMasks, RowsOfEachCategory) {
  struct Case {
    int category;
    std::vector<int> rows;
  } cases[] = {
      {0, {0, 1, 3, 5, 15, 17, 18, 19, 28}},
      {1, {}},
      {2, {14, 27}},
      {3, {2, 6, 7, 8, 9, 10, 11, 12, 13, 16}},
      {4, {4, 20, 21, 22, 23, 24, 25, 26, 29}},
      {5, {}},
      {-1, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(rowsOf(c.category), c.rows) << c.category;
}

TEST(NamedValues, FirstAndLastMatchAndTheOrderCallersIndex) {
  CNamedValueArray a{{"x", 1}, {"y", 2}, {"z", 1}};
  a.Add("w", 7);
  EXPECT_EQ(a.FindFirst(1), 0);
  EXPECT_EQ(a.FindLast(1), 2);
  EXPECT_EQ(a.FindFirst(7), 3);
  EXPECT_EQ(a.FindFirst(5), -1);
  EXPECT_EQ(a.FindLast(5), -1);
  // The passport picks its output-mode picture by this index.
  const CNamedValueArray& modes = gNamedValueTables().m_arrOutputModes;
  ASSERT_EQ(modes.GetSize(), 9);
  EXPECT_EQ(modes.FindFirst(0x60), 0);
  EXPECT_EQ(modes.FindFirst(0x81), 7);
  EXPECT_EQ(modes.FindFirst(2), 8);
}

TEST(NamedValues, AccessLevelNamesForTheEngine) {
  const std::vector<AccessLevelName> names = gAccessLevelNames();
  ASSERT_EQ(names.size(), 4u);
  const std::pair<int, const char*> expected[] = {{0, "нет"}, {1, "пароль"}, {2, "ключ"}, {4, "кнопка"}};
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(names[i].value, expected[i].first);
    EXPECT_EQ(names[i].name, expected[i].second);
  }
}

}  // namespace
