/*
 * Reads parameter sets from key=value text files, turns a set into label and value rows for
 * display, and prepares a set for writing to a meter. Parsing fills a value and its presence flag
 * together, and the later steps mostly go by the flag, so an absent key shows the no-value text.
 * The group write puts values into the caller's register image and returns the write numbers in
 * the order they were added; nothing is sent here.
 */
#include "pages/base_param_set.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>

#include "common/bytes.h"
#include "common/format.h"
#include "common/str_format.h"
#include "common/text_file.h"
#include "common/text_parse.h"
#include "pages/device_info_rows.h"

namespace {

// The keys in the order a line is tried against them, with the field each fills.
struct KeyRow {
  const char* key;
  int BaseParamSet::*intField;
  // Exactly one of intField and floatField is set in a row: parseSetLine tests intField alone and
  // uses floatField unchecked when it is null.
  float BaseParamSet::*floatField;
  int BaseParamSet::*flag;
};
constexpr KeyRow kKeys[] = {
    {"DU=", &BaseParamSet::DU, nullptr, &BaseParamSet::bDU},
    {"GMAX=", &BaseParamSet::GMAX, nullptr, &BaseParamSet::bGMAX},
    {"IMPULSE_WEIGHT=", nullptr, &BaseParamSet::IMPULSE_WEIGHT, &BaseParamSet::bIMPULSE_WEIGHT},
    {"F1=", &BaseParamSet::F1, nullptr, &BaseParamSet::bF1},
    {"F2=", &BaseParamSet::F2, nullptr, &BaseParamSet::bF2},
    {"ZONE=", nullptr, &BaseParamSet::ZONE, &BaseParamSet::bZONE},
};

// The first key that takes the line ends the search; a line no key takes is passed over without
// notice. Nothing stops a repeated key, so a later line that is taken writes over the earlier
// value.
void parseSetLine(std::string line, BaseParamSet& set) {
  for (const KeyRow& k : kKeys) {
    const BOOL taken = k.intField != nullptr ? gParseKeyValue(line, k.key, KV_INT, &(set.*k.intField))
                                             : gParseKeyValue(line, k.key, KV_FLOAT, &(set.*k.floatField));
    if (taken) {
      set.*k.flag = 1;
      return;
    }
  }
}

bool hasSetExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  // Only the part after the last dot counts, in either letter case, and dot > 0 rejects a name
  // that is nothing but a dot and the extension.
  return dot != std::string::npos && dot > 0 && strcasecmp(name.c_str() + dot + 1, kBaseParamSetExtension) == 0;
}

std::string outputModeName(const CNamedValueArray& modes, int code) {
  const int i = modes.FindFirst(code);
  return i >= 0 ? modes[i].name : kTextUnknownValue;
}

std::string setNumberText(float v) { return gFormatNumber(v, 7, 16, FALSE); }

// Register numbers of the parameters the group write sends.
constexpr int kRegSerial = 570;
constexpr int kRegDiameter = 540;
constexpr int kRegMaxFlow = 560;
constexpr int kRegPulseWeight = 520;
constexpr int kRegOutputF1 = 500;
constexpr int kRegOutputF2 = 510;
constexpr int kRegZone = 580;
constexpr int kRegClass = 550;
constexpr int kRegQ1 = 300;
constexpr int kRegU1 = 310;
constexpr int kRegQ2 = 320;
constexpr int kRegU2 = 330;
constexpr int kRegZeroSetting = 400;
constexpr int kRegPumpPeriod = 544;
// A blank: the meter has no accuracy class until the passport gives it one.
constexpr WORD kNoAccuracyClass = 32;

}  // namespace

// Clears the whole set first, so nothing of an earlier parse survives, the name included. Lines
// end at CR LF only. With "DU=20\r\nF1=3" the first pass takes characters 0 to 4 and moves pos to
// 7; the second finds no line end, takes the rest and stops.
void gParseBaseParamSet(const std::string& text, BaseParamSet& set) {
  set = BaseParamSet{};
  size_t pos = 0;
  // Equality is allowed because a text ending in CR LF leaves pos at its size, where substr still
  // gives an empty line.
  while (pos <= text.size()) {
    const size_t end = text.find("\r\n", pos);
    const size_t stop = end == std::string::npos ? text.size() : end;
    parseSetLine(text.substr(pos, stop - pos), set);
    if (end == std::string::npos) break;
    pos = end + 2;
  }
}

// A failed read leaves the caller's set untouched. TRUE means only that the text was read, not
// that it held a known key.
BOOL gReadBaseParamSetFile(const std::string& path, BaseParamSet* set, CMessageBoxHost* parent) {
  std::string text;
  if (!gReadTxtFileWithMessage(path, text, parent)) return FALSE;
  gParseBaseParamSet(text, *set);
  return TRUE;
}

std::vector<std::string> gListBaseParamSetFiles(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (!hasSetExtension(name)) continue;
    struct stat st {};
    if (stat((folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.push_back(name);
  }
  closedir(dir);
  // readdir promises no order, so sorting is what makes the list the same on each call.
  std::sort(names.begin(), names.end());
  return names;
}

void gLoadBaseParamSets(std::vector<BaseParamSet>& sets, CMessageBoxHost* parent) {
  sets.clear();
  for (const std::string& name : gListBaseParamSetFiles(g_strAppFolder)) {
    BaseParamSet set;
    if (!gReadBaseParamSetFile(g_strAppFolder + "/" + name, &set, parent)) continue;
    // The name must be set after the read, because parsing resets the whole set.
    set.name = name;
    sets.push_back(set);
  }
}

std::vector<std::pair<std::string, std::string>> gBaseParamSetRows(const BaseParamSet& set,
                                                                   const CNamedValueTables& tables) {
  auto shown = [](int present, const std::string& text) { return present ? text : std::string(kNoValueText); };
  // Looked up even when DU is absent, as the arguments of shown are evaluated regardless; hence
  // the test for a negative index.
  const int du = tables.m_arrDiameters.FindFirst(set.DU);
  return {
      {"Диаметр условный (мм)", shown(set.bDU, du >= 0 ? tables.m_arrDiameters[du].name : kTextUnknownValue)},
      {"Максимальный расход (м3/ч)", shown(set.bGMAX, gFormat("%d", set.GMAX))},
      {"Вес импульса (л/имп.)", shown(set.bIMPULSE_WEIGHT, setNumberText(set.IMPULSE_WEIGHT))},
      {gFormat("Режим выхода F%d", 1), shown(set.bF1, outputModeName(tables.m_arrOutputModes, set.F1))},
      {gFormat("Режим выхода F%d", 2), shown(set.bF2, outputModeName(tables.m_arrOutputModes, set.F2))},
      {"Порог чувствительности (м3/ч)", shown(set.bZONE, setNumberText(set.ZONE))},
  };
}

// The order of tests matters: 20 and below, including 0, gives 40; then 32, 50 and 80 give 60;
// anything else, such as 100, gives 80.
int gPumpPeriodForDiameter(int du) {
  if (du <= 20) return 40;
  if (du == 32 || du == 50 || du == 80) return 60;
  return 80;
}

// Each number is added right after its register is set in edit, so the two must stay paired.
// Serial number, accuracy class, calibration points and pump period are always listed; the clock
// and the set's own values only under their conditions.
std::vector<int> gBuildGroupWriteList(const GroupWriteInput& in, RegisterImage& edit) {
  std::vector<int> list;
  const BaseParamSet& s = in.set;
  if (in.clockPresent) {
    // Fields run from second to year, one byte each. The year goes as two digits, 2024 as 24, so
    // it must lie within 2000 to 2099.
    const int fields[6] = {in.now.second, in.now.minute, in.now.hour, in.now.day, in.now.month, in.now.year - 2000};
    BYTE* clock = edit.At(kRegClock);
    for (int i = 0; i < 6; ++i) clock[i] = gByteToBcd(static_cast<BYTE>(fields[i]));
    list.push_back(43);
  }
  edit.SetU32(kRegSerial, in.serial);
  list.push_back(41);
  if (s.bDU) {
    edit.SetU16(kRegDiameter, static_cast<WORD>(s.DU));
    list.push_back(38);
  }
  if (s.bGMAX) {
    edit.SetU16(kRegMaxFlow, static_cast<WORD>(s.GMAX));
    list.push_back(40);
  }
  if (s.bIMPULSE_WEIGHT) {
    edit.SetFloat(kRegPulseWeight, s.IMPULSE_WEIGHT);
    list.push_back(36);
  }
  // F1 goes by its value, not by its key: a set that gives F1=0 leaves the output as it is.
  if (s.F1 != 0) {
    edit.SetU16(kRegOutputF1, static_cast<WORD>(s.F1));
    list.push_back(34);
  }
  if (s.bF2) {
    edit.SetU16(kRegOutputF2, static_cast<WORD>(s.F2));
    list.push_back(35);
  }
  if (s.bZONE) {
    edit.SetFloat(kRegZone, s.ZONE);
    list.push_back(42);
  }
  edit.SetU16(kRegClass, kNoAccuracyClass);
  list.push_back(39);
  // The calibration points back to the factory line and no zero correction.
  const std::pair<int, float> points[] = {{kRegQ1, 0.0f}, {kRegU1, 0.0f}, {kRegQ2, 10.0f}, {kRegU2, 1000000.0f},
                                          {kRegZeroSetting, 0.0f}};
  // The numbers follow the order of points: kRegQ1 gets 24, kRegU1 25, kRegQ2 26, kRegU2 27 and
  // kRegZeroSetting 28. Reordering the array would pair registers with the wrong numbers.
  int number = 24;
  for (const auto& [reg, value] : points) {
    edit.SetFloat(reg, value);
    list.push_back(number++);
  }
  // Without a DU key the diameter counts as 0, which gives a period of 40, and it is still
  // written.
  edit.SetU16(kRegPumpPeriod, static_cast<WORD>(gPumpPeriodForDiameter(s.bDU ? s.DU : 0)));
  list.push_back(53);
  return list;
}
