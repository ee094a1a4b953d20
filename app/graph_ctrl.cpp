/*
 * Scales, lays out and paints a graph of two series. AddPoint fills one buffer per series, oldest
 * point first; UpdateScale turns the points shown into ranges and label decimals through
 * gComputeGraphScales, and RecalcLayout derives the plot rectangle from these. The order matters:
 * label widths depend on the limits, the plot width on the label widths, and a capacity that is
 * not fixed on the plot width. Both paths meet in m_bDirty, which makes the next paintEvent draw
 * the background again before it lays the lines over a copy.
 */
#include "app/graph_ctrl.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <new>

#include <QFontMetrics>
#include <QPainter>
#include <QPaintEvent>
#include <QResizeEvent>

#include "common/str_format.h"
#include "res/ids.h"

namespace {

constexpr DWORD kScaleIntervalMs = 1000;

// Rows further than this outside the plot are drawn at this distance: still clipped, but no
// conversion of a huge or non-finite value to int.
constexpr double kFarOutside = 1.0e6;

QString labelText(double v, int decimals) { return QString::fromStdString(gFormat("%.*f", decimals, v)); }

// Labels stand this far from the plot.
constexpr int kLabelGap = 4;
// The value boxes: at least this wide and high, and 4 pixels in from the plot's corners.
constexpr int kValueBoxWidth = 80;
constexpr int kValueBoxHeight = 12;
constexpr int kValueBoxInset = 4;


}  // namespace

DWORD gGraphTickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// Works in two passes, because a slave takes the other series' range and series 0 may follow
// series 1, which is computed after it. If both are slaves, series 0 takes the limits series 1
// came in with, and series 1 then gets its own back. A hidden series still serves a slave with the
// limits it was given.
void gComputeGraphScales(GraphSeriesScale series[2]) {
  for (int s = 0; s < 2; ++s) {
    GraphSeriesScale& g = series[s];
    if (!g.show) continue;
    double smallest = 0, largest = 0, sum = 0;
    for (int k = 0; k < g.count; ++k) {
      const double v = g.points[k].first;
      // The first point seeds both extremes; starting from 0 would stretch the range of values
      // between 50 and 60 down to 0.
      if (k == 0 || v < smallest) smallest = v;
      if (k == 0 || v > largest) largest = v;
      sum += v;
    }
    switch (g.mode) {
      case kGraphScaleAuto:
        g.min = smallest;
        g.max = largest;
        break;
      case kGraphScaleMean: {
        // Without points the mean is taken as 0; the layout then widens the empty range.
        const double mean = g.count > 0 ? sum / g.count : 0.0;
        // The absolute value keeps min below max for a negative mean: a mean of -20 with deviation
        // 0.1 gives -22 to -18.
        g.min = mean - std::fabs(mean) * g.deviation;
        g.max = mean + std::fabs(mean) * g.deviation;
        break;
      }
      default:
        break;
    }
  }
  for (int s = 0; s < 2; ++s) {
    GraphSeriesScale& g = series[s];
    if (!g.show) continue;
    if (g.mode == kGraphScaleSlave) {
      g.min = series[1 - s].min;
      g.max = series[1 - s].max;
    }
    g.decimals = gGraphDecimalsForRange(g.max - g.min);
  }
}

// A range of 0.0005 gives 5 decimals and one of 20 gives 4. A NaN fails each comparison and also
// gives 4.
int gGraphDecimalsForRange(double range) {
  if (range < 0.00001) return 7;
  if (range < 0.0001) return 6;
  if (range < 0.001) return 5;
  return 4;
}

// Takes the whole part of the base-10 logarithm without its sign: 1234 gives 3, one less than its
// digits, and 0.0005 gives 3 too. RecalcLayout adds 4 for the missing digit, the minus sign, the
// point and a spare character.
int gGraphLimitDigits(double min, double max) {
  auto digits = [](double v) {
    const double a = std::fabs(v);
    if (a == 0 || !std::isfinite(a)) return 0;
    return static_cast<int>(std::fabs(std::trunc(std::log10(a))));
  };
  return std::max(digits(max), digits(min));
}

// In a plot 100 high with min 0 and range 10, the value 10 scales to 99 and lands on row 0, while
// 0 lands on row 99, the lowest.
int gGraphPointY(double v, double min, double range, int plotHeight) {
  double scaled = (v - min) * (plotHeight - 1) / range;
  // std::clamp would let a NaN through, since it fails both comparisons, and the cast to int would
  // then be undefined. The replacement puts the point far below the plot.
  if (std::isnan(scaled)) scaled = -kFarOutside;
  scaled = std::clamp(scaled, -kFarOutside, kFarOutside);
  return plotHeight - static_cast<int>(std::trunc(scaled)) - 1;
}

QFont gGraphFont(const char* face, int cellHeight, int weight) {
  QFont font(QString::fromUtf8(face));
  // The cell height includes the space above the letters; the em is about 6/7 of it.
  font.setPixelSize(std::max(1, (cellHeight * 6 + 3) / 7));
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setStyleHint(QFont::SansSerif);
  return font;
}

QFont gGraphLabelFont() { return gGraphFont("Arial", 14, 300); }
QFont gGraphTitleFont() { return gGraphFont("Courier New", 14, 300); }

int gGraphLabelCharWidth() {
  const QFontMetrics metrics(gGraphLabelFont());
  int width = 0;
  for (const QChar c : QStringLiteral("0123456789-.")) width = std::max(width, metrics.horizontalAdvance(c));
  return width;
}

int gGraphTitleHeight() { return QFontMetrics(gGraphTitleFont()).height(); }

void gDrawGraphText(QPainter& painter, const QString& text, int x, int y, TextAnchor anchor, TextLine line) {
  const QFontMetrics metrics(painter.font());
  const int width = metrics.horizontalAdvance(text);
  int left = x;
  if (anchor == TextAnchor::Center) left = x - width / 2;
  if (anchor == TextAnchor::Right) left = x - width;
  const int baseline = line == TextLine::Top ? y + metrics.ascent() : y;
  painter.drawText(QPoint(left, baseline), text);
}

// Moves the origin to x, y and turns it, so that the text's own x axis runs up the screen and its
// y axis to the right. Centring along the line thus centres on y, and save and restore keep the
// turn from later drawing.
void gDrawGraphTextUp(QPainter& painter, const QString& text, int x, int y) {
  painter.save();
  painter.translate(x, y);
  painter.rotate(-90);
  gDrawGraphText(painter, text, 0, 0, TextAnchor::Center, TextLine::Top);
  painter.restore();
}

void gDrawGraphFrame(QPainter& painter, int left, int top, int right, int bottom, QColor grid) {
  painter.setPen(QPen(grid, 1));
  painter.setBrush(Qt::NoBrush);
  // A one pixel outline ends width and height pixels after its start, so this one runs from left -
  // 1 to right and leaves the plot's own pixels free.
  painter.drawRect(left - 1, top - 1, right - left + 1, bottom - top + 1);
  const int y0 = (bottom + top) / 2;
  const int q = (bottom - top) / 4;
  for (int y : {y0 - q, y0, y0 + q})
    for (int x = left; x < right; x += 4) painter.drawPoint(x, y);
}

CGraphCtrl::CGraphCtrl(QWidget* parent) : QWidget(parent), m_dwLastScale(gGraphTickCount()) {
  m_strTitleX = QString::fromUtf8("Название X");
  for (QString& title : m_strTitleY) title = QString::fromUtf8("Название Y");
  // Every paint covers the whole control from the background copy.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

CGraphCtrl::~CGraphCtrl() = default;

// setParent hides the widget, hence the show at the end. The layout is computed from the new
// geometry at once, because a hidden widget gets its resize event only when it is shown.
BOOL CGraphCtrl::Create(const QRect& rect, QWidget* parent, int id) {
  setParent(parent);
  setObjectName(gIdName(id));
  setGeometry(rect);
  m_bDirty = TRUE;
  RecalcLayout();
  show();
  return TRUE;
}

void CGraphCtrl::SetScaleMode(int series, int mode) {
  if (IsSeries(series)) m_nScaleMode[series] = mode;
}

void CGraphCtrl::SetTitleX(const QString& title) {
  m_strTitleX = title;
  RecalcLayout();
  m_bDirty = TRUE;
}

void CGraphCtrl::SetTitleY(int series, const QString& title) {
  // The pages set their graphs up again at every poll: the same title costs no layout.
  if (!IsSeries(series) || m_strTitleY[series] == title) return;
  m_strTitleY[series] = title;
  RecalcLayout();
  m_bDirty = TRUE;
}

void CGraphCtrl::SetBackColor(QColor color) {
  m_BackColor = color;
  RecalcLayout();
  m_bDirty = TRUE;
}

void CGraphCtrl::SetGridColor(QColor color) {
  m_GridColor = color;
  RecalcLayout();
  m_bDirty = TRUE;
}

void CGraphCtrl::SetTextColor(QColor color) {
  m_TextColor = color;
  RecalcLayout();
  m_bDirty = TRUE;
}

void CGraphCtrl::SetSeriesColor(int series, QColor color) {
  if (!IsSeries(series)) return;
  m_SeriesColor[series] = color;
  RecalcLayout();
  m_bDirty = TRUE;
}

void CGraphCtrl::SetDecimals(int series, int n) {
  if (IsSeries(series) && n >= 0) m_nDecimals[series] = n;
}

// In the auto, mean and slave modes the next scale computation of a shown series overwrites the
// limit set here; only the fixed mode keeps it.
void CGraphCtrl::SetMin(int series, double v) {
  if (IsSeries(series)) m_dMin[series] = v;
}

void CGraphCtrl::SetMax(int series, double v) {
  if (IsSeries(series)) m_dMax[series] = v;
}

void CGraphCtrl::SetDeviation(int series, double v) {
  if (IsSeries(series)) m_dDeviation[series] = v;
}

void CGraphCtrl::SetNumber(int n) {
  m_nNumber = n;
  RecalcLayout();
  m_bDirty = TRUE;
}

void CGraphCtrl::ShowSeries(int series, BOOL show) {
  if (IsSeries(series)) m_bShow[series] = show ? TRUE : FALSE;
}

void CGraphCtrl::ShowSecondLine(int series, BOOL show) {
  if (IsSeries(series)) m_bSecondLine[series] = show ? TRUE : FALSE;
}

void CGraphCtrl::SetCapacity(BOOL fixed, int n) {
  m_bFixedCapacity = fixed ? TRUE : FALSE;
  m_nCapacity = n;
  // The capacity decides which points are shown, and so the scale.
  UpdateScale();
}

// The buffer is allocated on first use; if the capacity is 0 or the allocation fails, the point is
// dropped. A full buffer shifts its points down by one, so index 0 stays the oldest and ShownBegin
// can hand out one contiguous run.
void CGraphCtrl::AddPoint(int series, double first, double second) {
  if (!IsSeries(series)) return;
  std::vector<GraphPoint>& buffer = m_pPoints[series];
  if (buffer.empty()) EnsureBuffers();
  if (buffer.empty()) return;
  int& count = m_nCount[series];
  if (count < static_cast<int>(buffer.size())) {
    buffer[static_cast<size_t>(count)] = {first, second};
    ++count;
  } else {
    std::move(buffer.begin() + 1, buffer.end(), buffer.begin());
    buffer.back() = {first, second};
  }
  // Points alone rescale at most once a second; the Redraw that ends a batch always does.
  if (gGraphTickCount() - m_dwLastScale > kScaleIntervalMs) UpdateScale();
}

void CGraphCtrl::ClearPoints() {
  m_nCount[0] = m_nCount[1] = 0;
  UpdateScale();
}

// UpdateScale comes first, since its layout may raise a capacity derived from the width, and
// EnsureBuffers then grows the buffers to it. update only requests a paint, which the event loop
// delivers later.
void CGraphCtrl::Redraw() {
  UpdateScale();
  EnsureBuffers();
  update();
}

// Goes from the length of the labels to their width, then to the plot rectangle and last to the
// capacity. Limits of -1234 and 0 with 4 decimals reserve 3 + 4 + 4 = 11 characters, while the
// longest label, -1234.0000, has 10.
void CGraphCtrl::RecalcLayout() {
  m_nClientWidth = width();
  m_nClientHeight = height();
  int chars[kSeriesCount] = {0, 0};
  for (int s = 0; s < kSeriesCount; ++s)
    if (HasLabels(s)) chars[s] = gGraphLimitDigits(m_dMin[s], m_dMax[s]) + m_nDecimals[s] + 4;
  // Each axis takes, in the fonts it is drawn with, its labels' characters (one more than the
  // longest label has) and its title's height, so a label never runs into the title or off the
  // control.
  const int charWidth = gGraphLabelCharWidth();
  const int title = gGraphTitleHeight();
  const int labels[kSeriesCount] = {charWidth * chars[0], charWidth * chars[1]};
  m_nPlotLeft = HasLabels(0) ? title + labels[0] + kLabelGap : 2;
  m_nPlotTop = kMarginTop;
  m_nPlotRight = m_nClientWidth - (HasLabels(1) ? kLabelGap + labels[1] + title : kMarginRight);
  const int xLabels = std::max(kMarginBottom, kLabelGap + QFontMetrics(gGraphLabelFont()).height());
  m_nPlotBottom = m_nClientHeight - (m_bXLabels ? xLabels : 5);
  m_nRightTitleX = kLabelGap + labels[1];
  m_nPlotWidth = m_nPlotRight - m_nPlotLeft;
  m_nPlotHeight = m_nPlotBottom - m_nPlotTop;
  for (int s = 0; s < kSeriesCount; ++s) {
    // gGraphPointY divides by the range, so equal limits are moved apart: a constant 5 gets 4.99
    // to 5.01. The limits themselves change, which keeps the labels in step with the lines.
    if (m_dMax[s] == m_dMin[s]) {
      m_dMin[s] -= 0.01;
      m_dMax[s] += 0.01;
    }
    m_dRange[s] = m_dMax[s] - m_dMin[s];
  }
  if (!m_bFixedCapacity) m_nCapacity = std::max(0, m_nPlotWidth) / kStep;
}

// Buffers only grow: a smaller capacity hides older points through ShownCount but does not drop
// them. The points copied over keep their indices, so m_nCount stays valid.
void CGraphCtrl::EnsureBuffers() {
  if (m_nCapacity <= m_nAllocated) return;
  for (int s = 0; s < kSeriesCount; ++s) {
    try {
      std::vector<GraphPoint> grown(static_cast<size_t>(m_nCapacity));
      std::copy_n(m_pPoints[s].begin(), std::min<size_t>(m_pPoints[s].size(), grown.size()), grown.begin());
      m_pPoints[s].swap(grown);
    } catch (const std::bad_alloc&) {
      // The series goes without points until the capacity grows again.
      std::vector<GraphPoint>().swap(m_pPoints[s]);
      m_nCount[s] = 0;
    }
  }
  m_nAllocated = m_nCapacity;
}

// With 250 points stored and a capacity of 100 this gives 100, and ShownBegin then starts at index
// 150, so the newest points are the ones shown. The clamp turns a negative capacity into 0.
int CGraphCtrl::ShownCount(int series) const {
  return std::clamp(std::min(m_nCount[series], m_nCapacity), 0, static_cast<int>(m_pPoints[series].size()));
}

const GraphPoint* CGraphCtrl::ShownBegin(int series) const {
  return m_pPoints[series].data() + (m_nCount[series] - ShownCount(series));
}

// The points shown here follow the capacity of the previous layout, because the new layout needs
// the scale first. Ranges and decimals go back into the members before RecalcLayout reads them,
// and the size is noted so that resizeEvent can tell whether this work is already done.
void CGraphCtrl::UpdateScale() {
  m_dwLastScale = gGraphTickCount();
  m_ScaleSize = size();
  GraphSeriesScale scales[kSeriesCount];
  for (int s = 0; s < kSeriesCount; ++s) {
    scales[s] = {m_bShow[s], m_nScaleMode[s], m_dMin[s], m_dMax[s], m_dDeviation[s], m_nDecimals[s],
                 ShownBegin(s), ShownCount(s)};
  }
  gComputeGraphScales(scales);
  for (int s = 0; s < kSeriesCount; ++s) {
    m_dMin[s] = scales[s].min;
    m_dMax[s] = scales[s].max;
    m_nDecimals[s] = scales[s].decimals;
  }
  RecalcLayout();
  m_bDirty = TRUE;
}

std::vector<QString> CGraphCtrl::AxisLabels(int series) const {
  if (!IsSeries(series)) return {};
  const int d = m_nDecimals[series];
  return {labelText(m_dMax[series], d), labelText(m_dMin[series] + (m_dMax[series] - m_dMin[series]) * 0.5, d),
          labelText(m_dMin[series], d)};
}

void CGraphCtrl::DrawAxisLabels(QPainter& painter, int series) {
  const std::vector<QString> labels = AxisLabels(series);
  const int x = series == 0 ? m_nPlotLeft - kLabelGap : m_nPlotRight + kLabelGap;
  const TextAnchor anchor = series == 0 ? TextAnchor::Right : TextAnchor::Left;
  gDrawGraphText(painter, labels[0], x, m_nPlotTop, anchor, TextLine::Top);
  gDrawGraphText(painter, labels[2], x, m_nPlotBottom, anchor, TextLine::Baseline);
  gDrawGraphText(painter, labels[1], x, (m_nPlotBottom - m_nPlotTop) / 2, anchor, TextLine::Top);
}

void CGraphCtrl::DrawTitles(QPainter& painter) {
  painter.setFont(gGraphTitleFont());
  const int y = (m_nPlotBottom + m_nPlotTop) / 2;
  if (HasLabels(0)) gDrawGraphTextUp(painter, m_strTitleY[0], 0, y);
  if (HasLabels(1)) gDrawGraphTextUp(painter, m_strTitleY[1], m_nPlotRight + m_nRightTitleX, y);
  if (m_bXLabels)
    gDrawGraphText(painter, m_strTitleX, (m_nPlotRight + m_nPlotLeft) / 2, m_nPlotBottom + 4, TextAnchor::Center,
                   TextLine::Top);
}

void CGraphCtrl::DrawBackground() {
  // A pixmap without area is null and cannot be painted on, so each side is at least 1.
  m_Background = QPixmap(std::max(1, m_nClientWidth), std::max(1, m_nClientHeight));
  m_Background.fill(m_BackColor);
  QPainter painter(&m_Background);
  gDrawGraphFrame(painter, m_nPlotLeft, m_nPlotTop, m_nPlotRight, m_nPlotBottom, m_GridColor);
  painter.setPen(m_TextColor);
  painter.setFont(gGraphLabelFont());
  for (int s = 0; s < kSeriesCount; ++s)
    if (HasLabels(s)) DrawAxisLabels(painter, s);
  const int markerTop = (m_nPlotBottom - m_nPlotTop) / 2 + 20;
  if (HasLabels(0)) painter.fillRect(m_nPlotLeft - 15, markerTop, 10, 10, m_SeriesColor[0]);
  if (HasLabels(1)) painter.fillRect(m_nPlotRight + 5, markerTop, 10, 10, m_SeriesColor[1]);
  if (m_bXLabels) {
    const int fit = m_bFixedCapacity ? m_nCapacity : m_nPlotWidth / 4;
    gDrawGraphText(painter, QStringLiteral("0"), m_nPlotLeft, m_nPlotBottom + kLabelGap, TextAnchor::Left,
                   TextLine::Top);
    gDrawGraphText(painter, QString::number(fit), m_nPlotRight, m_nPlotBottom + kLabelGap, TextAnchor::Right,
                   TextLine::Top);
  }
  DrawTitles(painter);
}

void CGraphCtrl::DrawSeriesLine(QPainter& painter, int series, bool second) {
  const int n = ShownCount(series);
  if (n == 0) return;
  const GraphPoint* points = ShownBegin(series);
  QPolygon line(n);
  for (int k = 0; k < n; ++k) {
    // Multiplying before dividing spreads the points over the whole width: 300 points on 400
    // pixels start at 0, 1, 2, 4, whereas a step of 400 / 300 cut down to 1 would leave a quarter
    // of the plot empty.
    const int x = m_bFixedCapacity && m_nCapacity > 0 ? k * m_nPlotWidth / m_nCapacity : k * kStep;
    const double v = second ? points[k].second : points[k].first;
    line.setPoint(k, x, gGraphPointY(v, m_dMin[series], m_dRange[series], m_nPlotHeight));
  }
  painter.setPen(QPen(second ? m_SecondColor[series] : m_SeriesColor[series], m_nPenWidth, Qt::SolidLine));
  painter.drawPolyline(line);
}

void CGraphCtrl::DrawValueBox(QPainter& painter, int series) {
  QString text = QStringLiteral("---");
  if (m_nCount[series] > 0 && !m_pPoints[series].empty())
    text = labelText(m_pPoints[series][static_cast<size_t>(m_nCount[series] - 1)].first, m_nDecimals[series]);
  painter.setFont(gGraphLabelFont());
  // A value wider than the box widens it, away from the plot's side it stands at.
  const int width = std::max(kValueBoxWidth, QFontMetrics(painter.font()).horizontalAdvance(text) + 4);
  // The right box keeps its right edge 4 pixels inside the plot: a width of 100 in a plot of 400
  // starts at 296.
  const int left = series == 0 ? kValueBoxInset : m_nPlotWidth - kValueBoxInset - width;
  const QRect box(left, kValueBoxInset, width, kValueBoxHeight);
  painter.fillRect(box, m_BackColor);
  painter.setPen(QPen(m_SeriesColor[series], 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(box.adjusted(-1, -1, 0, 0));
  painter.setPen(Qt::black);
  painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, text);
}

void CGraphCtrl::DrawNumberBox(QPainter& painter) {
  const QRect box(m_nPlotWidth - 29, m_nPlotHeight - 22, 25, 18);
  painter.fillRect(box, m_BackColor);
  painter.setFont(gGraphFont("Arial", 24, 700));
  painter.setPen(m_GridColor);
  painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, QString::number(m_nNumber));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(box.adjusted(-1, -1, 0, 0));
}

void CGraphCtrl::paintEvent(QPaintEvent*) {
  if (m_bDirty) {
    m_bDirty = FALSE;
    DrawBackground();
  }
  QPixmap whole = m_Background.copy();
  // QPixmap::copy takes an empty rectangle to mean the whole pixmap, so a plot without area is
  // skipped.
  if (m_nPlotWidth > 0 && m_nPlotHeight > 0) {
    // A pixmap of its own clips the lines to the plot, so values outside the range do not run over
    // labels and titles. Second lines go under the main line of their series, and the boxes over
    // all lines.
    QPixmap plot = m_Background.copy(m_nPlotLeft, m_nPlotTop, m_nPlotWidth, m_nPlotHeight);
    {
      // The inner scope ends this painter before the pixmap it works on is itself drawn.
      QPainter painter(&plot);
      for (int s = 0; s < kSeriesCount; ++s) {
        if (!m_bShow[s]) continue;
        if (m_bSecondLine[s]) DrawSeriesLine(painter, s, true);
        DrawSeriesLine(painter, s, false);
      }
      for (int s = 0; s < kSeriesCount; ++s)
        if (m_bShow[s]) DrawValueBox(painter, s);
      if (m_nNumber > 0) DrawNumberBox(painter);
    }
    QPainter(&whole).drawPixmap(m_nPlotLeft, m_nPlotTop, plot);
  }
  QPainter(this).drawPixmap(0, 0, whole);
}

void CGraphCtrl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A hidden graph gets its resize event only when it is shown, often after a Redraw scaled and
  // laid it out at this size already: scaling again would move a capacity derived from the width.
  if (size() == m_ScaleSize && size() == QSize(m_nClientWidth, m_nClientHeight)) return;
  UpdateScale();
  EnsureBuffers();
}

int CGraphCtrl::GetCount(int series) const { return IsSeries(series) ? m_nCount[series] : 0; }

std::vector<GraphPoint> CGraphCtrl::ShownPoints(int series) const {
  if (!IsSeries(series)) return {};
  const GraphPoint* begin = ShownBegin(series);
  return std::vector<GraphPoint>(begin, begin + ShownCount(series));
}

double CGraphCtrl::GetMin(int series) const { return IsSeries(series) ? m_dMin[series] : 0; }
double CGraphCtrl::GetMax(int series) const { return IsSeries(series) ? m_dMax[series] : 0; }
int CGraphCtrl::GetDecimals(int series) const { return IsSeries(series) ? m_nDecimals[series] : 0; }
int CGraphCtrl::GetScaleMode(int series) const { return IsSeries(series) ? m_nScaleMode[series] : 0; }
double CGraphCtrl::GetDeviation(int series) const { return IsSeries(series) ? m_dDeviation[series] : 0; }
QString CGraphCtrl::GetTitleY(int series) const { return IsSeries(series) ? m_strTitleY[series] : QString(); }
BOOL CGraphCtrl::IsSeriesShown(int series) const { return IsSeries(series) ? m_bShow[series] : FALSE; }
BOOL CGraphCtrl::IsSecondLineShown(int series) const { return IsSeries(series) ? m_bSecondLine[series] : FALSE; }

QRect CGraphCtrl::PlotRect() const { return QRect(m_nPlotLeft, m_nPlotTop, m_nPlotWidth, m_nPlotHeight); }
