#pragma once

// The user's working settings: what the engine reads (the snapshot part) and the data log's
// switch, sample step and archive folder, kept under "Settings\Settings" in the profile.

#include <string>

#include "app/value_range.h"
#include "engine/window_services.h"

constexpr int kNoCounter = -1;
constexpr int kLastCounter = 15;
inline constexpr const char* kTunesSection = "Settings\\Settings";

// How many digits each number field of the settings sheet takes. A value stored with more, or
// with a sign, is one the sheet could not show: it loads as its default.
inline constexpr int kLogRecNumDigits = 5;
inline constexpr int kFilterOrderDigits = 4;
inline constexpr int kReadPeriodDigits = 6;
inline constexpr int kMaxAveragePointDigits = 3;
// The page "Калибровки".
inline constexpr int kKalibrAdcZeroDigits = 4;
inline constexpr int kKalibrAdcDigits = 8;  // the lower and the upper point
inline constexpr int kKalibrCriterionDigits = 6;
inline constexpr int kKalibrGoodPointsDigits = 5;
// The sheet's real fields take no minus sign.
inline constexpr RealRange kTunesRealRange = kUnsignedRealRange;

struct TunesSettings : TunesSnapshot {
  int CurrentUseLog = 0;
  int CurrentLogRecNum = 1;
  // Empty until loaded; loading makes it the program folder when nothing is stored.
  std::string CurrentLogFolder;
};

// Every value as stored; missing ones, and those the settings sheet could not show, by their
// defaults (a counter input outside -1..15 by its meter's). The reference ports and TCP flags
// are not read (5000 and UDP), nor the averaging type (0).
void gLoadTunesSettings(TunesSettings& t);
void gSaveTunesSettings(const TunesSettings& t);

// What the engine is given: the record with the numbers it divides by or sizes buffers with kept
// inside what it can use.
TunesSnapshot gTunesForEngine(const TunesSettings& t);

// True when the pulse counter must be set up again after the settings changed.
bool gReferenceChannelsChanged(const TunesSettings& before, const TunesSettings& after);
