#include "app/dialog_units.h"

#include <algorithm>

#include <QFontMetrics>
#include <QWidget>

namespace {

// The average character is measured over the Latin alphabet, as the desktop that drew the
// templates measured it; the templates' font gave 6 by 13 pixels.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kAlphabetLength = 52;
constexpr int kTemplateBaseX = 6;

// units * base / divisor, rounded to the nearest pixel.
int scaled(int units, int base, int divisor) { return (units * base + divisor / 2) / divisor; }

}  // namespace

CDialogUnits::CDialogUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int alphabet = metrics.horizontalAdvance(QString::fromLatin1(kAlphabet));
  m_nBaseX = std::max(1, (alphabet + kAlphabetLength / 2) / kAlphabetLength);
  m_nBaseY = std::max(1, metrics.height());
}

CDialogUnits::CDialogUnits(const QWidget* widget) : CDialogUnits(widget->font()) {}

int CDialogUnits::X(int units) const { return scaled(units, m_nBaseX, 4); }
int CDialogUnits::Y(int units) const { return scaled(units, m_nBaseY, 8); }

QRect CDialogUnits::Rect(int x, int y, int width, int height) const {
  const int left = X(x);
  const int top = Y(y);
  return QRect(left, top, X(x + width) - left, Y(y + height) - top);
}

QSize CDialogUnits::Size(int width, int height) const { return QSize(X(width), Y(height)); }

int CDialogUnits::TemplatePixelsX(int pixels) const { return scaled(pixels, m_nBaseX, kTemplateBaseX); }
