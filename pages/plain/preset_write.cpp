#include "pages/plain/preset_write.h"

#include <algorithm>

#include "common/bytes.h"

namespace {

constexpr size_t kDigitsPerRegister = 4;
constexpr size_t kBitsPerDigit = 4;

}  // namespace

std::string gSliderPresetHex(int value, const std::string& presetHex) {
  const size_t width = std::max(gPadHexToRegisters(presetHex).size(), kDigitsPerRegister);
  const long long v = value;
  // The width's range, signed for a negative value and unsigned for the others.
  if (width * kBitsPerDigit < 64) {
    const long long span = 1LL << (width * kBitsPerDigit);
    if (v < -span / 2 || v >= span) return std::string();
  }
  std::string text;
  for (size_t i = 0; i < width; ++i) {
    // Arithmetic shift: the digits above the value's own are 0, or F for a negative one.
    const size_t shift = std::min<size_t>(i * kBitsPerDigit, 60);
    text.insert(text.begin(), gNibbleToHexChar(static_cast<BYTE>((v >> shift) & 0xF)));
  }
  return text;
}

BOOL gQueuePresetWrite(CQ8& q8, PageHandle page, const RegistersPreset& preset, const std::string& hex) {
  return q8.QueueWrite(ProcessRequest::WritePreset(preset.address, hex), page);
}
