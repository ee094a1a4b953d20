#pragma once

// Codes of the meter's registers and the names the program shows for them. The tables are plain
// data, so the engine, the pages and the passport read them without a page object.

#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/window_services.h"

struct CNamedValue {
  std::string name;
  int value = 0;
};

// Lookups are linear, in insertion order.
class CNamedValueArray {
 public:
  CNamedValueArray() = default;
  CNamedValueArray(std::initializer_list<CNamedValue> items) : m_Items(items) {}

  void Add(const std::string& name, int value) { m_Items.push_back({name, value}); }
  void RemoveAll() { m_Items.clear(); }
  int GetSize() const { return static_cast<int>(m_Items.size()); }
  const CNamedValue& operator[](int i) const { return m_Items[static_cast<size_t>(i)]; }
  // Index of the first or the last entry with this value; -1 when none.
  int FindFirst(int value) const;
  int FindLast(int value) const;

  std::vector<CNamedValue>::const_iterator begin() const { return m_Items.begin(); }
  std::vector<CNamedValue>::const_iterator end() const { return m_Items.end(); }

 private:
  std::vector<CNamedValue> m_Items;
};

inline constexpr const char* kTextUnknownValue = "unknown value";
// The name of access level 0, also shown when register 200 names no level.
inline constexpr const char* kTextNoAccess = "нет";

// The value-name tables of the information page, in its order. The passport picks its output-mode
// picture by the index in m_arrOutputModes, so the order of that table is part of its meaning.
struct CNamedValueTables {
  CNamedValueArray m_arrOutputModes;
  CNamedValueArray m_arrDiameters;    // nominal diameter, mm
  CNamedValueArray m_arrClasses;      // accuracy class as its character code; " " no class
  CNamedValueArray m_arrFilterTypes;
  CNamedValueArray m_arrFilterOrders;
  CNamedValueArray m_arrAccessLevels;  // AccessLevel bits
  CNamedValueArray m_arrTest500Hz;
  CNamedValueArray m_arrPumpPeriods;   // ms

  CNamedValueTables();
};

// One shared, read-only set of the tables.
const CNamedValueTables& gNamedValueTables();

// The access-level table as the engine names the levels a write lacks.
std::vector<AccessLevelName> gAccessLevelNames();

// Which information rows each category of the section tree shows: entry r is 1 when row r
// belongs to it. Categories 0 "Параметры" and 3 "Конфигурирование" have tree items; 4 holds every
// row that no other mask holds.
inline constexpr int kDeviceInfoRowCount = 30;
inline constexpr int kParamCategoryCount = 5;
using DeviceInfoMask = std::array<int, kDeviceInfoRowCount>;

namespace ParamCategory {
inline constexpr int kParameters = 0;
inline constexpr int kNone = 1;
inline constexpr int kConfiguring = 3;
inline constexpr int kRest = 4;
}  // namespace ParamCategory

std::array<DeviceInfoMask, kParamCategoryCount> gMakeDeviceInfoMasks();
// A category outside 0 to 4 shows no rows (mask 1).
const DeviceInfoMask& gDeviceInfoMask(int category);
