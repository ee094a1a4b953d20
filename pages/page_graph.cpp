#include "pages/page_graph.h"

#include <QLabel>

#include "app/dlg_main.h"
#include "app/graph_ctrl.h"
#include "pages/plain/current_lines.h"
#include "res/ids.h"

namespace {

constexpr const char* kTitleX = "Отсчеты";
constexpr const char* kTitleY1 = "Расход (м3/ч)";
constexpr const char* kTitleY2 = "Расход эт.(м3/ч)";
constexpr int kInitialDecimals = 2;

}  // namespace

CGraphCtrl* gCreatePageGraph(QWidget* page, const QRect& frame, double range, int number) {
  auto* graph = new CGraphCtrl(page);
  graph->Create(frame, page, 0);
  // The range is symmetric about zero, since flow can be negative: a range of 5 gives -5 to 5.
  // Only axis 0 gets limits here.
  graph->SetMin(0, -range);
  graph->SetMax(0, range);
  graph->SetDecimals(0, kInitialDecimals);
  graph->SetSeriesColor(0, QColor(255, 100, 100));
  graph->SetSeriesColor(1, QColor(100, 100, 255));
  graph->SetTextColor(QColor(0, 0, 64));
  graph->SetGridColor(QColor(255, 255, 255));
  graph->SetBackColor(QColor(191, 191, 191));
  graph->SetTitleX(QString::fromUtf8(kTitleX));
  graph->SetTitleY(0, QString::fromUtf8(kTitleY1));
  graph->SetTitleY(1, QString::fromUtf8(kTitleY2));
  graph->SetScaleMode(0, kGraphScaleAuto);
  graph->SetScaleMode(1, kGraphScaleAuto);
  graph->SetNumber(number);
  graph->Redraw();
  return graph;
}

void gPreparePageGraph(CDlgMain& main, CGraphCtrl& graph) {
  main.LoadGraphSettings();
  main.SetupGraph(&graph);
  graph.RecalcLayout();
}

void gReplotPageGraph(CDlgMain& main, CGraphCtrl& graph) {
  main.SetupGraph(&graph);
  const SampleRecord current = main.m_Q8.GetCurrentSample();
  main.AddGraphPoint(&graph, &current, TRUE);
}

void gSetTrendTexts(CDlgMain& main, QLabel* trend1, QLabel* trend2) {
  const SampleRecord current = main.m_Q8.GetCurrentSample();
  trend1->setText(QString::fromStdString(gTrendText(current, main.m_GraphSettings.Type[0])));
  trend2->setText(QString::fromStdString(gTrendText(current, main.m_GraphSettings.Type[1])));
}

QLabel* gCreateGraphText(QWidget* page, int id, const QRect& r, Qt::Alignment align) {
  auto* label = new QLabel(page);
  label->setObjectName(gIdName(id));
  label->setGeometry(r);
  // The caller passes only the horizontal alignment; vertical centring is added here. The page, as
  // Qt parent, deletes the label.
  label->setAlignment(align | Qt::AlignVCenter);
  return label;
}
