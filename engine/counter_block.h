#pragma once

// The pulse counter's readings of one reference meter on one counter input, and how successive
// readings become a frequency and a reference flow. The counter stamps every reading with its own
// 20 kHz clock, so the interval is measured by the counter, not by the host.

#include <cstdint>

#include "common/types.h"

constexpr int kCounterHistorySize = 2000;
constexpr DWORD kCounterClockHz = 20000;
// Litres per second to m³/h.
constexpr double kLitresPerSecondToM3PerHour = 3.6;

struct CounterSample {
  DWORD Count;
  DWORD Ticks;
  double Frequency;
  double Flow;
};

struct CounterDelta {
  std::uint64_t dCount;
  std::uint64_t dTicks;
  double Frequency;
  double Flow;
};

struct CounterBlock {
  CounterSample Current;
  CounterSample Previous;
  // The difference the flow is computed from: the newest interval, or several summed.
  CounterDelta Delta;
  CounterDelta LastRaw;
  int bHasPrevious;
  int HistoryCount;
  // Raw differences, oldest first.
  CounterDelta History[kCounterHistorySize];
};

// What one reference meter's flow computation takes from the settings.
struct CounterFlowSettings {
  double PulseWeight = 1.0;     // litres per pulse ("Freq K%d")
  float MaxDeviation = 0.5f;    // percent ("FreqMaxDeviation"); 0 switches averaging off
  int MaxAveragePointCnt = 100; // ("FreqMaxAveragePointCnt")
};

void gClearCounterBlock(CounterBlock* block);
// Takes one counter answer's pulse and clock counts into the block and recomputes its flow.
void gTakeCounterReading(CounterBlock* block, DWORD count, DWORD ticks, const CounterFlowSettings& settings);
// Frequency in pulses per second and flow in m³/h; both 0 for an empty interval.
void gCalcFlow(std::uint64_t dCount, std::uint64_t dTicks, double* frequency, double* flow, double K);
// The pulse count below which the newest interval is too short for the allowed deviation and
// older intervals are added: one pulse is then MaxDeviation percent of it. 0 when averaging is off.
DWORD gAveragingThreshold(float maxDeviation);
