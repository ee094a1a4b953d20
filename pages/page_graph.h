#pragma once

// The graph of the readings and calibration pages: loading the shared graph settings (which also
// choose the calibration's reference channel), setting a page's graph up from them and plotting
// the engine's newest values, with the debug page's rows for the kinds from 8 on.

#include <vector>

#include <QColor>
#include <Qt>

#include "app/graph_settings.h"

class CDlgMain;
class CGraphCtrl;
class QLabel;
class QRect;
class QWidget;

// The debug page's rows as the graphs read them; empty without a debug page.
std::vector<GraphDebugRow> gDebugGraphRows(CDlgMain& main);
// Reads the settings from the profile and sets the engine's reference channel from graph 1.
void gLoadPageGraphSettings(CDlgMain& main, GraphSettings& gs);
void gSetupPageGraph(CDlgMain& main, CGraphCtrl& graph, const GraphSettings& gs);
// One point per series from the engine's newest values.
void gAddPageGraphPoint(CDlgMain& main, CGraphCtrl& graph, const GraphSettings& gs, BOOL redraw);
// The settings read afresh and the graph set up and laid out from them, as on activation.
void gPreparePageGraph(CDlgMain& main, CGraphCtrl& graph, GraphSettings& gs);
// The settings dialog may have changed the record since the activation, so it is read again
// before the newest point is plotted.
void gReplotPageGraph(CDlgMain& main, CGraphCtrl& graph, GraphSettings& gs);
// The texts under the graph: the newest value of each graph's kind.
void gSetTrendTexts(CDlgMain& main, const GraphSettings& gs, QLabel* trend1, QLabel* trend2);
QLabel* gCreateGraphText(QWidget* page, int id, const QRect& r, Qt::Alignment align);
// The graph both pages start with before their first activation; number: the digit in the plot.
CGraphCtrl* gCreatePageGraph(QWidget* page, const QRect& frame, double range, int number);
