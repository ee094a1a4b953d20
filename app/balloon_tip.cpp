/*
 * Measures the text and icon, builds the balloon's outline from them, and uses that outline both
 * to mask the window and to paint it. Show only stores its arguments and starts a one-shot timer;
 * OnShowTimer measures, places and shows the balloon, then starts the timer that hides it. An icon
 * has to be set before that measuring to get its room.
 */
#include "app/balloon_tip.h"

#include <QCursor>
#include <QPainter>
#include <QRegion>

CBalloonTip::CBalloonTip(QWidget* parent) : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  m_ShowTimer.setSingleShot(true);
  m_HideTimer.setSingleShot(true);
  connect(&m_ShowTimer, &QTimer::timeout, this, &CBalloonTip::OnShowTimer);
  connect(&m_HideTimer, &QTimer::timeout, this, &CBalloonTip::OnHideTimer);
}

void CBalloonTip::SetIcon(const QPixmap& icon) { m_Icon = icon; }

void CBalloonTip::Show(const QString& text, const QPoint* at) {
  m_strText = text;
  m_Point = at != nullptr ? *at : QCursor::pos();
  m_ShowTimer.start(kShowDelayMs);
}

QPoint CBalloonTip::TipInWindow() const {
  // For a body of 100 by 30 the tip is at (91, 41).
  return {m_BodySize.width() - kMargin, m_BodySize.height() + kPointerHeight - kMargin};
}

void CBalloonTip::OnShowTimer() {
  m_ShowTimer.stop();
  const QRect text = QFontMetrics(font()).boundingRect(QRect(0, 0, 4000, 4000), Qt::AlignLeft, m_strText);
  int w = text.width() + 2 * kMargin;
  int h = text.height() + 2 * kMargin;
  if (!m_Icon.isNull()) {
    w += m_Icon.width() + 5;
    h = std::max(h, m_Icon.height());
  }
  m_BodySize = QSize(w, h);
  QPainterPath body;
  body.addRoundedRect(QRectF(0, 0, w, h), kMargin, kMargin);
  QPainterPath pointer;
  // The pointer starts inside the body, so the union gives one outline without a seam.
  pointer.moveTo(w - kMargin, h - kMargin);
  pointer.lineTo(w - kMargin, h + kPointerHeight - kMargin);
  pointer.lineTo(w - kMargin - 20, h - kMargin);
  pointer.closeSubpath();
  m_Shape = body.united(pointer);
  // The extra pixel leaves room for the outline's pen.
  resize(w + 1, h + kPointerHeight + 1);
  setMask(QRegion(m_Shape.toFillPolygon().toPolygon()));
  // Taking off the tip's offset lands the tip, not the corner, on m_Point.
  move(m_Point - TipInWindow());
  show();
  m_HideTimer.start(kHideAfterMs);
}

void CBalloonTip::OnHideTimer() {
  m_HideTimer.stop();
  hide();
}

void CBalloonTip::paintEvent(QPaintEvent*) {
  QPainter g(this);
  g.setRenderHint(QPainter::Antialiasing);
  g.fillPath(m_Shape, palette().color(QPalette::Base));
  g.setPen(QPen(palette().color(QPalette::Text), 1));
  g.drawPath(m_Shape);
  const int textLeft = kMargin + (m_Icon.isNull() ? 0 : m_Icon.width() + 5);
  g.drawText(QRect(textLeft, kMargin, width(), height()), Qt::AlignLeft | Qt::AlignTop, m_strText);
  if (!m_Icon.isNull()) g.drawPixmap(kMargin, kMargin, m_Icon);
}
