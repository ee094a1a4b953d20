#pragma once

// A strip chart: any number of series against the sample number on one shared vertical scale,
// drawn over an off-screen background like the graph control, without value or number boxes. The
// scale covers the values shown of every series, widened by a fraction of its limits. It is
// computed, with the layout that follows from it, whenever the points shown change (AddPoint at
// most once a second, ClearPoints, a resize) and on Redraw; a paint only draws. A host ends each
// set-up or batch of points with Redraw.

#include <vector>

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "app/graph_ctrl.h"
#include "common/types.h"

// The range the chart shows for the smallest and largest value shown: each limit moved outwards
// by fraction f of its magnitude, so negative values widen the range as positive ones do.
void gStripChartRange(double smallest, double largest, double f, double* min, double* max);

class CStripChartCtrl : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kStep = 4;

  explicit CStripChartCtrl(QWidget* parent = nullptr);

  // Sets the number of series; each gets a buffer (emptied) and the line colour of its index.
  void SetSeriesCount(int n);
  void SetSeriesColor(int series, QColor color);
  void SetWidening(double f);
  void SetDecimals(int n);
  void SetTitleX(const QString& title);
  void SetTitleY(const QString& title);
  void AddPoint(int series, double value);
  void ClearPoints();
  void Redraw();
  void RecalcLayout();

  int GetSeriesCount() const { return static_cast<int>(m_Series.size()); }
  int GetCapacity() const { return m_nCapacity; }
  int GetCount(int series) const;
  std::vector<double> ShownValues(int series) const;
  double GetMin() const { return m_dMin; }
  double GetMax() const { return m_dMax; }
  QRect PlotRect() const { return QRect(m_nPlotLeft, m_nPlotTop, m_nPlotWidth, m_nPlotHeight); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Series {
    QColor color;
    std::vector<GraphPoint> points;  // only the first value is drawn
    int count = 0;
  };
  bool IsSeries(int series) const { return series >= 0 && series < GetSeriesCount(); }
  int ShownCount(const Series& s) const;
  void EnsureBuffers();
  // The shared range from the points shown, then the layout; the background is drawn anew.
  void UpdateScale();
  void DrawBackground();

  QColor m_BackColor{191, 191, 191};
  QColor m_GridColor{255, 255, 255};
  QColor m_TextColor{0, 0, 64};
  std::vector<Series> m_Series;
  double m_dMin = -10.0;
  double m_dMax = 10.0;
  double m_dRange = 20.0;
  double m_dWidening = 0.1;
  int m_nDecimals = 1;
  QString m_strTitleX;
  QString m_strTitleY;
  int m_nCapacity = 0;
  int m_nAllocated = 0;
  int m_nPlotLeft = 0;
  int m_nPlotTop = 0;
  int m_nPlotRight = 0;
  int m_nPlotBottom = 0;
  int m_nPlotWidth = 0;
  int m_nPlotHeight = 0;
  BOOL m_bDirty = TRUE;
  DWORD m_dwLastScale = 0;
  QSize m_ScaleSize;  // the size the scale was last computed at
  QPixmap m_Background;
};
