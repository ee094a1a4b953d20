#include "pages/plain/base_param_set.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>

#include "common/bytes.h"
#include "common/format.h"
#include "common/str_format.h"
#include "common/text_file.h"
#include "common/text_parse.h"
#include "engine/param_descriptors.h"
#include "pages/plain/device_info_rows.h"

namespace {

// The keys in the order a line is tried against them, with the field each fills.
struct KeyRow {
  const char* key;
  int BaseParamSet::*intField;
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
  return dot != std::string::npos && dot > 0 && strcasecmp(name.c_str() + dot + 1, kBaseParamSetExtension) == 0;
}

std::string outputModeName(const CNamedValueArray& modes, int code) {
  const int i = modes.FindFirst(code);
  return i >= 0 ? modes[i].name : kTextUnknownValue;
}

std::string setNumberText(float v) { return gFormatNumber(v, 7, 16, FALSE); }

// A blank: the meter has no accuracy class until the passport gives it one.
constexpr WORD kNoAccuracyClass = 32;

}  // namespace

void gParseBaseParamSet(const std::string& text, BaseParamSet& set) {
  set = BaseParamSet{};
  size_t pos = 0;
  while (pos <= text.size()) {
    const size_t end = text.find("\r\n", pos);
    const size_t stop = end == std::string::npos ? text.size() : end;
    parseSetLine(text.substr(pos, stop - pos), set);
    if (end == std::string::npos) break;
    pos = end + 2;
  }
}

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
  std::sort(names.begin(), names.end());
  return names;
}

void gLoadBaseParamSets(std::vector<BaseParamSet>& sets, CMessageBoxHost* parent) {
  sets.clear();
  for (const std::string& name : gListBaseParamSetFiles(g_strAppFolder)) {
    BaseParamSet set;
    if (!gReadBaseParamSetFile(g_strAppFolder + "/" + name, &set, parent)) continue;
    set.name = name;
    sets.push_back(set);
  }
}

std::vector<std::pair<std::string, std::string>> gBaseParamSetRows(const BaseParamSet& set,
                                                                   const CNamedValueTables& tables) {
  auto shown = [](int present, const std::string& text) { return present ? text : std::string(kNoValueText); };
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

int gPumpPeriodForDiameter(int du) {
  if (du <= 20) return 40;
  if (du == 32 || du == 50 || du == 80) return 60;
  return 80;
}

std::vector<int> gBuildGroupWriteList(const GroupWriteInput& in, RegisterImage& edit) {
  std::vector<int> list;
  const BaseParamSet& s = in.set;
  if (in.clockPresent) {
    const int fields[6] = {in.now.second, in.now.minute, in.now.hour, in.now.day, in.now.month, in.now.year - 2000};
    BYTE* clock = edit.At(ParamRegister::kClock);
    for (int i = 0; i < 6; ++i) clock[i] = gByteToBcd(static_cast<BYTE>(fields[i]));
    list.push_back(ParamNumber::kClock);
  }
  edit.SetU32(ParamRegister::kSerial, in.serial);
  list.push_back(ParamNumber::kSerial);
  if (s.bDU) {
    edit.SetU16(ParamRegister::kDiameter, static_cast<WORD>(s.DU));
    list.push_back(ParamNumber::kDiameter);
  }
  if (s.bGMAX) {
    edit.SetU16(ParamRegister::kMaxFlow, static_cast<WORD>(s.GMAX));
    list.push_back(ParamNumber::kMaxFlow);
  }
  if (s.bIMPULSE_WEIGHT) {
    edit.SetFloat(ParamRegister::kPulseWeight, s.IMPULSE_WEIGHT);
    list.push_back(ParamNumber::kPulseWeight);
  }
  // F1 goes by its value, not by its key: a set that gives F1=0 leaves the output as it is.
  if (s.F1 != 0) {
    edit.SetU16(ParamRegister::kOutputF1, static_cast<WORD>(s.F1));
    list.push_back(ParamNumber::kOutputF1);
  }
  if (s.bF2) {
    edit.SetU16(ParamRegister::kOutputF2, static_cast<WORD>(s.F2));
    list.push_back(ParamNumber::kOutputF2);
  }
  if (s.bZONE) {
    edit.SetFloat(ParamRegister::kZone, s.ZONE);
    list.push_back(ParamNumber::kZone);
  }
  edit.SetU16(ParamRegister::kClass, kNoAccuracyClass);
  list.push_back(ParamNumber::kClass);
  // The calibration points back to the factory line and no zero correction.
  const std::pair<int, float> points[] = {{ParamNumber::kQ1, 0.0f},
                                          {ParamNumber::kU1, 0.0f},
                                          {ParamNumber::kQ2, 10.0f},
                                          {ParamNumber::kU2, 1000000.0f},
                                          {ParamNumber::kZeroSetting, 0.0f}};
  for (const auto& [number, value] : points) {
    edit.SetFloat(gParamRegister(number), value);
    list.push_back(number);
  }
  edit.SetU16(ParamRegister::kPumpPeriod, static_cast<WORD>(gPumpPeriodForDiameter(s.bDU ? s.DU : 0)));
  list.push_back(ParamNumber::kPumpPeriod);
  return list;
}
