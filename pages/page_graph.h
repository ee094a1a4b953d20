#pragma once

// The graph of the readings and calibration pages: set up from the main window's graph settings
// (loaded at activation, which also chooses the calibration's reference channel) and fed the
// engine's newest values after every poll.

#include <QColor>
#include <Qt>

class CDlgMain;
class CGraphCtrl;
class QLabel;
class QRect;
class QWidget;

// The settings read afresh from the profile into the main window's record, and the graph set up
// and laid out from them, as on activation.
void gPreparePageGraph(CDlgMain& main, CGraphCtrl& graph);
// The graph set up from the main window's record, which the graph settings command keeps, and the
// engine's newest values plotted.
void gReplotPageGraph(CDlgMain& main, CGraphCtrl& graph);
// The texts under the graph: the rise and fall counters of each graph's kind.
void gSetTrendTexts(CDlgMain& main, QLabel* trend1, QLabel* trend2);
QLabel* gCreateGraphText(QWidget* page, int id, const QRect& r, Qt::Alignment align);
// The graph both pages start with before their first activation; number: the digit in the plot.
CGraphCtrl* gCreatePageGraph(QWidget* page, const QRect& frame, double range, int number);
