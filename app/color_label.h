#pragma once

// A status label with its own colours and font, painted in one block. It shows only the text
// given to SetText, never a window text of its own.

#include <QColor>
#include <QFont>
#include <QWidget>

#include "common/types.h"

class CColorLabel : public QWidget {
  Q_OBJECT

 public:
  explicit CColorLabel(QWidget* parent = nullptr);

  void SetText(const QString& text);
  QString GetText() const { return m_strText; }
  void SetTextColor(QColor color, BOOL redraw);
  void SetBkColor(QColor color, BOOL redraw);
  // Rebuilds the font from the window's own font, so a face set before is lost.
  void SetBold(BOOL bold, BOOL redraw);
  // face null or empty: the window's font; size in points.
  void SetFontName(const char* face, int points, BOOL redraw);
  // Qt::AlignLeft, AlignHCenter or AlignRight, with AlignVCenter for a single centred line.
  void SetAlignment(Qt::Alignment alignment);

  QColor TextColor() const { return m_TextColor; }
  QColor BkColor() const { return m_BkColor; }
  const QFont& LabelFont() const { return m_Font; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void Redraw(BOOL redraw);

  QFont m_Font;
  QColor m_TextColor;
  QColor m_BkColor;
  BOOL m_bBold = FALSE;
  QString m_strText;
  Qt::Alignment m_Alignment = Qt::AlignLeft;
};
