#include "pages/plain/device_info_rows.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "common/bytes.h"
#include "common/encoding.h"
#include "common/format.h"
#include "common/str_format.h"
#include "engine/param_descriptors.h"

namespace {

enum class RowKind {
  Hex16,         // "0x%.4X"
  Version,       // "%.2d.%.2d" of high and low byte
  VersionPlain,  // "%d.%d"
  Unsigned16,    // "%d"
  Signed32,      // "%d" of two registers
  BuildDate,
  Access,
  FloatText4,
  FloatText5,
  FloatAuto,
  Number,        // gFormatNumber (7, 16, FALSE)
  OutputMode,    // first match of the low byte
  Name,          // last match of the whole register
  PumpPeriod,    // as Name, the register's value when no entry matches
  Clock,
  ClockCorrection,
};

struct RowDef {
  const char* label;
  int reg;
  RowKind kind;
  CNamedValueArray CNamedValueTables::*table;
};

constexpr RowDef kRows[kDeviceInfoRowCount] = {
    {"Контрольная сумма программы", ParamRegister::kChecksum, RowKind::Hex16, nullptr},
    {"Версия ПО", ParamRegister::kFirmware, RowKind::Version, nullptr},
    {"Сетевой адрес", ParamRegister::kNetAddress, RowKind::Unsigned16, nullptr},
    {"Серийный номер", ParamRegister::kSerial, RowKind::Signed32, nullptr},
    {"Дата сборки ПО", ParamRegister::kBuildDate, RowKind::BuildDate, nullptr},
    {"Уровень доступа", ParamRegister::kAccessLevel, RowKind::Access, &CNamedValueTables::m_arrAccessLevels},
    {"Вес импульса (л/имп.)", ParamRegister::kPulseWeight, RowKind::FloatText4, nullptr},
    {"Режим выхода F1", ParamRegister::kOutputF1, RowKind::OutputMode, &CNamedValueTables::m_arrOutputModes},
    {"Режим выхода F2", ParamRegister::kOutputF2, RowKind::OutputMode, &CNamedValueTables::m_arrOutputModes},
    {"Порог чувствительности (м3/ч)", ParamRegister::kZone, RowKind::Number, nullptr},
    {"Порог компаратора F1 (м3/ч)", ParamRegister::kComparatorF1, RowKind::Number, nullptr},
    {"Порог компаратора F2 (м3/ч)", ParamRegister::kComparatorF2, RowKind::Number, nullptr},
    {"Дата/время", ParamRegister::kClock, RowKind::Clock, nullptr},
    {"Коррекция часов", ParamRegister::kClockLimit, RowKind::ClockCorrection, nullptr},
    {"Тест 500 Гц", ParamRegister::kTest500Hz, RowKind::Name, &CNamedValueTables::m_arrTest500Hz},
    {"Диаметр условный (мм)", ParamRegister::kDiameter, RowKind::Name, &CNamedValueTables::m_arrDiameters},
    {"Класс", ParamRegister::kClass, RowKind::Name, &CNamedValueTables::m_arrClasses},
    {"Максимальный расход (м3/ч)", ParamRegister::kMaxFlow, RowKind::Unsigned16, nullptr},
    {"Калибр. коэф. A", ParamRegister::kCoefK, RowKind::FloatText5, nullptr},
    {"Калибр. коэф. B", ParamRegister::kCoefB, RowKind::FloatAuto, nullptr},
    {"Установка нуля", ParamRegister::kZeroSetting, RowKind::Number, nullptr},
    {"Версия ПО реальная ***", ParamRegister::kFirmwareReal, RowKind::VersionPlain, nullptr},
    {"Регистр состояния ***", ParamRegister::kStatus, RowKind::Hex16, nullptr},
    {"Значение Q1 (м3/ч)", ParamRegister::kQ1, RowKind::Number, nullptr},
    {"Значение U1", ParamRegister::kU1, RowKind::Number, nullptr},
    {"Значение Q2 (м3/ч)", ParamRegister::kQ2, RowKind::Number, nullptr},
    {"Значение U2", ParamRegister::kU2, RowKind::Number, nullptr},
    {"Имитация показаний расхода (м3/ч)", ParamRegister::kFlowSimulation, RowKind::Number, nullptr},
    {"ID платы", ParamRegister::kBoardId, RowKind::Signed32, nullptr},
    {"Период накачки (мс)", ParamRegister::kPumpPeriod, RowKind::PumpPeriod, &CNamedValueTables::m_arrPumpPeriods},
};

constexpr const char* kClockFormat = "%.2d.%.2d.%.2d %.2d:%.2d:%.2d";
constexpr const char* kClockCorrectionLabel = "Коррекция часов (+-%d сек.)";
constexpr const char* kClockCorrectionNoClock = "Коррекция часов (сек.)";
constexpr const char* kComparatorLabel = "Порог компаратора F%d";

bool isBcd(BYTE b) { return (b >> 4) <= 9 && (b & 0x0F) <= 9; }

int daysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// The device time as a local calendar time; -1 when the system cannot represent it.
std::time_t deviceTime(const DeviceClock& c) {
  std::tm t{};
  t.tm_year = c.year - 1900;
  t.tm_mon = c.month - 1;
  t.tm_mday = c.day;
  t.tm_hour = c.hour;
  t.tm_min = c.minute;
  t.tm_sec = c.second;
  t.tm_isdst = -1;  // daylight saving as the system knows it for that date
  return std::mktime(&t);
}

std::string nameOf(const CNamedValueArray& table, int index, const std::string& fallback) {
  return index >= 0 ? table[index].name : fallback;
}

std::string clockText(const RegisterImage& image) {
  const DeviceClock c = gDecodeDeviceClock(image);
  if (!c.valid) return kNoValueText;
  return gFormat(kClockFormat, c.day, c.month, c.year, c.hour, c.minute, c.second);
}

DeviceInfoLine clockCorrectionLine(const RegisterImage& image, std::time_t now) {
  if (!gHasDeviceClock(image)) return {kClockCorrectionNoClock, kNoValueText};
  DeviceInfoLine line{gFormat(kClockCorrectionLabel, gClockCorrectionLimit(image)), kNoValueText};
  int diff = 0;
  if (gDeviceClockDifference(image, now, &diff)) line.value = gFormat("%d", diff);
  return line;
}

std::string valueText(const RowDef& def, const RegisterImage& image, const CNamedValueTables& tables) {
  const WORD w = image.GetU16(def.reg);
  switch (def.kind) {
    case RowKind::Hex16: return gFormat("0x%.4X", w);
    case RowKind::Version: return gFormat("%.2d.%.2d", w >> 8, w & 0xFF);
    case RowKind::VersionPlain: return gFormat("%d.%d", w >> 8, w & 0xFF);
    case RowKind::Unsigned16: return gFormat("%d", w);
    case RowKind::Signed32: return gFormat("%d", static_cast<int>(static_cast<std::int32_t>(image.GetU32(def.reg))));
    case RowKind::BuildDate: return gBuildDateText(image);
    case RowKind::Access: return gAccessLevelText(w, tables.*def.table);
    case RowKind::FloatText4: return gFloatToText4(image.GetFloat(def.reg));
    case RowKind::FloatText5: return gFloatToText5(image.GetFloat(def.reg));
    case RowKind::FloatAuto: return gFloatToTextAuto(image.GetFloat(def.reg));
    case RowKind::Number: return gFormatNumber(image.GetFloat(def.reg), 7, 16, FALSE);
    case RowKind::OutputMode: {
      const CNamedValueArray& t = tables.*def.table;
      return nameOf(t, t.FindFirst(w & 0xFF), kTextUnknownValue);
    }
    case RowKind::Name: {
      const CNamedValueArray& t = tables.*def.table;
      return nameOf(t, t.FindLast(w), kTextUnknownValue);
    }
    case RowKind::PumpPeriod: {
      const CNamedValueArray& t = tables.*def.table;
      return nameOf(t, t.FindLast(w), gFormat("%s (%d)", kTextUnknownValue, w));
    }
    case RowKind::Clock: return clockText(image);
    case RowKind::ClockCorrection: break;
  }
  return std::string();
}

}  // namespace

bool gHasDeviceClock(const RegisterImage& image) { return (image.GetU16(ParamRegister::kStatus) & 1) != 0; }

DeviceClock gDecodeDeviceClock(const RegisterImage& image) {
  DeviceClock c;
  if (!gHasDeviceClock(image)) return c;
  const BYTE* b = image.At(ParamRegister::kClock);
  for (int i = 0; i < 6; ++i)
    if (!isBcd(b[i])) return c;
  c.second = gBcdToByte(b[0]);
  c.minute = gBcdToByte(b[1]);
  c.hour = gBcdToByte(b[2]);
  c.day = gBcdToByte(b[3]);
  c.month = gBcdToByte(b[4]);
  c.year = 2000 + gBcdToByte(b[5]);
  // A field out of its range would be carried into the next by the calendar and show a date the
  // meter never held.
  c.valid = c.second <= 59 && c.minute <= 59 && c.hour <= 23 && c.month >= 1 && c.month <= 12 && c.day >= 1 &&
            c.day <= daysInMonth(c.year, c.month);
  return c;
}

bool gDeviceClockDifference(const RegisterImage& image, std::time_t now, int* diff) {
  const DeviceClock c = gDecodeDeviceClock(image);
  if (!c.valid) return false;
  const std::time_t device = deviceTime(c);
  if (device == static_cast<std::time_t>(-1)) return false;
  const long long d = static_cast<long long>(now) - static_cast<long long>(device);
  constexpr long long kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
  *diff = static_cast<int>(d < kMin ? kMin : d > kMax ? kMax : d);
  return true;
}

std::string gAccessLevelText(int level, const CNamedValueArray& levels) {
  std::string text;
  for (const CNamedValue& v : levels) {
    if (v.value == 0 || (v.value & level) == 0) continue;
    if (!text.empty()) text += ", ";
    text += v.name;
  }
  return text.empty() ? std::string(kTextNoAccess) : text;
}

std::string gBuildDateText(const RegisterImage& image) {
  const BYTE* p = image.At(ParamRegister::kBuildDate);
  std::string raw;
  for (int i = 0; i < kBuildDateBytes && p[i] != 0; ++i)
    if (p[i] >= 0x20 && p[i] != 0x7F) raw.push_back(static_cast<char>(p[i]));
  // The meter writes its texts in the Windows Cyrillic code page.
  return gCp1251ToUtf8(raw);
}

int gClockCorrectionLimit(const RegisterImage& image) {
  return std::abs(static_cast<int>(image.GetI16(ParamRegister::kClockLimit)));
}

DeviceInfoLine gDeviceInfoLine(int row, const RegisterImage& image, const CNamedValueTables& tables,
                               std::time_t now) {
  if (row < 0 || row >= kDeviceInfoRowCount) return {};
  const RowDef& def = kRows[row];
  if (def.kind == RowKind::ClockCorrection) return clockCorrectionLine(image, now);
  return {def.label, valueText(def, image, tables)};
}

bool gPlanParamEdit(int row, const RegisterImage& read, int clockDiff, ParamEditPlan* plan) {
  ParamEditPlan p;
  p.row = row;
  switch (row) {
    case DeviceInfoRow::kNetAddress:
      p.paramNumber = ParamNumber::kNetAddress;
      p.label = "Сетевой адрес";
      p.initial = read.GetU16(ParamRegister::kNetAddress);
      p.min = 0;
      p.max = 255;
      break;
    case DeviceInfoRow::kComparatorF1:
    case DeviceInfoRow::kComparatorF2: {
      const bool first = row == DeviceInfoRow::kComparatorF1;
      p.paramNumber = first ? ParamNumber::kComparatorF1 : ParamNumber::kComparatorF2;
      p.real = true;
      p.label = gFormat(kComparatorLabel, first ? 1 : 2);
      p.realInitial = read.GetFloat(first ? ParamRegister::kComparatorF1 : ParamRegister::kComparatorF2);
      // The value goes to the meter as a 32-bit float, which cannot hold more.
      p.realMin = -FLT_MAX;
      p.realMax = FLT_MAX;
      break;
    }
    case DeviceInfoRow::kClockCorrection: {
      if (!gDecodeDeviceClock(read).valid) return false;
      const int limit = gClockCorrectionLimit(read);
      p.paramNumber = ParamNumber::kClockCorrection;
      p.label = "Величина коррекции";
      // The correction goes to one signed register: a limit of 32768 (410 holding -32768) would
      // let +32768 through, which the meter reads as -32768.
      p.min = std::max<long long>(-limit, std::numeric_limits<std::int16_t>::min());
      p.max = std::min<long long>(limit, std::numeric_limits<std::int16_t>::max());
      p.initial = clockDiff < p.min ? p.min : clockDiff > p.max ? p.max : clockDiff;
      break;
    }
    default:
      return false;
  }
  *plan = p;
  return true;
}

void gApplyParamEdit(const ParamEditPlan& plan, long long value, double realValue, RegisterImage* edit) {
  switch (plan.row) {
    case DeviceInfoRow::kNetAddress:
      edit->SetU16(ParamRegister::kNetAddress, static_cast<WORD>(value & 0xFFFF));
      break;
    case DeviceInfoRow::kComparatorF1:
    case DeviceInfoRow::kComparatorF2: {
      // The entry was checked against the float's range; clamp anyway so the narrowing is defined.
      const double v = realValue < -FLT_MAX ? -FLT_MAX : realValue > FLT_MAX ? FLT_MAX : realValue;
      const int reg =
          plan.row == DeviceInfoRow::kComparatorF1 ? ParamRegister::kComparatorF1 : ParamRegister::kComparatorF2;
      edit->SetFloat(reg, static_cast<float>(v));
      break;
    }
    case DeviceInfoRow::kClockCorrection:
      edit->SetU16(ParamRegister::kClockCorrection, static_cast<WORD>(value & 0xFFFF));
      break;
    default:
      break;
  }
}

std::vector<std::string> gDeviceInfoTexts(const CNamedValueTables& tables) {
  // The clock-correction row names its limit only while the meter has a clock.
  RegisterImage withClock;
  withClock.SetU16(ParamRegister::kStatus, 1);
  withClock.SetI16(ParamRegister::kClockLimit, -32768);
  std::vector<std::string> texts;
  for (const RegisterImage& image : {RegisterImage{}, withClock})
    for (int row = 0; row < kDeviceInfoRowCount; ++row) texts.push_back(gDeviceInfoLine(row, image, tables, 0).label);
  for (const CNamedValueArray* table : {&tables.m_arrOutputModes, &tables.m_arrDiameters, &tables.m_arrClasses,
                                        &tables.m_arrFilterTypes, &tables.m_arrFilterOrders, &tables.m_arrAccessLevels,
                                        &tables.m_arrTest500Hz, &tables.m_arrPumpPeriods})
    for (const CNamedValue& v : *table) texts.push_back(v.name);
  int allLevels = 0;
  for (const CNamedValue& v : tables.m_arrAccessLevels) allLevels |= v.value;
  texts.push_back(gAccessLevelText(allLevels, tables.m_arrAccessLevels));
  texts.push_back(kTextUnknownValue);
  return texts;
}
