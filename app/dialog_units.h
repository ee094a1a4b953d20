#pragma once

// The sizes of the dialog templates are dialog units: a quarter of the dialog font's average
// character width across and an eighth of its height down, so a template holds its texts in any
// font. These turn them into pixels of the font a widget really has; every window and page that
// lays out template sizes goes through here, so a desktop font larger than the templates' own
// 8-point font widens the controls with their texts instead of cutting the texts.

#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

class CDialogUnits {
 public:
  explicit CDialogUnits(const QFont& font);
  // The widget's own font, the one its texts are drawn in.
  explicit CDialogUnits(const QWidget* widget);

  int X(int units) const;
  int Y(int units) const;
  // Edges are turned one by one, so controls that touch in the template touch on the screen.
  QRect Rect(int x, int y, int width, int height) const;
  QSize Size(int width, int height) const;
  // A width in pixels of the templates' own font (an average character 6 pixels wide), in this
  // font: for the few sizes given in pixels, such as the toolbar's buttons.
  int TemplatePixelsX(int pixels) const;

 private:
  int m_nBaseX = 0;
  int m_nBaseY = 0;
};
