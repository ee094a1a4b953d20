/*
 * Draws a divider bar that the user can drag within a range once Init has given it a target.
 * During a drag only a thin tracker line moves; the bar itself jumps to the line on release and
 * then emits Notify with the distance. Range, tracker and start position are centre-line
 * coordinates in the parent widget. Without a target the bar ignores dragging and is just painted.
 */
#include "app/splitter_bar.h"

#include <algorithm>

#include <QMouseEvent>
#include <QPainter>

CSplitterBar::CSplitterBar(QWidget* parent) : QWidget(parent) {}

// Only the first call has an effect. The object name must be set beforehand, as its number becomes
// the id in Notify, and so must the size: a bar taller than wide is vertical. Orientation is
// settled before SetRange, which may need Centre.
void CSplitterBar::Init(QWidget* target, int lowestOffset, int highestOffset, int position, BOOL paint) {
  if (m_bInitialised) return;
  m_pTarget = target;
  m_bPaint = paint;
  m_nId = objectName().toInt();
  m_nOrientation = width() < height() ? kVertical : kHorizontal;
  if (m_pTarget != nullptr) setCursor(m_nOrientation == kVertical ? Qt::SizeHorCursor : Qt::SizeVerCursor);
  SetRange(lowestOffset, highestOffset, position);
  m_bInitialised = true;
}

int CSplitterBar::Centre() const {
  const QRect g = geometry();
  return m_nOrientation == kVertical ? g.x() + g.width() / 2 : g.y() + g.height() / 2;
}

// Both offsets are distances from position, and a negative position means the current centre. With
// the centre at 203, offsets 190 and 150 give a range of 13 to 353.
void CSplitterBar::SetRange(int lowestOffset, int highestOffset, int position) {
  if (position < 0) position = Centre();
  m_nLowest = position - lowestOffset;
  m_nHighest = position + highestOffset;
}

// Works as a toggle: a call for the place where the line is already visible hides it, any other
// call shows it there. The mouse handlers therefore call it once with the old position and once
// with the new. The line belongs to the parent because it must leave the bar's own area.
void CSplitterBar::DrawTracker(int x, int y) {
  QWidget* parent = parentWidget();
  if (parent == nullptr) return;
  if (m_pTracker == nullptr) {
    m_pTracker = new QWidget(parent);
    m_pTracker->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pTracker->setStyleSheet(QStringLiteral("background: #c8c8c8"));
    m_pTracker->hide();
  }
  const QRect at = m_nOrientation == kVertical ? QRect(x - 1, this->y(), 3, height()) : QRect(this->x(), y - 1, width(), 3);
  if (m_pTracker->isVisible() && m_pTracker->geometry() == at) {
    m_pTracker->hide();
    return;
  }
  m_pTracker->setGeometry(at);
  m_pTracker->show();
  m_pTracker->raise();
}

void CSplitterBar::paintEvent(QPaintEvent*) {
  if (!m_bPaint) return;
  QPainter g(this);
  const QRect r = rect();
  g.setPen(palette().color(QPalette::Light));
  g.drawLine(r.topLeft(), r.topRight());
  g.drawLine(r.topLeft(), r.bottomLeft());
  g.setPen(palette().color(QPalette::Dark));
  g.drawLine(r.bottomLeft(), r.bottomRight());
  g.drawLine(r.topRight(), r.bottomRight());
  g.fillRect(r.adjusted(1, 1, -1, -1), palette().color(QPalette::Midlight));
}

void CSplitterBar::mousePressEvent(QMouseEvent* event) {
  if (m_pTarget == nullptr || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  m_bDragging = true;
  grabMouse();
  const int c = Centre();
  m_Track = m_nOrientation == kVertical ? QPoint(c, y()) : QPoint(x(), c);
  m_nStart = c;
  DrawTracker(m_Track.x(), m_Track.y());
}

void CSplitterBar::mouseMoveEvent(QMouseEvent* event) {
  if (!m_bDragging || m_pTarget == nullptr) return QWidget::mouseMoveEvent(event);
  DrawTracker(m_Track.x(), m_Track.y());
  // The event position is relative to the bar, while the range is in the parent's coordinates.
  QPoint p = mapToParent(event->position().toPoint());
  // std::clamp needs an upper bound not below the lower one, hence the max. Both axes are clamped,
  // but only the one the bar moves along is used.
  p.setX(std::clamp(p.x(), m_nLowest, std::max(m_nLowest, m_nHighest)));
  p.setY(std::clamp(p.y(), m_nLowest, std::max(m_nLowest, m_nHighest)));
  m_Track = m_nOrientation == kVertical ? QPoint(p.x(), y()) : QPoint(x(), p.y());
  DrawTracker(m_Track.x(), m_Track.y());
}

void CSplitterBar::mouseReleaseEvent(QMouseEvent* event) {
  if (m_bDragging) {
    DrawTracker(m_Track.x(), m_Track.y());
    m_bDragging = false;
    const int now = m_nOrientation == kVertical ? m_Track.x() : m_Track.y();
    // The tracked value is a centre, so half the thickness is taken off: a bar 6 wide released at
    // 100 moves to x 97.
    if (m_nOrientation == kVertical)
      move(now - width() / 2, y());
    else
      move(x(), now - height() / 2);
    // Sent after the move, so a receiver can read the bar's new position; a drag that ends where
    // it began sends nothing.
    if (now != m_nStart) emit Notify(m_nId, kNotifyCode, now - m_nStart);
  }
  QWidget::mouseReleaseEvent(event);
  releaseMouse();
}
