#pragma once

// Base-parameter sets: small text files in the program folder ("*.bin", Windows-1251, CR LF lines
// "DU=50", "GMAX=20", ...) that hold the factory settings of one meter variant, and the parameter
// list of the group write that puts a set into a meter.

#include <string>
#include <utility>
#include <vector>

#include "common/local_time.h"
#include "common/types.h"
#include "engine/device_data.h"
#include "pages/plain/named_values.h"

class CMessageBoxHost;

inline constexpr const char* kBaseParamSetExtension = "bin";

struct BaseParamSet {
  std::string name;  // the file name with its extension
  int DU = 0;        // nominal diameter, mm
  int GMAX = 0;      // maximum flow, m3/h
  int F1 = 0;        // output mode codes
  int F2 = 0;
  float IMPULSE_WEIGHT = 0;  // l/pulse
  float ZONE = 0;            // sensitivity threshold, m3/h
  // 1 when the file gave the key.
  int bDU = 0;
  int bGMAX = 0;
  int bF1 = 0;
  int bF2 = 0;
  int bIMPULSE_WEIGHT = 0;
  int bZONE = 0;
};

// Zeroes the set (its name too) and takes every line of text that starts with one of the keys; the
// last line of a key wins. Lines end at CR LF only: a bare LF stays inside its line.
void gParseBaseParamSet(const std::string& text, BaseParamSet& set);
// FALSE when the file cannot be read: the system's text is then shown in a box of parent (none when
// parent is null) and the set is left as it was.
BOOL gReadBaseParamSetFile(const std::string& path, BaseParamSet* set, CMessageBoxHost* parent);
// The names of the set files of folder, sorted, so that a list of them reads the same on every
// machine. Only regular files count; the extension is matched in either case, as the program's
// Windows users name their files.
std::vector<std::string> gListBaseParamSetFiles(const std::string& folder);
// Every readable set file of the program folder, in the order of gListBaseParamSetFiles; files
// that cannot be read are reported through parent and left out.
void gLoadBaseParamSets(std::vector<BaseParamSet>& sets, CMessageBoxHost* parent);

// The six lines a set shows: name and value text; a key the set lacks shows "---".
std::vector<std::pair<std::string, std::string>> gBaseParamSetRows(const BaseParamSet& set,
                                                                   const CNamedValueTables& tables);

// Pump period in ms that goes with a nominal diameter (0 for a set without one).
int gPumpPeriodForDiameter(int du);

// What the group write sends: the parameter numbers in the order written, their values placed in
// edit (register r at bytes 2r, host order). clockPresent: bit 0 of the meter's status register,
// the meter keeps a clock that is set to now.
struct GroupWriteInput {
  BaseParamSet set;
  DWORD serial = 0;
  bool clockPresent = false;
  LocalTime now;
};
std::vector<int> gBuildGroupWriteList(const GroupWriteInput& in, RegisterImage& edit);
