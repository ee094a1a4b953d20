#pragma once

// A graph of up to two scrolling series against the sample number, each series on its own vertical
// axis (series 1 left, series 2 right), with an optional second line per series, a box with the
// newest value of each series and a number in large digits. The frame, grid, labels and titles
// are drawn into an off-screen background only when something changed; every paint draws the
// lines over a copy of it, so the graph never flickers. Series indices are 0 and 1; any other
// index is ignored.
//
// A host creates it, sets it up, feeds it with AddPoint and ends each set-up or batch of points
// with Redraw: AddPoint alone does not repaint. The scale (each series' range and label decimals)
// and the layout that follows from it are computed whenever the points shown change (AddPoint at
// most once a second, ClearPoints, SetCapacity, a resize) and on Redraw; a paint only draws. The
// other settings of the scale (mode, limits, deviation, shown series) take effect at the next of
// these.

#include <vector>

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include "common/types.h"

class QPainter;

enum GraphScaleMode : int {
  kGraphScaleAuto = 0,   // smallest to largest value shown
  kGraphScaleFixed = 1,  // the limits as set
  kGraphScaleMean = 2,   // mean of the values shown +- |mean| x deviation
  kGraphScaleSlave = 3,  // the other series' range
};

struct GraphPoint {
  double first = 0;   // the main line and the value box
  double second = 0;  // the second line
};

// What the scale computation reads and writes of one series.
struct GraphSeriesScale {
  BOOL show = TRUE;
  int mode = kGraphScaleAuto;
  double min = -10.0;
  double max = 10.0;
  double deviation = 0;
  int decimals = 1;
  const GraphPoint* points = nullptr;  // the points shown, oldest first
  int count = 0;
};

// The vertical ranges and label decimals of both series from their points shown. Hidden series
// are left as they are.
void gComputeGraphScales(GraphSeriesScale series[2]);
// Decimals of the labels for a vertical range: never fewer than 4, more for narrow ranges.
int gGraphDecimalsForRange(double range);
// Digits before the point of the wider of the two limits, as the axis labels need them; a limit
// of exactly 0 counts 0.
int gGraphLimitDigits(double min, double max);
// Row of a value in a plot of that height, 0 at the top; values outside the range fall outside
// 0 .. height - 1 and are clipped by the painter.
int gGraphPointY(double v, double min, double range, int plotHeight);

// Milliseconds of a steady clock, wrapping like a tick count; the graphs rescale at most once a
// second by it.
DWORD gGraphTickCount();

// Drawing pieces the graphs share. A font is given by its character cell height in pixels and its
// weight (300 light, 700 bold).
QFont gGraphFont(const char* face, int cellHeight, int weight);
// The graphs' axis labels and value boxes are drawn in the label font, their titles in the title
// font. An axis keeps room for its labels by the width of one label character (the widest
// character a number is written with) and for its title, turned upwards, by the title's height.
QFont gGraphLabelFont();
QFont gGraphTitleFont();
int gGraphLabelCharWidth();
int gGraphTitleHeight();
enum class TextAnchor { Left, Center, Right };
enum class TextLine { Top, Baseline };
void gDrawGraphText(QPainter& painter, const QString& text, int x, int y, TextAnchor anchor, TextLine line);
// Text turned by 90 degrees to read upwards, centred on y, its top at x.
void gDrawGraphTextUp(QPainter& painter, const QString& text, int x, int y);
// The frame one pixel outside the plot (right and bottom exclusive) and the dots of the three
// grid rows, every fourth pixel.
void gDrawGraphFrame(QPainter& painter, int left, int top, int right, int bottom, QColor grid);

class CGraphCtrl : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kSeriesCount = 2;
  static constexpr int kStep = 4;  // pixels per point unless the capacity is fixed

  explicit CGraphCtrl(QWidget* parent = nullptr);
  ~CGraphCtrl() override;
  CGraphCtrl(const CGraphCtrl&) = delete;
  CGraphCtrl& operator=(const CGraphCtrl&) = delete;

  // Places the graph in parent at rect, with id as its objectName, and shows it.
  BOOL Create(const QRect& rect, QWidget* parent, int id);

  void SetScaleMode(int series, int mode);
  void SetTitleX(const QString& title);
  void SetTitleY(int series, const QString& title);
  void SetBackColor(QColor color);
  void SetGridColor(QColor color);
  void SetTextColor(QColor color);
  void SetSeriesColor(int series, QColor color);
  // A negative n is ignored; the next scale computation sets the decimals again.
  void SetDecimals(int series, int n);
  void SetMin(int series, double v);
  void SetMax(int series, double v);
  // Half-width of the mean mode relative to the mean: 0.1 is +-10 %.
  void SetDeviation(int series, double v);
  // 0 or below hides the number box.
  void SetNumber(int n);
  void ShowSeries(int series, BOOL show);
  void ShowSecondLine(int series, BOOL show);
  // fixed: n points across the whole plot width; else as many as fit kStep pixels apart.
  void SetCapacity(BOOL fixed, int n);
  // Each series keeps the newest points its buffer holds; the oldest drops out when it is full.
  void AddPoint(int series, double first, double second);
  void ClearPoints();
  // Computes the scale and repaints the whole graph.
  void Redraw();
  void RecalcLayout();

  // What the graph holds and shows, for hosts and tests.
  int GetCount(int series) const;
  int GetCapacity() const { return m_nCapacity; }
  int GetAllocated() const { return m_nAllocated; }
  BOOL IsFixedCapacity() const { return m_bFixedCapacity; }
  std::vector<GraphPoint> ShownPoints(int series) const;
  double GetMin(int series) const;
  double GetMax(int series) const;
  int GetDecimals(int series) const;
  int GetScaleMode(int series) const;
  double GetDeviation(int series) const;
  QString GetTitleY(int series) const;
  QString GetTitleX() const { return m_strTitleX; }
  BOOL IsSeriesShown(int series) const;
  BOOL IsSecondLineShown(int series) const;
  int GetNumber() const { return m_nNumber; }
  QRect PlotRect() const;
  // The texts of a series' axis labels (top, middle, bottom) as the background shows them.
  std::vector<QString> AxisLabels(int series) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  static bool IsSeries(int series) { return series == 0 || series == 1; }
  // The ranges and decimals of both series from their points shown, then the layout; the
  // background is drawn anew.
  void UpdateScale();
  void EnsureBuffers();
  void DrawBackground();
  void DrawAxisLabels(QPainter& painter, int series);
  void DrawTitles(QPainter& painter);
  void DrawSeriesLine(QPainter& painter, int series, bool second);
  void DrawValueBox(QPainter& painter, int series);
  void DrawNumberBox(QPainter& painter);
  int ShownCount(int series) const;
  const GraphPoint* ShownBegin(int series) const;
  bool HasLabels(int series) const { return m_bShow[series] && m_bAxisLabels[series]; }

  QColor m_BackColor{191, 191, 191};
  QColor m_GridColor{255, 255, 255};
  QColor m_TextColor{0, 0, 64};
  QColor m_SeriesColor[kSeriesCount] = {{100, 100, 255}, {255, 100, 100}};
  QColor m_SecondColor[kSeriesCount] = {{100, 150, 255}, {150, 150, 255}};
  int m_nDecimals[kSeriesCount] = {1, 1};
  QString m_strTitleX;
  QString m_strTitleY[kSeriesCount];
  int m_nNumber = 1;
  int m_nScaleMode[kSeriesCount] = {kGraphScaleAuto, kGraphScaleAuto};
  BOOL m_bShow[kSeriesCount] = {TRUE, TRUE};
  BOOL m_bSecondLine[kSeriesCount] = {FALSE, FALSE};
  BOOL m_bAxisLabels[kSeriesCount] = {TRUE, TRUE};
  BOOL m_bXLabels = TRUE;
  double m_dMin[kSeriesCount] = {-10.0, -10.0};
  double m_dMax[kSeriesCount] = {10.0, 10.0};
  double m_dDeviation[kSeriesCount] = {0, 0};
  int m_nPenWidth = 3;
  BOOL m_bFixedCapacity = FALSE;

  // Layout results.
  int m_nClientWidth = 0;
  int m_nClientHeight = 0;
  int m_nPlotLeft = 0;
  int m_nPlotTop = 0;
  int m_nPlotRight = 0;
  int m_nPlotBottom = 0;
  int m_nPlotWidth = 0;
  int m_nPlotHeight = 0;
  int m_nRightTitleX = 0;
  int m_nCapacity = 0;
  double m_dRange[kSeriesCount] = {20.0, 20.0};

  BOOL m_bDirty = TRUE;
  QPixmap m_Background;

  std::vector<GraphPoint> m_pPoints[kSeriesCount];  // empty: the series has no buffer
  int m_nCount[kSeriesCount] = {0, 0};
  int m_nAllocated = 0;

  static constexpr int kMarginTop = 2;
  static constexpr int kMarginRight = 4;
  static constexpr int kMarginBottom = 20;
  DWORD m_dwLastScale = 0;
  QSize m_ScaleSize;  // the size the scale was last computed at
};
