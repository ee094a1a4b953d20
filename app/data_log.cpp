/*
 * Builds the log's header and data lines as tab-separated fields ended by CR LF. Header and line
 * are put together separately, so they must agree column for column: eight fields, twelve for each
 * of four meters, two integrals and, with the debug page, an empty field and the chosen columns.
 * Empty titles stand over empty values as spacers.
 */
#include "app/data_log.h"

#include <cmath>

#include "common/str_format.h"
#include "engine/param_descriptors.h"

namespace {

// This order must match the fields that gDataLogLine writes for each meter.
constexpr const char* kReferenceTitles[] = {
    "ВИРК счетчик(итог)", "ВИРК таймер(итог)", "", "ВИРК счетчик(дельта)", "ВИРК таймер(дельта)", "",
    "ВИРК счетчик(среднее)", "ВИРК таймер(среднее)", "", "ВИРК частота(мгн.)", "ВИРК расход(мгн.)", "",
};
constexpr double kExponentAbove = 1e9;

std::string real(const char* fmt, double v, bool decimalPoint) {
  std::string s = gFormat(fmt, v);
  // Every point is replaced, so fmt should yield a single number and no other text.
  if (!decimalPoint)
    for (char& c : s)
      if (c == '.') c = ',';
  return s;
}

void field(std::string& line, const std::string& text) { line += text + "\t"; }

std::string debugValue(const DataLogColumn& c, const RegisterImage& image, bool decimalPoint) {
  switch (c.type) {
    case DEVPARAM_FLOAT: {
      const double v = image.GetFloat(c.reg);
      // Only magnitudes above the limit take the exponent form: 2500000000 becomes 2.500000e+09,
      // while exactly 1e9 stays in plain digits.
      return real(std::fabs(v) > kExponentAbove ? "%e" : "%f", v, decimalPoint) + "\t";
    }
    case DEVPARAM_ULONG:
      return gFormat("%u", image.GetU32(c.reg)) + "\t";
    case DEVPARAM_SLONG:
      // The same 32 bits are read as signed, so 0xFFFFFFFF is logged as -1.
      return gFormat("%d", static_cast<int>(image.GetU32(c.reg))) + "\t";
    default:
      return "<error>";
  }
}

}  // namespace

DataLogCounter gDataLogCounterOf(const CounterBlock& b) {
  // The values are matched to the members of DataLogCounter by position, so reordering that struct
  // means reordering this list.
  return {b.Current.Count, b.Current.Ticks, b.LastRaw.dCount, b.LastRaw.dTicks, b.Delta.dCount, b.Delta.dTicks,
          b.Delta.Frequency};
}

std::string gDataLogHeader(bool debugPage, const std::vector<DataLogColumn>& columns) {
  std::string h;
  for (const char* t : {"Дата", "Время", "мс", "Расход", "Код АЦП", "Расход (фильтр)", "Код АЦП (фильтр)", ""}) field(h, t);
  for (int meter = 0; meter < 4; ++meter)
    for (const char* t : kReferenceTitles) field(h, t);
  field(h, "Интеграл+");
  field(h, "Интеграл-");
  if (debugPage) {
    field(h, "");
    for (const DataLogColumn& c : columns) field(h, c.name);
  }
  return h + "\r\n";
}

std::string gDataLogLine(const DataLogState& s) {
  const bool dp = s.decimalPoint;
  std::string l;
  field(l, gFormat("%.2d.%.2d.%.2d", s.time.day, s.time.month, s.time.year));
  field(l, gFormat("%.2d:%.2d:%.2d", s.time.hour, s.time.minute, s.time.second));
  field(l, gFormat("%.3d", s.time.millisecond));
  for (double v : {s.values.m_RawFlow, s.values.m_RawAdcCode, s.values.m_Flow, s.values.m_AdcCode}) field(l, real("%f", v, dp));
  field(l, "");
  for (int i = 0; i < 4; ++i) {
    const DataLogCounter& c = s.counters[i];
    field(l, gFormat("%u", c.count));
    field(l, gFormat("%u", c.ticks));
    field(l, "");
    // The cast makes the argument fit %llu on platforms where std::uint64_t is unsigned long.
    field(l, gFormat("%llu", static_cast<unsigned long long>(c.lastCount)));
    field(l, gFormat("%llu", static_cast<unsigned long long>(c.lastTicks)));
    field(l, "");
    field(l, gFormat("%llu", static_cast<unsigned long long>(c.avgCount)));
    field(l, gFormat("%llu", static_cast<unsigned long long>(c.avgTicks)));
    field(l, "");
    field(l, real("%f", c.frequency, dp));
    field(l, real("%f", s.values.m_RefFlow[i], dp));
    field(l, "");
  }
  field(l, real("%f", s.image.GetDouble(ParamRegister::kIntegralPlus), dp));
  field(l, real("%f", s.image.GetDouble(ParamRegister::kIntegralMinus), dp));
  if (s.debugPage) {
    field(l, "");
    for (const DataLogColumn& c : s.columns) l += debugValue(c, s.image, dp);
  }
  return l + "\r\n";
}
