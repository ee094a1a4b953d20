#include "pages/plain/debug_params.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/format.h"
#include "common/str_format.h"
#include "common/text_tables.h"

namespace {

constexpr double kExponentLimit = 1e9;

template <size_t N>
std::string codeText(const char* const (&table)[N], WORD code) {
  return code < N ? table[code] : kInvalidCodeText;
}

}  // namespace

DebugReadRanges gCalcDebugReadRanges(const std::vector<DevParam>& params) {
  DebugReadRanges r;
  int highestLow = -1;
  int lowestHigh = -1;
  int highestHigh = -1;
  for (const DevParam& p : params) {
    if (p.access != 0) continue;
    if (p.address >= kFirstExtraRange1 && p.address <= kLastExtraRange1) highestLow = std::max<int>(highestLow, p.address);
    if (p.address >= kFirstExtraRange2) {
      lowestHigh = lowestHigh < 0 ? p.address : std::min<int>(lowestHigh, p.address);
      highestHigh = std::max<int>(highestHigh, p.address);
    }
  }
  if (highestLow >= 0) r.readCount1 = static_cast<WORD>(highestLow - kFirstExtraRange1 + kDevParamRegisters);
  if (lowestHigh >= 0) {
    r.readStart2 = static_cast<WORD>(lowestHigh);
    r.readCount2 = static_cast<WORD>(highestHigh - lowestHigh + kDevParamRegisters);
  }
  return r;
}

std::string gDebugTypeText(WORD type) { return codeText(gValueTypeNames, type); }
std::string gDebugAccessText(WORD access) { return codeText(gAccessNames, access); }
std::string gDebugLogText(WORD log) { return log != 0 ? "да" : "нет"; }

std::string gReadingNumberText(double value) {
  if (std::fabs(value) > kExponentLimit) return gFormat("%e", value);
  return gFormatNumber(value, 7, 16, FALSE);
}

std::string gDebugValueText(WORD type, DWORD raw) {
  switch (type) {
    case DEVPARAM_FLOAT: {
      float f = 0;
      static_assert(sizeof f == sizeof raw);
      std::memcpy(&f, &raw, sizeof f);
      return gReadingNumberText(f);
    }
    case DEVPARAM_ULONG: return gFormat("%u", raw);
    case DEVPARAM_SLONG: return gFormat("%d", static_cast<int>(raw));
    default: return kInvalidCodeText;
  }
}

std::vector<std::string> gDebugLineTexts(int index, const DevParam& param) {
  return {gFormat("%d", index + 1),       param.name,
          gFormat("%d", param.address),   gDebugTypeText(param.type),
          gDebugAccessText(param.access), "",
          gDebugLogText(param.log)};
}

DebugPageInfo gMakeDebugPageInfo(const std::vector<DevParam>& params, const DebugReadRanges& ranges) {
  DebugPageInfo info;
  info.exists = true;
  for (const DevParam& p : params)
    if (p.access != 0) info.writableRegisters.push_back(p.address);
  info.readCount1 = ranges.readCount1;
  info.readStart2 = ranges.readStart2;
  info.readCount2 = ranges.readCount2;
  return info;
}
