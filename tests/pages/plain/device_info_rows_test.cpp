// The information rows from register values, without a window: every row's label and value, the
// edge cases of the name lookups, the clock, and what editing a row asks for and writes.

#include "pages/plain/device_info_rows.h"

#include <cfloat>
#include <cstring>
#include <ctime>

#include <gtest/gtest.h>

#include "common/bytes.h"
#include "pages/local_clock.h"
#include "pages/plain/named_values.h"

namespace {

// A local calendar time as the meter's packed BCD clock at registers 590 to 592.
void putClock(RegisterImage* image, int year, int month, int day, int hour, int minute, int second) {
  BYTE* b = image->At(ParamRegister::kClock);
  const int fields[6] = {second, minute, hour, day, month, year - 2000};
  for (int i = 0; i < 6; ++i) b[i] = gByteToBcd(static_cast<BYTE>(fields[i]));
}

void putText(RegisterImage* image, int reg, const char* bytes, size_t n) { std::memcpy(image->At(reg), bytes, n); }

// A meter as a reader can check it row by row.
RegisterImage sampleImage() {
  RegisterImage m{};
  m.SetU16(1, 0x030C);
  m.SetU16(4, 0x5A3C);
  m.SetU16(5, 0x030C);
  m.SetU16(6, 0x0001);
  m.SetFloat(7, 1.5f);
  m.SetFloat(9, 123.25f);
  putText(&m, 20, "18.12.2026", 10);
  m.SetU16(200, 3);
  m.SetFloat(300, 1.0f);
  m.SetFloat(310, 10000.0f);
  m.SetFloat(320, 10.0f);
  m.SetFloat(330, 100000.0f);
  m.SetFloat(400, -0.25f);
  m.SetI16(410, 60);
  m.SetFloat(420, 0.5f);
  m.SetFloat(430, 2.75f);
  m.SetU16(440, 17);
  m.SetU16(500, 0x0020);
  m.SetU16(510, 0x0081);
  m.SetFloat(520, 1.0f);
  m.SetU16(530, 1);
  m.SetU16(540, 50);
  m.SetU16(544, 60);
  m.SetU16(550, 'B');
  m.SetU16(560, 120);
  m.SetU32(570, 0xFFFFFFFFu);
  m.SetFloat(580, 0.01f);
  m.SetFloat(630, 3.5f);
  m.SetU32(650, 0x00C0FFEE);
  putClock(&m, 2026, 12, 18, 23, 59, 30);
  return m;
}

TEST(DeviceInfoRows, EveryRowFromTheImage) {
  const RegisterImage image = sampleImage();
  const std::time_t now = gMakeLocalTime(2026, 12, 18, 23, 59, 30) + 30;
  struct Row {
    int row;
    const char* label;
    const char* value;
  } rows[] = {
      {0, "Контрольная сумма программы", "0x5A3C"},
      {1, "Версия ПО", "03.12"},
      {2, "Сетевой адрес", "17"},
      {3, "Серийный номер", "-1"},
      {4, "Дата сборки ПО", "18.12.2026"},
      {5, "Уровень доступа", "пароль, ключ"},
      {6, "Вес импульса (л/имп.)", "1.0000"},
      {7, "Режим выхода F1", "Измер.прям.потока (прям.сигнал)"},
      {8, "Режим выхода F2", "Компаратор (инверсный)"},
      {9, "Порог чувствительности (м3/ч)", "0.01"},
      {10, "Порог компаратора F1 (м3/ч)", "0.5"},
      {11, "Порог компаратора F2 (м3/ч)", "2.75"},
      {12, "Дата/время", "18.12.2026 23:59:30"},
      {13, "Коррекция часов (+-60 сек.)", "30"},
      {14, "Тест 500 Гц", "вкл."},
      {15, "Диаметр условный (мм)", "50"},
      {16, "Класс", "B"},
      {17, "Максимальный расход (м3/ч)", "120"},
      {18, "Калибр. коэф. A", "1.50000"},
      {19, "Калибр. коэф. B", "123.250"},
      {20, "Установка нуля", "-0.25"},
      {21, "Версия ПО реальная ***", "3.12"},
      {22, "Регистр состояния ***", "0x0001"},
      {23, "Значение Q1 (м3/ч)", "1.0"},
      {24, "Значение U1", "10000.0"},
      {25, "Значение Q2 (м3/ч)", "10.0"},
      {26, "Значение U2", "100000.0"},
      {27, "Имитация показаний расхода (м3/ч)", "3.5"},
      {28, "ID платы", "12648430"},
      {29, "Период накачки (мс)", "60"},
  };
  for (const Row& r : rows) {
    const DeviceInfoLine line = gDeviceInfoLine(r.row, image, gNamedValueTables(), now);
    EXPECT_EQ(line.label, r.label) << "row " << r.row;
    EXPECT_EQ(line.value, r.value) << "row " << r.row;
  }
}

// Rows whose value is a name: what the register holds and what the row shows.
TEST(DeviceInfoRows, NameLookups) {
  struct Case {
    int row;
    int reg;
    WORD value;
    const char* text;
  } cases[] = {
      {7, 500, 0x0160, "Реверсный режим (прям.сигнал)"},  // only the low byte counts
      {8, 510, 0x00E0, "Реверсный режим (инв.сигнал)"},
      {8, 510, 0x0003, "unknown value"},
      {15, 540, 25, "unknown value"},
      {15, 540, 150, "150"},
      {16, 550, ' ', " "},
      {16, 550, 0x0141, "unknown value"},  // the whole register is compared
      {14, 530, 0, "выкл."},
      {14, 530, 2, "unknown value"},
      {29, 544, 50, "unknown value (50)"},
      {29, 544, 80, "80"},
      {5, 200, 0, "нет"},
      {5, 200, 6, "ключ, кнопка"},
      {5, 200, 7, "пароль, ключ, кнопка"},
      {5, 200, 0x0010, "нет"},
  };
  for (const Case& c : cases) {
    RegisterImage image = sampleImage();
    image.SetU16(c.reg, c.value);
    EXPECT_EQ(gDeviceInfoLine(c.row, image, gNamedValueTables(), 0).value, c.text)
        << "row " << c.row << " value " << c.value;
  }
}

TEST(DeviceInfoRows, BuildDateIsBoundedByItsFieldAndLosesControlBytes) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"control bytes", std::string("18.12\x01\r\n.2026\x7F", 14), "18.12.2026"},
      {"no zero byte", std::string(40, 'x') + "tail", std::string(40, 'x')},
      {"Windows Cyrillic", "\xC8\xFE\xEB\xFC 2026", "Июль 2026"},
  };
  for (const Case& c : cases) {
    RegisterImage image{};
    putText(&image, ParamRegister::kBuildDate, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(gBuildDateText(image), c.text) << c.name;
  }
}

TEST(DeviceInfoRows, ClockRowsWithoutOrWithAnInvalidClock) {
  struct Case {
    const char* name;
    WORD status;
    BYTE bcd[6];  // second, minute, hour, day, month, year
    const char* label13;
  } cases[] = {
      {"status bit 0 clear", 0x0000, {0x30, 0x59, 0x23, 0x18, 0x12, 0x26}, "Коррекция часов (сек.)"},
      {"not BCD", 0x0001, {0x3A, 0x59, 0x23, 0x18, 0x12, 0x26}, "Коррекция часов (+-60 сек.)"},
      {"month 13", 0x0001, {0x00, 0x00, 0x00, 0x01, 0x13, 0x26}, "Коррекция часов (+-60 сек.)"},
      {"30 February", 0x0001, {0x00, 0x00, 0x00, 0x30, 0x02, 0x24}, "Коррекция часов (+-60 сек.)"},
      {"hour 24", 0x0001, {0x00, 0x00, 0x24, 0x01, 0x01, 0x26}, "Коррекция часов (+-60 сек.)"},
      {"all zero", 0x0001, {0, 0, 0, 0, 0, 0}, "Коррекция часов (+-60 сек.)"},
  };
  for (const Case& c : cases) {
    RegisterImage image = sampleImage();
    image.SetU16(ParamRegister::kStatus, c.status);
    std::memcpy(image.At(ParamRegister::kClock), c.bcd, 6);
    EXPECT_EQ(gDeviceInfoLine(12, image, gNamedValueTables(), 0).value, "---") << c.name;
    const DeviceInfoLine line = gDeviceInfoLine(13, image, gNamedValueTables(), 0);
    EXPECT_EQ(line.label, c.label13) << c.name;
    EXPECT_EQ(line.value, "---") << c.name;
    int diff = 12345;
    EXPECT_FALSE(gDeviceClockDifference(image, 0, &diff)) << c.name;
    ParamEditPlan plan;
    EXPECT_FALSE(gPlanParamEdit(13, image, 0, &plan)) << c.name << ": no correction is offered";
  }
}

TEST(DeviceInfoRows, LeapDayAndSignOfTheClockDifference) {
  RegisterImage image = sampleImage();
  putClock(&image, 2024, 2, 29, 12, 0, 0);
  const std::time_t device = gMakeLocalTime(2024, 2, 29, 12, 0, 0);
  int diff = 0;
  ASSERT_TRUE(gDeviceClockDifference(image, device - 45, &diff));
  EXPECT_EQ(diff, -45) << "a device clock ahead of the computer gives a negative difference";
  EXPECT_EQ(gDeviceInfoLine(12, image, gNamedValueTables(), 0).value, "29.02.2024 12:00:00");
}

TEST(DeviceInfoRows, NegativeLimitIsTakenByItsMagnitude) {
  RegisterImage image = sampleImage();
  image.SetI16(ParamRegister::kClockLimit, -60);
  EXPECT_EQ(gDeviceInfoLine(13, image, gNamedValueTables(), 0).label, "Коррекция часов (+-60 сек.)");
  ParamEditPlan plan;
  ASSERT_TRUE(gPlanParamEdit(13, image, 250, &plan));
  EXPECT_EQ(plan.min, -60);
  EXPECT_EQ(plan.max, 60);
  EXPECT_EQ(plan.initial, 60);
  // -32768 has no positive counterpart in the signed register 411: the range stops at 32767,
  // so no entry and no proposed correction can come back with the opposite sign.
  image.SetI16(ParamRegister::kClockLimit, -32768);
  struct {
    int clockDiff;
    long long initial;
    WORD written;
  } rows[] = {{-40000, -32768, 0x8000}, {40000, 32767, 0x7FFF}, {32768, 32767, 0x7FFF}};
  for (const auto& r : rows) {
    ASSERT_TRUE(gPlanParamEdit(13, image, r.clockDiff, &plan));
    EXPECT_EQ(plan.min, -32768);
    EXPECT_EQ(plan.max, 32767);
    EXPECT_EQ(plan.initial, r.initial) << r.clockDiff;
    RegisterImage edit = image;
    gApplyParamEdit(plan, plan.initial, 0, &edit);
    EXPECT_EQ(edit.GetU16(ParamRegister::kClockCorrection), r.written) << r.clockDiff;
  }
}

TEST(DeviceInfoEdit, WhatEachEditableRowAsksFor) {
  const RegisterImage image = sampleImage();
  struct Case {
    int row;
    int clockDiff;
    int param;
    bool real;
    const char* label;
    long long initial, min, max;
    double realInitial;
  } cases[] = {
      {2, 0, 33, false, "Сетевой адрес", 17, 0, 255, 0},
      {10, 0, 31, true, "Порог компаратора F1", 0, 0, 0, 0.5},
      {11, 0, 32, true, "Порог компаратора F2", 0, 0, 0, 2.75},
      {13, 250, 30, false, "Величина коррекции", 60, -60, 60, 0},
      {13, -250, 30, false, "Величина коррекции", -60, -60, 60, 0},
      {13, 12, 30, false, "Величина коррекции", 12, -60, 60, 0},
  };
  for (const Case& c : cases) {
    ParamEditPlan plan;
    ASSERT_TRUE(gPlanParamEdit(c.row, image, c.clockDiff, &plan)) << c.row;
    EXPECT_EQ(plan.paramNumber, c.param) << c.row;
    EXPECT_EQ(plan.real, c.real) << c.row;
    EXPECT_EQ(plan.label, c.label) << c.row;
    if (c.real) {
      EXPECT_DOUBLE_EQ(plan.realInitial, c.realInitial) << c.row;
      EXPECT_EQ(plan.realMax, FLT_MAX) << "a 32-bit float holds no more";
    } else {
      EXPECT_EQ(plan.initial, c.initial) << c.row << " diff " << c.clockDiff;
      EXPECT_EQ(plan.min, c.min) << c.row;
      EXPECT_EQ(plan.max, c.max) << c.row;
    }
  }
  for (int row : {0, 1, 3, 4, 5, 6, 7, 8, 9, 12, 14, 15, 16, 17, 28, 29, -1, 30}) {
    ParamEditPlan plan;
    EXPECT_FALSE(gPlanParamEdit(row, image, 0, &plan)) << row;
  }
}

TEST(DeviceInfoEdit, EntryGoesToTheParameterRegistersOnly) {
  const RegisterImage read = sampleImage();
  struct Case {
    int row;
    long long value;
    double real;
    int reg;
    int words;
    std::vector<WORD> expected;
  } cases[] = {
      {2, 255, 0, 440, 1, {255}},
      {13, -60, 0, 411, 1, {0xFFC4}},
      {10, 0, 1.25, 420, 2, {0x0000, 0x3FA0}},
      {11, 0, -2.0, 430, 2, {0x0000, 0xC000}},
  };
  for (const Case& c : cases) {
    ParamEditPlan plan;
    ASSERT_TRUE(gPlanParamEdit(c.row, read, 0, &plan));
    RegisterImage edit = read;
    gApplyParamEdit(plan, c.value, c.real, &edit);
    for (int i = 0; i < c.words; ++i) EXPECT_EQ(edit.GetU16(c.reg + i), c.expected[static_cast<size_t>(i)]) << c.row;
    int changed = 0;
    for (int r = 0; r < kRegisterCount; ++r) changed += edit.GetU16(r) != read.GetU16(r);
    EXPECT_LE(changed, c.words) << "row " << c.row << " touched other registers";
  }
}

}  // namespace
