#include "app/graph_ctrl.h"

#include <cmath>
#include <vector>

#include <QImage>
#include <gtest/gtest.h>

#include "app/window_test_support.h"

namespace {

std::vector<GraphPoint> pointsOf(std::initializer_list<double> values) {
  std::vector<GraphPoint> out;
  for (double v : values) out.push_back({v, v});
  return out;
}

}  // namespace

// Each row: both series' modes, limits and points, and the ranges a user should see.
TEST(GraphScale, RangesOfEveryMode) {
  const std::vector<GraphPoint> rising = pointsOf({3, 7, 5});
  const std::vector<GraphPoint> aroundFifty = pointsOf({40, 60, 50});
  const std::vector<GraphPoint> aroundMinusFifty = pointsOf({-40, -60});
  struct Row {
    const char* name;
    int mode[2];
    double deviation[2];
    const std::vector<GraphPoint>* points[2];
    double min[2], max[2];
    int decimals[2];
  } rows[] = {
      {"automatic over the points shown", {0, 0}, {0, 0}, {&rising, nullptr}, {3, 0}, {7, 0}, {4, 7}},
      {"fixed limits stay as set", {1, 1}, {0, 0}, {&rising, &rising}, {1, 2}, {100, 101}, {4, 4}},
      {"mean 50 +-10 %", {2, 0}, {0.1, 0}, {&aroundFifty, nullptr}, {45, 0}, {55, 0}, {4, 7}},
      {"mean -50 +-10 %", {2, 0}, {0.1, 0}, {&aroundMinusFifty, nullptr}, {-55, 0}, {-45, 0}, {4, 7}},
      {"mean without points is drawable", {2, 2}, {0.1, 0.1}, {nullptr, nullptr}, {0, 0}, {0, 0}, {7, 7}},
      {"series 2 follows series 1", {0, 3}, {0, 0}, {&rising, &aroundFifty}, {3, 3}, {7, 7}, {4, 4}},
      {"series 1 follows series 2", {3, 0}, {0, 0}, {&rising, &aroundFifty}, {40, 40}, {60, 60}, {4, 4}},
      {"both follow: series 2's range", {3, 3}, {0, 0}, {&rising, &aroundFifty}, {2, 2}, {101, 101}, {4, 4}},
  };
  for (const Row& r : rows) {
    GraphSeriesScale s[2];
    for (int i = 0; i < 2; ++i) {
      s[i].mode = r.mode[i];
      s[i].deviation = r.deviation[i];
      s[i].min = 1 + i;
      s[i].max = 100 + i;
      if (r.points[i] != nullptr) {
        s[i].points = r.points[i]->data();
        s[i].count = static_cast<int>(r.points[i]->size());
      }
    }
    gComputeGraphScales(s);
    for (int i = 0; i < 2; ++i) {
      EXPECT_DOUBLE_EQ(s[i].min, r.min[i]) << r.name << " series " << i + 1;
      EXPECT_DOUBLE_EQ(s[i].max, r.max[i]) << r.name << " series " << i + 1;
      EXPECT_EQ(s[i].decimals, r.decimals[i]) << r.name << " series " << i + 1;
    }
  }
}

TEST(GraphScale, HiddenSeriesKeepsItsRange) {
  const std::vector<GraphPoint> points = pointsOf({3, 7});
  GraphSeriesScale s[2];
  s[1].show = FALSE;
  s[1].points = points.data();
  s[1].count = 2;
  s[1].decimals = 2;
  gComputeGraphScales(s);
  EXPECT_DOUBLE_EQ(s[1].min, -10.0);
  EXPECT_DOUBLE_EQ(s[1].max, 10.0);
  EXPECT_EQ(s[1].decimals, 2);
}

TEST(GraphScale, DecimalsFollowTheRange) {
  struct { double range; int decimals; } rows[] = {
      {0, 7}, {0.000009, 7}, {0.00001, 6}, {0.00009, 6}, {0.0001, 5}, {0.0009, 5}, {0.001, 4}, {20, 4}, {1e9, 4},
  };
  for (const auto& r : rows) EXPECT_EQ(gGraphDecimalsForRange(r.range), r.decimals) << r.range;
}

TEST(GraphScale, RowsOfValuesInThePlot) {
  // Plot of 101 rows for the range 0..100: the bottom row is 100, the top row 0.
  struct { double v; int y; } rows[] = {{0, 100}, {100, 0}, {50, 50}, {-10, 110}, {110, -10}};
  for (const auto& r : rows) EXPECT_EQ(gGraphPointY(r.v, 0, 100, 101), r.y) << r.v;
  // Values no int can hold still land outside the plot instead of wrapping into it.
  EXPECT_LT(gGraphPointY(1e300, 0, 100, 101), 0);
  EXPECT_GT(gGraphPointY(-1e300, 0, 100, 101), 100);
  EXPECT_GT(gGraphPointY(std::nan(""), 0, 100, 101), 100);
}

TEST(GraphScale, DigitsOfTheLimits) {
  struct { double min, max; int digits; } rows[] = {
      {0, 0, 0}, {-10, 10, 1}, {-0.5, 0.5, 0}, {1, 12345, 4}, {-0.001, 0, 3}, {0, HUGE_VAL, 0},
  };
  for (const auto& r : rows) EXPECT_EQ(gGraphLimitDigits(r.min, r.max), r.digits) << r.min << " " << r.max;
}

class GraphCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    graph.resize(500, 240);
    graph.RecalcLayout();
  }
  // What a user sees: one paint of the whole control.
  QImage Paint() { return graph.grab().toImage(); }

  CGraphCtrl graph;
};

TEST_F(GraphCtrlTest, EmptyAutomaticSeriesShowsTheWidenedZeroRange) {
  graph.Redraw();
  Paint();
  EXPECT_DOUBLE_EQ(graph.GetMin(0), -0.01);
  EXPECT_DOUBLE_EQ(graph.GetMax(0), 0.01);
  const std::vector<QString> labels = graph.AxisLabels(0);
  EXPECT_EQ(labels, (std::vector<QString>{"0.0100000", "0.0000000", "-0.0100000"}));
}

// The box around the pixels beside the plot's frame (left or right of it, rows of the plot) that
// `ink` says are drawn.
template <class Ink>
QRect inkBeside(const QImage& image, const QRect& plot, bool left, Ink ink) {
  QRect box;
  const int from = left ? 0 : plot.right() + 2;
  const int to = left ? plot.left() - 2 : image.width() - 1;
  for (int y = plot.top(); y <= plot.bottom(); ++y)
    for (int x = from; x <= to; ++x)
      if (ink(x, y)) box |= QRect(x, y, 1, 1);
  return box;
}

// Each axis as drawn: its labels stand between its title and the plot, whole, the title does not
// cross them, and neither runs off the control. The empty series' labels are the widest the
// scale gives ("-0.0100000").
TEST_F(GraphCtrlTest, AxisLabelsClearTheirTitlesAndTheEdges) {
  graph.SetTitleY(0, QString::fromUtf8("Расход (м3/ч)"));
  graph.SetTitleY(1, QString::fromUtf8("Расход эт.(м3/ч)"));
  graph.Redraw();
  const QImage withTitles = Paint();
  const QRect plot = graph.PlotRect();
  for (int s = 0; s < 2; ++s) graph.SetTitleY(s, QString());
  graph.Redraw();
  const QImage labelsOnly = Paint();
  ASSERT_EQ(graph.AxisLabels(0).back(), QStringLiteral("-0.0100000"));

  const QFontMetrics metrics(gGraphLabelFont());
  const int widest = metrics.horizontalAdvance(QStringLiteral("-0.0100000"));
  for (bool left : {true, false}) {
    // Labels: whatever is neither background nor an axis marker; the title: what it adds.
    const QRect labels = inkBeside(labelsOnly, plot, left, [&](int x, int y) {
      const QRgb c = labelsOnly.pixel(x, y);
      return c != qRgb(191, 191, 191) && c != qRgb(100, 100, 255) && c != qRgb(255, 100, 100);
    });
    const QRect title =
        inkBeside(withTitles, plot, left, [&](int x, int y) { return withTitles.pixel(x, y) != labelsOnly.pixel(x, y); });
    ASSERT_FALSE(labels.isEmpty()) << left;
    ASSERT_FALSE(title.isEmpty()) << left;
    EXPECT_GE(labels.width(), widest - 2) << "a label is cut, left " << left;
    if (left) {
      EXPECT_GT(labels.left(), title.right()) << "labels run into the title";
      EXPECT_GE(title.left(), 0);
    } else {
      EXPECT_LT(labels.right(), title.left()) << "labels run into the title";
      EXPECT_LT(title.right(), graph.width());
    }
  }
  gSaveScreenshot(&graph, "graph_ctrl_empty");
}

TEST_F(GraphCtrlTest, FixedCapacityKeepsTheNewestPoints) {
  graph.SetCapacity(TRUE, 100);
  for (int i = 0; i < 150; ++i) graph.AddPoint(0, i, -i);
  EXPECT_EQ(graph.GetCount(0), 100);
  const std::vector<GraphPoint> shown = graph.ShownPoints(0);
  ASSERT_EQ(shown.size(), 100u);
  EXPECT_DOUBLE_EQ(shown.front().first, 50);
  EXPECT_DOUBLE_EQ(shown.back().first, 149);
  EXPECT_DOUBLE_EQ(shown.back().second, -149);
  EXPECT_EQ(graph.GetCount(1), 0);
}

TEST_F(GraphCtrlTest, ShrinkingShowsTheNewestPointsThatFit) {
  const int wide = graph.GetCapacity();
  ASSERT_GT(wide, 60);
  for (int i = 0; i < wide; ++i) graph.AddPoint(0, i, i);
  graph.resize(200, 240);
  graph.Redraw();
  Paint();
  const int narrow = graph.GetCapacity();
  ASSERT_LT(narrow, wide);
  EXPECT_EQ(graph.GetAllocated(), wide);
  EXPECT_EQ(graph.GetCount(0), wide);
  const std::vector<GraphPoint> shown = graph.ShownPoints(0);
  ASSERT_EQ(static_cast<int>(shown.size()), narrow);
  EXPECT_DOUBLE_EQ(shown.back().first, wide - 1);
  EXPECT_DOUBLE_EQ(shown.front().first, wide - narrow);
}

TEST_F(GraphCtrlTest, NothingIsStoredBeforeThereIsRoom) {
  CGraphCtrl tiny;
  tiny.resize(5, 5);
  tiny.RecalcLayout();
  ASSERT_EQ(tiny.GetCapacity(), 0);
  tiny.AddPoint(0, 1, 1);
  EXPECT_EQ(tiny.GetCount(0), 0);
  tiny.Redraw();
  tiny.grab();  // a graph without room still paints
}

TEST_F(GraphCtrlTest, ScaleComputationOverridesSetDecimals) {
  graph.SetScaleMode(0, kGraphScaleFixed);
  graph.SetDecimals(0, 2);
  graph.SetDecimals(0, -1);
  EXPECT_EQ(graph.GetDecimals(0), 2);
  graph.Redraw();
  Paint();
  EXPECT_EQ(graph.GetDecimals(0), 4);
  EXPECT_EQ(graph.AxisLabels(0).front(), "10.0000");
}

TEST_F(GraphCtrlTest, ClearPointsEmptiesBothSeries) {
  graph.AddPoint(0, 1, 1);
  graph.AddPoint(1, 2, 2);
  graph.ClearPoints();
  EXPECT_EQ(graph.GetCount(0), 0);
  EXPECT_EQ(graph.GetCount(1), 0);
  graph.AddPoint(1, 3, 3);
  EXPECT_EQ(graph.ShownPoints(1).front().first, 3);
}

TEST_F(GraphCtrlTest, LinesNumberBoxAndScreenshot) {
  graph.SetTitleX(QString::fromUtf8("Отсчёты"));
  graph.SetTitleY(0, QString::fromUtf8("Расход эт.(м3/ч)"));
  graph.SetTitleY(1, QString::fromUtf8("Расход (м3/ч)"));
  graph.SetCapacity(TRUE, 100);
  graph.ShowSecondLine(1, TRUE);
  graph.SetScaleMode(1, kGraphScaleMean);
  graph.SetDeviation(1, 0.2);
  for (int i = 0; i < 100; ++i) {
    graph.AddPoint(0, 10 + 5 * std::sin(i / 8.0), 0);
    graph.AddPoint(1, 20 + std::cos(i / 5.0), 20 + 2 * std::cos(i / 5.0));
  }
  graph.Redraw();
  QImage image = Paint();
  gSaveScreenshot(&graph, "graph_ctrl");

  const QRect plot = graph.PlotRect();
  auto countColor = [&](QRgb color) {
    int n = 0;
    for (int y = plot.top(); y < plot.bottom(); ++y)
      for (int x = plot.left(); x < plot.right(); ++x) n += image.pixel(x, y) == color ? 1 : 0;
    return n;
  };
  EXPECT_GT(countColor(qRgb(100, 100, 255)), 100) << "series 1 line";
  EXPECT_GT(countColor(qRgb(255, 100, 100)), 100) << "series 2 line";
  EXPECT_GT(countColor(qRgb(150, 150, 255)), 50) << "series 2 second line";

  // The number box's frame sits in the plot's lower right corner, in the grid colour.
  const QPoint frame(plot.left() + plot.width() - 30, plot.top() + plot.height() - 10);
  EXPECT_EQ(image.pixel(frame), qRgb(255, 255, 255));
  graph.SetNumber(0);
  graph.Redraw();
  EXPECT_NE(Paint().pixel(frame), qRgb(255, 255, 255));
}

TEST_F(GraphCtrlTest, HiddenSeriesGivesUpItsAxis) {
  const int withAxis = graph.PlotRect().left();
  graph.ShowSeries(0, FALSE);
  graph.RecalcLayout();
  EXPECT_LT(graph.PlotRect().left(), withAxis);
  EXPECT_EQ(graph.PlotRect().left(), 2);
}
