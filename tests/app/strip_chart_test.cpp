#include "app/strip_chart.h"

#include <QImage>
#include <gtest/gtest.h>

#include "app/window_test_support.h"

TEST(StripChartRange, LimitsMoveOutwards) {
  struct { double smallest, largest, f, min, max; } rows[] = {
      {10, 20, 0.1, 9, 22},
      // Negative values widen the range too, so the newest values stay on the plot.
      {-20, -10, 0.1, -22, -9},
      {-5, 5, 0.2, -6, 6},
      {0, 0, 0.1, 0, 0},
      {3, 3, 0, 3, 3},
  };
  for (const auto& r : rows) {
    double min = 0, max = 0;
    gStripChartRange(r.smallest, r.largest, r.f, &min, &max);
    EXPECT_DOUBLE_EQ(min, r.min) << r.smallest << ".." << r.largest;
    EXPECT_DOUBLE_EQ(max, r.max) << r.smallest << ".." << r.largest;
  }
}

class StripChartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chart.SetSeriesCount(3);
    // Wide enough for 400 pixels of plot beside the labels: 100 points.
    chart.SetDecimals(1);
    chart.resize(456, 200);
    chart.RecalcLayout();
    chart.resize(456 + 400 - chart.PlotRect().width(), 200);
    chart.RecalcLayout();
  }
  // 100 points each: a sawtooth from 10 up to 19, a constant 12, a sawtooth from 20 down to 14.
  void AddThreeSeries() {
    for (int i = 0; i < 100; ++i) {
      chart.AddPoint(0, 10 + i % 10);
      chart.AddPoint(1, 12);
      chart.AddPoint(2, 20 - i % 7);
    }
  }
  CStripChartCtrl chart;
};

TEST_F(StripChartTest, EachSeriesShowsItsNewestPoints) {
  ASSERT_EQ(chart.GetCapacity(), 100);
  const int added[] = {50, 150, 300};
  for (int s = 0; s < 3; ++s)
    for (int i = 0; i < added[s]; ++i) chart.AddPoint(s, s * 1000 + i);
  struct { int series, shown; double first, last; } rows[] = {
      {0, 50, 0, 49}, {1, 100, 1050, 1149}, {2, 100, 2200, 2299}};
  for (const auto& r : rows) {
    const std::vector<double> v = chart.ShownValues(r.series);
    ASSERT_EQ(static_cast<int>(v.size()), r.shown) << r.series;
    EXPECT_DOUBLE_EQ(v.front(), r.first) << r.series;
    EXPECT_DOUBLE_EQ(v.back(), r.last) << r.series;
  }
}

TEST_F(StripChartTest, ScaleCoversEverySeries) {
  AddThreeSeries();
  chart.Redraw();
  EXPECT_DOUBLE_EQ(chart.GetMin(), 9);
  EXPECT_DOUBLE_EQ(chart.GetMax(), 22);
  chart.ClearPoints();
  EXPECT_DOUBLE_EQ(chart.GetMin(), 0) << "emptied, before the host's Redraw";
  EXPECT_DOUBLE_EQ(chart.GetMax(), 0);
}

// A line as painted: every point of the series, at its column and its row on the scale, is in the
// series' colour. The series drawn after it stays above it, so nothing covers it.
TEST_F(StripChartTest, ConstantSeriesRunsAlongItsRow) {
  chart.SetTitleX(QString::fromUtf8("Отсчёты"));
  chart.SetTitleY(QString::fromUtf8("Значение"));
  AddThreeSeries();
  chart.Redraw();
  const QImage image = chart.grab().toImage();
  gSaveScreenshot(&chart, "strip_chart");
  const QRect plot = chart.PlotRect();
  const int y = plot.top() + gGraphPointY(12, chart.GetMin(), chart.GetMax() - chart.GetMin(), plot.height());
  int missed = 0;
  for (int k = 0; k < 100; ++k)
    missed += image.pixel(plot.left() + k * CStripChartCtrl::kStep, y) == qRgb(255, 100, 100) ? 0 : 1;
  EXPECT_EQ(missed, 0);
}

// All values equal with no widening: the range is empty, and the line runs through the middle.
TEST_F(StripChartTest, EqualValuesStayDrawable) {
  chart.SetWidening(0);
  for (int i = 0; i < 10; ++i) chart.AddPoint(0, 5);
  chart.Redraw();
  EXPECT_DOUBLE_EQ(chart.GetMin(), 5);
  EXPECT_DOUBLE_EQ(chart.GetMax(), 5);
  const QImage image = chart.grab().toImage();
  const QRect plot = chart.PlotRect();
  const int middle = plot.top() + gGraphPointY(1, 0, 2, plot.height());
  int missed = 0;
  for (int k = 0; k < 10; ++k)
    missed += image.pixel(plot.left() + k * CStripChartCtrl::kStep, middle) == qRgb(100, 100, 255) ? 0 : 1;
  EXPECT_EQ(missed, 0);
}
