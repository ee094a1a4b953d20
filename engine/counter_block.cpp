#include "engine/counter_block.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

void gClearCounterBlock(CounterBlock* block) { std::memset(block, 0, sizeof *block); }

void gCalcFlow(std::uint64_t dCount, std::uint64_t dTicks, double* frequency, double* flow, double K) {
  if (dCount == 0 || dTicks == 0) {
    *frequency = 0;
    *flow = 0;
    return;
  }
  // The product stays within 64 bits: at most 2000 summed 32-bit intervals times 20000.
  *frequency = static_cast<double>(dCount * kCounterClockHz) / static_cast<double>(dTicks);
  *flow = *frequency * K * kLitresPerSecondToM3PerHour;
  // A pulse weight that is not a number must not turn into a reference flow that is none.
  if (!std::isfinite(*flow)) *flow = 0;
}

DWORD gAveragingThreshold(float maxDeviation) {
  if (maxDeviation == 0 || std::isnan(maxDeviation)) return 0;
  // 100 / deviation truncated to a 32-bit integer and compared as unsigned; a tiny deviation would
  // leave the 32-bit range, so the quotient is clamped to it instead.
  double t = std::trunc(100.0 / static_cast<double>(maxDeviation));
  t = std::clamp(t, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                 static_cast<double>(std::numeric_limits<std::int32_t>::max()));
  return static_cast<DWORD>(static_cast<std::int32_t>(t));
}

namespace {

void appendHistory(CounterBlock* block, const CounterDelta& d) {
  if (block->HistoryCount < kCounterHistorySize) {
    block->History[block->HistoryCount++] = d;
    return;
  }
  std::memmove(&block->History[0], &block->History[1], sizeof(CounterDelta) * (kCounterHistorySize - 1));
  block->History[kCounterHistorySize - 1] = d;
}

// Sums the newest intervals, at most n of them, until they hold threshold pulses.
CounterDelta sumNewestIntervals(const CounterBlock& block, int n, DWORD threshold) {
  CounterDelta s{};
  for (int i = block.HistoryCount - 1, taken = 0; i >= 0 && taken < n; --i, ++taken) {
    s.dCount += block.History[i].dCount;
    s.dTicks += block.History[i].dTicks;
    if (s.dCount >= threshold) break;
  }
  return s;
}

}  // namespace

void gTakeCounterReading(CounterBlock* block, DWORD count, DWORD ticks, const CounterFlowSettings& settings) {
  block->Delta = CounterDelta{};
  block->Current.Count = count;
  block->Current.Ticks = ticks;
  if (block->bHasPrevious) {
    CounterDelta d{};
    // Differences in 32 bits, so a counter or clock that wrapped still gives the right interval.
    d.dCount = static_cast<DWORD>(block->Current.Count - block->Previous.Count);
    d.dTicks = static_cast<DWORD>(block->Current.Ticks - block->Previous.Ticks);
    block->Delta = d;
    appendHistory(block, d);
  }
  block->bHasPrevious = 1;
  block->LastRaw = block->Delta;
  block->Previous = block->Current;

  DWORD threshold = gAveragingThreshold(settings.MaxDeviation);
  if (threshold != 0 && static_cast<DWORD>(block->Delta.dCount) < threshold && block->HistoryCount != 0) {
    int n = std::min(block->HistoryCount, std::max(settings.MaxAveragePointCnt, 0));
    block->Delta = sumNewestIntervals(*block, n, threshold);
  }
  gCalcFlow(block->Delta.dCount, block->Delta.dTicks, &block->Delta.Frequency, &block->Delta.Flow,
            settings.PulseWeight);
}
