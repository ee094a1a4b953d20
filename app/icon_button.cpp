/*
 * Draws a push button in layers: the style's bare frame, then the picture at its margins, then the
 * text. The setters store values and request a repaint, and paintEvent asks TextPosition where the
 * text goes.
 */
#include "app/icon_button.h"

#include <QIcon>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "app/art.h"

CIconButton::CIconButton(QWidget* parent) : QPushButton(parent) {}

void CIconButton::SetIcon(int id) {
  m_nIconId = id;
  update();
}

void CIconButton::SetIconSize(int width, int height) {
  m_nIconWidth = width;
  m_nIconHeight = height;
  update();
}

void CIconButton::SetIconMargins(int x, int y) {
  m_nMarginX = x;
  m_nMarginY = y;
  update();
}

// With a 100 by 30 button, the default icon and a text of 40 by 14, x is 40 + 20 - 20 = 40 and y
// is 15 - 7 = 8. Without an icon x is 30.
QPoint CIconButton::TextPosition(QSize t) const {
  const int w = width();
  const int h = height();
  if (m_nIconId != 0)
    return {(w - m_nIconWidth - m_nMarginX) / 2 + m_nIconWidth + m_nMarginX - t.width() / 2, h / 2 - t.height() / 2};
  return {(w - t.width()) / 2, (h - t.height()) / 2};
}

void CIconButton::paintEvent(QPaintEvent*) {
  QStylePainter g(this);
  QStyleOptionButton frame;
  initStyleOption(&frame);
  // Text and icon are emptied so that the style does not draw them a second time.
  frame.text.clear();
  frame.icon = QIcon();
  g.drawControl(QStyle::CE_PushButtonBevel, frame);
  const QSize textSize = fontMetrics().size(Qt::TextSingleLine, text());
  if (m_nIconId != 0) {
    const QPixmap picture = gArtPixmap(m_nIconId, std::max(m_nIconWidth, m_nIconHeight));
    const QIcon icon(picture);
    const QPixmap shown = icon.pixmap(QSize(m_nIconWidth, m_nIconHeight), isEnabled() ? QIcon::Normal : QIcon::Disabled);
    g.drawPixmap(m_nMarginX, m_nMarginY, shown);
  }
  const QPoint at = TextPosition(textSize);
  g.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  g.drawText(QRect(at, textSize), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text());
}
