/*
 * Turns meter and counter readings into filtered samples and judges from their history whether a
 * calibration point has settled. MakeSample must run first, as it sets the current values;
 * UpdateTrendCounters then compares them with the caller's earlier values, and Sample copies
 * values and counters into a record. gCheckStability works on a history of such records and keeps
 * no state of its own.
 */
#include "engine/readings_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/calibration_math.h"

// The first value passes unchanged, so the filter does not creep up from 0. After that the new
// value weighs 1/n: order 4, prev 10 and x 14 give 0.75 * 10 + 0.25 * 14 = 11. An order of 1 or
// less turns smoothing off.
double gExpFilter(double x, double prev, std::int64_t count, int order) {
  if (count == 0) return x;
  double n = std::max(order, 1);
  return (n - 1) / n * prev + 1 / n * x;
}

// count is the number of values already in prev: 3 values with mean 10 and a new 14 give (30 + 14)
// / 4 = 11. The weight of a new value shrinks as count grows.
double gRunningMean(double x, double prev, std::int64_t count) {
  if (count <= 0) return x;
  double c = static_cast<double>(count);
  return (c * prev + x) / (c + 1);
}

// At least 1 ms, so a period of zero or below in the settings never reaches the caller.
int gReadCurrentPeriodMs(const TunesSnapshot& tunes) { return std::max(tunes.ReadCurrentPeriod, 1); }

CReadingsSampler::CReadingsSampler() {
  std::memset(m_CurValues, 0, sizeof m_CurValues);
  std::memset(m_SavedValues, 0, sizeof m_SavedValues);
  ResetTrends();
}

void CReadingsSampler::ResetTrends() {
  std::memset(m_Rises, 0, sizeof m_Rises);
  std::memset(m_Falls, 0, sizeof m_Falls);
}

void CReadingsSampler::MakeSample(BOOL deviceOk, const MeterReadings& meter, BOOL refOk, const double* counterFlows,
                                  int point, const TunesSnapshot& tunes) {
  if (deviceOk) {
    double flow = meter.m_Flow;
    double adc = meter.m_AdcCode;
    // The filters feed on their own last output, so it must be read before the new values are
    // stored below.
    double prevFlow = m_CurValues[SampleValue::kFlow];
    double prevAdc = m_CurValues[SampleValue::kAdc];
    if (tunes.CurrentFilterType == ReadingsFilterType::kExponential) {
      flow = gExpFilter(flow, prevFlow, m_FilterCount, tunes.CurrentFilterOrder);
      adc = gExpFilter(adc, prevAdc, m_FilterCount, tunes.CurrentFilterOrder);
      ++m_FilterCount;
    } else if (tunes.CurrentFilterType == ReadingsFilterType::kRunningMean) {
      flow = gRunningMean(flow, prevFlow, m_FilterCount);
      adc = gRunningMean(adc, prevAdc, m_FilterCount);
      ++m_FilterCount;
    }
    m_CurValues[SampleValue::kFlow] = flow;
    m_CurValues[SampleValue::kAdc] = adc;
    // The unfiltered readings are kept beside the filtered ones.
    m_CurValues[SampleValue::kRawFlow] = meter.m_Flow;
    m_CurValues[SampleValue::kRawAdc] = meter.m_AdcCode;
    m_CurValues[SampleValue::kCoilCurrent] = meter.m_CoilCurrent;
    std::memcpy(m_SavedValues, m_CurValues, sizeof m_SavedValues);
  } else {
    // After a failed read the flow, ADC code and coil current of the last good one stand again;
    // before any good read these are the constructor's zeros.
    std::memcpy(m_CurValues, m_SavedValues, sizeof m_CurValues);
    ResetFilter();
  }

  double* ref = m_CurValues + SampleValue::kRefFlow0;
  // With the counter present, a failed counter read leaves the reference flows as they stand, and
  // the return keeps the fixed flow from replacing them.
  if (tunes.FreqPresent) {
    if (refOk)
      for (int i = 0; i < 4; ++i) ref[i] = counterFlows ? counterFlows[i] : 0;
    return;
  }
  double fixed;
  // fixed has no value until this call returns true, so it may be used only inside the branch.
  if (gConstReferenceFlow(point, tunes, &fixed))
    for (int i = 0; i < 4; ++i) ref[i] = fixed;
}

// prev must be a copy of the values taken before MakeSample, indexed by SampleValue. At most one
// of a value's two counters is above 0: the sequence 5, 6, 7, 7 gives rises of 1, 2 and then 0.
void CReadingsSampler::UpdateTrendCounters(const double* prev) {
  struct Pair {
    int counter;
    int value;
  };
  // Counters and values are numbered separately, so each pair maps one to the other; the raw
  // readings and the coil current have no trend.
  static constexpr Pair kTrended[] = {
      {TrendCounter::kFlow, SampleValue::kFlow},          {TrendCounter::kAdc, SampleValue::kAdc},
      {TrendCounter::kRefFlow0, SampleValue::kRefFlow0},  {TrendCounter::kRefFlow0 + 1, SampleValue::kRefFlow0 + 1},
      {TrendCounter::kRefFlow0 + 2, SampleValue::kRefFlow0 + 2}, {TrendCounter::kRefFlow0 + 3, SampleValue::kRefFlow0 + 3},
  };
  for (const auto& p : kTrended) {
    double d = m_CurValues[p.value] - prev[p.value];
    if (d > 0) {
      ++m_Rises[p.counter];
      m_Falls[p.counter] = 0;
    } else if (d < 0) {
      ++m_Falls[p.counter];
      m_Rises[p.counter] = 0;
    } else {
      m_Rises[p.counter] = 0;
      m_Falls[p.counter] = 0;
    }
  }
}

SampleRecord CReadingsSampler::Sample() const {
  SampleRecord s;
  for (int i = 0; i < SampleValue::kCount; ++i) s.SetValue(i, m_CurValues[i]);
  std::memcpy(s.m_Rises, m_Rises, sizeof s.m_Rises);
  std::memcpy(s.m_Falls, m_Falls, sizeof s.m_Falls);
  return s;
}

namespace {

bool adcWithin(const SampleRecord& s, double limit, bool atLeast, int criterion) {
  double adc = std::fabs(s.m_AdcCode);
  bool level = atLeast ? adc >= limit : adc <= limit;
  // As one of the two counters is 0, the difference is the length of the current run in one
  // direction. With criterion 3, a fourth fall in a row fails even when the level is right.
  return level && std::abs(s.m_Rises[TrendCounter::kAdc] - s.m_Falls[TrendCounter::kAdc]) <= criterion;
}

bool meetsCriteria(int point, const SampleRecord& s, double q1, int refChannel, const TunesSnapshot& t) {
  switch (point) {
    case KalibrPoint::kZero:
      return adcWithin(s, t.KalibrAdcZero, false, t.KalibrCriterionZero);
    case KalibrPoint::kUpper:
      return adcWithin(s, t.KalibrAdcHi, true, t.KalibrCriterionHi);
    case KalibrPoint::kLower:
      return adcWithin(s, t.KalibrAdcLo, false, t.KalibrCriterionLo);
    case KalibrPoint::kZeroAdjust:
      // The clamp keeps the channel inside the four reference flows. This point looks at the flow
      // alone, with no trend test: q1 of 2 needs a flow below 1.5.
      return s.m_RefFlow[std::clamp(refChannel, 0, 3)] < 0.75 * q1;
    default:
      return false;
  }
}

}  // namespace

StabilityResult gCheckStability(int point, const SampleHistory& history, double q1, int refChannel,
                                const TunesSnapshot& tunes) {
  StabilityResult r;
  if (point < KalibrPoint::kZero || point >= KalibrPoint::kCount) return r;
  int count = std::clamp(history.m_Count, 0, kSampleHistorySize);
  // Only the newest samples count, and the first that fails ends the run. With 8 samples and 5
  // required, indices 7 down to 3 are looked at; a failure at 5 leaves stableCount at 2.
  int n = std::min(count, tunes.KalibrGoodPointsCnt);
  for (int i = count - 1; i >= count - n; --i) {
    if (!meetsCriteria(point, history.m_Samples[i], q1, refChannel, tunes)) break;
    ++r.stableCount;
  }
  // A history shorter than the required count cannot pass: 3 good samples of 5 required give a
  // stableCount of 3 and FALSE.
  r.stableEnough = r.stableCount >= tunes.KalibrGoodPointsCnt ? TRUE : FALSE;
  return r;
}
