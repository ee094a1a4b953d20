/*
 * Connects the stored graph settings and the samples to a CGraphCtrl. gLoadGraphSettings reads the
 * settings, gSetupGraph passes them to the control, and gAddGraphPoint or gReplayGraph turns
 * samples into points, with graph i feeding series i. A kind selects the value: the lower kinds
 * read fields of the sample, those from kGraphKindFirstDebug on index the debug rows, whose values
 * come from the register image. gPrepareGraphDialog replaces kinds that the dialog cannot offer.
 */
#include "app/graph_settings.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include <QString>

#include "app/graph_ctrl.h"
#include "app/profile.h"
#include "common/str_format.h"
#include "common/text_tables.h"

namespace {

struct KindRow {
  const char* title;  // null: the series is hidden and keeps its title
};

// Titles of the kinds a sample gives; kinds from 8 on take the debug row's name.
constexpr KindRow kKindRows[kGraphKindFirstDebug] = {
    {nullptr},
    {"Расход (м3/ч)"},
    {"Код АЦП"},
    {"Расход эт.(м3/ч)"},
    {"Расход эт.доп.1(м3/ч)"},
    {"Расход эт.доп.2(м3/ч)"},
    {"Расход эт.доп.3(м3/ч)"},
    {"Ток индуктора(мА)"},
};

// The kinds the dialog offers each graph before the debug rows are added.
constexpr int kOfferedGraph1[] = {0, 3, 4, 5, 6, 7};
// Graph 1 lacks kinds 1 and 2 and graph 2 lacks kind 3; gPrepareGraphDialog turns such a stored
// kind into kGraphKindNone.
constexpr int kOfferedGraph2[] = {0, 1, 2, 4, 5, 6, 7};

constexpr int kDefaultType[kGraphCount] = {kGraphKindRefFlow1, kGraphKindFlow};
constexpr int kDefaultPointsCnt = 100;
constexpr double kDefaultMinVal = 1.0;
constexpr double kDefaultMaxVal = 100.0;
constexpr double kDefaultProcVal = 10.0;
// The scale modes the dialog lists. The kinds are not held to a range here: a stored kind the
// dialog would not offer stays until the dialog replaces it.
constexpr IntRange kScaleModes{0, static_cast<int>(std::size(gGraphScaleModeNames)) - 1};
constexpr int kDebugGraphRows = kGraphKindCount - kGraphKindFirstDebug;

QString section() { return QString::fromUtf8(kGraphSettingsSection); }
QString entry(const char* name, int graph) { return QString::fromUtf8(name) + QString::number(graph + 1); }

void writeDouble(const char* name, int graph, double v) {
  CProfile::WriteString(section(), entry(name, graph), QString::fromStdString(gFormat("%f", v)));
}

// Kind 8 is row 0 and kind 10 is row 2. A kind below the debug kinds or past the last row gives
// null, which callers must check.
const GraphDebugRow* debugRow(int kind, const std::vector<GraphDebugRow>& rows) {
  if (kind < kGraphKindFirstDebug) return nullptr;
  const size_t j = static_cast<size_t>(kind - kGraphKindFirstDebug);
  return j < rows.size() ? &rows[j] : nullptr;
}

double debugValue(const GraphDebugRow& row, const RegisterImage* image) {
  if (image == nullptr) return 0;
  switch (row.type) {
    case 0:
      return image->GetFloat(row.address);
    case 1:
      return image->GetU32(row.address);
    case 2:
      // The cast reads the same 32 bits as signed: 0xFFFFFFFF gives -1 here and 4294967295 for
      // type 1.
      return static_cast<std::int32_t>(image->GetU32(row.address));
    default:
      return 0;
  }
}

}  // namespace

// Read at every redraw of a graph, so in one go.
void gLoadGraphSettings(GraphSettings& gs) {
  const CProfileSection values(section());
  // Whatever gs held before is dropped, the Offered flags included, so gPrepareGraphDialog has to
  // run after a load, not before it.
  gs = GraphSettings{};
  for (int i = 0; i < kGraphCount; ++i) {
    gs.Type[i] = values.GetInt(entry("Type", i), kDefaultType[i]);
    gs.Scale[i] = values.GetInRange(entry("Scale", i), static_cast<int>(kGraphScaleAuto), kScaleModes);
    gs.MinVal[i] = values.GetInRange(entry("MinVal", i), kDefaultMinVal, kGraphRealRange);
    gs.MaxVal[i] = values.GetInRange(entry("MaxVal", i), kDefaultMaxVal, kGraphRealRange);
    gs.ProcVal[i] = values.GetInRange(entry("ProcVal", i), kDefaultProcVal, kGraphRealRange);
  }
  gs.PointsCnt = values.GetInRange(QStringLiteral("PointsCnt"), kDefaultPointsCnt, gDigitsRange(kGraphPointsDigits));
}

void gSaveGraphSettings(const GraphSettings& gs) {
  for (int i = 0; i < kGraphCount; ++i) {
    CProfile::WriteInt(section(), entry("Type", i), gs.Type[i]);
    CProfile::WriteInt(section(), entry("Scale", i), gs.Scale[i]);
    writeDouble("MaxVal", i, gs.MaxVal[i]);
    writeDouble("MinVal", i, gs.MinVal[i]);
    writeDouble("ProcVal", i, gs.ProcVal[i]);
  }
  CProfile::WriteInt(section(), QStringLiteral("PointsCnt"), gs.PointsCnt);
}

// The result 0 stands both for kGraphKindRefFlow1 and for a kind that is no reference flow;
// kGraphKindRefFlow1 + 2 gives 2.
int gRefChannelForGraph1(const GraphSettings& gs) {
  const int kind = gs.Type[0];
  return kind > kGraphKindRefFlow1 && kind <= kGraphKindRefFlow4 ? kind - kGraphKindRefFlow1 : 0;
}

// Clears the flags first, since an earlier call may have offered more debug rows. With three rows,
// kinds 8 to 10 are offered and a stored kind 11 becomes kGraphKindNone. Only the names of the
// debug kinds are written to kindNames.
void gPrepareGraphDialog(GraphSettings& gs, std::string (&kindNames)[kGraphKindCount],
                         const std::vector<GraphDebugRow>& debugRows, BOOL freqPresent) {
  for (auto& offered : gs.Offered)
    for (int& flag : offered) flag = 0;
  for (int kind : kOfferedGraph1) gs.Offered[0][kind] = 1;
  for (int kind : kOfferedGraph2) gs.Offered[1][kind] = 1;
  const int rows = std::min(static_cast<int>(debugRows.size()), kDebugGraphRows);
  for (int j = 0; j < rows; ++j) {
    const int kind = kGraphKindFirstDebug + j;
    gs.Offered[0][kind] = gs.Offered[1][kind] = 1;
    kindNames[kind] = debugRows[static_cast<size_t>(j)].name;
  }
  const int outsideReplacement[kGraphCount] = {freqPresent ? kGraphKindRefFlow1 : kGraphKindNone, kGraphKindFlow};
  for (int i = 0; i < kGraphCount; ++i) {
    int& kind = gs.Type[i];
    // The range check must come first, because the kind indexes Offered on the next line; the
    // replacement goes through that test as well.
    if (kind < 0 || kind >= kGraphKindCount) kind = outsideReplacement[i];
    if (gs.Offered[i][kind] == 0) kind = kGraphKindNone;
  }
}

std::string gGraphKindTitle(int kind, const std::vector<GraphDebugRow>& debugRows, bool* visible) {
  *visible = kind != kGraphKindNone && kind != kGraphKindNoPoints;
  if (!*visible) return {};
  if (kind > kGraphKindNone && kind < kGraphKindFirstDebug) return kKindRows[kind].title;
  const GraphDebugRow* row = debugRow(kind, debugRows);
  return row != nullptr ? row->name : kGraphErrorTitle;
}

// Returns false only for kGraphKindNoPoints. A hidden kind or a debug kind without a row still
// yields a point of zeros, so the series advances by one with each sample.
bool gGraphPointOf(int kind, const SampleRecord& s, const RegisterImage* image,
                   const std::vector<GraphDebugRow>& debugRows, double* first, double* second) {
  *first = *second = 0;
  switch (kind) {
    case kGraphKindNoPoints:
      return false;
    case kGraphKindNone:
      return true;
    case kGraphKindFlow:
      *first = s.m_Flow;
      *second = s.m_RawFlow;
      return true;
    case kGraphKindAdc:
      *first = s.m_AdcCode;
      *second = s.m_RawAdcCode;
      return true;
    case kGraphKindCoilCurrent:
      *first = *second = s.m_CoilCurrent;
      return true;
    default:
      break;
  }
  if (kind >= kGraphKindRefFlow1 && kind <= kGraphKindRefFlow4) {
    *first = *second = s.m_RefFlow[kind - kGraphKindRefFlow1];
    return true;
  }
  if (const GraphDebugRow* row = debugRow(kind, debugRows)) *first = *second = debugValue(*row, image);
  return true;
}

// Only series 1 gets a second line, and only with a filter type other than 0. Limits are passed on
// in the fixed mode alone, as the other modes compute theirs. ProcVal is in percent, so 10 becomes
// a deviation of 0.1.
void gSetupGraph(CGraphCtrl& graph, const GraphSettings& gs, const std::vector<GraphDebugRow>& debugRows,
                 int currentFilterType) {
  for (int i = 0; i < kGraphCount; ++i) {
    bool visible = true;
    const std::string title = gGraphKindTitle(gs.Type[i], debugRows, &visible);
    if (visible) graph.SetTitleY(i, QString::fromStdString(title));
    graph.ShowSecondLine(i, currentFilterType != 0 && i == 1 ? TRUE : FALSE);
    graph.ShowSeries(i, visible ? TRUE : FALSE);
    switch (gs.Scale[i]) {
      case kGraphScaleAuto:
      case kGraphScaleSlave:
        graph.SetScaleMode(i, gs.Scale[i]);
        graph.SetDeviation(i, 0.0);
        break;
      case kGraphScaleFixed:
        graph.SetScaleMode(i, kGraphScaleFixed);
        graph.SetDeviation(i, 0.0);
        graph.SetMin(i, gs.MinVal[i]);
        graph.SetMax(i, gs.MaxVal[i]);
        break;
      case kGraphScaleMean:
        graph.SetScaleMode(i, kGraphScaleMean);
        graph.SetDeviation(i, gs.ProcVal[i] * 0.01);
        break;
      default:
        break;
    }
  }
  // Comes last because SetCapacity computes the scale at once, from the modes and limits set
  // above. It does not repaint.
  graph.SetCapacity(TRUE, gs.PointsCnt);
}

void gAddGraphPoint(CGraphCtrl& graph, const GraphSettings& gs, const SampleRecord& sample,
                    const RegisterImage* image, const std::vector<GraphDebugRow>& debugRows, BOOL redraw) {
  for (int i = 0; i < kGraphCount; ++i) {
    double first = 0, second = 0;
    if (gGraphPointOf(gs.Type[i], sample, image, debugRows, &first, &second)) graph.AddPoint(i, first, second);
  }
  if (redraw) graph.Redraw();
}

// Samples must come oldest first, as AddPoint drops points from the front. The same image serves
// all of them, so a debug kind replays as a constant line. Redrawing once at the end spares a
// scale computation and paint request for each sample.
void gReplayGraph(CGraphCtrl& graph, const GraphSettings& gs, const std::vector<SampleRecord>& samples,
                  const RegisterImage* image, const std::vector<GraphDebugRow>& debugRows) {
  graph.ClearPoints();
  for (const SampleRecord& sample : samples) gAddGraphPoint(graph, gs, sample, image, debugRows, FALSE);
  graph.Redraw();
}
