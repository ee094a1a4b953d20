/*
 * Checks the arithmetic that turns stored samples into calibration values: averages of the newest
 * samples, plain or over the middle half by ratio, then the point values, the zero setting and the
 * zero adjustment. historyOf builds small synthetic histories whose results can be worked out by
 * hand. Calculations without a usable result return false, and several tests preset the output to
 * see that a refused call leaves it alone. The last test covers the per-meter records that hold
 * the averages.
 */
#include "engine/calibration_math.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <vector>

namespace {

struct QU {
  double q;
  double u;
};

// Samples whose reference flow refChannel is q and ADC code u; the flow marks the sample's place.
std::unique_ptr<SampleHistory> historyOf(const std::vector<QU>& points, int refChannel = 0) {
  auto h = std::make_unique<SampleHistory>();
  for (const auto& p : points) {
    // Samples go in oldest first at index m_Count, with no bounds check, so the points must fit
    // the array.
    SampleRecord& s = h->m_Samples[h->m_Count];
    s.m_Flow = h->m_Count;
    s.m_AdcCode = p.u;
    // Nonzero filler here and -1 in the other channels, so a field averaged by mistake would not
    // come out as 0.
    s.m_RawAdcCode = 7;
    s.m_CoilCurrent = 7;
    for (double& r : s.m_RefFlow) r = -1;
    s.m_RefFlow[refChannel] = p.q;
    ++h->m_Count;
  }
  return h;
}

TEST(CalibrationMath, PlainMeansOfTheNewestSamples) {
  auto h = historyOf({{100, 1}, {1, 10}, {2, 20}, {3, 60}}, 2);
  SampleRecord avg;
  // The newest three are samples 1 to 3: flow (1 + 2 + 3) / 3 = 2 and code (10 + 20 + 60) / 3 =
  // 30; the 100 in sample 0 stays out.
  ASSERT_TRUE(gAverageSamples(*h, 3, 2, &avg));
  EXPECT_DOUBLE_EQ(avg.m_RefFlow[2], 2);
  EXPECT_DOUBLE_EQ(avg.m_AdcCode, 30);
  EXPECT_DOUBLE_EQ(avg.m_Flow, 2);
  // Only flow, ADC code and the chosen reference flow are averaged.
  EXPECT_EQ(avg.m_RefFlow[0], 0);
  EXPECT_EQ(avg.m_RawAdcCode, 0);
  EXPECT_EQ(avg.m_CoilCurrent, 0);
  ASSERT_TRUE(gAverageSamples(*h, 50, 2, &avg)) << "more than stored: all of them";
  EXPECT_DOUBLE_EQ(avg.m_AdcCode, 91.0 / 4);
}

// Averages of no samples are refused rather than divided by zero.
TEST(CalibrationMath, NoSamplesGiveNoAverage) {
  auto empty = historyOf({});
  auto two = historyOf({{1, 1}, {2, 2}});
  SampleRecord avg;
  double mean = 123;
  EXPECT_FALSE(gAverageSamples(*empty, 100, 0, &avg));
  EXPECT_FALSE(gAverageSamples(*two, 0, 0, &avg));
  EXPECT_FALSE(gAverageSamplesSorted(*empty, nullptr, FALSE, 100, 0, &avg));
  EXPECT_FALSE(gMeanAdcCode(*empty, 100, &mean));
  EXPECT_EQ(mean, 123);
}

// Each row: the newest samples, the point, the upper average's reference flow (or none) and the
// mean reference flow of the middle half of their order by ratio.
TEST(CalibrationMath, SortedAveragingTakesTheMiddleHalfByRatio) {
  std::vector<QU> hundred;
  // Ratios Q / U from 99 down to 0, U = 2: sorted, places 25 to 74 hold ratios 25 to 74.
  for (int i = 99; i >= 0; --i) hundred.push_back({2.0 * i, 2});
  std::vector<QU> seven;
  for (int q = 1; q <= 7; ++q) seven.push_back({double(q), 1});
  struct {
    const char* name;
    std::vector<QU> samples;
    BOOL lower;
    bool withUpper;
    double qUpper;
    // Seven samples with U = 1 sort as Q 1 to 7, places 1 to 3 hold 2, 3, 4 and the mean is 3. For
    // the lower point the order is 7 down to 1, with keys -Q or 10 - Q alike, so the same places
    // hold 6, 5, 4 and give 5.
    double meanQ;
  } rows[] = {
      {"upper, 100 samples use places 25 to 74", hundred, FALSE, false, 0, 2 * 49.5},
      {"upper, 7 samples use places 1 to 3", seven, FALSE, false, 0, 3},
      // Without an upper average the ratios are -Q / U, so the order turns round.
      {"lower before any upper point", seven, TRUE, false, 0, 5},
      {"lower after an upper point", seven, TRUE, true, 10, 5},
      {"a single sample is its own average", {{4, 2}}, FALSE, false, 0, 4},
  };
  for (const auto& r : rows) {
    auto h = historyOf(r.samples, 1);
    DeviceCalibRecord calib;
    calib.upper.m_RefFlow[1] = r.qUpper;
    SampleRecord avg;
    // A null record stands for no upper average yet; qUpper is then not passed on.
    ASSERT_TRUE(gAverageSamplesSorted(*h, r.withUpper ? &calib : nullptr, r.lower, h->m_Count, 1, &avg)) << r.name;
    EXPECT_DOUBLE_EQ(avg.m_RefFlow[1], r.meanQ) << r.name;
    EXPECT_TRUE(std::isfinite(avg.m_AdcCode)) << r.name;
  }
}

TEST(CalibrationMath, UpperAverageMattersOnlyForTheLowerPoint) {
  // U differs, so Q / U and (Qupper - Q) / U order the samples differently.
  auto h = historyOf({{1, 1}, {2, 4}, {3, 1}, {4, 8}, {5, 2}, {6, 1}, {7, 4}}, 0);
  DeviceCalibRecord calib;
  calib.upper.m_RefFlow[0] = 20;
  SampleRecord withCalib, without;
  ASSERT_TRUE(gAveragePoint(*h, &calib, KalibrPoint::kUpper, 7, 0, KalibrAverageType::kSortedRatios, &withCalib));
  ASSERT_TRUE(gAveragePoint(*h, nullptr, KalibrPoint::kUpper, 7, 0, KalibrAverageType::kSortedRatios, &without));
  EXPECT_DOUBLE_EQ(withCalib.m_RefFlow[0], without.m_RefFlow[0]);
  ASSERT_TRUE(gAveragePoint(*h, &calib, KalibrPoint::kLower, 7, 0, KalibrAverageType::kSortedRatios, &withCalib));
  ASSERT_TRUE(gAveragePoint(*h, nullptr, KalibrPoint::kLower, 7, 0, KalibrAverageType::kSortedRatios, &without));
  // With Qupper 20 the keys put Q 7, 2, 5 in places 1 to 3, mean 14/3; without it they hold Q 3,
  // 5, 7, mean 5.
  EXPECT_NE(withCalib.m_RefFlow[0], without.m_RefFlow[0]);
  ASSERT_TRUE(gAveragePoint(*h, &calib, KalibrPoint::kLower, 7, 0, KalibrAverageType::kPlainMeans, &withCalib));
  EXPECT_DOUBLE_EQ(withCalib.m_RefFlow[0], 4) << "plain means of all seven";
}

// The line through both points is read at flow 0: (10 * 300 - 2 * 1000) / (10 - 2) = 125. Equal
// flows give no slope and are refused; the 1e-15 difference leads to about -1e45, beyond the float
// range.
TEST(CalibrationMath, ZeroAdjustmentExtrapolatesToZeroFlow) {
  struct {
    const char* name;
    double q1, u1, qMean, uMean;
    BOOL ok;
    float value;
  } rows[] = {
      {"line through (2, 300) and (10, 1000)", 10, 1000, 2, 300, TRUE, 125},
      {"measured at zero flow", 10, 1000, 0, 40, TRUE, 40},
      {"no difference in flow", 10, 1000, 10, 300, FALSE, 0},
      {"both flows zero", 0, 1000, 0, 300, FALSE, 0},
      {"difference too small for a float", 1, 1e30, 1 - 1e-15, 0, FALSE, 0},
      {"no number in", 10, NAN, 2, 300, FALSE, 0},
  };
  for (const auto& r : rows) {
    float value = -1;
    EXPECT_EQ(gZeroAdjustmentValue(r.q1, r.u1, r.qMean, r.uMean, &value), r.ok) << r.name;
    if (r.ok) {
      EXPECT_FLOAT_EQ(value, r.value) << r.name;
    } else {
      EXPECT_EQ(value, -1) << r.name << ": nothing written";
    }
  }
}

TEST(CalibrationMath, ZeroSettingAddsTheMeasuredCode) {
  auto h = historyOf({{0, 90}, {0, 10}, {0, 20}});
  double mean = 0;
  // The newest two codes are 10 and 20; the 90 is older and left out.
  ASSERT_TRUE(gMeanAdcCode(*h, 2, &mean));
  EXPECT_DOUBLE_EQ(mean, 15);
  float value = 0;
  ASSERT_TRUE(gZeroSettingValue(-40.5, mean, &value));
  EXPECT_FLOAT_EQ(value, -25.5);
  EXPECT_EQ(gZeroSettingMessage(-40.5, mean, value),
            "Старое -40.500000, текущее среднее 15.000000, будет записано -25.500000");
  EXPECT_FALSE(gZeroSettingValue(NAN, mean, &value));
  // Twice FLT_MAX does not fit a float, so the sum is refused.
  EXPECT_FALSE(gZeroSettingValue(FLT_MAX, FLT_MAX, &value));
}

// 1e39 is finite as a double but exceeds the float maximum of about 3.4e38; negative values pass.
TEST(CalibrationMath, CalibrationPointMustBeAFiniteFloat) {
  struct {
    double q, u;
    BOOL ok;
  } rows[] = {{10.0, 123456.0, TRUE}, {NAN, 1, FALSE}, {1, INFINITY, FALSE}, {1e39, 1, FALSE}, {-5, -1e6, TRUE}};
  for (const auto& r : rows) {
    SampleRecord avg;
    avg.m_RefFlow[3] = r.q;
    avg.m_AdcCode = r.u;
    float q = 0, u = 0;
    EXPECT_EQ(gCalibrationPointValues(avg, 3, &q, &u), r.ok) << r.q << " " << r.u;
    if (r.ok) {
      EXPECT_FLOAT_EQ(q, r.q);
      EXPECT_FLOAT_EQ(u, r.u);
    }
  }
}

TEST(CalibrationMath, FixedReferenceFlowOfEachPoint) {
  TunesSnapshot t;  // lower 1.0, upper 10.0
  struct {
    int point;
    BOOL ok;
    double flow;
  } rows[] = {{KalibrPoint::kZero, TRUE, 0}, {KalibrPoint::kUpper, TRUE, 10}, {KalibrPoint::kLower, TRUE, 1},
              {KalibrPoint::kZeroAdjust, TRUE, 0}, {4, FALSE, -7}, {-1, FALSE, -7}};
  for (const auto& r : rows) {
    // -7 must survive for codes 4 and -1, which name no point.
    double flow = -7;
    EXPECT_EQ(gConstReferenceFlow(r.point, t, &flow), r.ok) << r.point;
    EXPECT_EQ(flow, r.flow) << r.point;
  }
}

TEST(CalibrationMath, SampleCountIsTheSettingOrWhatIsStored) {
  auto h = historyOf(std::vector<QU>(30, {1, 1}));
  EXPECT_EQ(gCalibrationSampleCount(*h, 100), 30);
  EXPECT_EQ(gCalibrationSampleCount(*h, 20), 20);
  // A negative setting becomes 0, a count gAverageSamples refuses.
  EXPECT_EQ(gCalibrationSampleCount(*h, -3), 0);
}

TEST(CalibrationMath, RecordPerMeterSurvivesAndOffersBothPointsAgain) {
  CCalibRecords records;
  DeviceCalibRecord* a = records.FindOrCreate("МК-32-10-A 0001");
  a->upper.m_AdcCode = 5000;
  // Cleared to show that the next lookup sets it back to 1 while the stored average stays.
  a->upperAllowed = 0;
  DeviceCalibRecord* b = records.FindOrCreate("МК-32-10-A 0002");
  // A hundred additions would expose a container that moves its records as it grows; a and b are
  // still used afterwards.
  for (int i = 0; i < 100; ++i) records.FindOrCreate("meter " + std::to_string(i));
  EXPECT_NE(a, b);
  DeviceCalibRecord* again = records.FindOrCreate("МК-32-10-A 0001");
  EXPECT_EQ(again, a) << "the record keeps its address";
  EXPECT_EQ(again->upper.m_AdcCode, 5000);
  EXPECT_EQ(again->upperAllowed, 1);
  EXPECT_EQ(records.Size(), 102u);
  EXPECT_STREQ(b->identity, "МК-32-10-A 0002");
  // An identity longer than the field is cut, and still finds its record.
  std::string longName(400, 'x');
  // The lookup has to cut the name the same way as the stored one, or the second call would add
  // another record.
  EXPECT_EQ(records.FindOrCreate(longName), records.FindOrCreate(longName));
}

}  // namespace
