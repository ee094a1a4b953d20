#pragma once

// The arithmetic of the readings poll: the two smoothing filters of flow and ADC code, the values
// of one sample, the rise and fall counters of their trends and the stability check of a
// calibration point. The poll loop itself belongs to the flow meter's worker.

#include <cstdint>

#include "common/types.h"
#include "engine/device_data.h"
#include "engine/window_services.h"

// "CurrentFilterType".
namespace ReadingsFilterType {
inline constexpr int kNone = 0;
inline constexpr int kExponential = 1;
inline constexpr int kRunningMean = 2;
}  // namespace ReadingsFilterType

// Places of the current values, in sample order.
namespace SampleValue {
inline constexpr int kFlow = 0;
inline constexpr int kAdc = 1;
inline constexpr int kRawFlow = 2;
inline constexpr int kRawAdc = 3;
inline constexpr int kCoilCurrent = 4;
inline constexpr int kRefFlow0 = 5;
inline constexpr int kCount = kSampleValueCount;
}  // namespace SampleValue

// Places of the rise and fall counters: flow, ADC code, then the four reference flows.
namespace TrendCounter {
inline constexpr int kFlow = 1;
inline constexpr int kAdc = 2;
inline constexpr int kRefFlow0 = 3;
inline constexpr int kCount = kTrendCounters;
}  // namespace TrendCounter

// What one read of the meter's readings gives: registers 100 (flow), 114 (ADC code) and 1000 (coil
// current) as floats.
struct MeterReadings {
  double m_Flow = 0;
  double m_AdcCode = 0;
  double m_CoilCurrent = 0;
};

// count: samples already filtered since the last reset; the first one passes unchanged. An order
// below 1 counts as 1 (no smoothing), so that no order divides by zero.
double gExpFilter(double x, double prev, std::int64_t count, int order);
// The arithmetic mean of every sample since the reset.
double gRunningMean(double x, double prev, std::int64_t count);
// The poll's period; one below 1 ms counts as 1 ms, so every pass still waits and sees an interrupt.
int gReadCurrentPeriodMs(const TunesSnapshot& tunes);

// The sample values and the trend counters that the poll keeps between its passes.
class CReadingsSampler {
 public:
  CReadingsSampler();

  // The filters start afresh (at every connect and whenever a meter read fails).
  void ResetFilter() { m_FilterCount = 0; }
  // Rise and fall counters start afresh (at every entry into the poll loop).
  void ResetTrends();
  // The newest values. With deviceOk the meter's readings, filtered by the settings, else the last
  // good ones. Reference flows: with "FreqPresent" and refOk the four counter flows; with
  // "FreqPresent" and no refOk unchanged; without it the fixed flows of the point.
  void MakeSample(BOOL deviceOk, const MeterReadings& meter, BOOL refOk, const double* counterFlows, int point,
                  const TunesSnapshot& tunes);
  // Rises and falls of flow, ADC code and reference flows between prev and the current values.
  void UpdateTrendCounters(const double* prev);
  // The sample to store: the current values with the trend counters.
  SampleRecord Sample() const;

  const double* CurValues() const { return m_CurValues; }
  const int* Rises() const { return m_Rises; }
  const int* Falls() const { return m_Falls; }
  std::int64_t FilterCount() const { return m_FilterCount; }

 private:
  double m_CurValues[SampleValue::kCount];
  double m_SavedValues[SampleValue::kCount];
  int m_Rises[TrendCounter::kCount];
  int m_Falls[TrendCounter::kCount];
  std::int64_t m_FilterCount = 0;
};

// The outcome of a stability check: how many of the newest samples met the point's criteria, and
// whether that is at least "KalibrGoodPointsCnt".
struct StabilityResult {
  int stableCount = 0;
  BOOL stableEnough = FALSE;
};

// q1: "Q1" of the meter (register 300), the limit of the zero adjustment's reference flow.
StabilityResult gCheckStability(int point, const SampleHistory& history, double q1, int refChannel,
                                const TunesSnapshot& tunes);
