/*
 * Moves the settings record between memory and its profile section, and derives from it what the
 * engine receives. Two tables tie entry names to record fields, so loading and saving walk the
 * same list and cannot disagree on a name; values kept per reference meter are handled in loops
 * beside them. Range checks happen on loading, while limits the engine needs are applied to a
 * separate copy, leaving the user's own numbers untouched. A last comparison tells whether the
 * reference inputs differ between two records.
 */
#include "app/tunes_settings.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include <QString>

#include "app/profile.h"
#include "common/str_format.h"
#include "common/text_tables.h"
#include "common/text_file.h"
#include "engine/counter_block.h"
#include "engine/frequencymeter.h"
#include "engine/device_data.h"

namespace {

const QString kSection = QString::fromUtf8(kTunesSection);
constexpr int kFixedReferencePort = 5000;
constexpr const char* kPermissionCodeEntry = "FreqPermissionCode";
// By default only the first meter has a counter input. The fallback is per meter: a stored 20
// loads as 0 for meter 0, but as -1 for meter 2.
constexpr int kDefaultCounter[kReferenceMeters] = {0, kNoCounter, kNoCounter, kNoCounter};

QString name(const char* fmt, int i) { return QString::fromStdString(gFormat(fmt, i)); }
// The first meter's entry carries no number: "FreqChanel", then "FreqChanel1" to "FreqChanel3".
// Numbering it too would miss the values already stored.
QString counterName(int i) { return i == 0 ? QStringLiteral("FreqChanel") : name("FreqChanel%d", i); }

void putInt(const char* entry, int v) { CProfile::WriteInt(kSection, QString::fromUtf8(entry), v); }
void putText(const QString& entry, const std::string& v) {
  CProfile::WriteString(kSection, entry, QString::fromStdString(v));
}

// A check box shows any stored value (ticked unless it is 0), so it takes every value.
constexpr IntRange kAnyValue{std::numeric_limits<int>::min(), std::numeric_limits<int>::max()};
// The upper limit follows the name table, so a filter type added there is accepted here without
// further change.
constexpr IntRange kFilterTypes{0, static_cast<int>(std::size(gFilterTypeNames)) - 1};
constexpr IntRange kCounters{kNoCounter, kLastCounter};

// The integer fields with their defaults and the ranges of their fields in the sheet.
struct IntField {
  const char* entry;
  // A pointer to member lets one loop serve both the fields of TunesSettings and those inherited
  // from TunesSnapshot.
  int TunesSettings::*field;
  int def;
  IntRange range;
};
// A new integer setting needs just a row here to be loaded and saved. The digit count sets the
// range: four digits for CurrentFilterOrder give 0..9999, so a stored 12345 or -1 loads as 16.
constexpr IntField kIntFields[] = {
    {"FreqPresent", &TunesSettings::FreqPresent, 0, kAnyValue},
    {"FreqMaxAveragePointCnt", &TunesSettings::FreqMaxAveragePointCnt, 100, gDigitsRange(kMaxAveragePointDigits)},
    {"CurrentUseLog", &TunesSettings::CurrentUseLog, 0, kAnyValue},
    {"CurrentLogRecNum", &TunesSettings::CurrentLogRecNum, 1, gDigitsRange(kLogRecNumDigits)},
    {"CurrentFilterType", &TunesSettings::CurrentFilterType, 0, kFilterTypes},
    {"CurrentFilterOrder", &TunesSettings::CurrentFilterOrder, 16, gDigitsRange(kFilterOrderDigits)},
    {"KalibrGoodPointsCnt", &TunesSettings::KalibrGoodPointsCnt, 100, gDigitsRange(kKalibrGoodPointsDigits)},
    {"KalibrAdcLo", &TunesSettings::KalibrAdcLo, 10000, gDigitsRange(kKalibrAdcDigits)},
    {"KalibrAdcHi", &TunesSettings::KalibrAdcHi, 1000000, gDigitsRange(kKalibrAdcDigits)},
    {"KalibrAdcZero", &TunesSettings::KalibrAdcZero, 100, gDigitsRange(kKalibrAdcZeroDigits)},
    {"KalibrCriterionZero", &TunesSettings::KalibrCriterionZero, 16, gDigitsRange(kKalibrCriterionDigits)},
    {"KalibrCriterionLo", &TunesSettings::KalibrCriterionLo, 16, gDigitsRange(kKalibrCriterionDigits)},
    {"KalibrCriterionHi", &TunesSettings::KalibrCriterionHi, 16, gDigitsRange(kKalibrCriterionDigits)},
    {"ReadCurrentPeriod", &TunesSettings::ReadCurrentPeriod, 500, gDigitsRange(kReadPeriodDigits)},
};

struct FloatField {
  const char* entry;
  float TunesSettings::*field;
  // A double although the field is a float: GetInRange takes one type for default and range, and
  // kTunesRealRange is of doubles. The result is narrowed after the check.
  double def;
};
constexpr FloatField kFloatFields[] = {
    {"FreqConstFlowVal_Lo", &TunesSettings::FreqConstFlowVal_Lo, 1.0},
    {"FreqConstFlowVal_Hi", &TunesSettings::FreqConstFlowVal_Hi, 10.0},
    {"FreqMaxDeviation", &TunesSettings::FreqMaxDeviation, 0.5},
};
constexpr double kDefaultPulseWeight = 1.0;

}  // namespace

// Needs g_strAppFolder set beforehand, as CQ8CfgApp::Prepare does; it stands in for a missing log
// folder.
void gLoadTunesSettings(TunesSettings& t) {
  const CProfileSection values(kSection);
  for (const IntField& f : kIntFields) t.*f.field = values.GetInRange(QString::fromUtf8(f.entry), f.def, f.range);
  for (const FloatField& f : kFloatFields)
    t.*f.field = static_cast<float>(values.GetInRange(QString::fromUtf8(f.entry), f.def, kTunesRealRange));
  for (int i = 0; i < kReferenceMeters; ++i) {
    t.FreqIpAddress[i] = values.GetString(name("Freq Ip address %d", i), QStringLiteral("192.168.1.1")).toStdString();
    t.FreqIpPort[i] = kFixedReferencePort;
    t.FreqIsTcp[i] = 0;
    // -1 is a stored choice ("нет"), not a fault: it must come back as -1, not as counter 0.
    t.FreqChanel[i] = values.GetInRange(counterName(i), kDefaultCounter[i], kCounters);
    t.FreqK[i] = values.GetInRange(name("Freq K%d", i), kDefaultPulseWeight, kTunesRealRange);
    t.FreqDu[i] = values.GetInt(name("Freq Du%d", i), 32);
  }
  // Kept as the 32-bit pattern the counter compares, whatever sign the stored integer has.
  t.FreqPermissionCode = static_cast<DWORD>(
      values.GetInt(QString::fromUtf8(kPermissionCodeEntry), static_cast<int>(kDefaultCounterPermissionCode)));
  // A Windows drive root is no folder here: the program folder takes its place.
  t.CurrentLogFolder = values.GetString(QStringLiteral("CurrentLogFolder"), QString::fromStdString(g_strAppFolder)).toStdString();
  t.KalibrAverageType = 0;
}

// Writes the numbers without checking their ranges. One that its field could not show is stored as
// it is and turns into the default at the next load.
void gSaveTunesSettings(const TunesSettings& t) {
  for (const IntField& f : kIntFields) putInt(f.entry, t.*f.field);
  for (const FloatField& f : kFloatFields) putText(QString::fromUtf8(f.entry), gFormat("%f", static_cast<double>(t.*f.field)));
  for (int i = 0; i < kReferenceMeters; ++i) {
    putText(name("Freq Ip address %d", i), t.FreqIpAddress[i]);
    CProfile::WriteInt(kSection, name("Freq Ip port %d", i), t.FreqIpPort[i]);
    CProfile::WriteInt(kSection, name("Freq Is TCP %d", i), t.FreqIsTcp[i]);
    CProfile::WriteInt(kSection, counterName(i), t.FreqChanel[i]);
    // The pulse weight keeps 16 decimals; the "%f" used for the float fields would round
    // 0.00012345 to 0.000123.
    putText(name("Freq K%d", i), gFormat("%.16f", t.FreqK[i]));
    CProfile::WriteInt(kSection, name("Freq Du%d", i), t.FreqDu[i]);
  }
  // Codes from 0x80000000 up are stored as negative integers; the cast on loading restores the
  // same bits.
  putInt(kPermissionCodeEntry, static_cast<int>(t.FreqPermissionCode));
  putText(QStringLiteral("CurrentLogFolder"), t.CurrentLogFolder);
  putInt("KalibrAverageType", 0);
}

TunesSnapshot gTunesForEngine(const TunesSettings& t) {
  // Copies only the TunesSnapshot part, so the log switch, sample step and folder stay behind.
  TunesSnapshot s = t;
  // Zero passes the load check, since digit ranges start at 0, so it is raised to 1 here.
  s.CurrentFilterOrder = std::max(s.CurrentFilterOrder, 1);
  s.ReadCurrentPeriod = std::max(s.ReadCurrentPeriod, 1);
  // Three digits allow up to 999; the count is held between 1 and the length of the counter
  // history.
  s.FreqMaxAveragePointCnt = std::clamp(s.FreqMaxAveragePointCnt, 1, kCounterHistorySize);
  s.KalibrGoodPointsCnt = std::clamp(s.KalibrGoodPointsCnt, 1, kSampleHistorySize);
  return s;
}

bool gReferenceChannelsChanged(const TunesSettings& a, const TunesSettings& b) {
  // Compared before the meters, so switching the reference on or off is enough by itself.
  if (a.FreqPresent != b.FreqPresent) return true;
  for (int i = 0; i < kReferenceMeters; ++i) {
    // The pulse weight and FreqDu are left out: a change in those alone returns false.
    if (a.FreqIpAddress[i] != b.FreqIpAddress[i] || a.FreqChanel[i] != b.FreqChanel[i] ||
        a.FreqIpPort[i] != b.FreqIpPort[i] || a.FreqIsTcp[i] != b.FreqIsTcp[i])
      return true;
  }
  return false;
}
