#include "pages/plain/archive_records.h"

#include <cmath>
#include <cstring>
#include <ctime>

#include "common/bytes.h"
#include "common/checksums.h"
#include "common/format.h"
#include "common/str_format.h"
#include "engine/param_descriptors.h"

namespace {

constexpr double kExpThreshold = 1e9;

struct EventNameRow {
  BYTE code;
  const char* name;
};
constexpr EventNameRow kEventNames[] = {
    {0, "None"},      {3, "Вкл.пит."},       {4, "Перезапуск"},    {16, "Ош.стека"},      {17, "Ош.измерения"},
    {18, "Ош.часов"}, {19, "Первый запуск"}, {20, "Перепрошивка"}, {21, "Очистка стека"},
};

// Codes whose integer values read as hexadecimal: they carry bit patterns, not quantities.
constexpr BYTE kHexValueCodes[] = {3, 4, 16, 17, 19, 20, 21};

bool showsHex(BYTE code) {
  for (BYTE c : kHexValueCodes)
    if (c == code) return true;
  return false;
}

// Written parameters whose values are codes with names on the information page.
enum class NameTable { OutputModes, Diameters, Classes, FilterTypes, FilterOrders };
struct NamedParamRow {
  int paramNumber;
  NameTable table;
};
constexpr NamedParamRow kNamedParams[] = {
    {ParamNumber::kOutputF1, NameTable::OutputModes},   {ParamNumber::kOutputF2, NameTable::OutputModes},
    {ParamNumber::kDiameter, NameTable::Diameters},     {ParamNumber::kClass, NameTable::Classes},
    {ParamNumber::kFilterType, NameTable::FilterTypes}, {ParamNumber::kFilterOrder, NameTable::FilterOrders},
};

const CNamedValueArray* namedTable(int paramNumber, const CNamedValueTables& tables) {
  for (const NamedParamRow& row : kNamedParams) {
    if (row.paramNumber != paramNumber) continue;
    switch (row.table) {
      case NameTable::OutputModes: return &tables.m_arrOutputModes;
      case NameTable::Diameters: return &tables.m_arrDiameters;
      case NameTable::Classes: return &tables.m_arrClasses;
      case NameTable::FilterTypes: return &tables.m_arrFilterTypes;
      case NameTable::FilterOrders: return &tables.m_arrFilterOrders;
    }
  }
  return nullptr;
}

// The text of one 8-byte value field by its type, decimal or hexadecimal. Signed values narrower
// than 32 bits are widened with their sign first, so a negative byte shows eight hex digits.
std::string valueText(const BYTE* field, BYTE type, bool hex) {
  switch (static_cast<EventValueType>(type)) {
    case EventValueType::None: return "";
    case EventValueType::U8: return hex ? gFormat("0x%.2X", field[0]) : gFormat("%u", field[0]);
    case EventValueType::I8: {
      const int v = static_cast<std::int8_t>(field[0]);
      return hex ? gFormat("0x%.2X", static_cast<unsigned>(v)) : gFormat("%d", v);
    }
    case EventValueType::U16: return hex ? gFormat("0x%.4X", gGetLe16(field)) : gFormat("%u", gGetLe16(field));
    case EventValueType::I16: {
      const int v = static_cast<std::int16_t>(gGetLe16(field));
      return hex ? gFormat("0x%.4X", static_cast<unsigned>(v)) : gFormat("%d", v);
    }
    case EventValueType::U32: return hex ? gFormat("0x%.8X", gGetLe32(field)) : gFormat("%u", gGetLe32(field));
    case EventValueType::I32: {
      const DWORD bits = gGetLe32(field);
      return hex ? gFormat("0x%.8X", bits) : gFormat("%d", static_cast<std::int32_t>(bits));
    }
    case EventValueType::Float: return gRealText(gGetLeFloat(field));
    case EventValueType::U64: {
      const auto v = static_cast<unsigned long long>(gGetLe64(field));
      return hex ? gFormat("0x%.16llX", v) : gFormat("%llu", v);
    }
    case EventValueType::I64: {
      const auto bits = static_cast<unsigned long long>(gGetLe64(field));
      return hex ? gFormat("0x%.16llX", bits) : gFormat("%lld", static_cast<long long>(bits));
    }
    case EventValueType::Double: return gRealText(gGetLeDouble(field));
    case EventValueType::DateTime: return gClockText(field);
  }
  return gFormat("err type %u", type);
}

bool isIntegerType(BYTE type) { return type >= 1 && type <= 6; }

std::string valueName(const BYTE* field, BYTE type, const CNamedValueArray& table) {
  const int searched = isIntegerType(type) ? field[0] : 0;
  const int i = table.FindFirst(searched);
  if (i < 0 || table[i].name.empty()) return kTextUnknownValue;
  return table[i].name;
}

}  // namespace

std::uint64_t gGetLe64(const BYTE* p) {
  return static_cast<std::uint64_t>(gGetLe32(p)) | (static_cast<std::uint64_t>(gGetLe32(p + 4)) << 32);
}

float gGetLeFloat(const BYTE* p) {
  const DWORD bits = gGetLe32(p);
  float v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

double gGetLeDouble(const BYTE* p) {
  const std::uint64_t bits = gGetLe64(p);
  double v = 0;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

EventRecord EventRecord::FromBytes(const BYTE* p) {
  namespace o = EventRecordOffset;
  EventRecord r;
  r.m_SortKey = static_cast<std::int64_t>(gGetLe64(p + o::kSortKey));
  r.m_Event = p[o::kEvent];
  r.m_OperatingMinutes = gGetLe32(p + o::kOperatingMinutes);
  r.m_UnixTime = gGetLe32(p + o::kUnixTime);
  std::memcpy(r.m_Clock, p + o::kClock, kClockBytes);
  r.m_ValueType = p[o::kValueType];
  r.m_Register = gGetLe16(p + o::kRegister);
  std::memcpy(r.m_OldValue, p + o::kOldValue, kEventValueBytes);
  std::memcpy(r.m_NewValue, p + o::kNewValue, kEventValueBytes);
  std::memcpy(r.m_KeyUid, p + o::kKeyUid, kKeyUidBytes);
  r.m_Errors = gGetLe32(p + o::kErrors);
  r.m_OrderNumber = gGetLe32(p + o::kOrderNumber);
  return r;
}

ValueRecord ValueRecord::FromBytes(const BYTE* p) {
  namespace o = ValueRecordOffset;
  ValueRecord r;
  r.m_SortKey = static_cast<std::int64_t>(gGetLe64(p + o::kSortKey));
  r.m_OperatingMinutes = gGetLe32(p + o::kOperatingMinutes);
  std::memcpy(r.m_Clock, p + o::kClock, kClockBytes);
  r.m_IntegralPlus = gGetLeDouble(p + o::kIntegralPlus);
  r.m_IntegralMinus = gGetLeDouble(p + o::kIntegralMinus);
  r.m_Flow = gGetLeFloat(p + o::kFlow);
  r.m_Errors = gGetLe32(p + o::kErrors);
  r.m_ErrorMinutes = gGetLe32(p + o::kErrorMinutes);
  r.m_FlowMin = gGetLeFloat(p + o::kFlowMin);
  r.m_FlowMax = gGetLeFloat(p + o::kFlowMax);
  r.m_WaterResistance = gGetLeFloat(p + o::kWaterResistance);
  return r;
}

BOOL gIsRecordValid(const BYTE* record) { return gCheckCrc32(record, kRecordStride) ? TRUE : FALSE; }

std::int64_t gRecordSortKey(const BYTE* record) { return static_cast<std::int64_t>(gGetLe64(record)); }

void gSortRecords(BYTE* records, int count) {
  BYTE scratch[kRecordStride];
  for (int i = 0; i + 1 < count; ++i) {
    BYTE* a = records + static_cast<size_t>(i) * kRecordStride;
    for (int j = i + 1; j < count; ++j) {
      BYTE* b = records + static_cast<size_t>(j) * kRecordStride;
      if (gRecordSortKey(b) >= gRecordSortKey(a)) continue;
      std::memcpy(scratch, a, kRecordStride);
      std::memcpy(a, b, kRecordStride);
      std::memcpy(b, scratch, kRecordStride);
    }
  }
}

std::string gClockText(const BYTE* bcd) {
  return gFormat("%.2d.%.2d.%.2d %.2d:%.2d:%.2d", gBcdToByte(bcd[3]), gBcdToByte(bcd[4]), 2000 + gBcdToByte(bcd[5]),
                 gBcdToByte(bcd[2]), gBcdToByte(bcd[1]), gBcdToByte(bcd[0]));
}

std::string gMinutesText(DWORD minutes) { return gFormat("%uч:%uмин", minutes / 60, minutes % 60); }

std::string gUnixTimeText(DWORD seconds) {
  if (seconds == 0) return kNoValueText;
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return "error";
  return gFormat("%.2d.%.2d.%.2d %.2d:%.2d:%.2d", local.tm_mday, local.tm_mon + 1, local.tm_year + 1900 - 2000,
                 local.tm_hour, local.tm_min, local.tm_sec);
}

std::string gRealText(double value) {
  if (std::fabs(value) > kExpThreshold) return gFormat("%e", value);
  return gFormatNumber(value, 7, 16, FALSE);
}

std::string gFixedOrExpText(double value) {
  return std::fabs(value) > kExpThreshold ? gFormat("%e", value) : gFormat("%f", value);
}

std::string gWrittenParamName(WORD reg) {
  const int row = gFindParamDescriptorByReg(reg);
  if (row < 0) return gFormat("Write addr=%.4u", reg);
  return gParamDescriptors[row].m_Name;
}

std::string gEventName(BYTE code, WORD reg) {
  if (code == static_cast<BYTE>(EventCode::ParamWrite)) return gWrittenParamName(reg);
  for (const EventNameRow& row : kEventNames)
    if (row.code == code) return row.name;
  return gFormat("Тип %u", code);
}

EventValueTexts gEventValueTexts(const EventRecord& r, const CNamedValueTables& tables) {
  const bool hex = showsHex(r.m_Event);
  EventValueTexts t{valueText(r.m_OldValue, r.m_ValueType, hex), valueText(r.m_NewValue, r.m_ValueType, hex)};
  if (r.m_Event == static_cast<BYTE>(EventCode::MeasurementError)) {
    t.oldText = gFormatErrorWord(gGetLe32(r.m_OldValue));
    t.newText = gFormatErrorWord(gGetLe32(r.m_NewValue));
  }
  if (r.m_Event == static_cast<BYTE>(EventCode::ParamWrite)) {
    const int row = gFindParamDescriptorByReg(r.m_Register);
    if (const CNamedValueArray* table = row < 0 ? nullptr : namedTable(row, tables)) {
      t.oldText = valueName(r.m_OldValue, r.m_ValueType, *table);
      t.newText = valueName(r.m_NewValue, r.m_ValueType, *table);
    }
  }
  return t;
}
