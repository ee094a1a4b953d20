// The register values of a preset (HEXREGISTERS= of SetRegistersMap.txt), and the values the
// register-setting slider turns into such a text, down to the write request the engine builds:
// one big-endian number whose lowest 16 bits go to the preset's first register.
// Input: a slider value (4 bytes), then the line's hex text.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "common/bytes.h"
#include "engine/cq8.h"
#include "engine/text_config.h"
#include "fuzz/fuzz_check.h"
#include "link/transmit_chanel.h"
#include "pages/plain/preset_write.h"

namespace {

// The engine without a meter: a channel of no known kind refuses to send, so the request the
// engine built for the preset stays in its Modbus master to be looked at.
class CUnconnectedQ8 : public CQ8 {
 public:
  CUnconnectedQ8() { GetTransmitChanel()->m_Kind = ChannelKind::kUsb; }
  const CModbusProtocol& Modbus() const { return m_ModbusProtocol; }
};

CUnconnectedQ8* g_Q8;

bool IsPresetHex(const std::string& hex) {
  if (hex.empty() || hex.size() % 4 != 0 || hex.size() > kPresetMaxHexDigits) return false;
  for (char c : hex)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

// Register k of the preset: the k-th group of four digits counted from the end.
WORD PresetRegister(const std::string& hex, size_t k) {
  return static_cast<WORD>(std::stoul(hex.substr(hex.size() - 4 * (k + 1), 4), nullptr, 16));
}

void CheckWriteRequest(const RegistersPreset& p, const std::string& hex) {
  g_Q8->WriteRegistersPreset(p.address, hex.c_str());
  const CModbusProtocol& mb = g_Q8->Modbus();
  const size_t registers = hex.size() / 4;
  Q8_FUZZ_CHECK(mb.m_Request[1] == ModbusFunction::kWriteMultiple, "preset not written with function 0x10");
  Q8_FUZZ_CHECK(gGetBe16(mb.m_Request + 2) == p.address, "preset written to another register");
  Q8_FUZZ_CHECK(gGetBe16(mb.m_Request + 4) == registers && mb.m_Request[6] == 2 * registers,
                "preset written with another register count");
  for (size_t k = 0; k < registers; ++k)
    Q8_FUZZ_CHECK(gGetBe16(mb.m_Request + 7 + 2 * k) == PresetRegister(hex, k), "register value differs from the text");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_Q8 = new CUnconnectedQ8;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  if (size < 4) return 0;
  const int slider = static_cast<int>(gGetLe32(data));
  const std::string text = "PARAM=P ADDRESS=100 HEXREGISTERS=" + std::string(reinterpret_cast<const char*>(data + 4), size - 4);
  std::vector<RegistersPreset> table;
  std::vector<std::string> refusals;
  gParseSetRegistersMap(text, table, refusals);
  if (table.empty()) return 0;
  const RegistersPreset& p = table.front();
  Q8_FUZZ_CHECK(IsPresetHex(p.hex), "a preset was taken whose text the engine cannot write");
  CheckWriteRequest(p, p.hex);
  const std::string sliderHex = gSliderPresetHex(slider, p.hex);
  // The slider's text keeps the preset's width; a value that does not fit it is refused.
  const size_t digits = std::max<size_t>(p.hex.size(), 4);
  const long long span = digits >= 16 ? 0 : 1LL << (4 * digits);
  const bool fits = span == 0 || (slider >= -span / 2 && slider < span);
  Q8_FUZZ_CHECK(sliderHex.empty() != fits, "the slider refused a value that fits, or took one that does not");
  if (sliderHex.empty()) return 0;
  Q8_FUZZ_CHECK(IsPresetHex(sliderHex) && sliderHex.size() == digits, "the slider made a text of another width");
  const size_t low = sliderHex.size() < 8 ? 0 : sliderHex.size() - 8;
  const unsigned long mask = digits < 8 ? (1UL << (4 * digits)) - 1 : 0xFFFFFFFFUL;
  Q8_FUZZ_CHECK(std::stoul(sliderHex.substr(low), nullptr, 16) == (static_cast<unsigned>(slider) & mask),
                "the slider's text is not its value");
  if (p.address + sliderHex.size() / 4 <= static_cast<size_t>(kRegisterCount)) CheckWriteRequest(p, sliderHex);
  return 0;
}
