/*
 * Moves the user's settings between the profile and a TunesSettings record, and derives from the
 * record what the engine needs. Plain numbers go through two tables of entry name, member and
 * default, which loading and saving share; the values kept per reference meter are handled in a
 * loop with numbered entry names. Loading takes most values as they are stored, so gTunesForEngine
 * must be applied before the engine gets them. That function and gReferenceChannelsChanged work on
 * records alone and do not touch the profile.
 */
#include "app/tunes_settings.h"

#include <algorithm>

#include <QString>

#include "app/profile.h"
#include "common/str_format.h"
#include "common/text_file.h"
#include "engine/counter_block.h"
#include "engine/frequencymeter.h"
#include "engine/device_data.h"

namespace {

const QString kSection = QString::fromUtf8(kTunesSection);
constexpr int kFixedReferencePort = 5000;
constexpr const char* kPermissionCodeEntry = "FreqPermissionCode";
// Only the first meter has a counter by default. If kReferenceMeters grows, this list must grow
// too: elements left out become 0, which is a real counter, not kNoCounter.
constexpr int kDefaultCounter[kReferenceMeters] = {0, kNoCounter, kNoCounter, kNoCounter};

QString name(const char* fmt, int i) { return QString::fromStdString(gFormat(fmt, i)); }
// The first meter's entry has no number: "FreqChanel", then "FreqChanel1", "FreqChanel2". The
// other per-meter entries count from 0, as in "Freq K0".
QString counterName(int i) { return i == 0 ? QStringLiteral("FreqChanel") : name("FreqChanel%d", i); }

int getInt(const char* entry, int def) { return CProfile::GetInt(kSection, QString::fromUtf8(entry), def); }
void putInt(const char* entry, int v) { CProfile::WriteInt(kSection, QString::fromUtf8(entry), v); }
// Reals are kept as text, so the default is text too and takes the same conversion as a stored
// value.
double getReal(const QString& entry, const char* def) {
  return gAtof(CProfile::GetString(kSection, entry, QString::fromUtf8(def)).toStdString());
}
void putText(const QString& entry, const std::string& v) {
  CProfile::WriteString(kSection, entry, QString::fromStdString(v));
}

// The integer fields that are stored and loaded as they are.
struct IntField {
  const char* entry;
  // A pointer to a member of the base TunesSnapshot converts to this type, so one table can list
  // inherited and own members.
  int TunesSettings::*field;
  int def;
};
// A row here is enough for a field to be both loaded and saved. The text is the key in the
// profile, so changing it makes values stored earlier fall back to the default.
constexpr IntField kIntFields[] = {
    {"FreqPresent", &TunesSettings::FreqPresent, 0},
    {"FreqMaxAveragePointCnt", &TunesSettings::FreqMaxAveragePointCnt, 100},
    {"CurrentUseLog", &TunesSettings::CurrentUseLog, 0},
    {"CurrentLogRecNum", &TunesSettings::CurrentLogRecNum, 1},
    {"CurrentFilterType", &TunesSettings::CurrentFilterType, 0},
    {"CurrentFilterOrder", &TunesSettings::CurrentFilterOrder, 16},
    {"KalibrGoodPointsCnt", &TunesSettings::KalibrGoodPointsCnt, 100},
    {"KalibrAdcLo", &TunesSettings::KalibrAdcLo, 10000},
    {"KalibrAdcHi", &TunesSettings::KalibrAdcHi, 1000000},
    {"KalibrAdcZero", &TunesSettings::KalibrAdcZero, 100},
    {"KalibrCriterionZero", &TunesSettings::KalibrCriterionZero, 16},
    {"KalibrCriterionLo", &TunesSettings::KalibrCriterionLo, 16},
    {"KalibrCriterionHi", &TunesSettings::KalibrCriterionHi, 16},
    {"ReadCurrentPeriod", &TunesSettings::ReadCurrentPeriod, 500},
};

struct FloatField {
  const char* entry;
  float TunesSettings::*field;
  const char* def;
};
constexpr FloatField kFloatFields[] = {
    {"FreqConstFlowVal_Lo", &TunesSettings::FreqConstFlowVal_Lo, "1.0"},
    {"FreqConstFlowVal_Hi", &TunesSettings::FreqConstFlowVal_Hi, "10.0"},
    {"FreqMaxDeviation", &TunesSettings::FreqMaxDeviation, "0.5"},
};

}  // namespace

void gLoadTunesSettings(TunesSettings& t) {
  for (const IntField& f : kIntFields) t.*f.field = getInt(f.entry, f.def);
  for (const FloatField& f : kFloatFields) t.*f.field = static_cast<float>(getReal(QString::fromUtf8(f.entry), f.def));
  for (int i = 0; i < kReferenceMeters; ++i) {
    t.FreqIpAddress[i] = CProfile::GetString(kSection, name("Freq Ip address %d", i), QStringLiteral("192.168.1.1")).toStdString();
    t.FreqIpPort[i] = kFixedReferencePort;
    t.FreqIsTcp[i] = 0;
    // -1 is a stored choice ("нет"), not a fault: it must come back as -1, not as counter 0.
    const int counter = CProfile::GetInt(kSection, counterName(i), kDefaultCounter[i]);
    // A stored 7 is kept; a stored 16 becomes 0 for the first meter and -1 for the others.
    t.FreqChanel[i] = counter >= kNoCounter && counter <= kLastCounter ? counter : kDefaultCounter[i];
    t.FreqK[i] = getReal(name("Freq K%d", i), "1.0");
    t.FreqDu[i] = CProfile::GetInt(kSection, name("Freq Du%d", i), 32);
  }
  // Kept as the 32-bit pattern the counter compares, whatever sign the stored integer has.
  t.FreqPermissionCode = static_cast<DWORD>(getInt(kPermissionCodeEntry, static_cast<int>(kDefaultCounterPermissionCode)));
  // A Windows drive root is no folder here: the program folder takes its place.
  t.CurrentLogFolder = CProfile::GetString(kSection, QStringLiteral("CurrentLogFolder"), QString::fromStdString(g_strAppFolder)).toStdString();
  t.KalibrAverageType = 0;
}

void gSaveTunesSettings(const TunesSettings& t) {
  for (const IntField& f : kIntFields) putInt(f.entry, t.*f.field);
  // Six decimals are kept, so 0.5 is stored as "0.500000" and anything below half a millionth as
  // zero.
  for (const FloatField& f : kFloatFields) putText(QString::fromUtf8(f.entry), gFormat("%f", static_cast<double>(t.*f.field)));
  for (int i = 0; i < kReferenceMeters; ++i) {
    putText(name("Freq Ip address %d", i), t.FreqIpAddress[i]);
    CProfile::WriteInt(kSection, name("Freq Ip port %d", i), t.FreqIpPort[i]);
    CProfile::WriteInt(kSection, name("Freq Is TCP %d", i), t.FreqIsTcp[i]);
    CProfile::WriteInt(kSection, counterName(i), t.FreqChanel[i]);
    // Sixteen decimals, unlike the six above, so that a double near 1 keeps its precision through
    // a save and a load.
    putText(name("Freq K%d", i), gFormat("%.16f", t.FreqK[i]));
    CProfile::WriteInt(kSection, name("Freq Du%d", i), t.FreqDu[i]);
  }
  // A code with its top bit set is written as a negative number: 0xFFFFFFFE goes out as -2, and
  // the cast in gLoadTunesSettings restores the same bits.
  putInt(kPermissionCodeEntry, static_cast<int>(t.FreqPermissionCode));
  putText(QStringLiteral("CurrentLogFolder"), t.CurrentLogFolder);
  putInt("KalibrAverageType", 0);
}

// The copy takes only the TunesSnapshot part, leaving the log settings behind. The limits apply to
// the copy, so the caller's record, and what is later saved from it, keeps the user's numbers: a
// filter order of 0 reaches the engine as 1 but stays 0 in the record.
TunesSnapshot gTunesForEngine(const TunesSettings& t) {
  TunesSnapshot s = t;
  s.CurrentFilterOrder = std::max(s.CurrentFilterOrder, 1);
  s.ReadCurrentPeriod = std::max(s.ReadCurrentPeriod, 1);
  s.FreqMaxAveragePointCnt = std::clamp(s.FreqMaxAveragePointCnt, 1, kCounterHistorySize);
  s.KalibrGoodPointsCnt = std::clamp(s.KalibrGoodPointsCnt, 1, kSampleHistorySize);
  return s;
}

// FreqK and FreqDu are not compared, so a change in them alone gives false. The meters are
// compared even when FreqPresent is 0 in both records.
bool gReferenceChannelsChanged(const TunesSettings& a, const TunesSettings& b) {
  if (a.FreqPresent != b.FreqPresent) return true;
  for (int i = 0; i < kReferenceMeters; ++i) {
    if (a.FreqIpAddress[i] != b.FreqIpAddress[i] || a.FreqChanel[i] != b.FreqChanel[i] ||
        a.FreqIpPort[i] != b.FreqIpPort[i] || a.FreqIsTcp[i] != b.FreqIsTcp[i])
      return true;
  }
  return false;
}
