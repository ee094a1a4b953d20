// The text a slider value becomes before the engine writes it as registers.

#include "pages/plain/preset_write.h"

#include <gtest/gtest.h>

// The value takes the preset's own registers, no more: the register after the preset is never
// written.
TEST(SliderPresetHex, ValueInThePresetsOwnWidth) {
  struct {
    int value;
    const char* presetHex;
    const char* text;
  } rows[] = {
      {255, "0000", "00FF"},
      {0, "0000", "0000"},
      {0xABC, "0001", "0ABC"},
      {0xFFFF, "0000", "FFFF"},
      {255, "00000000", "000000FF"},
      // A negative value in two's complement of that width.
      {-10, "0000ABCD", "FFFFFFF6"},
      {-1, "1234", "FFFF"},
      {-32768, "1234", "8000"},
      {-10, "000000000000", "FFFFFFFFFFF6"},
      // A preset text that is no whole register count is taken as padded, as it was loaded.
      {1, "123", "0001"},
      {1, "", "0001"},
      // What the width cannot hold is not written at all.
      {0x12345, "0000", ""},
      {-32769, "1234", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(gSliderPresetHex(r.value, r.presetHex), r.text) << r.value << " " << r.presetHex;
}
