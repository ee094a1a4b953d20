#pragma once

// What the two graphs of the readings and calibration pages plot and how they scale: one record
// shared by both pages, kept in the profile and edited in the graph settings dialog, with the
// set-up of a graph from it and the points a sample gives.

#include <string>
#include <vector>

#include "app/value_range.h"
#include "common/types.h"
#include "engine/device_data.h"

class CGraphCtrl;

inline constexpr int kGraphCount = 2;
// Value kinds 0 to 28; kinds from 8 on are rows of the debug page's parameter list.
inline constexpr int kGraphKindCount = 29;
inline constexpr int kGraphKindNone = 0;
inline constexpr int kGraphKindFlow = 1;
inline constexpr int kGraphKindAdc = 2;
inline constexpr int kGraphKindRefFlow1 = 3;
inline constexpr int kGraphKindRefFlow4 = 6;
inline constexpr int kGraphKindCoilCurrent = 7;
inline constexpr int kGraphKindFirstDebug = 8;
// A stored kind that hides its series and adds no point to it.
inline constexpr int kGraphKindNoPoints = 29;

inline constexpr const char* kGraphSettingsSection = "Settings\\CurrentGraph2";
// What the graph settings dialog takes: the samples on a graph in at most six digits, the limits
// and the deviation as reals of either sign. A value stored outside loads as its default.
inline constexpr int kGraphPointsDigits = 6;
inline constexpr RealRange kGraphRealRange = kSignedRealRange;
// The title of a debug kind whose row does not exist.
inline constexpr const char* kGraphErrorTitle = "error";

struct GraphSettings {
  int Type[kGraphCount] = {};
  int Scale[kGraphCount] = {};  // GraphScaleMode
  double MinVal[kGraphCount] = {};
  double MaxVal[kGraphCount] = {};
  double ProcVal[kGraphCount] = {};  // per cent
  // 1 where the dialog may offer the kind to the graph; filled for the dialog, never stored.
  int Offered[kGraphCount][kGraphKindCount] = {};
  int PointsCnt = 0;
};

// A row of the debug page's parameter list as a graph reads it.
struct GraphDebugRow {
  std::string name;
  WORD address = 0;
  WORD type = 0;  // 0 FLOAT, 1 ULONG, 2 SLONG
};

// Zeroes the record, then reads it; missing values take their defaults.
void gLoadGraphSettings(GraphSettings& gs);
void gSaveGraphSettings(const GraphSettings& gs);
// The reference flow calibration uses: 1 to 3 when graph 1 shows reference flow 2 to 4, else 0.
int gRefChannelForGraph1(const GraphSettings& gs);

// The kinds each graph of the dialog offers and the names of the debug kinds (empty without a
// debug page); a stored kind the graph does not offer is replaced as the dialog needs it.
void gPrepareGraphDialog(GraphSettings& gs, std::string (&kindNames)[kGraphKindCount],
                         const std::vector<GraphDebugRow>& debugRows, BOOL freqPresent);

// The axis title of a kind; visible is false for the kinds that hide their series.
std::string gGraphKindTitle(int kind, const std::vector<GraphDebugRow>& debugRows, bool* visible);
// The two values a sample gives a series of that kind; false when the kind adds no point. Debug
// kinds read their register from image (0 without one).
bool gGraphPointOf(int kind, const SampleRecord& sample, const RegisterImage* image,
                   const std::vector<GraphDebugRow>& debugRows, double* first, double* second);

// Titles, visibility, second line (graph 2 only, while a readings filter is on), scale and
// capacity from the record.
void gSetupGraph(CGraphCtrl& graph, const GraphSettings& gs, const std::vector<GraphDebugRow>& debugRows,
                 int currentFilterType);
void gAddGraphPoint(CGraphCtrl& graph, const GraphSettings& gs, const SampleRecord& sample,
                    const RegisterImage* image, const std::vector<GraphDebugRow>& debugRows, BOOL redraw);
// Clears the graph and plots the history, oldest first.
void gReplayGraph(CGraphCtrl& graph, const GraphSettings& gs, const std::vector<SampleRecord>& samples,
                  const RegisterImage* image, const std::vector<GraphDebugRow>& debugRows);
