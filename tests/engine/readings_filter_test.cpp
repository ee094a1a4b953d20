/*
 * Checks how raw meter and counter readings become samples and when a series of samples counts as
 * stable for calibration. Readings go through a sampler, which keeps its filter state, last good
 * values and trend counters from one call to the next, so the order of calls matters and each case
 * starts with a new sampler. Stability is judged separately, on a history the tests build by hand.
 * The poll period taken from the settings is checked last.
 */
#include "engine/readings_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/calibration_math.h"

namespace {

// Samples are appended through the count, so the last one given is the newest. The stability check
// depends on this order.
std::unique_ptr<SampleHistory> historyOf(const std::vector<SampleRecord>& samples) {
  auto h = std::make_unique<SampleHistory>();
  for (const auto& s : samples) h->m_Samples[h->m_Count++] = s;
  return h;
}

// The trend counts are given directly, so a stability case can sit exactly on a limit without
// running a series through the sampler.
SampleRecord sampleWithAdc(double adc, int rises = 0, int falls = 0) {
  SampleRecord s;
  s.m_AdcCode = adc;
  s.m_Rises[TrendCounter::kAdc] = rises;
  s.m_Falls[TrendCounter::kAdc] = falls;
  return s;
}

// Feeds the ADC codes through the sampler as successful meter reads and returns the filtered ones.
std::vector<double> filtered(int type, int order, const std::vector<double>& adc) {
  TunesSnapshot t;
  t.CurrentFilterType = type;
  t.CurrentFilterOrder = order;
  CReadingsSampler sampler;
  std::vector<double> out;
  for (double a : adc) {
    // The same sampler takes the whole series, since each filtered value depends on those before
    // it. The counter is reported as not answering, so no reference flows are passed.
    sampler.MakeSample(TRUE, MeterReadings{a, a, 0}, FALSE, nullptr, KalibrPoint::kLower, t);
    out.push_back(sampler.CurValues()[SampleValue::kAdc]);
  }
  return out;
}

// The first reading passes unchanged. After it the exponential filter moves by the difference
// divided by the order: 16 then 32 at order 16 gives 16 + 16/16 = 17, and 8, 0, 0 at order 4 gives
// 8, 6, 4.5. An order of zero or less passes readings through, as an unknown filter type does.
TEST(ReadingsFilter, FiltersOfASeries) {
  struct {
    const char* name;
    int type;
    int order;
    std::vector<double> in;
    std::vector<double> out;
  } rows[] = {
      {"no filter", ReadingsFilterType::kNone, 16, {1, 2, 3}, {1, 2, 3}},
      {"running mean", ReadingsFilterType::kRunningMean, 16, {1, 2, 3}, {1, 1.5, 2}},
      {"exponential of order 16", ReadingsFilterType::kExponential, 16, {16, 32}, {16, 17}},
      {"exponential of order 4", ReadingsFilterType::kExponential, 4, {8, 0, 0}, {8, 6, 4.5}},
      {"exponential of order 0 does not smooth", ReadingsFilterType::kExponential, 0, {5, 9}, {5, 9}},
      {"exponential of a negative order", ReadingsFilterType::kExponential, -3, {5, 9}, {5, 9}},
      {"unknown filter type", 7, 16, {1, 2}, {1, 2}},
  };
  for (const auto& r : rows) {
    auto got = filtered(r.type, r.order, r.in);
    ASSERT_EQ(got.size(), r.out.size()) << r.name;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_TRUE(std::isfinite(got[i])) << r.name;
      EXPECT_DOUBLE_EQ(got[i], r.out[i]) << r.name << " sample " << i;
    }
  }
}

TEST(ReadingsFilter, FailedReadRepeatsTheLastGoodValuesAndRestartsTheFilter) {
  TunesSnapshot t;
  t.CurrentFilterType = ReadingsFilterType::kRunningMean;
  CReadingsSampler s;
  s.MakeSample(TRUE, {10, 100, 2.5}, FALSE, nullptr, 2, t);
  s.MakeSample(TRUE, {20, 200, 2.5}, FALSE, nullptr, 2, t);
  EXPECT_DOUBLE_EQ(s.CurValues()[SampleValue::kAdc], 150);
  EXPECT_DOUBLE_EQ(s.CurValues()[SampleValue::kRawAdc], 200);
  // The 999 values come with a failed read and must not appear anywhere. The filtered values stay
  // at the means, 15 and 150, while the filter's own count returns to zero.
  s.MakeSample(FALSE, {999, 999, 999}, FALSE, nullptr, 2, t);
  EXPECT_DOUBLE_EQ(s.CurValues()[SampleValue::kAdc], 150);
  EXPECT_DOUBLE_EQ(s.CurValues()[SampleValue::kFlow], 15);
  EXPECT_DOUBLE_EQ(s.CurValues()[SampleValue::kCoilCurrent], 2.5);
  EXPECT_EQ(s.FilterCount(), 0);
  // After the restart the next read is not averaged with the earlier ones.
  s.MakeSample(TRUE, {40, 400, 2.5}, FALSE, nullptr, 2, t);
  // Had the filter kept its earlier readings, this would be (100 + 200 + 400) / 3, about 233.
  EXPECT_DOUBLE_EQ(s.CurValues()[SampleValue::kAdc], 400);
}

// Each row: the settings' counter presence, whether the counter answered, the point, and the four
// reference flows of the sample.
TEST(ReadingsFilter, ReferenceFlowsOfASample) {
  const double counterFlows[4] = {1.5, 0, 3.5, 4.5};
  struct {
    const char* name;
    int freqPresent;
    BOOL refOk;
    int point;
    double expected;  // every one of the four, -1: the counter's own
  } rows[] = {
      {"no counter, upper point", 0, FALSE, KalibrPoint::kUpper, 10.0},
      {"no counter, lower point", 0, FALSE, KalibrPoint::kLower, 1.0},
      {"no counter, zero", 0, FALSE, KalibrPoint::kZero, 0},
      {"no counter, zero adjustment", 0, FALSE, KalibrPoint::kZeroAdjust, 0},
      {"no counter, another point keeps them", 0, FALSE, 7, 42},
      {"counter answered", 1, TRUE, KalibrPoint::kUpper, -1},
      {"counter failed keeps them", 1, FALSE, KalibrPoint::kUpper, 42},
  };
  for (const auto& r : rows) {
    TunesSnapshot t;
    t.FreqPresent = r.freqPresent;
    CReadingsSampler s;
    const double earlier[4] = {42, 42, 42, 42};
    // The counter is switched on for the first sample whatever the row says, so that every row
    // starts with 42 in all four flows and a kept value can be told from a new one.
    t.FreqPresent = 1;
    s.MakeSample(TRUE, {}, TRUE, earlier, r.point, t);
    t.FreqPresent = r.freqPresent;
    // The counter's flows are passed even where it is said to have failed, so a sampler that took
    // them regardless would show 1.5 instead of 42.
    s.MakeSample(TRUE, {}, r.refOk, counterFlows, r.point, t);
    for (int i = 0; i < 4; ++i)
      EXPECT_DOUBLE_EQ(s.CurValues()[SampleValue::kRefFlow0 + i], r.expected < 0 ? counterFlows[i] : r.expected)
          << r.name << " flow " << i;
  }
}

// A move in one direction adds to its counter and clears the opposite one. The ADC codes 1, 2, 3,
// 2 count two rises, then end with no rises and one fall.
TEST(ReadingsFilter, TrendCountersCountConsecutiveMoves) {
  TunesSnapshot t;
  t.FreqPresent = 1;
  CReadingsSampler s;
  // Reference flow 3 stays, reference flow 4 keeps rising, the ADC code rises twice then falls.
  struct Step {
    double adc;
    double ref3;
    double ref4;
  } steps[] = {{1, 5, 1}, {2, 5, 2}, {3, 5, 3}, {2, 5, 4}};
  double prev[SampleValue::kCount] = {};
  for (size_t i = 0; i < std::size(steps); ++i) {
    // The values are copied before the next sample replaces them, because the trend is the
    // comparison of the two.
    std::memcpy(prev, s.CurValues(), sizeof prev);
    double refs[4] = {0, 0, steps[i].ref3, steps[i].ref4};
    s.MakeSample(TRUE, {0, steps[i].adc, 0}, TRUE, refs, 1, t);
    // The first sample has no predecessor to compare with, so four steps give flow 4 three rises.
    if (i > 0) s.UpdateTrendCounters(prev);
  }
  SampleRecord r = s.Sample();
  EXPECT_EQ(r.m_Rises[TrendCounter::kAdc], 0);
  EXPECT_EQ(r.m_Falls[TrendCounter::kAdc], 1);
  EXPECT_EQ(r.m_Rises[TrendCounter::kRefFlow0 + 2], 0) << "unchanged flow 3 clears its counters";
  EXPECT_EQ(r.m_Falls[TrendCounter::kRefFlow0 + 2], 0);
  EXPECT_EQ(r.m_Rises[TrendCounter::kRefFlow0 + 3], 3) << "flow 4 keeps counting";
  EXPECT_EQ(r.m_Rises[TrendCounter::kFlow], 0);
  s.ResetTrends();
  EXPECT_EQ(s.Sample().m_Rises[TrendCounter::kRefFlow0 + 3], 0);
}

// The count runs back from the newest sample and stops at the first that does not fit: an unfit
// oldest of three leaves 2, an unfit newest leaves 0. The rows sit on the limits: for zero, -100
// fits and 101 does not, and a trend of 16 fits where 17 does not. The upper point goes by
// magnitude, so -1e6 fits while 999999 is too low.
TEST(ReadingsFilter, StabilityOfEachPoint) {
  TunesSnapshot t;
  t.KalibrGoodPointsCnt = 3;
  struct {
    const char* name;
    int point;
    std::vector<SampleRecord> samples;
    int stableCount;
    BOOL stable;
  } rows[] = {
      {"zero within limits", KalibrPoint::kZero, {sampleWithAdc(-100), sampleWithAdc(50), sampleWithAdc(0, 16, 0)}, 3, TRUE},
      {"zero, trend too steep", KalibrPoint::kZero, {sampleWithAdc(0), sampleWithAdc(0), sampleWithAdc(0, 17, 0)}, 0, FALSE},
      {"zero, an old sample too high", KalibrPoint::kZero, {sampleWithAdc(101), sampleWithAdc(0), sampleWithAdc(0)}, 2, FALSE},
      {"upper needs a high code", KalibrPoint::kUpper, {sampleWithAdc(1e6), sampleWithAdc(-1e6), sampleWithAdc(2e6)}, 3, TRUE},
      {"upper, newest too low", KalibrPoint::kUpper, {sampleWithAdc(1e6), sampleWithAdc(1e6), sampleWithAdc(999999)}, 0, FALSE},
      {"lower within limits", KalibrPoint::kLower, {sampleWithAdc(10000), sampleWithAdc(5000, 0, 16), sampleWithAdc(1)}, 3, TRUE},
      {"too few samples", KalibrPoint::kLower, {sampleWithAdc(1), sampleWithAdc(1)}, 2, FALSE},
      {"no such point", 9, {sampleWithAdc(0), sampleWithAdc(0), sampleWithAdc(0)}, 0, FALSE},
  };
  for (const auto& r : rows) {
    auto h = historyOf(r.samples);
    StabilityResult s = gCheckStability(r.point, *h, 0, 0, t);
    EXPECT_EQ(s.stableCount, r.stableCount) << r.name;
    EXPECT_EQ(s.stableEnough, r.stable) << r.name;
  }
}

// With Q1 of 10 the limit is 7.5, and the flow must be strictly below it: 7.4 passes and 7.5 does
// not. Only the flow of the chosen channel counts, so the same history is stable on channel 0,
// where the flow is zero.
TEST(ReadingsFilter, ZeroAdjustmentIsStableBelowThreeQuartersOfQ1) {
  TunesSnapshot t;
  t.KalibrGoodPointsCnt = 2;
  SampleRecord low = sampleWithAdc(0), high = sampleWithAdc(0);
  low.m_RefFlow[1] = 7.4;
  high.m_RefFlow[1] = 7.5;
  auto h = historyOf({low, low});
  EXPECT_TRUE(gCheckStability(KalibrPoint::kZeroAdjust, *h, 10.0, 1, t).stableEnough);
  h = historyOf({low, high});
  EXPECT_FALSE(gCheckStability(KalibrPoint::kZeroAdjust, *h, 10.0, 1, t).stableEnough);
  EXPECT_TRUE(gCheckStability(KalibrPoint::kZeroAdjust, *h, 10.0, 0, t).stableEnough) << "another channel";
}

TEST(ReadingsFilter, StabilityNeedsAsManySamplesAsTheSettingAsks) {
  TunesSnapshot t;  // 100 good points
  std::vector<SampleRecord> samples(99, sampleWithAdc(0));
  auto h = historyOf(samples);
  StabilityResult r = gCheckStability(KalibrPoint::kZero, *h, 0, 0, t);
  EXPECT_EQ(r.stableCount, 99);
  EXPECT_FALSE(r.stableEnough);
  // The hundredth sample completes the required number; 99 fitting samples were not enough.
  h->m_Samples[h->m_Count++] = sampleWithAdc(0);
  EXPECT_TRUE(gCheckStability(KalibrPoint::kZero, *h, 0, 0, t).stableEnough);
}

// Settings of 1 and above are used as they are, while 0 and -20 both become 1, so the period is
// always positive.
TEST(ReadingsFilter, PeriodBelowOneMillisecondIsClamped) {
  struct {
    int setting;
    int period;
  } rows[] = {{500, 500}, {1, 1}, {0, 1}, {-20, 1}};
  for (const auto& r : rows) {
    TunesSnapshot t;
    t.ReadCurrentPeriod = r.setting;
    EXPECT_EQ(gReadCurrentPeriodMs(t), r.period) << r.setting;
  }
}

}  // namespace
