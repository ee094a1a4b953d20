#include "engine/text_config.h"

#include <cctype>

#include "common/str_format.h"
#include "common/text_file.h"
#include "common/text_parse.h"
#include "engine/device_data.h"

namespace {

// Registers above the image are kept apart by the engine, up to the last Modbus address.
constexpr int kLastRegister = 65535;

struct KeyedList {
  const char* key;
  std::vector<std::string> PerformerLists::*list;
};
constexpr KeyedList kPerformerKeys[] = {
    {"INGENEER_OTK=", &PerformerLists::m_IngeneerOtk},
    {"ISPOLNITEL=", &PerformerLists::m_Ispolnitel},
    {"POVERITEL=", &PerformerLists::m_Poveritel},
    {"UPAKOVKA=", &PerformerLists::m_Upakovka},
};

struct NamedCode {
  const char* text;
  WORD code;
};
constexpr NamedCode kDevParamTypes[] = {
    {"FLOAT", DEVPARAM_FLOAT},
    {"ULONG", DEVPARAM_ULONG},
    {"SLONG", DEVPARAM_SLONG},
};

// Lines without their line end. The files come from Windows with CR LF; an LF alone, as a Linux
// editor leaves it, ends a line as well.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// Fields at single blanks: two blanks in a row make an empty field.
std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t blank = line.find(' ', start);
    if (blank == std::string::npos) {
      fields.push_back(line.substr(start));
      return fields;
    }
    fields.push_back(line.substr(start, blank - start));
    start = blank + 1;
  }
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

// At most maxChars characters of UTF-8 text, never cutting a character in two.
std::string CutToChars(const std::string& text, size_t maxChars) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool startsChar = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (startsChar && chars++ == maxChars) return text.substr(0, i);
  }
  return text;
}

WORD DevParamTypeCode(const std::string& text) {
  for (const NamedCode& t : kDevParamTypes) {
    if (text == t.text) return t.code;
  }
  return DEVPARAM_FLOAT;
}

bool IsHexText(const std::string& text) {
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::string LinePrefix(const char* file, size_t lineIndex) {
  return gFormat("%s, строка %zu: ", file, lineIndex + 1);
}

std::string TooManyText(const char* file, size_t lineIndex, size_t limit) {
  return LinePrefix(file, lineIndex) + gFormat("больше %zu записей, строка пропущена", limit);
}

// A value of two registers is read from the image as four bytes, so it must not start in the
// image's last register; and both registers must have a Modbus address. The last register is
// reckoned in 64 bits: atoi gives up to INT_MAX.
bool CheckDevParamAddress(int address, size_t lineIndex, std::vector<std::string>& refusals) {
  const long long last = static_cast<long long>(address) + kDevParamRegisters - 1;
  if (address < 0 || last > kLastRegister) {
    refusals.push_back(LinePrefix(kParametersDevFile, lineIndex) +
                       gFormat("неверный адрес регистра %d, строка пропущена", address));
    return false;
  }
  if (address < kRegisterCount && last >= kRegisterCount) {
    refusals.push_back(
        LinePrefix(kParametersDevFile, lineIndex) +
        gFormat("регистры %d-%lld выходят за конец образа регистров (0-%d), строка пропущена",
                address, last, kRegisterCount - 1));
    return false;
  }
  return true;
}

// Nothing invalid may reach the meter: the preset must be hex digits, fit one request and lie
// wholly inside the register image, as every register-preset write requires.
bool CheckPreset(const RegistersPreset& p, int address, size_t lineIndex,
                 std::vector<std::string>& refusals) {
  std::string why;
  const int registers = static_cast<int>(p.hex.size() / 4);
  const long long last = static_cast<long long>(address) + registers - 1;
  if (p.hex.empty()) {
    why = "не заданы значения регистров (HEXREGISTERS=)";
  } else if (!IsHexText(p.hex)) {
    why = "значения регистров (HEXREGISTERS=) содержат не шестнадцатеричные цифры";
  } else if (p.hex.size() > kPresetMaxHexDigits) {
    why = gFormat("значения регистров (HEXREGISTERS=) длиннее %zu цифр", kPresetMaxHexDigits);
  } else if (address < 0) {
    why = gFormat("неверный адрес регистра %d", address);
  } else if (last >= kRegisterCount) {
    why = gFormat("регистры %d-%lld вне образа регистров (0-%d)", address, last, kRegisterCount - 1);
  }
  if (why.empty()) return true;
  refusals.push_back(LinePrefix(kSetRegistersMapFile, lineIndex) + why + ", строка пропущена");
  return false;
}

// Fields may stand in any order; a field of another key is ignored, a missing one keeps its default.
void ParseDevParamField(std::string& field, DevParam& p, int& address) {
  std::string value;
  if (gParseKeyValue(field, "PARAM=", KV_STRING, &value)) {
    p.name = CutToChars(value, kDevParamNameChars);
  } else if (gParseKeyValue(field, "ADDRESS=", KV_INT, &address)) {
    return;
  } else if (gParseKeyValue(field, "TYPE=", KV_STRING, &value)) {
    p.type = DevParamTypeCode(value);
  } else if (gParseKeyValue(field, "ACCESS=", KV_STRING, &value)) {
    p.access = value == "RW" ? 1 : 0;
  } else if (gParseKeyValue(field, "LOG=", KV_STRING, &value)) {
    p.log = value == "1" ? 1 : 0;
  }
}

void ParsePresetField(std::string& field, RegistersPreset& p, int& address) {
  std::string value;
  if (gParseKeyValue(field, "PARAM=", KV_STRING, &value)) {
    p.name = CutToChars(value, kPresetNameChars);
  } else if (gParseKeyValue(field, "ADDRESS=", KV_INT, &address)) {
    return;
  } else if (gParseKeyValue(field, "HEXREGISTERS=", KV_STRING, &value)) {
    p.hex = gPadHexToRegisters(value);
  } else if (gParseKeyValue(field, "MIN=", KV_INT, &p.min)) {
    return;
  } else {
    gParseKeyValue(field, "MAX=", KV_INT, &p.max);
  }
}

std::string ReadFileText(const std::string& folder, const char* fileName) {
  std::string text;
  std::string errText;
  if (!gReadTxtFile(folder + "/" + fileName, text, errText)) return {};
  return text;
}

}  // namespace

std::string gPadHexToRegisters(std::string hex) {
  const size_t rest = hex.size() % 4;
  if (rest != 0) hex.insert(0, 4 - rest, '0');
  return hex;
}

void gParseParameters(const std::string& text, PerformerLists& lists) {
  lists = PerformerLists{};
  for (std::string& line : SplitLines(text)) {
    for (const KeyedList& k : kPerformerKeys) {
      std::string value;
      if (gParseKeyValue(line, k.key, KV_STRING, &value)) {
        (lists.*k.list).push_back(value);
        break;
      }
    }
  }
}

void gParseParametersDev(const std::string& text, std::vector<DevParam>& table,
                         std::vector<std::string>& refusals) {
  table.clear();
  const std::vector<std::string> lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!StartsWith(lines[i], "PARAM=")) continue;
    if (table.size() >= kMaxDevParams) {
      refusals.push_back(TooManyText(kParametersDevFile, i, kMaxDevParams));
      continue;
    }
    DevParam p;
    int address = 0;
    for (std::string& field : SplitFields(lines[i])) ParseDevParamField(field, p, address);
    if (!CheckDevParamAddress(address, i, refusals)) continue;
    p.address = static_cast<WORD>(address);
    table.push_back(std::move(p));
  }
}

void gParseSetRegistersMap(const std::string& text, std::vector<RegistersPreset>& table,
                           std::vector<std::string>& refusals) {
  table.clear();
  const std::vector<std::string> lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!StartsWith(lines[i], "PARAM=")) continue;
    if (table.size() >= kMaxRegistersPresets) {
      refusals.push_back(TooManyText(kSetRegistersMapFile, i, kMaxRegistersPresets));
      continue;
    }
    RegistersPreset p;
    int address = 0;
    for (std::string& field : SplitFields(lines[i])) ParsePresetField(field, p, address);
    if (!CheckPreset(p, address, i, refusals)) continue;
    p.address = static_cast<WORD>(address);
    // In 64 bits: MIN= and MAX= far apart would overflow an int on the way.
    const long long min = p.min;
    p.middle = static_cast<int>(min + (static_cast<long long>(p.max) - min) / 2);
    table.push_back(std::move(p));
  }
}

void gReadParametersFile(const std::string& folder, PerformerLists& lists) {
  gParseParameters(ReadFileText(folder, kParametersFile), lists);
}

void gReadParametersDevFile(const std::string& folder, std::vector<DevParam>& table,
                            std::vector<std::string>& refusals) {
  gParseParametersDev(ReadFileText(folder, kParametersDevFile), table, refusals);
}

void gReadSetRegistersMapFile(const std::string& folder, std::vector<RegistersPreset>& table,
                              std::vector<std::string>& refusals) {
  gParseSetRegistersMap(ReadFileText(folder, kSetRegistersMapFile), table, refusals);
}
