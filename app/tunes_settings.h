#pragma once

// The user's working settings: what the engine reads (the snapshot part) and the data log's
// switch, sample step and archive folder, kept under "Settings\Settings" in the profile.

#include <string>

#include "engine/window_services.h"

constexpr int kNoCounter = -1;
constexpr int kLastCounter = 15;
inline constexpr const char* kTunesSection = "Settings\\Settings";

struct TunesSettings : TunesSnapshot {
  int CurrentUseLog = 0;
  int CurrentLogRecNum = 1;
  // Empty until loaded; loading makes it the program folder when nothing is stored.
  std::string CurrentLogFolder;
};

// Every value as stored, missing ones by their defaults. The reference ports and TCP flags are
// not read (5000 and UDP), nor the averaging type (0); a counter input outside -1..15 takes the
// default of its meter.
void gLoadTunesSettings(TunesSettings& t);
void gSaveTunesSettings(const TunesSettings& t);

// What the engine is given: the record with the numbers it divides by or sizes buffers with kept
// inside what it can use.
TunesSnapshot gTunesForEngine(const TunesSettings& t);

// True when the pulse counter must be set up again after the settings changed.
bool gReferenceChannelsChanged(const TunesSettings& before, const TunesSettings& after);
