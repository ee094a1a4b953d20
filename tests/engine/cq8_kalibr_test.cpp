// The calibration procedure end to end: the real worker collects readings from the meter simulator
// (and from the pulse counter simulator), and the meter receives the calibration points.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <mutex>
#include <vector>

#include "common/str_format.h"
#include "engine/measurement_fixture.h"

namespace {

constexpr WORD kRegQ1 = 300, kRegU1 = 310, kRegQ2 = 320, kRegU2 = 330, kRegZero = 400;
const std::vector<WORD> kCalibRegisters = {kRegQ1, kRegU1, kRegQ2, kRegU2, kRegZero};

// The ADC code the simulated meter shows while each point is collected; each meets the default
// criteria of its point.
constexpr float kAdcZero = 40.0f, kAdcUpper = 1.2e6f, kAdcLower = 5000.0f, kAdcZeroAdjust = 30.0f;
constexpr float kOldZero = 2.5f;

class KalibrTest : public MeasurementTest {
 protected:
  void SetUp() override {
    MeasurementTest::SetUp();
    // A firmware whose calibration points need only the contact, not the electronic key.
    m_Sim.SetFirmwareVersion(0x0305);
    m_Sim.SetContactClosed(true);
    m_Sim.SetFloat(kRegZero, kOldZero);
    m_Steps = std::make_shared<SharedRecord<std::vector<int>>>();
  }

  // Records every step the page is sent while the procedure runs (the idle poll sends them too);
  // onStep runs on the worker after the record.
  void RecordSteps(std::function<void(int step, int count)> onStep = nullptr) {
    auto steps = m_Steps;
    m_Wnd.onKalibrStep = [this, steps, onStep] {
      if (!m_pQ8->m_bCalibrating) return;
      int step = m_pQ8->m_KalibrStep;
      int count = 0;
      {
        std::lock_guard<std::mutex> lock(steps->mutex);
        steps->value.push_back(step);
        for (int s : steps->value) count += s == step;
      }
      if (onStep) onStep(step, count);
    };
  }

  // The steps in order, repeats and the in-tolerance step left out.
  std::vector<int> DistinctSteps() {
    std::lock_guard<std::mutex> lock(m_Steps->mutex);
    std::vector<int> out;
    for (int s : m_Steps->value)
      if (s != KalibrStep::kAllInTolerance && (out.empty() || out.back() != s)) out.push_back(s);
    return out;
  }

  // The operator presses "Выполнить" once the point has a few samples.
  void AcceptAfterSamples(int n) {
    m_Wnd.onPagesNotified = [this, n] {
      if (m_pQ8->m_bCalibrating && m_pQ8->SampleCount() >= n) m_pQ8->m_bAcceptPoint = 1;
    };
  }

  // The meter's ADC code follows the point being collected.
  static float AdcForStep(int step) {
    switch (step) {
      case KalibrStep::kCollectZero: return kAdcZero;
      case KalibrStep::kCollectUpper: return kAdcUpper;
      case KalibrStep::kCollectLower: return kAdcLower;
      case KalibrStep::kCollectZeroAdjust: return kAdcZeroAdjust;
      default: return 0;
    }
  }

  std::string Calibrate(int first, bool automatic) {
    return Run(ProcessRequest::Kalibr(first, automatic ? TRUE : FALSE));
  }

  std::shared_ptr<SharedRecord<std::vector<int>>> m_Steps;
};

struct SinglePointRow {
  const char* name;
  int point;
  float adc;
  std::vector<WORD> written;  // calibration registers the meter receives, in order
  std::vector<float> values;
  std::vector<int> steps;
};

class KalibrSinglePointTest : public KalibrTest, public ::testing::WithParamInterface<SinglePointRow> {};

// Without a pulse counter each point takes the fixed reference flow of the settings, also for the
// samples the idle poll stored before the point was started under another point's flow.
TEST_P(KalibrSinglePointTest, WritesThePointFromTheMeansOfTheSamples) {
  const SinglePointRow& row = GetParam();
  // Every stored sample is averaged, those of the idle poll as well.
  m_Wnd.tunes.KalibrGoodPointsCnt = 100;
  m_Sim.SetFloat(114, row.adc);
  m_Sim.SetFloat(kRegQ1, 1.0f);
  m_Sim.SetFloat(kRegU1, 5000.0f);
  RecordSteps();
  AcceptAfterSamples(5);
  Start();
  ASSERT_EQ(Connect(), kOk);
  ASSERT_TRUE(WaitForSamples(3));
  m_Sim.ClearLog();

  EXPECT_EQ(Calibrate(row.point, false), kOk) << row.name;
  EXPECT_EQ(WrittenRegisters(kCalibRegisters), row.written) << row.name;
  for (size_t i = 0; i < row.written.size(); ++i)
    EXPECT_EQ(m_Sim.Float(row.written[i]), row.values[i]) << row.name << ", register " << row.written[i];
  EXPECT_EQ(DistinctSteps(), row.steps) << row.name;
  if (row.point == KalibrPoint::kUpper || row.point == KalibrPoint::kLower) {
    // The meter recomputes "Коэф.K" and "Коэф.b" from the new point; both are read back after it.
    auto log = m_Sim.Log();
    size_t lastWrite = 0;
    for (size_t i = 0; i < log.size(); ++i)
      if (log[i].function == 0x10 && log[i].start >= kRegQ1 && log[i].start <= kRegU2) lastWrite = i;
    bool readK = false, readB = false;
    for (size_t i = lastWrite + 1; i < log.size(); ++i) {
      readK |= log[i].start == 7;
      readB |= log[i].start == 9;
    }
    EXPECT_TRUE(readK && readB) << row.name;
    RegisterImage image = m_pQ8->CopyReadImage();
    EXPECT_EQ(image.GetFloat(7), m_Sim.Float(7)) << row.name;
    EXPECT_EQ(image.GetU32(9), m_Sim.Dword(9)) << row.name;
  }
  EXPECT_EQ(m_pQ8->m_KalibrPoint.load(), row.point) << "the idle poll judges the last point";
  EXPECT_EQ(m_pQ8->m_bCalibrating.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Points, KalibrSinglePointTest,
    ::testing::Values(SinglePointRow{"zero setting", KalibrPoint::kZero, kAdcZero, {kRegZero}, {kOldZero + kAdcZero},
                                     {0, 2, 3, 4}},
                      SinglePointRow{"upper point", KalibrPoint::kUpper, kAdcUpper, {kRegQ2, kRegU2},
                                     {10.0f, kAdcUpper}, {0, 5, 6, 8}},
                      SinglePointRow{"lower point", KalibrPoint::kLower, kAdcLower, {kRegQ1, kRegU1},
                                     {1.0f, kAdcLower}, {0, 6, 9}},
                      // Fixed flow 0 at the zero adjustment: the line through (0, 30) and (Q1, U1)
                      // meets zero flow at 30.
                      SinglePointRow{"zero adjustment", KalibrPoint::kZeroAdjust, kAdcZeroAdjust, {kRegZero},
                                     {kAdcZeroAdjust}, {0, 11, 12, 13}}),
    [](const auto& info) { return "Point" + std::to_string(info.param.point); });

TEST_F(KalibrTest, ZeroSettingShowsWhatItWrites) {
  m_Sim.SetFloat(114, kAdcZero);
  AcceptAfterSamples(3);
  Start();
  ASSERT_EQ(Connect(), kOk);
  ASSERT_EQ(Calibrate(KalibrPoint::kZero, false), kOk);
  auto boxes = m_Wnd.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Старое 2.500000, текущее среднее 40.000000, будет записано 42.500000");
  EXPECT_EQ(boxes[0].caption, "Информация");
  EXPECT_EQ(boxes[0].type, MB_ICONINFORMATION);
}

// In automatic mode every point ends as soon as its samples are stable, and the points follow in
// the order zero setting, upper point, lower point, zero adjustment.
TEST_F(KalibrTest, AutomaticSequenceWritesEveryPoint) {
  m_Sim.SetFloat(114, kAdcZero);
  RecordSteps([this](int step, int) {
    if (float adc = AdcForStep(step); adc != 0) m_Sim.SetFloat(114, adc);
  });
  Start();
  ASSERT_EQ(Connect(), kOk);
  m_Sim.ClearLog();

  EXPECT_EQ(Calibrate(KalibrPoint::kZero, true), kOk);
  EXPECT_EQ(WrittenRegisters(kCalibRegisters),
            (std::vector<WORD>{kRegZero, kRegQ2, kRegU2, kRegQ1, kRegU1, kRegZero}));
  EXPECT_EQ(m_Sim.Float(kRegQ2), 10.0f);
  EXPECT_EQ(m_Sim.Float(kRegU2), kAdcUpper);
  EXPECT_EQ(m_Sim.Float(kRegQ1), 1.0f);
  EXPECT_EQ(m_Sim.Float(kRegU1), kAdcLower);
  // The zero adjustment at flow 0 extrapolates to its own code.
  EXPECT_EQ(m_Sim.Float(kRegZero), kAdcZeroAdjust);
  EXPECT_EQ(DistinctSteps(), (std::vector<int>{0, 2, 3, 4, 5, 6, 8, 6, 9, 11, 12, 13}));
  DeviceCalibRecord record;
  ASSERT_TRUE(m_pQ8->CopyCalibRecord(&record));
  EXPECT_EQ(record.upper.m_AdcCode, kAdcUpper);
  EXPECT_EQ(record.upper.m_RefFlow[0], 10.0);
  EXPECT_EQ(record.lower.m_AdcCode, kAdcLower);
  EXPECT_EQ(record.lower.m_RefFlow[0], 1.0);
}

// The meter takes the upper point but refuses to tell its recomputed "Коэф.K": the point is not
// reported done, its average is not kept, and the automatic sequence stops before the lower point.
TEST_F(KalibrTest, PointWhoseCoefficientIsNotReadIsNotDone) {
  m_Sim.SetFloat(114, kAdcUpper);
  RecordSteps();
  Start();
  ASSERT_EQ(Connect(), kOk);
  m_Sim.AddException({.function = 4, .firstReg = 7, .lastReg = 8});
  m_Sim.ClearLog();

  EXPECT_EQ(Calibrate(KalibrPoint::kUpper, true), kFailed);
  EXPECT_EQ(WrittenRegisters(kCalibRegisters), (std::vector<WORD>{kRegQ2, kRegU2}));
  EXPECT_EQ(DistinctSteps(), (std::vector<int>{0, 5, 6}));
  DeviceCalibRecord record;
  ASSERT_TRUE(m_pQ8->CopyCalibRecord(&record));
  EXPECT_EQ(record.upper.m_AdcCode, 0.0);
}

struct CounterPointRow {
  const char* name;
  int point;
  double rate;  // pulses a second on the input of reference meter 1
  WORD reg;     // what the meter receives
  float value;
};

class KalibrCounterTest : public KalibrTest, public ::testing::WithParamInterface<CounterPointRow> {};

// With the pulse counter the point takes the flow of the reference meter the graphs chose, not
// that of another meter.
TEST_P(KalibrCounterTest, PointTakesTheChosenReferenceFlow) {
  const CounterPointRow& row = GetParam();
  UseCounter({2, 5});
  m_Wnd.tunes.FreqMaxDeviation = 0;
  m_Counter.SetRate(2, 50);
  m_Counter.SetRate(5, row.rate);
  m_Sim.SetFloat(114, 3000.0f);
  m_Sim.SetFloat(kRegQ1, 100.0f);
  m_Sim.SetFloat(kRegU1, 20000.0f);
  m_Wnd.onNewSample = [this] { m_Counter.AdvanceClock(1.0); };
  AcceptAfterSamples(4);
  m_pQ8->m_RefChannel = 1;
  Start();
  ASSERT_EQ(Connect(), kOk);
  m_Sim.ClearLog();

  ASSERT_EQ(Calibrate(row.point, false), kOk) << row.name;
  EXPECT_EQ(m_Sim.Float(row.reg), row.value) << row.name;
}

INSTANTIATE_TEST_SUITE_P(
    Points, KalibrCounterTest,
    ::testing::Values(
        // 400 pulses a second of 1 litre: 1440 m³/h.
        CounterPointRow{"upper point", KalibrPoint::kUpper, 400, kRegQ2, 1440.0f},
        // 18 m³/h at code 3000 and (100, 20000): the line meets zero flow below the lower code.
        CounterPointRow{"zero adjustment", KalibrPoint::kZeroAdjust, 5, kRegZero,
                        static_cast<float>((100.0 * 3000.0 - 18.0 * 20000.0) / (100.0 - 18.0))}),
    [](const auto& info) { return "Point" + std::to_string(info.param.point); });

struct InterruptRow {
  int step;
  bool contactOpen;
  std::vector<WORD> written;  // what the meter had received before the interrupt
};

class KalibrInterruptTest : public KalibrTest, public ::testing::WithParamInterface<InterruptRow> {};

// The user's Stop reaches the procedure at every step: it ends at once, reports it, and what was
// written before stays written.
TEST_P(KalibrInterruptTest, StopEndsTheProcedureAtTheStep) {
  const InterruptRow& row = GetParam();
  m_Sim.SetFloat(114, kAdcZero);
  const int target = row.step;
  RecordSteps([this, target](int step, int count) {
    if (float adc = AdcForStep(step); adc != 0) m_Sim.SetFloat(114, adc);
    if (step == target && count == 1) {
      m_pQ8->ClearProcessQueue();
      m_pQ8->InterruptProcess(InterruptType::kUser);
    }
  });
  Start();
  ASSERT_EQ(Connect(), kOk);
  if (row.contactOpen) m_Sim.SetContactClosed(false);
  m_Sim.ClearLog();

  EXPECT_EQ(Calibrate(KalibrPoint::kZero, true), kByUser) << "step " << row.step;
  EXPECT_EQ(WrittenRegisters(kCalibRegisters), row.written) << "step " << row.step;
  EXPECT_EQ(DistinctSteps().back(), row.step) << "the last step shown stays";
  EXPECT_EQ(m_pQ8->m_bCalibrating.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, KalibrInterruptTest,
    ::testing::Values(InterruptRow{KalibrStep::kStart, false, {}},
                      InterruptRow{KalibrStep::kContactOpen, true, {}},
                      InterruptRow{KalibrStep::kCollectZero, false, {}},
                      InterruptRow{KalibrStep::kWritingZero, false, {}},
                      InterruptRow{KalibrStep::kZeroWritten, false, {kRegZero}},
                      InterruptRow{KalibrStep::kCollectUpper, false, {kRegZero}},
                      // Sent first when the upper point's samples are written.
                      InterruptRow{KalibrStep::kCollectLower, false, {kRegZero}},
                      InterruptRow{KalibrStep::kUpperWritten, false, {kRegZero, kRegQ2, kRegU2}},
                      InterruptRow{KalibrStep::kLowerWritten, false, {kRegZero, kRegQ2, kRegU2, kRegQ1, kRegU1}},
                      InterruptRow{KalibrStep::kCollectZeroAdjust, false, {kRegZero, kRegQ2, kRegU2, kRegQ1, kRegU1}},
                      InterruptRow{KalibrStep::kWritingZeroAdjust, false,
                                   {kRegZero, kRegQ2, kRegU2, kRegQ1, kRegU1}}),
    [](const auto& info) { return "Step" + std::to_string(info.param.step); });

// While the "Доступ" contact is open the procedure reads the access level, shows the step and
// pauses before it reads again, in a silent mode too; then it goes on by itself.
TEST_F(KalibrTest, OpenContactIsAskedAgainAfterAPause) {
  struct {
    const char* name;
    int mode;
  } rows[] = {{"interactive", 0}, {"silent", 1}};
  auto clock = std::make_unique<CRecordingPollClock>();
  CRecordingPollClock* rc = clock.get();
  m_pQ8->SetPollClock(std::move(clock));
  m_Sim.SetFloat(114, kAdcZero);
  RecordSteps([this, rc](int step, int count) {
    if (step != KalibrStep::kContactOpen) return;
    rc->Mark();
    if (count % 3 == 0) m_Sim.SetContactClosed(true);
  });
  AcceptAfterSamples(3);
  Start();
  ASSERT_EQ(Connect(), kOk);
  for (const auto& r : rows) {
    m_pQ8->SetMode(r.mode);
    m_pQ8->GetFrequencymeter()->SetMode(r.mode);
    m_Sim.SetContactClosed(false);
    size_t marksBefore = 0;
    for (int e : rc->Events()) marksBefore += e == CRecordingPollClock::kMark;
    m_pQ8->StartProcess(ProcessRequest::Kalibr(KalibrPoint::kZero, FALSE), nullptr);
    ASSERT_TRUE(m_Wnd.WaitFor([&] { return m_Sim.Float(kRegZero) != kOldZero && m_pQ8->m_bBusy == 0; })) << r.name;

    auto events = rc->Events();
    size_t marks = 0;
    for (size_t i = 0; i < events.size(); ++i) {
      if (events[i] != CRecordingPollClock::kMark) continue;
      if (++marks <= marksBefore) continue;
      ASSERT_LT(i + 1, events.size()) << r.name;
      EXPECT_GE(events[i + 1], 100) << r.name << ": every open contact is followed by a pause";
    }
    EXPECT_EQ(marks - marksBefore, 3u) << r.name;
    m_Sim.SetFloat(kRegZero, kOldZero);
  }
}

struct RefusalRow {
  const char* name;
  int point;
  float adc;
  float q1;
  bool emptyHistory;  // the samples are cleared as the point is accepted
  const char* box;
};

class KalibrRefusalTest : public KalibrTest, public ::testing::WithParamInterface<RefusalRow> {};

// A point that cannot be computed is refused with a message, and nothing reaches the meter: no
// average of no samples, no line without a slope, no value that is not a finite number.
TEST_P(KalibrRefusalTest, NothingUnsoundReachesTheMeter) {
  const RefusalRow& row = GetParam();
  m_Sim.SetFloat(114, row.adc);
  m_Sim.SetFloat(kRegQ1, row.q1);
  m_Sim.SetFloat(kRegU1, 5000.0f);
  if (row.emptyHistory) {
    RecordSteps([this](int step, int) {
      if (step != KalibrStep::kCollectUpper) return;
      m_pQ8->ClearSamples();
      m_pQ8->m_bAcceptPoint = 1;
    });
  } else {
    AcceptAfterSamples(3);
  }
  Start();
  ASSERT_EQ(Connect(), kOk);
  m_Sim.ClearLog();

  EXPECT_EQ(Calibrate(row.point, false), kFailed) << row.name;
  EXPECT_TRUE(BoxShown(row.box)) << row.name;
  EXPECT_TRUE(WrittenRegisters(kCalibRegisters).empty()) << row.name;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, KalibrRefusalTest,
    ::testing::Values(
        RefusalRow{"no samples", KalibrPoint::kUpper, kAdcUpper, 1.0f, true,
                   "Нет измерений для усреднения: значение в прибор не записано!"},
        RefusalRow{"flow of the lower point", KalibrPoint::kZeroAdjust, kAdcZeroAdjust, 0.0f, false,
                   "Расход при подстройке нуля равен расходу нижней точки: значение в прибор не записано!"},
        RefusalRow{"code that is no number", KalibrPoint::kUpper, std::nanf(""), 1.0f, false,
                   "Вычисленное значение не является допустимым числом: значение в прибор не записано!"}),
    [](const auto& info) { return "Row" + std::to_string(info.index); });

}  // namespace
