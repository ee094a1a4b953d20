// The text a slider value becomes before the engine writes it as registers.

#include "pages/preset_write.h"

#include <gtest/gtest.h>

TEST(SliderPresetHex, UpperCaseDigitsInWholeRegisters) {
  struct {
    int value;
    const char* presetHex;
    const char* text;
  } rows[] = {
      {255, "0000", "00FF"},
      {0, "0000", "0000"},
      {0xABC, "0001", "0ABC"},
      // One "0" in front always: four digits take a second register.
      {0xFFFF, "0000", "0000FFFF"},
      // The preset's own width is kept, so the same registers are written.
      {255, "00000000", "000000FF"},
      {0x12345, "0000", "00012345"},
      // A preset text that is no whole register count does not set the width.
      {1, "123", "0001"},
  };
  for (const auto& r : rows) EXPECT_EQ(gSliderPresetHex(r.value, r.presetHex), r.text) << r.value;
}
