#pragma once

// The readings page "Текущие": the meter's current readings as an eight-line list, a two-series
// graph of the values the graph settings choose, and under it the counters of consecutive rises
// and falls of each plotted value. The engine polls; the page redraws on every notification.

#include "app/page_properties.h"
#include "common/types.h"
#include "pages/page_ids.h"

class CDlgMain;
class CGraphCtrl;
class QFrame;
class QLabel;
class QTableWidget;

class CDlgCurrent : public CPageProperties {
  Q_OBJECT

 public:
  static const CPageClass classCDlgCurrent;

  explicit CDlgCurrent(QWidget* parent = nullptr);

  void Activate(PageTreeItem* item) override;
  void Refresh() override;
  int OnRefreshRequest() override;
  int UpdateGraph();
  void LayoutControls(BOOL record);
  // Enter and Escape never close the page.
  void OnOK() {}
  void OnCancel() {}

  // The main window resets and replays the graph directly.
  CGraphCtrl* Graph() const { return m_Graph; }
  QTableWidget* List() const { return m_List; }
  // The template's size, grown by what the list needs to show its eight lines and texts whole.
  QSize minimumSizeHint() const override;
  QLabel* Trend1() const { return m_Trend1; }
  QLabel* Trend2() const { return m_Trend2; }

  CDlgMain** m_pOwnerCell = nullptr;
  CDlgMain* m_pOwner = nullptr;

 protected:
  BOOL OnInitDialog() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool IsConnected() const;
  void SetTrendTexts();

  CGraphCtrl* m_Graph = nullptr;
  double m_dGraphRange = 1.0;
  QLabel* m_Trend2 = nullptr;
  QLabel* m_Trend1 = nullptr;
  QLabel* m_TrendMiddle = nullptr;
  QFrame* m_GraphFrame = nullptr;
  QTableWidget* m_List = nullptr;
  QSize m_TemplateSize;
};
