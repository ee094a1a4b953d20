// The readings page's lines from a register image, the counters under a graph and the calibration
// page's texts.

#include "pages/plain/current_lines.h"

#include <gtest/gtest.h>

#include "common/bytes.h"
#include "common/format.h"
#include "pages/plain/device_info_rows.h"

namespace {

void setClock(RegisterImage& image, BYTE sec, BYTE min, BYTE hour, BYTE day, BYTE month, BYTE year) {
  const BYTE fields[6] = {sec, min, hour, day, month, year};
  for (int i = 0; i < 6; ++i) image.m_Bytes[2 * ParamRegister::kClock + i] = gByteToBcd(fields[i]);
}

}  // namespace

TEST(CurrentLines, ValuesFromTheImage) {
  RegisterImage image;
  image.SetFloat(100, 12.5f);
  image.SetFloat(114, 3000.0f);
  image.SetDouble(104, 2.5e9);
  image.SetDouble(108, 1e9);
  image.SetU32(112, 125);
  image.SetU32(116, 0);
  image.SetU32(102, 0);
  image.SetU16(ParamRegister::kStatus, 1);
  setClock(image, 5, 4, 3, 2, 1, 26);
  struct {
    int line;
    const char* label;
    std::string value;
  } rows[] = {
      {0, "Расход (м3/ч)", gFormatNumber(12.5, 7, 16, FALSE)},
      {1, "Код АЦП", gFormatNumber(3000, 7, 16, FALSE)},
      {2, "Интеграл + (м3)", "2.500000e+09"},
      {3, "Интеграл - (м3)", gFormatNumber(1e9, 7, 16, FALSE)},
      {4, "Дата/Время", "02.01.2026 03:04:05"},
      {5, "Время наработки (ч.:мин.)", "2ч:5мин"},
      {6, "Время наработки при ошибке (ч.:мин.)", "0ч:0мин"},
      {7, "Код ошибки", gFormatErrorWord(0)},
  };
  for (const auto& r : rows) {
    const CurrentLine got = gCurrentLine(r.line, image);
    EXPECT_EQ(got.label, r.label) << r.line;
    EXPECT_EQ(got.value, r.value) << r.line;
  }
}

TEST(CurrentLines, ClockNeedsStatusBitZero) {
  RegisterImage image;
  setClock(image, 5, 4, 3, 2, 1, 26);
  EXPECT_EQ(gCurrentLine(4, image).value, "---");
  image.SetU16(ParamRegister::kStatus, 1);
  EXPECT_NE(gCurrentLine(4, image).value, "---");
}

TEST(CurrentLines, LargeMinuteCountsAndErrorWord) {
  RegisterImage image;
  image.SetU32(112, 0xFFFFFFFFu);
  image.SetU32(102, 0x1A);
  EXPECT_EQ(gCurrentLine(5, image).value, "71582788ч:15мин");
  EXPECT_EQ(gCurrentLine(7, image).value, gFormatErrorWord(0x1A));
  EXPECT_EQ(gCurrentLine(8, image).label, "");
}

TEST(TrendText, CountersAtTheGraphsValueKind) {
  SampleRecord s;
  s.m_Rises[1] = 3;
  s.m_Falls[1] = 0;
  s.m_Rises[3] = 0;
  s.m_Falls[3] = 7;
  EXPECT_EQ(gTrendText(s, 1), "+3   -0");
  EXPECT_EQ(gTrendText(s, 3), "+0   -7");
  // A stored kind beyond the table has no counters.
  EXPECT_EQ(gTrendText(s, 29), "+0   -0");
  EXPECT_EQ(gTrendText(s, 40), "+0   -0");
  EXPECT_EQ(gTrendText(s, -1), "+0   -0");
}

TEST(KalibrTexts, StepAndToleranceOnlyWhileCalibrating) {
  struct {
    int step;
    bool calibrating;
    const char* text;
  } rows[] = {
      {0, true, "Старт калибровки"},
      {10, true, "ВСЕ ЗНАЧЕНИЯ В ДОПУСКЕ"},
      {13, true, "Подстройка нуля выполнена"},
      {14, true, ""},
      {-1, true, ""},
      {5, false, ""},
  };
  for (const auto& r : rows) EXPECT_EQ(gKalibrStepText(r.step, r.calibrating), r.text) << r.step;
  EXPECT_EQ(gToleranceText(37, 100, true), "В допуске 37 из 100 точек");
  EXPECT_EQ(gToleranceText(37, 100, false), "");
}
