// The text files beside the program, read from disk as the program reads them at start:
// Parameters.txt, ParametersDev.txt, SetRegistersMap.txt and a base-parameter set. Whatever they
// hold, the tables stay within their limits and every entry taken is one the engine can use.
// Input: file selector, then the file's bytes (Windows-1251 on disk).

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/device_data.h"
#include "engine/text_config.h"
#include "fuzz/fuzz_check.h"
#include "pages/plain/base_param_set.h"

namespace {

// Each run works in a directory of its own, made once before the first input. Every input writes
// over one of the four files in it.
std::string g_Folder;
constexpr const char* kSetFile = "set.bin";
constexpr const char* kFiles[] = {kParametersFile, kParametersDevFile, kSetRegistersMapFile, kSetFile};

// Limits on names are in characters while size() gives bytes, so UTF-8 continuation bytes
// (10xxxxxx) are skipped: for the bytes D0 96, D0 counts and 96 does not, which makes one
// character.
size_t Utf8Chars(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

void CheckDevParams(const std::vector<DevParam>& table) {
  Q8_FUZZ_CHECK(table.size() <= kMaxDevParams, "too many device parameters");
  for (const DevParam& p : table) {
    Q8_FUZZ_CHECK(Utf8Chars(p.name) <= kDevParamNameChars, "device parameter name too long");
    Q8_FUZZ_CHECK(p.type <= DEVPARAM_SLONG && p.access <= 1 && p.log <= 1, "device parameter code out of range");
    // Two registers, both with a Modbus address, and inside the image when the first one is.
    Q8_FUZZ_CHECK(p.address < 65535, "device parameter's second register has no address");
    // An entry wholly outside the image is allowed. The one address that fails is kRegisterCount -
    // 1, whose second register would be the first one past the end.
    Q8_FUZZ_CHECK(p.address >= kRegisterCount || p.address + 1 < kRegisterCount,
                  "device parameter runs past the register image");
  }
}

void CheckPresets(const std::vector<RegistersPreset>& table) {
  Q8_FUZZ_CHECK(table.size() <= kMaxRegistersPresets, "too many presets");
  for (const RegistersPreset& p : table) {
    Q8_FUZZ_CHECK(Utf8Chars(p.name) <= kPresetNameChars, "preset name too long");
    Q8_FUZZ_CHECK(!p.hex.empty() && p.hex.size() % 4 == 0 && p.hex.size() <= kPresetMaxHexDigits,
                  "preset hex is not whole registers of one request");
    for (char c : p.hex) Q8_FUZZ_CHECK(std::isxdigit(static_cast<unsigned char>(c)), "preset hex holds a non-digit");
    // The sum is the first address after the preset, so being equal to kRegisterCount is still in
    // range: 12 digits are 3 registers and may start no later than kRegisterCount - 3.
    Q8_FUZZ_CHECK(p.address + p.hex.size() / 4 <= static_cast<size_t>(kRegisterCount),
                  "preset runs past the register image");
    // A preset with min above max is let through, and its middle is then not judged.
    if (p.min <= p.max) Q8_FUZZ_CHECK(p.min <= p.middle && p.middle <= p.max, "preset middle outside its range");
  }
}

void CheckBaseParamSet(const BaseParamSet& set) {
  for (int flag : {set.bDU, set.bGMAX, set.bF1, set.bF2, set.bIMPULSE_WEIGHT, set.bZONE})
    Q8_FUZZ_CHECK(flag == 0 || flag == 1, "presence flag is neither 0 nor 1");
  Q8_FUZZ_CHECK(set.bDU || set.DU == 0, "a diameter the file did not give");
  RegisterImage edit{};
  GroupWriteInput in;
  // The set must also serve the code that uses it: even a set with no presence flag raised has to
  // yield a non-empty list here.
  in.set = set;
  in.serial = 12345;
  in.clockPresent = true;
  const std::vector<int> list = gBuildGroupWriteList(in, edit);
  Q8_FUZZ_CHECK(!list.empty(), "a group write without parameters");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char pattern[] = "/tmp/q8-fuzz-text-XXXXXX";
  g_Folder = mkdtemp(pattern);
  // g_Folder was constructed before this handler is registered, so it is destroyed after the
  // handler has run. The files must go first, since rmdir removes only an empty directory.
  std::atexit([] {
    for (const char* f : kFiles) unlink((g_Folder + "/" + f).c_str());
    rmdir(g_Folder.c_str());
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size) {
  if (size < 1) return 0;
  // The remainder makes every selector byte usable: 6 picks index 2, the presets file. The order
  // of kFiles must match the cases of the switch below.
  const int which = data[0] % 4;
  const std::string path = g_Folder + "/" + kFiles[which];
  {
    // The inner block closes the stream, so the bytes are in the file before a reader opens it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
  }
  std::vector<std::string> refusals;
  switch (which) {
    case 0: {
      PerformerLists lists;
      gReadParametersFile(g_Folder, lists);
      break;
    }
    case 1: {
      std::vector<DevParam> table;
      gReadParametersDevFile(g_Folder, table, refusals);
      CheckDevParams(table);
      break;
    }
    case 2: {
      std::vector<RegistersPreset> table;
      gReadSetRegistersMapFile(g_Folder, table, refusals);
      CheckPresets(table);
      break;
    }
    default: {
      BaseParamSet set;
      Q8_FUZZ_CHECK(gReadBaseParamSetFile(path, &set, nullptr), "a readable set file was not read");
      CheckBaseParamSet(set);
      break;
    }
  }
  return 0;
}
