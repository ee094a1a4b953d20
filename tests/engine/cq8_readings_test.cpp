// The readings poll end to end: the worker polls the meter simulator and the pulse counter
// simulator, and the samples, the schedule and the counter's connection are what a user sees.

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "common/system.h"
#include "engine/measurement_fixture.h"

namespace {

constexpr BYTE kCounterRead = 0x00, kCounterReset = 0x02, kCounterPermission = 0x05;

// The counter numbers of the read requests in the counter's log.
std::vector<int> CounterReads(const std::vector<SimCounterLogEntry>& log) {
  std::vector<int> out;
  for (const auto& e : log)
    if (e.command == kCounterRead && !e.data.empty()) out.push_back(e.data[0]);
  return out;
}

struct ScheduleRow {
  const char* name;
  int period;    // "ReadCurrentPeriod"
  int readMs;    // how long one pass's reads take
  int third;     // expected time from the first pass to the third: both count from the entry
  int interval;  // expected time between the passes that follow
};

class PollScheduleTest : public MeasurementTest, public ::testing::WithParamInterface<ScheduleRow> {};

// The first pass makes a sample only to count trends from, so the second follows at once; after
// that a pass starts every period, or as soon as the reads allow when they take longer.
TEST_P(PollScheduleTest, PassesFollowThePeriodOrTheReadTime) {
  const ScheduleRow& row = GetParam();
  constexpr int kWaits = 6;
  auto clock = std::make_unique<CVirtualPollClock>(kWaits);
  CVirtualPollClock* vc = clock.get();
  m_pQ8->SetPollClock(std::move(clock));
  m_Wnd.tunes.ReadCurrentPeriod = row.period;
  auto times = std::make_shared<SharedRecord<std::vector<std::uint64_t>>>();
  const int readMs = row.readMs;
  m_Wnd.onNewSample = [times, vc, readMs] {
    std::lock_guard<std::mutex> lock(times->mutex);
    times->value.push_back(vc->TickMs());
    vc->Advance(readMs);
  };
  Start();
  ASSERT_EQ(Connect(), kOk);
  // The worker parks in the wait after the last free one, with every sample but the first stored.
  ASSERT_TRUE(m_Wnd.WaitFor([&] { return m_pQ8->SampleCount() >= kWaits + 1; }));
  EXPECT_EQ(m_Wnd.NewSamples(), kWaits + 2) << row.name;

  std::vector<std::uint64_t> seen;
  {
    std::lock_guard<std::mutex> lock(times->mutex);
    seen.assign(times->value.begin(), times->value.begin() + kWaits + 2);
  }
  EXPECT_EQ(seen[1] - seen[0], static_cast<std::uint64_t>(row.readMs)) << row.name;
  EXPECT_EQ(seen[2] - seen[0], static_cast<std::uint64_t>(row.third)) << row.name;
  for (size_t i = 3; i < seen.size(); ++i)
    EXPECT_EQ(seen[i] - seen[i - 1], static_cast<std::uint64_t>(row.interval)) << row.name << ", pass " << i;
}

INSTANTIATE_TEST_SUITE_P(Rows, PollScheduleTest,
                         ::testing::Values(ScheduleRow{"default period, instant reads", 500, 0, 500, 500},
                                           ScheduleRow{"reads shorter than the period", 500, 120, 500, 500},
                                           ScheduleRow{"reads longer than the period", 200, 350, 700, 350},
                                           ScheduleRow{"period 0 counts as 1 ms", 0, 0, 1, 1}),
                         [](const auto& info) { return "Row" + std::to_string(info.index); });

// Each pass's values, taken when the pass has made its sample.
struct PassValues {
  double adc;
  double ref0;
};

TEST_F(MeasurementTest, FailedMeterReadWhileTheCounterAnswers) {
  UseCounter({4});
  m_Counter.SetRate(4, 100);
  m_Sim.SetFloat(114, 1234.0f);
  Start(1, 1);
  constexpr size_t kFailAfter = 4;
  auto record = std::make_shared<SharedRecord<std::vector<PassValues>>>();
  m_Wnd.onNewSample = [this, record] {
    SampleRecord s = m_pQ8->GetCurrentSample();
    std::lock_guard<std::mutex> lock(record->mutex);
    record->value.push_back({s.m_AdcCode, s.m_RefFlow[0]});
    m_Counter.AdvanceClock(1.0);
    if (record->value.size() == kFailAfter) {
      // The next read of the meter goes unanswered; the one after it finds the new value.
      m_Sim.SetFloat(114, 2000.0f);
      m_Sim.AddFault({SimFaultKind::NoAnswer, 1});
    }
  };
  ASSERT_EQ(Connect(), kOk);
  ASSERT_TRUE(m_Wnd.WaitFor([&] {
    std::lock_guard<std::mutex> lock(record->mutex);
    return record->value.size() >= kFailAfter + 3;
  }));

  std::vector<PassValues> passes;
  {
    std::lock_guard<std::mutex> lock(record->mutex);
    passes = record->value;
  }
  EXPECT_EQ(passes[kFailAfter].adc, 1234.0) << "the failed pass repeats the last good meter values";
  EXPECT_EQ(passes[kFailAfter + 1].adc, 2000.0);
  // 100 pulses a second of 1 litre each, from the second reading on, the failed pass included.
  for (size_t i = 1; i < passes.size(); ++i) EXPECT_DOUBLE_EQ(passes[i].ref0, 360.0) << "pass " << i;
  EXPECT_EQ(m_pQ8->m_bConnected.load(), 1) << "the link of an IP channel stays up";
  EXPECT_TRUE(m_pQ8->IsFrequencymeterConnected());
  EXPECT_TRUE(BoxShown("Прибор не отвечает на запросы. Выполнено 1 попыток!"));
}

// When neither device answers the poll ends, and on an IP channel the worker breaks the link,
// the counter's with it, and has the window update its commands as after a process.
TEST_F(MeasurementTest, SilentMeterAndCounterBreakTheIpLink) {
  UseCounter({4});
  Start(1, 1);
  ASSERT_EQ(Connect(), kOk);
  ASSERT_TRUE(WaitForSamples(2));
  const int kicks = m_Wnd.KickIdles();
  m_Sim.AddFault({SimFaultKind::NoAnswer, -1});
  m_Counter.AddFault({SimFaultKind::NoAnswer, -1});
  ASSERT_TRUE(m_Wnd.WaitFor([&] { return m_pQ8->m_bConnected == 0; }));
  EXPECT_TRUE(m_Wnd.WaitFor([&] { return !m_pQ8->IsFrequencymeterConnected(); }));
  EXPECT_EQ(m_pQ8->GetDeviceLabel(), "");
  EXPECT_TRUE(m_Wnd.WaitFor([&] { return m_Wnd.KickIdles() > kicks; }));
}

// The meter's connection goes and cannot be made again: the link is broken, the counter's with
// it, before the refusal is shown, and the poll ends there rather than polling the counter alone.
TEST_F(MeasurementTest, RefusedReconnectBreaksTheLinkBeforeItsBox) {
  UseCounter({4});
  Start(1, 1);
  ASSERT_EQ(Connect(), kOk);
  ASSERT_TRUE(WaitForSamples(2));
  const std::string refused = gGetSystemErrorText(ECONNREFUSED);
  struct AtBox {
    int meter;
    bool counter;
    std::string label;
  };
  auto atBox = std::make_shared<SharedRecord<std::vector<AtBox>>>();
  m_Wnd.onBox = [this, atBox, refused](const RecordedBox& box) {
    if (box.text != refused) return;
    std::lock_guard<std::mutex> lock(atBox->mutex);
    atBox->value.push_back({m_pQ8->m_bConnected.load(), m_pQ8->IsFrequencymeterConnected(), m_pQ8->GetDeviceLabel()});
  };
  m_Sim.Stop();
  ASSERT_TRUE(m_Wnd.WaitFor(
      [&] { return m_pQ8->m_bPolling.load() == 0 && m_pQ8->m_bConnected.load() == 0 && !m_pQ8->IsFrequencymeterConnected(); },
      20));
  std::lock_guard<std::mutex> lock(atBox->mutex);
  ASSERT_EQ(atBox->value.size(), 1u);
  EXPECT_EQ(atBox->value[0].meter, 0);
  EXPECT_FALSE(atBox->value[0].counter);
  EXPECT_EQ(atBox->value[0].label, "");
}

// The counter is connected after the meter by the connect process, then read once per pass for
// every configured reference meter; the samples carry each meter's own flow.
TEST_F(MeasurementTest, CounterIsConnectedWithTheMeterAndReadEveryPass) {
  UseCounter({3, -1, 7, -1});
  m_Wnd.tunes.FreqK[2] = 2.0;
  m_Counter.SetRate(3, 400);
  m_Counter.SetRate(7, 250);
  m_Wnd.onNewSample = [&] { m_Counter.AdvanceClock(1.0); };
  Start();
  ASSERT_EQ(Connect(), kOk);
  EXPECT_TRUE(m_pQ8->IsFrequencymeterConnected());
  EXPECT_EQ(m_Wnd.LinkTexts().back(), "Связь установлена");
  ASSERT_TRUE(WaitForSamples(3));

  auto log = m_Counter.Log();
  ASSERT_GE(log.size(), 10u);
  EXPECT_EQ(log[0].command, kCounterPermission);
  EXPECT_EQ(log[5].command, kCounterPermission) << "the second meter's counter is prepared next";
  std::vector<int> reads = CounterReads(log);
  // One read of each counter while connecting, then both in turn in every pass.
  for (size_t i = 0; i < reads.size(); ++i) EXPECT_EQ(reads[i], i % 2 == 0 ? 3 : 7) << "read " << i;
  for (const SampleRecord& s : m_pQ8->NewestSamples(3)) {
    EXPECT_DOUBLE_EQ(s.m_RefFlow[0], 1440.0);
    EXPECT_EQ(s.m_RefFlow[1], 0.0);
    EXPECT_DOUBLE_EQ(s.m_RefFlow[2], 1800.0);
    EXPECT_EQ(s.m_RefFlow[3], 0.0);
  }
}

// The settings command asks for the counter's disconnect from the window thread; the worker
// carries it out between exchanges and, while reference meters stay configured, connects the
// counter anew with the new settings.
TEST_F(MeasurementTest, WindowDisconnectIsCarriedOutByTheWorker) {
  struct {
    const char* name;
    int freqPresent;
    int newInput;
  } rows[] = {{"another input", 1, 5}, {"reference meters switched off", 0, 5}};
  UseCounter({3});
  m_Wnd.onNewSample = [&] { m_Counter.AdvanceClock(1.0); };
  Start();
  ASSERT_EQ(Connect(), kOk);
  for (const auto& r : rows) {
    m_Wnd.EditTunes([&](TunesSnapshot& t) {
      t.FreqPresent = r.freqPresent;
      t.FreqChanel[0] = r.newInput;
    });
    int before = m_Wnd.NewSamples();
    m_pQ8->RequestFrequencymeterDisconnect();
    EXPECT_FALSE(m_pQ8->IsFrequencymeterConnected()) << r.name << ": shown at once";
    ASSERT_TRUE(m_Wnd.WaitFor([&] { return m_Wnd.NewSamples() >= before + 3; })) << r.name;
    size_t settled = m_Counter.Log().size();
    int now = m_Wnd.NewSamples();
    ASSERT_TRUE(m_Wnd.WaitFor([&] { return m_Wnd.NewSamples() >= now + 3; })) << r.name;
    auto log = m_Counter.Log();
    if (r.freqPresent) {
      EXPECT_TRUE(m_pQ8->IsFrequencymeterConnected()) << r.name;
      bool reset = false;
      for (const auto& e : log)
        if (e.command == kCounterReset && !e.data.empty() && e.data[0] == r.newInput) reset = true;
      EXPECT_TRUE(reset) << r.name << ": the counter was prepared again";
      EXPECT_EQ(CounterReads(log).back(), r.newInput) << r.name;
      EXPECT_GT(log.size(), settled) << r.name;
    } else {
      EXPECT_FALSE(m_pQ8->IsFrequencymeterConnected()) << r.name;
      EXPECT_EQ(log.size(), settled) << r.name << ": the counter is asked nothing more";
      EXPECT_EQ(m_pQ8->m_bConnected.load(), 1) << r.name << ": the meter polls on";
    }
  }
}

// Process 3 runs the same loop as the idle poll and ends only when it is stopped.
TEST_F(MeasurementTest, ReadingsProcessRunsUntilStopped) {
  m_Sim.SetFloat(100, 2.5f);
  m_Sim.SetFloat(1000, 0.125f);
  Start();
  ASSERT_EQ(Connect(), kOk);
  size_t before = m_Wnd.ProcessTexts().size();
  int samples = m_pQ8->SampleCount();
  m_pQ8->StartProcess(ProcessType::kCurrent, nullptr);
  ASSERT_TRUE(m_Wnd.WaitFor([&] { return m_pQ8->m_bBusy == 1 && m_pQ8->SampleCount() >= samples + 3; }));
  m_pQ8->ClearProcessQueue();
  m_pQ8->InterruptProcess(InterruptType::kUser);
  EXPECT_EQ(m_Wnd.WaitForResultText(before), kByUser);
  SampleRecord s = m_pQ8->GetCurrentSample();
  EXPECT_EQ(s.m_Flow, 2.5);
  EXPECT_EQ(s.m_RawFlow, 2.5);
  EXPECT_EQ(s.m_CoilCurrent, 0.125);
  EXPECT_EQ(m_pQ8->m_bConnected.load(), 1);
  RegisterImage prev = m_pQ8->CopyPrevImage();
  EXPECT_EQ(prev.GetFloat(100), 2.5f) << "the copy of the image after a readings read";
}

}  // namespace
