/*
 * Draws several series of values as lines over a cached background. A value enters its series'
 * buffer through AddPoint; UpdateScale takes the range from the newest values that fit, and
 * RecalcLayout turns that range and the widget size into the plot rectangle and m_nCapacity.
 * EnsureBuffers lets the buffers follow that capacity upwards only, so they may hold more than is
 * shown, and ShownCount decides how much the scale, the drawing and ShownValues use. No setter
 * recomputes the scale or asks for a repaint, so Redraw must follow them.
 */
#include "app/strip_chart.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <QPainter>
#include <QPolygon>
#include <QResizeEvent>

#include "common/str_format.h"

namespace {

constexpr DWORD kScaleIntervalMs = 1000;
constexpr int kMarginTop = 10;
constexpr int kMarginRight = 10;
constexpr int kMarginBottom = 25;

// Line colours of the series by index, repeated beyond the table.
const QColor kSeriesColors[] = {{100, 100, 255}, {255, 100, 100}, {0, 150, 0}, {200, 120, 0}, {150, 0, 150}};

QString labelText(double v, int decimals) { return QString::fromStdString(gFormat("%.*f", decimals, v)); }

}  // namespace

// With f = 0.1, values from 10 to 50 give 9 to 55, and values from -20 to 50 give -22 to 55. A
// limit of 0 has no magnitude and stays at 0.
void gStripChartRange(double smallest, double largest, double f, double* min, double* max) {
  *min = smallest - std::fabs(smallest) * f;
  *max = largest + std::fabs(largest) * f;
}

CStripChartCtrl::CStripChartCtrl(QWidget* parent) : QWidget(parent), m_dwLastScale(gGraphTickCount()) {
  // Qt does not clear an opaque widget before a paint, so paintEvent has to cover the whole of it.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

// A negative n gives no series. Resetting m_nAllocated makes the next EnsureBuffers allocate for
// the fresh series; otherwise it would return early at an unchanged capacity and AddPoint would
// drop their values. With five colours in the table, series 5 has the colour of series 0 again.
void CStripChartCtrl::SetSeriesCount(int n) {
  m_Series.assign(static_cast<size_t>(std::max(0, n)), Series{});
  for (size_t i = 0; i < m_Series.size(); ++i) m_Series[i].color = kSeriesColors[i % std::size(kSeriesColors)];
  m_nAllocated = 0;
  m_bDirty = TRUE;
}

void CStripChartCtrl::SetSeriesColor(int series, QColor color) {
  if (IsSeries(series)) m_Series[static_cast<size_t>(series)].color = color;
}

// The new fraction reaches the limits only in the next UpdateScale; the dirty mark alone redraws
// the old ones.
void CStripChartCtrl::SetWidening(double f) {
  m_dWidening = f;
  m_bDirty = TRUE;
}

void CStripChartCtrl::SetDecimals(int n) {
  if (n >= 0) m_nDecimals = n;
  m_bDirty = TRUE;
}

void CStripChartCtrl::SetTitleX(const QString& title) {
  m_strTitleX = title;
  m_bDirty = TRUE;
}

void CStripChartCtrl::SetTitleY(const QString& title) {
  m_strTitleY = title;
  m_bDirty = TRUE;
}

// The first value of a series may find no buffer yet, so EnsureBuffers is tried; if the buffer is
// still empty, because the plot has no room or memory ran out, the value is dropped.
void CStripChartCtrl::AddPoint(int series, double value) {
  if (!IsSeries(series)) return;
  Series& s = m_Series[static_cast<size_t>(series)];
  if (s.points.empty()) EnsureBuffers();
  if (s.points.empty()) return;
  if (s.count < static_cast<int>(s.points.size())) {
    s.points[static_cast<size_t>(s.count++)] = {value, value};
  } else {
    // A full buffer gives up its oldest value and moves the rest down one place, so index order
    // stays time order.
    std::move(s.points.begin() + 1, s.points.end(), s.points.begin());
    s.points.back() = {value, value};
  }
  // Points alone rescale at most once a second; the Redraw that ends a batch always does.
  if (gGraphTickCount() - m_dwLastScale > kScaleIntervalMs) UpdateScale();
}

void CStripChartCtrl::ClearPoints() {
  for (Series& s : m_Series) s.count = 0;
  UpdateScale();
}

// The scale comes first because its layout may raise the capacity, which EnsureBuffers then
// provides for.
void CStripChartCtrl::Redraw() {
  UpdateScale();
  EnsureBuffers();
  update();
}

// Needs current limits: longer labels push the plot's left edge inwards and so lower the capacity.
void CStripChartCtrl::RecalcLayout() {
  const int chars = gGraphLimitDigits(m_dMin, m_dMax) + m_nDecimals;
  // A label has up to three characters more than that (sign, leading digit, point); with one to
  // spare, the turned title and the gap to the plot they take their room in the fonts drawn with.
  m_nPlotLeft = gGraphTitleHeight() + gGraphLabelCharWidth() * (chars + 4) + 4;
  m_nPlotTop = kMarginTop;
  m_nPlotRight = width() - kMarginRight;
  m_nPlotBottom = height() - kMarginBottom;
  m_nPlotWidth = m_nPlotRight - m_nPlotLeft;
  m_nPlotHeight = m_nPlotBottom - m_nPlotTop;
  m_dRange = m_dMax - m_dMin;
  // A plot 403 pixels wide has room for 100 points at 4 pixels each. A widget narrower than its
  // margins gives a negative width, which counts as 0.
  m_nCapacity = std::max(0, m_nPlotWidth) / kStep;
}

void CStripChartCtrl::EnsureBuffers() {
  if (m_nCapacity <= m_nAllocated) return;
  for (Series& s : m_Series) {
    try {
      std::vector<GraphPoint> grown(static_cast<size_t>(m_nCapacity));
      std::copy_n(s.points.begin(), std::min(s.points.size(), grown.size()), grown.begin());
      s.points.swap(grown);
    } catch (const std::bad_alloc&) {
      // A series that gets no memory loses its points and stays empty, while the others go on. It
      // is tried again when the capacity next exceeds m_nAllocated.
      std::vector<GraphPoint>().swap(s.points);
      s.count = 0;
    }
  }
  m_nAllocated = m_nCapacity;
}

// After the widget shrinks, more may be stored than fits: with 150 values and room for 100,
// callers start at count - n = 50 and read the newest, 50 to 149.
int CStripChartCtrl::ShownCount(const Series& s) const {
  return std::clamp(std::min(s.count, m_nCapacity), 0, static_cast<int>(s.points.size()));
}

int CStripChartCtrl::GetCount(int series) const {
  return IsSeries(series) ? m_Series[static_cast<size_t>(series)].count : 0;
}

std::vector<double> CStripChartCtrl::ShownValues(int series) const {
  if (!IsSeries(series)) return {};
  const Series& s = m_Series[static_cast<size_t>(series)];
  const int n = ShownCount(s);
  std::vector<double> out;
  for (int k = s.count - n; k < s.count; ++k) out.push_back(s.points[static_cast<size_t>(k)].first);
  return out;
}

// The values are chosen with the capacity of the last layout, before RecalcLayout changes it. With
// nothing shown both limits become 0.
void CStripChartCtrl::UpdateScale() {
  m_dwLastScale = gGraphTickCount();
  m_ScaleSize = size();
  bool any = false;
  double smallest = 0, largest = 0;
  for (const Series& s : m_Series) {
    const int n = ShownCount(s);
    for (int k = s.count - n; k < s.count; ++k) {
      const double v = s.points[static_cast<size_t>(k)].first;
      if (!any || v < smallest) smallest = v;
      if (!any || v > largest) largest = v;
      any = true;
    }
  }
  gStripChartRange(smallest, largest, m_dWidening, &m_dMin, &m_dMax);
  RecalcLayout();
  m_bDirty = TRUE;
}

void CStripChartCtrl::DrawBackground() {
  // At least one pixel each way, since a painter cannot work on a null pixmap.
  m_Background = QPixmap(std::max(1, width()), std::max(1, height()));
  m_Background.fill(m_BackColor);
  QPainter painter(&m_Background);
  gDrawGraphFrame(painter, m_nPlotLeft, m_nPlotTop, m_nPlotRight, m_nPlotBottom, m_GridColor);
  painter.setPen(m_TextColor);
  painter.setFont(gGraphLabelFont());
  const int x = m_nPlotLeft - 4;
  gDrawGraphText(painter, labelText(m_dMax, m_nDecimals), x, m_nPlotTop, TextAnchor::Right, TextLine::Top);
  gDrawGraphText(painter, labelText(m_dMin, m_nDecimals), x, m_nPlotBottom, TextAnchor::Right, TextLine::Baseline);
  gDrawGraphText(painter, labelText(m_dMin + (m_dMax - m_dMin) * 0.5, m_nDecimals), x,
                 (m_nPlotBottom - m_nPlotTop) / 2, TextAnchor::Right, TextLine::Top);
  gDrawGraphText(painter, QStringLiteral("0"), m_nPlotLeft, m_nPlotBottom + 4, TextAnchor::Left, TextLine::Top);
  gDrawGraphText(painter, QString::number(std::max(0, m_nPlotWidth) / kStep), m_nPlotRight, m_nPlotBottom + 4,
                 TextAnchor::Right, TextLine::Top);
  painter.setFont(gGraphTitleFont());
  gDrawGraphText(painter, m_strTitleX, (m_nPlotRight + m_nPlotLeft) / 2, m_nPlotBottom + 4, TextAnchor::Center,
                 TextLine::Top);
  gDrawGraphTextUp(painter, m_strTitleY, 0, (m_nPlotBottom + m_nPlotTop) / 2);
}

void CStripChartCtrl::paintEvent(QPaintEvent*) {
  if (m_bDirty) {
    m_bDirty = FALSE;
    DrawBackground();
  }
  QPixmap whole = m_Background.copy();
  if (m_nPlotWidth > 0 && m_nPlotHeight > 0) {
    // The lines go onto a copy of the plot area, so whatever leaves it is cut off instead of
    // crossing the labels. The inner block ends that painter before the pixmap is itself drawn.
    QPixmap plot = m_Background.copy(m_nPlotLeft, m_nPlotTop, m_nPlotWidth, m_nPlotHeight);
    {
      QPainter painter(&plot);
      // All values equal: the line runs through the middle of the plot.
      const double range = m_dRange != 0 ? m_dRange : 2.0;
      const double min = m_dRange != 0 ? m_dMin : m_dMin - 1.0;
      for (const Series& s : m_Series) {
        const int n = ShownCount(s);
        if (n == 0) continue;
        QPolygon line(n);
        const GraphPoint* points = s.points.data() + (s.count - n);
        for (int k = 0; k < n; ++k)
          line.setPoint(k, k * kStep, gGraphPointY(points[k].first, min, range, m_nPlotHeight));
        painter.setPen(QPen(s.color, 1, Qt::SolidLine));
        painter.drawPolyline(line);
      }
    }
    QPainter(&whole).drawPixmap(m_nPlotLeft, m_nPlotTop, plot);
  }
  QPainter(this).drawPixmap(0, 0, whole);
}

void CStripChartCtrl::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No host sizes the chart before feeding it, so the room for points follows the size at once,
  // and the scale the points that room shows. A hidden chart gets its resize event only when it is
  // shown, often after a Redraw scaled it at this size already: scaling again would move the
  // capacity once more.
  RecalcLayout();
  if (size() == m_ScaleSize) return;
  UpdateScale();
  EnsureBuffers();
}
