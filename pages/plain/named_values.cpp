#include "pages/plain/named_values.h"

int CNamedValueArray::FindFirst(int value) const {
  for (size_t i = 0; i < m_Items.size(); ++i)
    if (m_Items[i].value == value) return static_cast<int>(i);
  return -1;
}

int CNamedValueArray::FindLast(int value) const {
  for (size_t i = m_Items.size(); i-- > 0;)
    if (m_Items[i].value == value) return static_cast<int>(i);
  return -1;
}

CNamedValueTables::CNamedValueTables()
    : m_arrOutputModes{{"Реверсный режим (прям.сигнал)", 0x60},   {"Реверсный режим (инв.сигнал)", 0xE0},
                       {"Измер.прям.потока (прям.сигнал)", 0x20}, {"Измер.прям.потока (инв.сигнал)", 0xA0},
                       {"Измер.обр.потока (прям.сигнал)", 0x40},  {"Измер.обр.потока (инв.сигнал)", 0xC0},
                       {"Компаратор (прямой)", 1},                {"Компаратор (инверсный)", 0x81},
                       {"Флаг ошибки измерений", 2}},
      m_arrDiameters{{"15", 15}, {"20", 20}, {"32", 32},   {"40", 40},  {"50", 50},
                     {"65", 65}, {"80", 80}, {"100", 100}, {"150", 150}},
      m_arrClasses{{"A", 65}, {"B", 66}, {"C", 67}, {" ", 32}},
      m_arrFilterTypes{{"Тип фильтра 1", 0}, {"Тип фильтра 2", 1}, {"Тип фильтра 3", 2}},
      m_arrFilterOrders{{"1-го порядка", 0}, {"2-го порядка", 1}, {"3-го порядка", 2}},
      m_arrAccessLevels{{kTextNoAccess, 0}, {"пароль", 1}, {"ключ", 2}, {"кнопка", 4}},
      m_arrTest500Hz{{"выкл.", 0}, {"вкл.", 1}},
      m_arrPumpPeriods{{"40", 40}, {"60", 60}, {"80", 80}} {}

const CNamedValueTables& gNamedValueTables() {
  static const CNamedValueTables tables;
  return tables;
}

std::vector<AccessLevelName> gAccessLevelNames() {
  std::vector<AccessLevelName> out;
  for (const CNamedValue& v : gNamedValueTables().m_arrAccessLevels) out.push_back({v.value, v.name});
  return out;
}

namespace {

struct CategoryRows {
  int category;
  std::initializer_list<int> rows;
};
const CategoryRows kCategoryRows[] = {
    {ParamCategory::kParameters, {0, 1, 3, 5, 15, 17, 18, 19, 28}},
    {2, {14, 27}},
    {ParamCategory::kConfiguring, {2, 6, 7, 8, 9, 10, 11, 12, 13, 16}},
};

}  // namespace

std::array<DeviceInfoMask, kParamCategoryCount> gMakeDeviceInfoMasks() {
  std::array<DeviceInfoMask, kParamCategoryCount> masks{};
  for (const CategoryRows& c : kCategoryRows)
    for (int r : c.rows) masks[static_cast<size_t>(c.category)][static_cast<size_t>(r)] = 1;
  for (size_t r = 0; r < kDeviceInfoRowCount; ++r) {
    bool held = false;
    for (int c = 0; c < ParamCategory::kRest; ++c) held = held || masks[static_cast<size_t>(c)][r] != 0;
    masks[ParamCategory::kRest][r] = held ? 0 : 1;
  }
  return masks;
}

const DeviceInfoMask& gDeviceInfoMask(int category) {
  static const std::array<DeviceInfoMask, kParamCategoryCount> masks = gMakeDeviceInfoMasks();
  if (category < 0 || category >= kParamCategoryCount) category = ParamCategory::kNone;
  return masks[static_cast<size_t>(category)];
}
