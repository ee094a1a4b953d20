/*
 * Paints a label from its stored text, colours, font and alignment into a pixmap, then copies that
 * to the widget in one step. SetText and SetAlignment queue a paint, while the colour and font
 * setters repaint at once, and only when redraw is set, so a group of changes can pass FALSE until
 * the last.
 */
#include "app/color_label.h"

#include <QPainter>
#include <QPalette>
#include <QPixmap>

#include "app/menu_font.h"

namespace {
constexpr int kMaxFaceLength = 31;
}

CColorLabel::CColorLabel(QWidget* parent)
    : QWidget(parent),
      m_Font(font()),
      m_TextColor(palette().color(QPalette::ButtonText)),
      m_BkColor(palette().color(QPalette::Button)) {}

void CColorLabel::SetText(const QString& text) {
  m_strText = text;
  update();
}

void CColorLabel::SetTextColor(QColor color, BOOL redraw) {
  m_TextColor = color;
  Redraw(redraw);
}

void CColorLabel::SetBkColor(QColor color, BOOL redraw) {
  m_BkColor = color;
  Redraw(redraw);
}

void CColorLabel::SetBold(BOOL bold, BOOL redraw) {
  m_bBold = bold;
  m_Font = font();
  m_Font.setBold(bold != FALSE);
  Redraw(redraw);
}

void CColorLabel::SetFontName(const char* face, int points, BOOL redraw) {
  QFont f = font();
  if (face != nullptr && *face != '\0') f.setFamily(QString::fromUtf8(face).left(kMaxFaceLength));
  f.setPixelSize(-gPointsToFontHeight(points));
  // Bold is carried over from m_bBold, so SetBold followed by SetFontName keeps both settings.
  f.setBold(m_bBold != FALSE);
  m_Font = f;
  Redraw(redraw);
}

void CColorLabel::SetAlignment(Qt::Alignment alignment) {
  m_Alignment = alignment;
  update();
}

void CColorLabel::Redraw(BOOL redraw) {
  if (redraw) repaint();
}

void CColorLabel::paintEvent(QPaintEvent*) {
  QPixmap buffer(size());
  QPainter g(&buffer);
  const QRect client(0, 0, width(), height());
  g.fillRect(client, m_BkColor);
  g.setPen(palette().color(QPalette::WindowText));
  // drawRect reaches one pixel past its width and height, hence the smaller rectangle.
  g.drawRect(client.adjusted(0, 0, -1, -1));
  g.setFont(m_Font);
  g.setPen(m_TextColor);
  int flags = static_cast<int>(m_Alignment & Qt::AlignHorizontal_Mask);
  flags |= (m_Alignment & Qt::AlignVCenter) ? static_cast<int>(Qt::AlignVCenter | Qt::TextSingleLine)
                                            : static_cast<int>(Qt::AlignTop | Qt::TextWordWrap);
  g.drawText(client.adjusted(2, 1, -2, -1), flags, m_strText);
  // Painting on the buffer must end before another painter reads it.
  g.end();
  QPainter(this).drawPixmap(0, 0, buffer);
}
