#include "pages/plain/current_lines.h"

#include "common/format.h"
#include "common/str_format.h"
#include "common/text_tables.h"
#include "engine/param_descriptors.h"
#include "pages/plain/debug_params.h"
#include "pages/plain/device_info_rows.h"

namespace {

enum class LineKind { Float, Double, Clock, Minutes, ErrorWord };

struct LineDef {
  const char* label;
  int reg;
  LineKind kind;
};

constexpr LineDef kLines[kCurrentLineCount] = {
    {"Расход (м3/ч)", ParamRegister::kFlow, LineKind::Float},
    {"Код АЦП", ParamRegister::kAdcCode, LineKind::Float},
    {"Интеграл + (м3)", ParamRegister::kIntegralPlus, LineKind::Double},
    {"Интеграл - (м3)", ParamRegister::kIntegralMinus, LineKind::Double},
    {"Дата/Время", ParamRegister::kClock, LineKind::Clock},
    {"Время наработки (ч.:мин.)", ParamRegister::kOperatingTime, LineKind::Minutes},
    {"Время наработки при ошибке (ч.:мин.)", ParamRegister::kErrorTime, LineKind::Minutes},
    {"Код ошибки", ParamRegister::kErrorCode, LineKind::ErrorWord},
};

constexpr const char* kClockFormat = "%.2d.%.2d.%.2d %.2d:%.2d:%.2d";
constexpr const char* kTrendFormat = "+%d   -%d";
constexpr const char* kToleranceFormat = "В допуске %d из %d точек";
constexpr int kStepCount = sizeof gKalibrStepTexts / sizeof gKalibrStepTexts[0];

std::string clockText(const RegisterImage& image) {
  const DeviceClock c = gDecodeDeviceClock(image);
  if (!c.valid) return kNoValueText;
  return gFormat(kClockFormat, c.day, c.month, c.year, c.hour, c.minute, c.second);
}

std::string minutesText(DWORD minutes) { return gFormat("%uч:%uмин", minutes / 60, minutes % 60); }

}  // namespace

CurrentLine gCurrentLine(int line, const RegisterImage& image) {
  if (line < 0 || line >= kCurrentLineCount) return {};
  const LineDef& def = kLines[line];
  std::string value;
  switch (def.kind) {
    case LineKind::Float: value = gFormatNumber(image.GetFloat(def.reg), 7, 16, FALSE); break;
    case LineKind::Double: value = gReadingNumberText(image.GetDouble(def.reg)); break;
    case LineKind::Clock: value = clockText(image); break;
    case LineKind::Minutes: value = minutesText(image.GetU32(def.reg)); break;
    case LineKind::ErrorWord: value = gFormatErrorWord(image.GetU32(def.reg)); break;
  }
  return {def.label, value};
}

std::string gTrendText(const SampleRecord& current, int valueKind) {
  if (valueKind < 0 || valueKind >= kTrendCounters) return gFormat(kTrendFormat, 0, 0);
  return gFormat(kTrendFormat, current.m_Rises[valueKind], current.m_Falls[valueKind]);
}

std::string gKalibrStepText(int step, bool calibrating) {
  if (!calibrating || step < 0 || step >= kStepCount) return "";
  return gKalibrStepTexts[step];
}

std::string gToleranceText(int stableCount, int goodPointsCnt, bool calibrating) {
  return calibrating ? gFormat(kToleranceFormat, stableCount, goodPointsCnt) : "";
}
