#pragma once

// The debug page's parameter list without a window: the texts of each column, the value of an
// entry as the meter last reported it, and the two extra register ranges the readings read adds
// so that the read-only entries stay current.

#include <string>
#include <vector>

#include "common/types.h"
#include "engine/device_data.h"
#include "engine/param_descriptors.h"
#include "engine/text_config.h"
#include "engine/window_services.h"

// The read-only entries the readings read adds: those between the readings block and the access
// level, and those past the register image.
inline constexpr WORD kFirstExtraRange1 =
    ParamRegister::kReadOnlyStruct + gParamRegisterCount(ParamNumber::kReadOnlyStruct);
inline constexpr WORD kLastExtraRange1 = ParamRegister::kAccessLevel - 1;
inline constexpr WORD kFirstExtraRange2 = kRegisterCount;

inline constexpr const char* kInvalidCodeText = "<error>";

struct DebugReadRanges {
  WORD readCount1 = 0;  // registers from 118 on
  WORD readStart2 = 0;
  WORD readCount2 = 0;
};
DebugReadRanges gCalcDebugReadRanges(const std::vector<DevParam>& params);

std::string gDebugTypeText(WORD type);
std::string gDebugAccessText(WORD access);
std::string gDebugLogText(WORD log);
// "%e" above 1e9 in magnitude, else the fixed-width number of the readings.
std::string gReadingNumberText(double value);
// raw: the entry's two registers as one 32-bit value, the lower register the low word.
std::string gDebugValueText(WORD type, DWORD raw);

// The seven column texts of entry index (0-based), the value column left empty.
std::vector<std::string> gDebugLineTexts(int index, const DevParam& param);

// What the engine reads of the page: the writable entries' registers and the extra ranges.
DebugPageInfo gMakeDebugPageInfo(const std::vector<DevParam>& params, const DebugReadRanges& ranges);
