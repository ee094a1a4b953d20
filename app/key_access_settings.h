#pragma once

// Where the electronic token's library is and what the token was personalised with, kept under
// "Settings\Keys" in the profile: "TokenLibrary" (the library's absolute path; none stored, no
// token), "TokenReader" (the reader's name) and "TokenKeySet" (the number of the token's key set).
// A missing value keeps the engine's default.

#include "engine/window_services.h"

inline constexpr const char* kKeyAccessSection = "Settings\\Keys";

KeyAccessSettings gLoadKeyAccessSettings();
