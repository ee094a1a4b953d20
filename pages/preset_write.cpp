#include "pages/preset_write.h"

#include "common/str_format.h"

namespace {

constexpr size_t kDigitsPerRegister = 4;

}  // namespace

std::string gSliderPresetHex(int value, const std::string& presetHex) {
  std::string text = gFormat("0%X", static_cast<unsigned>(value));
  size_t width = (text.size() + kDigitsPerRegister - 1) / kDigitsPerRegister * kDigitsPerRegister;
  if (presetHex.size() % kDigitsPerRegister == 0 && presetHex.size() > width) width = presetHex.size();
  text.insert(0, width - text.size(), '0');
  return text;
}

BOOL gQueuePresetWrite(CQ8& q8, PageHandle page, const RegistersPreset& preset, const std::string& hex) {
  q8.m_Preset = preset;
  q8.m_Preset.hex = hex;
  return q8.StartProcess(ProcessType::kWritePreset, page);
}
