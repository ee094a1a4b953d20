/*
 * Follows the settings of two graphs from the stored profile to the points plotted. A
 * GraphSettings record is loaded, saved and tidied for the dialog; gSetupGraph then applies it to
 * a CGraphCtrl, and gReplayGraph refills that control from past samples. Arrays in the record are
 * indexed from 0, while the stored key names count from 1. A kind number picks what a graph plots:
 * 0 to 7 are built in, 8 to 28 stand for rows of the debug table handed in, and 29 adds no point.
 */
#include "app/graph_settings.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "app/graph_ctrl.h"
#include "app/profile.h"
#include "app/window_test_support.h"

namespace {

const QString kSection = QString::fromUtf8(kGraphSettingsSection);

// Gives each field its own offset from base, so a plotted number tells which field it came from:
// with base 10, 11 is m_Flow, 13 is m_RawFlow and 16 is m_RefFlow[0].
SampleRecord sampleOf(double base) {
  SampleRecord s;
  s.m_Flow = base + 1;
  s.m_AdcCode = base + 2;
  s.m_RawFlow = base + 3;
  s.m_RawAdcCode = base + 4;
  s.m_CoilCurrent = base + 5;
  for (int i = 0; i < 4; ++i) s.m_RefFlow[i] = base + 6 + i;
  return s;
}

}  // namespace

class GraphSettingsTest : public ::testing::Test {
 protected:
  CScratchFolder folder;
};

TEST_F(GraphSettingsTest, NothingStoredGivesTheDefaults) {
  GraphSettings gs;
  // Set before the load, so the zero expected below has to come from the load itself.
  gs.Offered[0][5] = 1;
  gLoadGraphSettings(gs);
  EXPECT_EQ(gs.Type[0], 3);
  EXPECT_EQ(gs.Type[1], 1);
  for (int i = 0; i < kGraphCount; ++i) {
    EXPECT_EQ(gs.Scale[i], kGraphScaleAuto);
    EXPECT_DOUBLE_EQ(gs.MinVal[i], 1.0);
    EXPECT_DOUBLE_EQ(gs.MaxVal[i], 100.0);
    EXPECT_DOUBLE_EQ(gs.ProcVal[i], 10.0);
  }
  EXPECT_EQ(gs.PointsCnt, 100);
  EXPECT_EQ(gs.Offered[0][5], 0) << "the offered flags are never loaded";
  EXPECT_EQ(gRefChannelForGraph1(gs), 0);
}

TEST_F(GraphSettingsTest, SavedValuesComeBack) {
  GraphSettings out;
  out.Type[0] = 5;
  out.Type[1] = 12;
  out.Scale[0] = kGraphScaleMean;
  out.Scale[1] = kGraphScaleFixed;
  // These fractions are exact within the six decimals of "%f", so the comparison after loading can
  // be strict. The second graph's maximum of -7 lies below its minimum of 0.125: a reversed range
  // is stored and read back unchanged.
  out.MinVal[0] = -2.5;
  out.MinVal[1] = 0.125;
  out.MaxVal[0] = 1234.5;
  out.MaxVal[1] = -7;
  out.ProcVal[0] = 12.75;
  out.ProcVal[1] = 0;
  out.PointsCnt = 640;
  gSaveGraphSettings(out);

  // Reals are stored as "%f" texts with a point, whatever the locale.
  EXPECT_EQ(CProfile::GetString(kSection, "MinVal1", ""), "-2.500000");
  EXPECT_EQ(CProfile::GetString(kSection, "MaxVal1", ""), "1234.500000");
  EXPECT_EQ(CProfile::GetInt(kSection, "Type2", 0), 12);

  GraphSettings in;
  gLoadGraphSettings(in);
  for (int i = 0; i < kGraphCount; ++i) {
    EXPECT_EQ(in.Type[i], out.Type[i]) << i;
    EXPECT_EQ(in.Scale[i], out.Scale[i]) << i;
    EXPECT_DOUBLE_EQ(in.MinVal[i], out.MinVal[i]) << i;
    EXPECT_DOUBLE_EQ(in.MaxVal[i], out.MaxVal[i]) << i;
    EXPECT_DOUBLE_EQ(in.ProcVal[i], out.ProcVal[i]) << i;
  }
  EXPECT_EQ(in.PointsCnt, 640);
  // Kinds 3 to 6 are the reference flows, so stored kind 5 gives channel 5 - 3 = 2.
  EXPECT_EQ(gRefChannelForGraph1(in), 2) << "graph 1 on reference flow 3";
}

TEST_F(GraphSettingsTest, TextThatIsNoNumberReadsAsZero) {
  CProfile::WriteString(kSection, "MaxVal1", "abc");
  // Reading stops at the comma, because only a point separates decimals: "3,5" gives 3. The "abc"
  // above gives 0, not the default of 100 that a missing key would give.
  CProfile::WriteString(kSection, "MinVal2", "3,5");
  GraphSettings gs;
  gLoadGraphSettings(gs);
  EXPECT_DOUBLE_EQ(gs.MaxVal[0], 0);
  EXPECT_DOUBLE_EQ(gs.MinVal[1], 3);
}

TEST(GraphSettings, ReferenceChannelFollowsGraph1) {
  struct { int type; int channel; } rows[] = {{0, 0}, {1, 0}, {3, 0}, {4, 1}, {5, 2}, {6, 3}, {7, 0}, {9, 0}, {40, 0}};
  for (const auto& r : rows) {
    GraphSettings gs;
    gs.Type[0] = r.type;
    // Graph 2 stays on a reference flow throughout. If it were consulted, the rows expecting 0
    // would get 1.
    gs.Type[1] = 4;
    EXPECT_EQ(gRefChannelForGraph1(gs), r.channel) << r.type;
  }
}

TEST(GraphSettings, DialogOffersAndReplacesKinds) {
  // Debug rows take the kinds from 8 upwards in table order, so these two become kinds 8 and 9.
  const std::vector<GraphDebugRow> twoRows = {{"Темп.", 200, 0}, {"Счётчик", 202, 1}};
  struct Row {
    const char* name;
    int stored[2];
    BOOL freqPresent;
    const std::vector<GraphDebugRow>* debug;
    int shown[2];
  } rows[] = {
      {"kinds outside 0..28, reference meters present", {40, -1}, TRUE, nullptr, {3, 1}},
      {"kinds outside 0..28, no reference meters", {40, 29}, FALSE, nullptr, {0, 1}},
      {"a kind the graph does not offer", {1, 3}, TRUE, nullptr, {0, 0}},
      {"offered kinds stay", {6, 2}, FALSE, nullptr, {6, 2}},
      {"a debug kind with its row", {9, 8}, FALSE, &twoRows, {9, 8}},
      {"a debug kind without its row", {10, 9}, FALSE, &twoRows, {0, 9}},
  };
  // Two rules show in the rows. A kind outside 0..28 becomes the graph's default: 1 for graph 2,
  // and for graph 1 either 3 or, without reference meters, 0. A kind inside the range that the
  // graph does not offer becomes 0, as kind 10 does when only two debug rows exist.
  for (const Row& r : rows) {
    GraphSettings gs;
    gs.Type[0] = r.stored[0];
    gs.Type[1] = r.stored[1];
    gs.Offered[1][3] = 1;  // whatever stood there before goes
    std::string names[kGraphKindCount];
    const std::vector<GraphDebugRow> none;
    gPrepareGraphDialog(gs, names, r.debug != nullptr ? *r.debug : none, r.freqPresent);
    EXPECT_EQ(gs.Type[0], r.shown[0]) << r.name;
    EXPECT_EQ(gs.Type[1], r.shown[1]) << r.name;
  }

  GraphSettings gs;
  std::string names[kGraphKindCount];
  gPrepareGraphDialog(gs, names, twoRows, FALSE);
  // Graph 1 lacks kinds 1 and 2, graph 2 lacks kind 3. The reference flows stay on offer although
  // freqPresent is FALSE; that flag only affects the replacement of kinds out of range.
  const int graph1[] = {0, 3, 4, 5, 6, 7, 8, 9};
  const int graph2[] = {0, 1, 2, 4, 5, 6, 7, 8, 9};
  int expected[2][kGraphKindCount] = {};
  for (int k : graph1) expected[0][k] = 1;
  for (int k : graph2) expected[1][k] = 1;
  for (int g = 0; g < 2; ++g)
    for (int k = 0; k < kGraphKindCount; ++k) EXPECT_EQ(gs.Offered[g][k], expected[g][k]) << g << " " << k;
  EXPECT_EQ(names[8], "Темп.");
  EXPECT_EQ(names[9], "Счётчик");
  EXPECT_EQ(names[10], "");
}

TEST(GraphSettings, AtMostTwentyOneDebugKinds) {
  // Kinds 8 to 28 have room for 21 rows, so the row at index 20 lands on kind 28 and the last nine
  // get no kind.
  std::vector<GraphDebugRow> many(30, GraphDebugRow{"p", 300, 0});
  GraphSettings gs;
  std::string names[kGraphKindCount];
  gPrepareGraphDialog(gs, names, many, FALSE);
  EXPECT_EQ(gs.Offered[0][28], 1);
  EXPECT_EQ(names[28], "p");
}

TEST(GraphSettings, TitlesAndValuesOfEveryKindClass) {
  RegisterImage image;
  image.SetFloat(200, 21.5f);
  // Too large for a signed 32-bit number: read as signed it would come out as -294967296. The -7
  // below tests the opposite mistake, since read as unsigned it would be 4294967289.
  image.SetU32(202, 4000000000u);
  image.SetU32(204, static_cast<DWORD>(-7));
  const std::vector<GraphDebugRow> debug = {{"Темп.", 200, 0}, {"Счётчик", 202, 1}, {"Смещение", 204, 2}};
  const SampleRecord s = sampleOf(10);
  struct Row {
    int kind;
    const char* title;  // null: hidden
    bool point;
    double first, second;
  } rows[] = {
      {0, nullptr, true, 0, 0},
      {1, "Расход (м3/ч)", true, 11, 13},
      {2, "Код АЦП", true, 12, 14},
      {3, "Расход эт.(м3/ч)", true, 16, 16},
      {4, "Расход эт.доп.1(м3/ч)", true, 17, 17},
      {5, "Расход эт.доп.2(м3/ч)", true, 18, 18},
      {6, "Расход эт.доп.3(м3/ч)", true, 19, 19},
      {7, "Ток индуктора(мА)", true, 15, 15},
      {8, "Темп.", true, 21.5, 21.5},
      {9, "Счётчик", true, 4000000000.0, 4000000000.0},
      {10, "Смещение", true, -7, -7},
      {11, "error", true, 0, 0},
      {29, nullptr, false, 0, 0},
      {40, "error", true, 0, 0},
  };
  // Kinds 1 and 2 give a filtered and a raw value, the others the same value twice. Kind 11 has no
  // debug row here and so plots zeros under the title "error", as does kind 40; kind 0 is hidden
  // yet still yields a point.
  for (const Row& r : rows) {
    bool visible = false;
    const std::string title = gGraphKindTitle(r.kind, debug, &visible);
    EXPECT_EQ(visible, r.title != nullptr) << r.kind;
    if (r.title != nullptr) {
      EXPECT_EQ(title, r.title) << r.kind;
    }
    // Starting from -1 proves that an expected 0 was really written by the call.
    double first = -1, second = -1;
    EXPECT_EQ(gGraphPointOf(r.kind, s, &image, debug, &first, &second), r.point) << r.kind;
    if (!r.point) continue;
    EXPECT_DOUBLE_EQ(first, r.first) << r.kind;
    EXPECT_DOUBLE_EQ(second, r.second) << r.kind;
  }
}

// Holds a sized graph and a base set of settings, with graph 1 on kind 3 and graph 2 on kind 1.
// Each test changes just the settings it is about before calling gSetupGraph.
class GraphSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    graph.resize(400, 200);
    gs.Type[0] = 3;
    gs.Type[1] = 1;
    gs.MinVal[0] = 1;
    gs.MaxVal[0] = 100;
    gs.ProcVal[0] = 10;
    gs.ProcVal[1] = 25;
    gs.PointsCnt = 100;
  }
  CGraphCtrl graph;
  GraphSettings gs;
  const std::vector<GraphDebugRow> noDebug{};
};

TEST_F(GraphSetupTest, SeriesFollowTheRecord) {
  gs.Scale[0] = kGraphScaleMean;
  gs.Scale[1] = kGraphScaleFixed;
  gs.MinVal[1] = -5;
  gs.MaxVal[1] = 5;
  gSetupGraph(graph, gs, noDebug, 0);
  EXPECT_EQ(graph.GetTitleY(0), QString::fromUtf8("Расход эт.(м3/ч)"));
  EXPECT_EQ(graph.GetTitleY(1), QString::fromUtf8("Расход (м3/ч)"));
  EXPECT_EQ(graph.GetScaleMode(0), kGraphScaleMean);
  // The percentage in ProcVal becomes a fraction: 10 / 100 = 0.1.
  EXPECT_DOUBLE_EQ(graph.GetDeviation(0), 0.1);
  EXPECT_EQ(graph.GetScaleMode(1), kGraphScaleFixed);
  EXPECT_DOUBLE_EQ(graph.GetMin(1), -5);
  EXPECT_DOUBLE_EQ(graph.GetMax(1), 5);
  EXPECT_TRUE(graph.IsFixedCapacity());
  EXPECT_EQ(graph.GetCapacity(), 100);
  EXPECT_FALSE(graph.IsSecondLineShown(1)) << "no readings filter, one line";
}

// A page sets its graph up again when it is activated and is shown without a Redraw: the graph
// already has the scale the new set-up asks for.
TEST_F(GraphSetupTest, ScaleFollowsASetUpWithoutARedraw) {
  gSetupGraph(graph, gs, noDebug, 0);
  graph.AddPoint(1, 40, 40);
  graph.AddPoint(1, 60, 60);
  gs.Scale[0] = kGraphScaleFixed;
  gs.Scale[1] = kGraphScaleMean;
  // This second set-up has to rescale from the points already held. Their mean is 50 and
  // ProcVal[1] is 25 percent, so the range becomes 50 - 12.5 to 50 + 12.5.
  gSetupGraph(graph, gs, noDebug, 0);
  EXPECT_EQ(graph.AxisLabels(0), (std::vector<QString>{"100.0000", "50.5000", "1.0000"}));
  EXPECT_DOUBLE_EQ(graph.GetMin(1), 37.5);
  EXPECT_DOUBLE_EQ(graph.GetMax(1), 62.5);
}

TEST_F(GraphSetupTest, OnlyGraph2ShowsTheSecondLineWhileAFilterIsOn) {
  gSetupGraph(graph, gs, noDebug, 1);
  EXPECT_FALSE(graph.IsSecondLineShown(0));
  EXPECT_TRUE(graph.IsSecondLineShown(1));
}

TEST_F(GraphSetupTest, HiddenKindsKeepTheTitle) {
  // A title set beforehand shows that hiding a series leaves its old text alone.
  graph.SetTitleY(0, "before");
  gs.Type[0] = 0;
  gs.Type[1] = 29;
  gSetupGraph(graph, gs, noDebug, 0);
  EXPECT_FALSE(graph.IsSeriesShown(0));
  EXPECT_FALSE(graph.IsSeriesShown(1));
  EXPECT_EQ(graph.GetTitleY(0), "before");
}

TEST_F(GraphSetupTest, ScaleOutsideTheModesLeavesTheGraphAsItWas) {
  graph.SetScaleMode(0, kGraphScaleMean);
  // Differs from the 0.1 that ProcVal[0] would give, so a set-up that touched the deviation would
  // be noticed.
  graph.SetDeviation(0, 0.3);
  gs.Scale[0] = 7;
  gSetupGraph(graph, gs, noDebug, 0);
  EXPECT_EQ(graph.GetScaleMode(0), kGraphScaleMean);
  EXPECT_DOUBLE_EQ(graph.GetDeviation(0), 0.3);
}

TEST_F(GraphSetupTest, ReplayPlotsTheHistoryOldestFirst) {
  gSetupGraph(graph, gs, noDebug, 0);
  graph.AddPoint(0, 999, 999);
  std::vector<SampleRecord> history;
  // There are 50 samples more than the capacity of 100, so the oldest point left comes from i =
  // 50, with 50 * 100 + 6 = 5006 as its reference flow.
  for (int i = 0; i < 150; ++i) history.push_back(sampleOf(i * 100));
  gReplayGraph(graph, gs, history, nullptr, noDebug);
  const std::vector<GraphPoint> refFlow = graph.ShownPoints(0);
  ASSERT_EQ(refFlow.size(), 100u);
  EXPECT_DOUBLE_EQ(refFlow.front().first, 50 * 100 + 6);
  EXPECT_DOUBLE_EQ(refFlow.back().first, 149 * 100 + 6);
  const std::vector<GraphPoint> flow = graph.ShownPoints(1);
  EXPECT_DOUBLE_EQ(flow.back().first, 149 * 100 + 1);
  EXPECT_DOUBLE_EQ(flow.back().second, 149 * 100 + 3);

  // Graph 2 still holds 100 points from the first replay. A count of 0 afterwards means that
  // replay empties a series even when its kind adds nothing.
  gs.Type[1] = 29;
  gReplayGraph(graph, gs, history, nullptr, noDebug);
  EXPECT_EQ(graph.GetCount(1), 0) << "kind 29 adds no point";
  EXPECT_EQ(graph.GetCount(0), 100);
}
