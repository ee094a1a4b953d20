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
  EXPECT_EQ(graph.GetDecimals(0), 7);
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
  graph.Redraw();
  EXPECT_DOUBLE_EQ(graph.GetMin(0), 50) << "the scale covers the points shown, not the dropped ones";
  EXPECT_DOUBLE_EQ(graph.GetMax(0), 149);
}

// A narrower graph shows the newest points that fit and scales over them; its buffers keep their
// length. A hidden graph takes its new size at the host's Redraw, a shown one at the resize.
TEST(GraphCtrlResize, ShowsTheNewestPointsThatFit) {
  for (bool shown : {false, true}) {
    CGraphCtrl graph;
    graph.resize(500, 240);
    if (shown)
      graph.show();
    else
      graph.RecalcLayout();
    const int wide = graph.GetCapacity();
    ASSERT_GT(wide, 60);
    for (int i = 0; i < wide; ++i) graph.AddPoint(0, i, i);
    graph.resize(300, 240);
    if (!shown) graph.Redraw();
    const int narrow = graph.GetCapacity();
    ASSERT_GT(narrow, 0) << shown;
    ASSERT_LT(narrow, wide) << shown;
    EXPECT_EQ(graph.GetAllocated(), wide) << shown;
    EXPECT_EQ(graph.GetCount(0), wide) << shown;
    const std::vector<GraphPoint> points = graph.ShownPoints(0);
    ASSERT_EQ(static_cast<int>(points.size()), narrow) << shown;
    EXPECT_DOUBLE_EQ(points.back().first, wide - 1) << shown;
    EXPECT_DOUBLE_EQ(points.front().first, wide - narrow) << shown;
    // Every point shown lies inside the scale.
    EXPECT_LE(graph.GetMin(0), wide - narrow) << shown;
    EXPECT_DOUBLE_EQ(graph.GetMax(0), wide - 1) << shown;
  }
}

// A hidden graph gets its resize event only when it is shown, after the host's Redraw has scaled
// it at that size: showing it changes neither what it shows nor its scale.
TEST(GraphCtrlResize, ShowingARedrawnGraphKeepsItsScale) {
  CGraphCtrl graph;
  graph.resize(500, 240);
  graph.RecalcLayout();
  for (int i = 0; i < graph.GetCapacity(); ++i) graph.AddPoint(0, i, i);
  graph.resize(300, 240);
  graph.Redraw();
  const int capacity = graph.GetCapacity();
  const std::vector<QString> labels = graph.AxisLabels(0);
  graph.show();
  EXPECT_EQ(graph.GetCapacity(), capacity);
  EXPECT_EQ(graph.AxisLabels(0), labels);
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

// SetDecimals holds until the scale is computed next, by whatever changes the points shown or by
// the host's Redraw; each sets the decimals from the range again: 20 gives 4. A resize counts only
// on a shown graph: a hidden one gets its resize event when it is shown.
TEST(GraphCtrlScale, EveryComputationOverridesSetDecimals) {
  struct {
    const char* name;
    void (*compute)(CGraphCtrl&);
  } rows[] = {
      {"Redraw", [](CGraphCtrl& g) { g.Redraw(); }},
      {"ClearPoints", [](CGraphCtrl& g) { g.ClearPoints(); }},
      {"SetCapacity", [](CGraphCtrl& g) { g.SetCapacity(TRUE, 50); }},
      {"resize", [](CGraphCtrl& g) { g.resize(g.width() - 40, g.height()); }},
  };
  for (const auto& r : rows) {
    CGraphCtrl graph;
    graph.resize(500, 240);
    graph.show();
    graph.SetScaleMode(0, kGraphScaleFixed);
    graph.SetMin(0, -10);
    graph.SetMax(0, 10);
    graph.SetDecimals(0, 2);
    graph.SetDecimals(0, -1);
    ASSERT_EQ(graph.GetDecimals(0), 2) << r.name;
    r.compute(graph);
    EXPECT_EQ(graph.GetDecimals(0), 4) << r.name;
    EXPECT_EQ(graph.AxisLabels(0), (std::vector<QString>{"10.0000", "0.0000", "-10.0000"})) << r.name;
  }
}

TEST_F(GraphCtrlTest, ClearPointsEmptiesBothSeries) {
  graph.AddPoint(0, 1, 1);
  graph.AddPoint(1, 2, 2);
  graph.Redraw();
  ASSERT_DOUBLE_EQ(graph.GetMax(1), 2.01);
  graph.ClearPoints();
  EXPECT_EQ(graph.GetCount(0), 0);
  EXPECT_EQ(graph.GetCount(1), 0);
  // The labels go back to the empty range at once, before the host's Redraw.
  for (int s = 0; s < 2; ++s) {
    EXPECT_DOUBLE_EQ(graph.GetMin(s), -0.01) << s;
    EXPECT_DOUBLE_EQ(graph.GetMax(s), 0.01) << s;
    EXPECT_EQ(graph.GetDecimals(s), 7) << s;
  }
  graph.AddPoint(1, 3, 3);
  EXPECT_EQ(graph.ShownPoints(1).front().first, 3);
}

// Each line as painted: the pixel of every point it passes through, at the column of the point's
// index and the row its value has on the scale, is in the line's colour. One line is shown at a
// time so no other line covers it; the second line of series 2 runs above its main line.
TEST(GraphCtrlLines, PassThroughTheirPointsOnTheScale) {
  struct {
    const char* name;
    int series;
    bool second;
    QRgb color;
  } rows[] = {
      {"series 1", 0, false, qRgb(100, 100, 255)},
      {"series 2", 1, false, qRgb(255, 100, 100)},
      {"series 2, second line", 1, true, qRgb(150, 150, 255)},
  };
  for (const auto& r : rows) {
    CGraphCtrl graph;
    graph.resize(500, 240);
    graph.SetCapacity(TRUE, 100);
    graph.ShowSeries(1 - r.series, FALSE);
    graph.ShowSecondLine(1, TRUE);
    graph.SetScaleMode(1, kGraphScaleMean);
    graph.SetDeviation(1, 0.2);
    std::vector<double> values;
    for (int i = 0; i < 100; ++i) {
      const double v = r.series == 0 ? 10 + i * 0.1 : 20 + 0.5 * std::sin(i / 8.0);
      values.push_back(r.second ? v + 2 : v);
      graph.AddPoint(r.series, v, v + 2);
    }
    graph.Redraw();
    const QImage image = graph.grab().toImage();
    const QRect plot = graph.PlotRect();
    const double min = graph.GetMin(r.series);
    const double range = graph.GetMax(r.series) - min;
    int missed = 0;
    for (int k = 0; k < 100; ++k) {
      const int y = gGraphPointY(values[k], min, range, plot.height());
      missed += image.pixel(plot.left() + k * plot.width() / 100, plot.top() + y) == r.color ? 0 : 1;
    }
    EXPECT_EQ(missed, 0) << r.name;
  }
}

TEST_F(GraphCtrlTest, NumberBoxAndScreenshot) {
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
  gSaveScreenshot(&graph, "graph_ctrl");

  // The number box's frame sits in the plot's lower right corner, in the grid colour.
  const QRect plot = graph.PlotRect();
  const QPoint frame(plot.left() + plot.width() - 30, plot.top() + plot.height() - 10);
  EXPECT_EQ(Paint().pixel(frame), qRgb(255, 255, 255));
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
