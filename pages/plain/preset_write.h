#pragma once

// Writing a register preset of SetRegistersMap.txt through the engine (process 11), as the preset
// stands or with the value chosen on the register-setting window's slider.

#include <string>

#include "engine/cq8.h"
#include "engine/text_config.h"

// Timer of the register-setting window: the slider's value is written this long after the last
// release, so a series of quick adjustments makes one write.
inline constexpr int kPresetTimerId = 1048;
inline constexpr int kPresetWriteDelayMs = 1000;

// The slider's value as the hex text of a preset: upper-case digits in the preset's own width
// (whole registers, one at least), a negative value in two's complement, so that the meter
// receives the same register block as with the preset's constant. Empty when the value does not
// fit that width, which the engine refuses with its message rather than write into the register
// after the preset.
std::string gSliderPresetHex(int value, const std::string& presetHex);

// Queues process 11 for the preset's register with this hex text.
BOOL gQueuePresetWrite(CQ8& q8, PageHandle page, const RegistersPreset& preset, const std::string& hex);
