#pragma once

// The rows of the device information page: the label and value text of each row from the meter's
// register image, and what editing a row asks for and writes. Plain functions, so that tests and
// other modules use them without a window.

#include <ctime>
#include <string>
#include <vector>

#include "engine/device_data.h"
#include "engine/param_descriptors.h"
#include "pages/plain/named_values.h"

// Row numbers of the information list (DeviceInfoRow).
namespace DeviceInfoRow {
inline constexpr int kChecksum = 0;
inline constexpr int kVersion = 1;
inline constexpr int kNetAddress = 2;
inline constexpr int kSerialNumber = 3;
inline constexpr int kBuildDate = 4;
inline constexpr int kAccessLevel = 5;
inline constexpr int kPulseWeight = 6;
inline constexpr int kOutputModeF1 = 7;
inline constexpr int kOutputModeF2 = 8;
inline constexpr int kSensitivity = 9;
inline constexpr int kComparatorF1 = 10;
inline constexpr int kComparatorF2 = 11;
inline constexpr int kClock = 12;
inline constexpr int kClockCorrection = 13;
inline constexpr int kPumpPeriod = 29;
}  // namespace DeviceInfoRow

// The length of the "Дата ПО" text field.
inline constexpr int kBuildDateBytes = gParamDescriptors[ParamNumber::kBuildDate].m_Length;

// Status bit 0 (register 6): the meter has a clock worth reading.
bool gHasDeviceClock(const RegisterImage& image);

// The meter's clock as the image holds it. valid: status bit 0 is set and the six fields are
// packed BCD digits that name a real date and time.
struct DeviceClock {
  bool valid = false;
  int year = 0;  // four digits
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};
DeviceClock gDecodeDeviceClock(const RegisterImage& image);
// Seconds of the computer's clock minus the device's, both local calendar time; false when the
// device has no valid clock. A positive value means the device clock is behind.
bool gDeviceClockDifference(const RegisterImage& image, std::time_t now, int* diff);

// Access names of register 200's bits joined by ", "; "нет" when none is set.
std::string gAccessLevelText(int level, const CNamedValueArray& levels);
// The software build date: the text field up to its zero byte, control bytes left out.
std::string gBuildDateText(const RegisterImage& image);
// The magnitude of the signed clock-correction limit (register 410).
int gClockCorrectionLimit(const RegisterImage& image);

struct DeviceInfoLine {
  std::string label;
  std::string value;
};
// now: the computer's clock for the clock-correction row.
DeviceInfoLine gDeviceInfoLine(int row, const RegisterImage& image, const CNamedValueTables& tables,
                               std::time_t now);

// Every label the rows show and every name their values are made of, the longest access-level
// text included: what the page's columns must hold.
std::vector<std::string> gDeviceInfoTexts(const CNamedValueTables& tables);

// What editing a row asks for: the numeric entry's label, initial value and range, and the
// parameter the value is written as.
struct ParamEditPlan {
  int row = -1;
  int paramNumber = 0;
  bool real = false;
  std::string label;
  long long initial = 0;
  long long min = 0;
  long long max = 0;
  double realInitial = 0;
  double realMin = 0;
  double realMax = 0;
};

// False when the row is not open to editing, or (clock correction) the device clock is missing or
// invalid. clockDiff: the difference the page showed last.
bool gPlanParamEdit(int row, const RegisterImage& read, int clockDiff, ParamEditPlan* plan);
// Puts the entered value (integer or real, by the plan) at the parameter's registers of the edit
// image.
void gApplyParamEdit(const ParamEditPlan& plan, long long value, double realValue, RegisterImage* edit);
