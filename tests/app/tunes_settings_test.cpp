/*
 * Tests how the settings record travels between the profile, the dialog's edits and the engine,
 * and how the data log turns samples into text. Profile tests hold a CScratchFolder and either
 * write raw entries or save a record, then load and compare. Other tests work on values alone: the
 * limited snapshot for the engine, the comparison that decides whether the pulse counter is set up
 * again, and the log's step, header and line.
 */
#include "app/tunes_settings.h"

#include <gtest/gtest.h>

#include "app/data_log.h"
#include "app/profile.h"
#include "window_test_support.h"

namespace {

// The size is checked first because the subtraction is unsigned: for a shorter string it would
// wrap round and compare would throw.
bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

const QString kSection = QStringLiteral("Settings\\Settings");

}  // namespace

TEST(TunesSettings, DefaultsWhenNothingIsStored) {
  CScratchFolder folder;
  TunesSettings t;
  gLoadTunesSettings(t);
  EXPECT_EQ(t.FreqPresent, 0);
  // Only the first reference meter starts with a counter, number 0; the other three start at -1,
  // which stands for no counter.
  EXPECT_EQ(t.FreqChanel[0], 0);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(t.FreqChanel[i], -1) << i;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t.FreqIpAddress[i], "192.168.1.1");
    EXPECT_EQ(t.FreqIpPort[i], 5000);
    EXPECT_EQ(t.FreqIsTcp[i], 0);
    EXPECT_DOUBLE_EQ(t.FreqK[i], 1.0);
    EXPECT_EQ(t.FreqDu[i], 32);
  }
  EXPECT_FLOAT_EQ(t.FreqConstFlowVal_Lo, 1.0f);
  EXPECT_FLOAT_EQ(t.FreqConstFlowVal_Hi, 10.0f);
  EXPECT_FLOAT_EQ(t.FreqMaxDeviation, 0.5f);
  EXPECT_EQ(t.CurrentUseLog, 0);
  EXPECT_EQ(t.CurrentLogRecNum, 1);
  // The folder a Windows program would use does not exist here: the program folder does.
  EXPECT_EQ(t.CurrentLogFolder, folder.Folder());
  EXPECT_EQ(t.CurrentFilterOrder, 16);
  EXPECT_EQ(t.KalibrAdcHi, 1000000);
  EXPECT_EQ(t.ReadCurrentPeriod, 500);
  EXPECT_EQ(t.FreqPermissionCode, 0x32335352u);
}

// The pulse counter's permission code is a 32-bit pattern: a stored integer of either sign loads
// as the same bits and is saved back unchanged.
TEST(TunesSettings, PermissionCodeKeepsItsBits) {
  struct {
    int stored;
    DWORD loaded;
  } rows[] = {{0x0BADF00D, 0x0BADF00Du}, {-1, 0xFFFFFFFFu}};
  for (const auto& r : rows) {
    // A new folder for each row keeps the value stored by one row out of the next.
    CScratchFolder folder;
    CProfile::WriteInt(kSection, QStringLiteral("FreqPermissionCode"), r.stored);
    TunesSettings t;
    gLoadTunesSettings(t);
    EXPECT_EQ(t.FreqPermissionCode, r.loaded) << r.stored;
    gSaveTunesSettings(t);
    EXPECT_EQ(CProfile::GetInt(kSection, QStringLiteral("FreqPermissionCode"), 0), r.stored);
  }
}

// Port, TCP flag and averaging type return to 5000, 0 and 0 whatever was stored. A counter number
// outside the accepted range falls back to that meter's default: 20 becomes 0 on the first meter,
// while 16 and -2 become -1 on the others. The entry without a digit belongs to index 0.
TEST(TunesSettings, StoredValuesThatLoadingReplaces) {
  CScratchFolder folder;
  struct {
    const char* entry;
    int stored;
  } rows[] = {{"Freq Ip port 1", 6000}, {"Freq Is TCP 2", 1}, {"FreqChanel2", 16}, {"FreqChanel", 20},
              {"FreqChanel3", -2},     {"KalibrAverageType", 1}, {"FreqChanel1", -1}};
  for (const auto& r : rows) CProfile::WriteInt(kSection, QString::fromUtf8(r.entry), r.stored);
  TunesSettings t;
  gLoadTunesSettings(t);
  EXPECT_EQ(t.FreqIpPort[1], 5000);
  EXPECT_EQ(t.FreqIsTcp[2], 0);
  EXPECT_EQ(t.FreqChanel[2], -1);
  EXPECT_EQ(t.FreqChanel[0], 0);
  EXPECT_EQ(t.FreqChanel[3], -1);
  EXPECT_EQ(t.FreqChanel[1], -1);
  EXPECT_EQ(t.KalibrAverageType, 0);
  gSaveTunesSettings(t);
  // Saving writes the replaced values over the stored 6000 and 1.
  EXPECT_EQ(CProfile::GetInt(kSection, QStringLiteral("Freq Ip port 1"), 0), 5000);
  // The default of 7 tells a stored 0 from a missing entry.
  EXPECT_EQ(CProfile::GetInt(kSection, QStringLiteral("KalibrAverageType"), 7), 0);
}

// "нет" on the first reference meter is kept as no counter, not turned into counter 1.
TEST(TunesSettings, NoCounterSurvivesARestart) {
  CScratchFolder folder;
  TunesSettings t;
  gLoadTunesSettings(t);
  t.FreqChanel[0] = -1;
  // The highest counter number that loading keeps; 16 is already replaced.
  t.FreqChanel[1] = 15;
  gSaveTunesSettings(t);
  TunesSettings again;
  gLoadTunesSettings(again);
  EXPECT_EQ(again.FreqChanel[0], -1);
  EXPECT_EQ(again.FreqChanel[1], 15);
}

TEST(TunesSettings, SaveAndLoadKeepEveryEditedField) {
  CScratchFolder folder;
  TunesSettings t;
  gLoadTunesSettings(t);
  t.FreqPresent = 1;
  t.FreqIpAddress[3] = "10.0.0.7";
  // Twelve decimals, so storing this factor with only six would fail the comparison below.
  t.FreqK[2] = 0.123456789012;
  t.FreqConstFlowVal_Hi = 12.5f;
  t.FreqMaxAveragePointCnt = 250;
  t.CurrentUseLog = 1;
  t.CurrentLogRecNum = 3;
  t.CurrentLogFolder = "/tmp/логи";
  t.CurrentFilterType = 2;
  t.ReadCurrentPeriod = 250;
  t.KalibrCriterionHi = 40;
  gSaveTunesSettings(t);
  // This float is stored as text with six decimals, so finer digits do not survive a save.
  EXPECT_EQ(CProfile::GetString(kSection, QStringLiteral("FreqConstFlowVal_Hi"), {}).toStdString(), "12.500000");
  // Loads into a fresh record, so an edited field can match only by having passed through the
  // profile.
  TunesSettings back;
  gLoadTunesSettings(back);
  EXPECT_EQ(back.FreqPresent, 1);
  EXPECT_EQ(back.FreqIpAddress[3], "10.0.0.7");
  EXPECT_DOUBLE_EQ(back.FreqK[2], 0.123456789012);
  EXPECT_FLOAT_EQ(back.FreqConstFlowVal_Hi, 12.5f);
  EXPECT_EQ(back.FreqMaxAveragePointCnt, 250);
  EXPECT_EQ(back.CurrentUseLog, 1);
  EXPECT_EQ(back.CurrentLogRecNum, 3);
  EXPECT_EQ(back.CurrentLogFolder, "/tmp/логи");
  EXPECT_EQ(back.CurrentFilterType, 2);
  EXPECT_EQ(back.ReadCurrentPeriod, 250);
  EXPECT_EQ(back.KalibrCriterionHi, 40);
}

// Numbers the engine divides by or sizes buffers with reach it within what it can use; the
// record itself keeps what the user typed.
TEST(TunesSettings, EngineGetsUsableNumbers) {
  TunesSettings t;
  // All four numbers are raised to at least 1, so 0 and -5 both give 1. Averaging points stop at
  // 2000 and good points at 5000, while an order of 9999 and a period of 999999 pass unchanged.
  struct {
    int order, period, points, good;
    int wantOrder, wantPeriod, wantPoints, wantGood;
  } rows[] = {{0, 0, 0, 0, 1, 1, 1, 1},
              {-5, -1, -3, -9, 1, 1, 1, 1},
              {16, 500, 100, 100, 16, 500, 100, 100},
              {9999, 999999, 999, 99999, 9999, 999999, 999, 5000},
              {4, 10, 5000000, 2000000000, 4, 10, 2000, 5000}};
  for (const auto& r : rows) {
    t.CurrentFilterOrder = r.order;
    t.ReadCurrentPeriod = r.period;
    t.FreqMaxAveragePointCnt = r.points;
    t.KalibrGoodPointsCnt = r.good;
    const TunesSnapshot s = gTunesForEngine(t);
    EXPECT_EQ(s.CurrentFilterOrder, r.wantOrder) << r.order;
    EXPECT_EQ(s.ReadCurrentPeriod, r.wantPeriod) << r.period;
    EXPECT_EQ(s.FreqMaxAveragePointCnt, r.wantPoints) << r.points;
    EXPECT_EQ(s.KalibrGoodPointsCnt, r.wantGood) << r.good;
    // The limits apply to the snapshot only, so the source record must still hold the typed
    // number.
    EXPECT_EQ(t.CurrentFilterOrder, r.order);
  }
}

TEST(TunesSettings, WhatSetsThePulseCounterUpAgain) {
  // Each row changes one field of a fresh copy. Presence, address, counter number, port and TCP
  // flag call for a new setup; the reading period and pulse weight do not.
  const TunesSettings base;
  struct {
    const char* name;
    void (*change)(TunesSettings&);
    bool changed;
  } rows[] = {
      {"period", [](TunesSettings& t) { t.ReadCurrentPeriod = 100; }, false},
      {"pulse weight", [](TunesSettings& t) { t.FreqK[1] = 2.0; }, false},
      {"presence", [](TunesSettings& t) { t.FreqPresent = 1; }, true},
      {"address", [](TunesSettings& t) { t.FreqIpAddress[2] = "192.168.1.2"; }, true},
      {"counter", [](TunesSettings& t) { t.FreqChanel[3] = 4; }, true},
      {"port", [](TunesSettings& t) { t.FreqIpPort[0] = 1; }, true},
      {"tcp", [](TunesSettings& t) { t.FreqIsTcp[1] = 1; }, true},
  };
  for (const auto& r : rows) {
    TunesSettings after = base;
    r.change(after);
    EXPECT_EQ(gReferenceChannelsChanged(base, after), r.changed) << r.name;
  }
}

TEST(DataLog, EveryNthSample) {
  struct {
    int n;
    std::vector<int> written;
  } rows[] = {{3, {3, 6, 9}}, {1, {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {0, {1, 2, 3, 4, 5, 6, 7, 8, 9}}, {5, {5}}};
  for (const auto& r : rows) {
    // The step keeps its count between calls, so each row needs its own. With 5 only the fifth of
    // nine samples is written, since the tenth never comes, and 0 acts like 1 and writes every
    // sample.
    CDataLogStep step;
    std::vector<int> written;
    for (int sample = 1; sample <= 9; ++sample)
      if (step.Take(r.n)) written.push_back(sample);
    EXPECT_EQ(written, r.written) << r.n;
  }
}

TEST(DataLog, HeaderColumns) {
  const std::string h = gDataLogHeader(false, {});
  // Searching backwards from position 0 can match only at the start, which makes this a test for a
  // prefix.
  EXPECT_EQ(h.rfind("Дата\tВремя\tмс\tРасход\tКод АЦП\tРасход (фильтр)\tКод АЦП (фильтр)\t\tВИРК счетчик(итог)\t", 0), 0u);
  EXPECT_TRUE(endsWith(h, "\tВИРК расход(мгн.)\t\tИнтеграл+\tИнтеграл-\t\r\n")) << h;
  // 8 leading titles, 4 x 12 reference titles, the two integrals.
  EXPECT_EQ(std::count(h.begin(), h.end(), '\t'), 8 + 48 + 2);
  // With the debug page on, an empty column and then one title per debug parameter follow the
  // integrals.
  const std::string withDebug = gDataLogHeader(true, {{"Temp", DEVPARAM_FLOAT, 700}});
  EXPECT_TRUE(endsWith(withDebug, "\tИнтеграл+\tИнтеграл-\t\tTemp\t\r\n")) << withDebug;
}

TEST(DataLog, LineFieldsAndDecimalSeparator) {
  DataLogState s;
  s.time = {2026, 3, 7, 9, 5, 4, 42};
  // The raw and filtered values all differ, so a swap would show: the line puts raw flow and code
  // first, then the filtered pair.
  s.values.m_Flow = 1.5;
  s.values.m_AdcCode = 2;
  s.values.m_RawFlow = 12.5;
  s.values.m_RawAdcCode = 4;
  s.values.m_RefFlow[0] = 0.25;
  s.counters[0] = {100, 200, 3, 4, 30, 40, 2.5};
  // The two integrals are read from the device image at 104 and 108.
  s.image.SetDouble(104, 7.75);
  s.image.SetDouble(108, -1);
  s.debugPage = true;
  // Each column gives a title, a type and an address in the image. Type 9 is none of the known
  // ones, so its field reads <error> while the other columns are still printed.
  s.columns = {{"F", DEVPARAM_FLOAT, 700}, {"Big", DEVPARAM_FLOAT, 702}, {"U", DEVPARAM_ULONG, 704},
               {"S", DEVPARAM_SLONG, 706}, {"X", 9, 708}};
  s.image.SetFloat(700, 0.5f);
  // A value this large is printed with an exponent, whereas 0.5 keeps the plain six decimals.
  s.image.SetFloat(702, 2e10f);
  // 4000000000 does not fit a signed 32-bit number, so it shows that the unsigned type is printed
  // as unsigned. The next value is the reverse case: the bits of -7 must come back with their
  // sign.
  s.image.SetU32(704, 4000000000u);
  s.image.SetU32(706, static_cast<DWORD>(-7));
  s.decimalPoint = true;
  const std::string line = gDataLogLine(s);
  EXPECT_EQ(line.rfind("07.03.2026\t09:05:04\t042\t12.500000\t4.000000\t1.500000\t2.000000\t\t100\t200\t\t3\t4\t\t30\t40\t\t2.500000\t0.250000\t\t", 0), 0u)
      << line;
  EXPECT_NE(line.find("\t7.750000\t-1.000000\t\t0.500000\t2.000000e+10\t4000000000\t-7\t<error>\r\n"), std::string::npos) << line;
  s.decimalPoint = false;
  const std::string comma = gDataLogLine(s);
  EXPECT_NE(comma.find("\t12,500000\t"), std::string::npos);
  EXPECT_NE(comma.find("2,000000e+10"), std::string::npos);
  // The date fills positions 0 to 9, so the search begins just after it.
  EXPECT_EQ(comma.find('.', 10), std::string::npos) << comma;  // only the date keeps its points
}
