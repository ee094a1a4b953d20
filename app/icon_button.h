#pragma once

// A push button with a small picture at its left and its text centred in the space beside it.

#include <QPushButton>

class CIconButton : public QPushButton {
  Q_OBJECT

 public:
  explicit CIconButton(QWidget* parent = nullptr);

  // A picture id of app/art.h; 0: none.
  void SetIcon(int id);
  void SetIconSize(int width, int height);
  void SetIconMargins(int x, int y);
  // Where the text is drawn for a text of that size, in the button's coordinates.
  QPoint TextPosition(QSize textSize) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int m_nIconId = 0;
  int m_nIconWidth = 18;
  int m_nIconHeight = 18;
  int m_nMarginX = 2;
  int m_nMarginY = 2;
};
