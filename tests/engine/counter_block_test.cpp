/*
 * Checks how successive pulse counter readings become a frequency and a flow. gTakeCounterReading
 * must see the readings in time order: the first is just a starting point, and later ones are
 * compared with the one before to give an interval for the history. Intervals are summed from the
 * newest back until they hold enough pulses or the allowed number is used up. Delta holds that sum
 * with its frequency and flow, LastRaw the newest interval alone.
 */
#include "engine/counter_block.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct Reading {
  DWORD count;
  // 20000 ticks make one second: 400 pulses over 20000 ticks give a frequency of 400.
  DWORD ticks;
};

std::unique_ptr<CounterBlock> freshBlock() {
  auto block = std::make_unique<CounterBlock>();
  gClearCounterBlock(block.get());
  return block;
}

void takeAll(CounterBlock* block, const std::vector<Reading>& readings, const CounterFlowSettings& s) {
  for (const auto& r : readings) gTakeCounterReading(block, r.count, r.ticks, s);
}

// Each row is a sequence of counter readings and the frequency and flow after the last one.
TEST(CounterBlock, FrequencyAndFlowOfReadingSequences) {
  CounterFlowSettings defaults;  // K 1.0, deviation 0.5 % (threshold 200 pulses), 100 intervals
  CounterFlowSettings noAveraging;
  noAveraging.MaxDeviation = 0;
  CounterFlowSettings noIntervals;
  noIntervals.MaxAveragePointCnt = 0;
  CounterFlowSettings weight2;
  weight2.PulseWeight = 2.0;
  struct {
    const char* name;
    CounterFlowSettings settings;
    std::vector<Reading> readings;
    // Two summed intervals: 100 + 150 = 250 pulses in 2 s is 125, which times 3.6 and the weight
    // 1.0 is a flow of 450. Differences are taken modulo 2^32, so 10 after 4294967290 is 16
    // pulses.
    double frequency;
    double flow;
  } rows[] = {
      {"first reading only", defaults, {{1000, 0}}, 0, 0},
      {"enough pulses in one interval", defaults, {{1000, 0}, {1400, 20000}}, 400, 1440},
      {"too few pulses, one interval in history", defaults, {{1000, 0}, {1100, 20000}}, 100, 360},
      {"too few pulses, two intervals summed", defaults, {{1000, 0}, {1100, 20000}, {1250, 40000}}, 125, 450},
      {"no averaging with deviation 0", noAveraging, {{1000, 0}, {1100, 20000}, {1250, 40000}}, 150, 540},
      {"no intervals allowed gives 0", noIntervals, {{1000, 0}, {1100, 20000}}, 0, 0},
      {"pulse weight scales the flow", weight2, {{0, 0}, {500, 10000}}, 1000, 7200},
      {"count wraps past 2^32", noAveraging, {{4294967290u, 0}, {10, 20000}}, 16, 57.6},
      {"clock wraps past 2^32", noAveraging, {{0, 4294957296u}, {400, 10000}}, 400, 1440},
      {"no clock ticks", noAveraging, {{0, 5}, {400, 5}}, 0, 0},
  };
  for (const auto& r : rows) {
    auto block = freshBlock();
    takeAll(block.get(), r.readings, r.settings);
    EXPECT_DOUBLE_EQ(block->Delta.Frequency, r.frequency) << r.name;
    EXPECT_NEAR(block->Delta.Flow, r.flow, 1e-9) << r.name;
  }
}

TEST(CounterBlock, RawDifferenceAndHistoryKeepTheNewestInterval) {
  auto block = freshBlock();
  takeAll(block.get(), {{1000, 0}, {1100, 20000}, {1250, 40000}}, CounterFlowSettings{});
  EXPECT_EQ(block->Current.Count, 1250u);
  // Previous already holds the newest reading, ready as the base of the next difference.
  EXPECT_EQ(block->Previous.Ticks, 40000u);
  // The flow came from two summed intervals; the raw difference is the newest alone.
  EXPECT_EQ(block->Delta.dCount, 250u);
  EXPECT_EQ(block->Delta.dTicks, 40000u);
  EXPECT_EQ(block->LastRaw.dCount, 150u);
  // LastRaw carries the differences; its frequency stays 0.
  EXPECT_EQ(block->LastRaw.Frequency, 0);
  ASSERT_EQ(block->HistoryCount, 2);
  EXPECT_EQ(block->History[0].dCount, 100u);
  EXPECT_EQ(block->History[1].dCount, 150u);
}

TEST(CounterBlock, FrequencyFallsStepByStepAfterTheFlowStops) {
  auto block = freshBlock();
  takeAll(block.get(), {{0, 0}, {100, 20000}, {200, 40000}}, CounterFlowSettings{});
  std::vector<double> seen;
  for (DWORD t = 60000; t <= 100000; t += 20000) {
    // The count stands still at 200, so each call adds an empty interval and the sum must reach
    // further back for its 200 pulses.
    gTakeCounterReading(block.get(), 200, t, CounterFlowSettings{});
    seen.push_back(block->Delta.Frequency);
  }
  // 200 pulses over 3, 4 and 5 intervals: still counting the old pulses, ever more slowly.
  EXPECT_DOUBLE_EQ(seen[0], 200.0 / 3);
  EXPECT_DOUBLE_EQ(seen[1], 50);
  EXPECT_DOUBLE_EQ(seen[2], 40);

  CounterFlowSettings two;
  two.MaxAveragePointCnt = 2;
  gTakeCounterReading(block.get(), 200, 120000, two);
  EXPECT_EQ(block->Delta.Frequency, 0) << "the newest two intervals hold no pulse";
}

TEST(CounterBlock, HistoryKeepsTheNewest2000Intervals) {
  CounterFlowSettings s;
  s.MaxDeviation = 0;
  auto block = freshBlock();
  // Triangular counts 0, 1, 3, 6 and so on give each interval a different pulse count, so the
  // value tells which interval was kept.
  for (DWORD i = 0; i <= kCounterHistorySize + 1; ++i) gTakeCounterReading(block.get(), i * (i + 1) / 2, i, s);
  // Interval i holds i pulses; 2001 intervals were taken, the first was dropped.
  ASSERT_EQ(block->HistoryCount, kCounterHistorySize);
  EXPECT_EQ(block->History[0].dCount, 2u);
  EXPECT_EQ(block->History[kCounterHistorySize - 1].dCount, 2001u);
}

TEST(CounterBlock, ClearingStartsOverWithAFirstReading) {
  auto block = freshBlock();
  takeAll(block.get(), {{0, 0}, {400, 20000}}, CounterFlowSettings{});
  gClearCounterBlock(block.get());
  // Against the reading before the clear this would be 400 pulses in one second; a frequency of 0
  // shows that the old base is gone.
  gTakeCounterReading(block.get(), 800, 40000, CounterFlowSettings{});
  EXPECT_EQ(block->Delta.Frequency, 0);
  EXPECT_EQ(block->HistoryCount, 0);
}

// A deviation so small that 100 / deviation leaves the 32-bit range is clamped, not undefined;
// 0 and a value that is not a number switch averaging off.
TEST(CounterBlock, AveragingThresholdOfDeviations) {
  // The threshold is 100 / deviation with the fraction cut: 3 gives 33, and 200 gives 0, which
  // also means no averaging. 1e-12 would give 1e14 and is held at 2^31 - 1.
  struct {
    float deviation;
    DWORD threshold;
  } rows[] = {
      {0.5f, 200}, {1.0f, 100}, {3.0f, 33}, {0, 0}, {1e-12f, 0x7FFFFFFFu}, {__builtin_nanf(""), 0}, {200.0f, 0},
  };
  for (const auto& r : rows) EXPECT_EQ(gAveragingThreshold(r.deviation), r.threshold) << r.deviation;
}

TEST(CounterBlock, PulseWeightThatIsNoNumberGivesNoFlow) {
  CounterFlowSettings s;
  // Multiplying by infinity would give an infinite flow; 0 is reported instead.
  s.PulseWeight = __builtin_inf();
  auto block = freshBlock();
  takeAll(block.get(), {{0, 0}, {400, 20000}}, s);
  EXPECT_EQ(block->Delta.Flow, 0);
}

}  // namespace
