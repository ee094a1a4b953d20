#pragma once

// The lines of the data log "DataLog.xls": tab-separated columns a spreadsheet opens, one line
// per chosen reading sample, the header at the top of every new file.

#include <cstdint>
#include <string>
#include <vector>

#include "common/local_time.h"
#include "engine/counter_block.h"
#include "engine/device_data.h"
#include "engine/text_config.h"

inline constexpr const char* kDataLogTitle = "Лог данных";
inline constexpr const char* kDataLogFileName = "DataLog.xls";
constexpr int kDataLogMaxLines = 30000;

// One column of the debug page that is logged: its name, value type and register.
struct DataLogColumn {
  std::string name;
  WORD type = DEVPARAM_FLOAT;
  WORD reg = 0;
};

struct DataLogCounter {
  DWORD count = 0;  // latest readings
  DWORD ticks = 0;
  std::uint64_t lastCount = 0;  // last delta
  std::uint64_t lastTicks = 0;
  std::uint64_t avgCount = 0;  // averaged delta
  std::uint64_t avgTicks = 0;
  double frequency = 0;  // of the averaged delta
};
DataLogCounter gDataLogCounterOf(const CounterBlock& b);

struct DataLogState {
  LocalTime time;
  SampleRecord values;  // the engine's newest values
  // What the pulse counter's block of each reference meter on its counter input holds.
  DataLogCounter counters[4] = {};
  RegisterImage image;
  bool debugPage = false;
  std::vector<DataLogColumn> columns;
  // The user's decimal separator is "."; otherwise every point of a real becomes ",".
  bool decimalPoint = true;
};

std::string gDataLogHeader(bool debugPage, const std::vector<DataLogColumn>& columns);
std::string gDataLogLine(const DataLogState& s);

// Counts samples and says which to write: every n-th, n of 1 or less meaning every one.
class CDataLogStep {
 public:
  bool Take(int n) {
    if (++m_nCount < n) return false;
    m_nCount = 0;
    return true;
  }

 private:
  int m_nCount = 0;
};
