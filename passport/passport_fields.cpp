#include "passport/passport_fields.h"

#include <vector>

#include "common/bytes.h"
#include "common/format.h"
#include "common/str_format.h"
#include "engine/param_descriptors.h"
#include "pages/plain/device_info_rows.h"
#include "pages/plain/named_values.h"
#include "passport/passport_art.h"

namespace {

// The meter's clock: second, minute, hour, day, month, year - 2000.
constexpr int kClockHourByte = 2 * ParamRegister::kClock + 2;
// Status bit 0: the archive module, with its clock, is fitted.
constexpr WORD kStatusArchiveModule = 1;
constexpr int kVerificationYears = 4;
constexpr WORD kNoClassCode = ' ';

// Quotes are part of the text: day 5, month 3, year 24, hour 9 give "05.03.24 09".
std::string quotedClock(int day, int month, int year2, int hour) {
  return gFormat("\"%.2d.%.2d.%.2d %.2d\"", day, month, year2, hour);
}

void addDifference(std::vector<std::string>& out, std::string text) { out.push_back(std::move(text)); }

std::string outputModeDifference(int output, int meter, int set) {
  return gFormat("Режим выхода F%d: \"%s\" (д.б. \"%s\")", output, gOutputModeName(meter).c_str(),
                 gOutputModeName(set).c_str());
}

// The table's blank entry stands for no class, so a meter holding it fails just like one with a
// code the table lacks.
bool hasAccuracyClass(WORD code) {
  for (const CNamedValue& c : gNamedValueTables().m_arrClasses)
    if (c.value != kNoClassCode && c.value == code) return true;
  return false;
}

}  // namespace

std::array<std::string, kPassportFieldCount> gPassportFieldTexts(const RegisterImage& image,
                                                                 const PassportPeople& people) {
  // The order is the field order of kPassportFieldPlaces: text i is printed in box i. The serial
  // is padded to six digits, 1234 becoming 001234, and longer numbers keep all their digits.
  return {
      gFormat("%d", image.GetU16(ParamRegister::kDiameter)),
      gFormat("%d", image.GetU16(ParamRegister::kMaxFlow)),
      gDeviceClassText(image),
      gFormat("%d", image.GetU16(ParamRegister::kStatus) & kStatusArchiveModule),
      gFormat("%.6u", image.GetU32(ParamRegister::kSerial)),
      people.qcName,
      people.qcDate,
      people.executorDate,
      gFloatToText4(image.GetFloat(ParamRegister::kPulseWeight)),
      gFloatToText5(image.GetFloat(ParamRegister::kCoefK)),
      gFloatToTextAuto(image.GetFloat(ParamRegister::kCoefB)),
      people.executorName,
      people.verificationDate,
      kTextVerificationPassed,
      people.nextVerificationDate,
      people.verifierName,
      people.packerName,
      people.packingDate,
  };
}

int gOutputModeBitmap(WORD mode) {
  // The whole word is looked up here, high byte included, whereas gOutputModeName masks it off.
  const int k = gNamedValueTables().m_arrOutputModes.FindFirst(mode);
  return k >= 0 ? IDB_OUTPUT_MODE_FIRST + k : 0;
}

std::string gOutputModeName(int code) {
  const CNamedValueArray& modes = gNamedValueTables().m_arrOutputModes;
  const int k = modes.FindFirst(code & 0xFF);
  return k >= 0 ? modes[k].name : kTextUnknownValue;
}

BOOL gCheckDeviceSettings(const BaseParamSet& s, const RegisterImage& image, const LocalTime& now, std::string& out) {
  std::vector<std::string> diffs;
  const WORD du = image.GetU16(ParamRegister::kDiameter);
  if (du != s.DU) addDifference(diffs, gFormat("ДУ %d: (д.б. %d)", du, s.DU));
  const WORD gmax = image.GetU16(ParamRegister::kMaxFlow);
  if (gmax != s.GMAX) addDifference(diffs, gFormat("Макс.расход %d: (д.б. %d)", gmax, s.GMAX));
  const float weight = image.GetFloat(ParamRegister::kPulseWeight);
  // Compared exactly, with no tolerance; a NaN from the meter equals nothing and is therefore
  // reported.
  if (weight != s.IMPULSE_WEIGHT)
    addDifference(diffs, gFormat("Вес импульса %f: (д.б. %f)", weight, static_cast<double>(s.IMPULSE_WEIGHT)));
  const float zone = image.GetFloat(ParamRegister::kZone);
  if (zone != s.ZONE)
    addDifference(diffs, gFormat("Порог чувств.: %f (д.б. %f)", zone, static_cast<double>(s.ZONE)));
  const WORD f1 = image.GetU16(ParamRegister::kOutputF1);
  if (f1 != s.F1) addDifference(diffs, outputModeDifference(1, f1, s.F1));
  const WORD f2 = image.GetU16(ParamRegister::kOutputF2);
  if (f2 != s.F2) addDifference(diffs, outputModeDifference(2, f2, s.F2));
  // The set has no say in the class; the meter just needs a known one.
  if (!hasAccuracyClass(image.GetU16(ParamRegister::kClass))) addDifference(diffs, "Не задан класс точности");
  if (image.GetU16(ParamRegister::kStatus) & kStatusArchiveModule) {
    // Starts at the hour, so minutes and seconds do not count: 14:02 against 14:58 agrees, 13:59
    // against 14:00 does not. The bytes are BCD, 0x23 meaning 23.
    const BYTE* clock = image.m_Bytes + kClockHourByte;
    const int hour = gBcdToByte(clock[0]);
    const int day = gBcdToByte(clock[1]);
    const int month = gBcdToByte(clock[2]);
    const int year2 = gBcdToByte(clock[3]);
    const int nowYear2 = now.year - 2000;
    if (day != now.day || month != now.month || year2 != nowYear2 || hour != now.hour)
      addDifference(diffs, "Дата/время: " + quotedClock(day, month, year2, hour) + " (д.б. " +
                               quotedClock(now.day, now.month, nowYear2, now.hour) + ")");
  }
  out.clear();
  for (size_t i = 0; i < diffs.size(); ++i) out += (i ? ", " : "") + diffs[i];
  // Each difference carries fixed words, so out is empty exactly when none was found.
  return out.empty() ? TRUE : FALSE;
}

// Day and month pass through unchecked and the year is printed as given plus 4: 5, 3, 2021 gives
// 05.03.2025. The caller must pass the full year to get four digits.
std::string gNextVerificationText(int day, int month, int year) {
  return gFormat("%.2d.%.2d.%.2d", day, month, year + kVerificationYears);
}
