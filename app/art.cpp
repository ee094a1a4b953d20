/*
 * Paints small pictures with QPainter, starting from a transparent pixmap so that whatever the
 * shapes leave uncovered shows what lies behind. Pictures with a resource id go through
 * gArtPixmap, which looks in the application-wide QPixmapCache before drawing; the window icon,
 * tree images and toolbar images are drawn afresh on each call. The id pictures scale with the
 * requested size, while tree and toolbar images use fixed coordinates for their one canvas size.
 * An index without a case of its own gives a blank toolbar image, but the stack of records in the
 * tree.
 */
#include "app/art.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>

#include "res/ids.h"

namespace {

// A new QPixmap holds undefined pixels, so the fill must come before any shape is painted.
QPixmap blank(int w, int h) {
  QPixmap p(w, h);
  p.fill(Qt::transparent);
  return p;
}

QPixmap lamp(int size, QColor core, QColor rim) {
  QPixmap p = blank(size, size);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  // The gradient's centre lies above and to the left of the middle, which puts the highlight
  // there. For size 12 it is at (4.8, 4.2) with radius 7.2; beyond that radius the plain core
  // colour continues.
  QRadialGradient glow(size * 0.4, size * 0.35, size * 0.6);
  glow.setColorAt(0, core.lighter(160));
  glow.setColorAt(1, core);
  g.setBrush(glow);
  g.setPen(QPen(rim, 1));
  // The half-pixel inset keeps the one-pixel rim inside the pixmap: for size 12 the ellipse runs
  // from 0.5 to 11.5, so the pen covers 0 to 12.
  g.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
  return p;
}

// The states differ in shape as well as colour: a green disc when clear, a red triangle with an
// exclamation mark when set.
QPixmap errorIndicator(int size, bool set) {
  QPixmap p = blank(size, size);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  const QRectF r(0.5, 0.5, size - 1.0, size - 1.0);
  if (!set) {
    g.setBrush(QColor(70, 160, 70));
    g.setPen(QPen(QColor(30, 90, 30), 1));
    g.drawEllipse(r);
    return p;
  }
  QPainterPath triangle;
  triangle.moveTo(size / 2.0, 0.5);
  triangle.lineTo(size - 0.5, size - 0.5);
  triangle.lineTo(0.5, size - 0.5);
  triangle.closeSubpath();
  g.setBrush(QColor(220, 40, 30));
  g.setPen(QPen(QColor(120, 10, 10), 1));
  g.drawPath(triangle);
  // The stroke grows with the picture: size 12 gives a pen 2 pixels wide. The dot below is drawn
  // with the same pen, so it matches the bar in width.
  g.setPen(QPen(Qt::white, size / 8.0 + 0.5));
  g.drawLine(QPointF(size / 2.0, size * 0.35), QPointF(size / 2.0, size * 0.65));
  g.drawPoint(QPointF(size / 2.0, size * 0.82));
  return p;
}

// A pipe with a flow arrow: the meter, as the program's icon.
QPixmap mainIcon(int size) {
  QPixmap p = blank(size, size);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  // The coordinates below are on a 32 by 32 grid and s scales them. At size 16, s is 0.5 and the
  // pipe becomes 14 by 6 pixels at (1, 5).
  const double s = size / 32.0;
  g.setPen(QPen(QColor(20, 50, 110), 1.5 * s));
  g.setBrush(QColor(70, 130, 200));
  g.drawRoundedRect(QRectF(2 * s, 10 * s, 28 * s, 12 * s), 3 * s, 3 * s);
  g.setBrush(QColor(230, 240, 250));
  // The dial overlaps the pipe and must be drawn after it to lie on top.
  g.drawEllipse(QRectF(9 * s, 4 * s, 14 * s, 14 * s));
  g.setPen(QPen(QColor(150, 30, 30), 2 * s));
  g.drawLine(QPointF(16 * s, 11 * s), QPointF(20 * s, 7 * s));
  g.setPen(QPen(Qt::white, 2 * s));
  g.drawLine(QPointF(5 * s, 26 * s), QPointF(25 * s, 26 * s));
  g.drawLine(QPointF(25 * s, 26 * s), QPointF(21 * s, 23 * s));
  g.drawLine(QPointF(25 * s, 26 * s), QPointF(21 * s, 29 * s));
  return p;
}

// Tree images: a sheet of parameters, a graph, a wrench, a folder, a list of events, a table of
// values, a chip of registers and a stack of records.
void drawTreeImage(QPainter& g, int index) {
  g.setRenderHint(QPainter::Antialiasing);
  const QColor ink(40, 40, 90);
  // Coordinates are for an 18 by 18 canvas. Those ending in .5 put a one-pixel pen on the middle
  // of a pixel row or column, so straight lines stay sharp under antialiasing.
  g.setPen(QPen(ink, 1));
  switch (index) {
    case 0:
      g.setBrush(Qt::white);
      g.drawRect(QRectF(3.5, 1.5, 11, 15));
      // y takes 5, 8 and 11, which gives three lines of text.
      for (int y = 5; y <= 13; y += 3) g.drawLine(QPointF(5.5, y + 0.5), QPointF(12.5, y + 0.5));
      break;
    case 1:
      g.setBrush(QColor(235, 245, 235));
      g.drawRect(QRectF(1.5, 2.5, 15, 13));
      g.setPen(QPen(QColor(200, 40, 40), 1.5));
      g.drawPolyline(QPolygonF({QPointF(3, 12), QPointF(6, 8), QPointF(9, 10), QPointF(12, 5), QPointF(15, 7)}));
      break;
    case 2:
      g.setBrush(QColor(150, 150, 160));
      g.drawEllipse(QRectF(2.5, 2.5, 7, 7));
      g.setPen(QPen(QColor(100, 100, 110), 3));
      g.drawLine(QPointF(8, 8), QPointF(15, 15));
      break;
    case 3:
      g.setBrush(QColor(240, 200, 90));
      g.drawRect(QRectF(1.5, 5.5, 15, 10));
      g.drawRect(QRectF(1.5, 3.5, 6, 2));
      break;
    case 4:
      g.setBrush(Qt::white);
      g.drawRect(QRectF(2.5, 1.5, 13, 15));
      g.setBrush(QColor(220, 60, 40));
      // Bullets start at y = 4, 8 and 12 and are 3 high, so their middles are 5.5, 9.5 and 13.5,
      // exactly where the next loop draws the lines. Change both loops together.
      for (int y = 4; y <= 13; y += 4) g.drawEllipse(QRectF(4, y, 3, 3));
      for (int y = 5; y <= 14; y += 4) g.drawLine(QPointF(8.5, y + 0.5), QPointF(13.5, y + 0.5));
      break;
    case 5:
      g.setBrush(Qt::white);
      g.drawRect(QRectF(1.5, 2.5, 15, 13));
      g.drawLine(QPointF(1.5, 6.5), QPointF(16.5, 6.5));
      g.drawLine(QPointF(6.5, 2.5), QPointF(6.5, 15.5));
      g.drawLine(QPointF(11.5, 2.5), QPointF(11.5, 15.5));
      break;
    case 6:
      g.setBrush(QColor(60, 60, 60));
      g.drawRect(QRectF(4.5, 4.5, 9, 9));
      // Pins stand at x = 6.5, 9.5 and 12.5, each drawn above and below the chip's body.
      for (int i = 6; i <= 12; i += 3) {
        g.drawLine(QPointF(i + 0.5, 1.5), QPointF(i + 0.5, 4.5));
        g.drawLine(QPointF(i + 0.5, 13.5), QPointF(i + 0.5, 16.5));
      }
      break;
    default:
      g.setBrush(QColor(120, 170, 220));
      // Each record is one pixel right of and four above the one before: (2.5, 10.5), (3.5, 6.5),
      // (4.5, 2.5). With a height of 5 they overlap by one pixel, and the later one covers it.
      for (int i = 0; i < 3; ++i) g.drawRect(QRectF(2.5 + i, 10.5 - 4 * i, 12, 5));
      break;
  }
}

QPixmap drawArtPixmap(int id, int size) {
  switch (id) {
    case ids::IDI_MAIN:
      return mainIcon(size);
    case ids::IDI_LAMP_LIT:
      return lamp(size, QColor(40, 210, 40), QColor(20, 100, 20));
    case ids::IDI_LAMP_DARK:
      return lamp(size, QColor(90, 100, 90), QColor(50, 55, 50));
    case ids::IDI_ERROR_NONE:
      return errorIndicator(size, false);
    case ids::IDI_ERROR_SET:
      return errorIndicator(size, true);
    default:
      return {};
  }
}

}  // namespace

// The lamps are set at every exchange: each picture is drawn once and then taken from the cache.
QPixmap gArtPixmap(int id, int size) {
  // The key holds both id and size, so one picture asked for in two sizes takes two entries and is
  // never stretched.
  const QString key = QStringLiteral("art:%1:%2").arg(id).arg(size);
  QPixmap picture;
  // The cache may drop entries when it is full, so a miss can happen at any time and simply draws
  // the picture again.
  if (QPixmapCache::find(key, &picture)) return picture;
  picture = drawArtPixmap(id, size);
  QPixmapCache::insert(key, picture);
  return picture;
}

QIcon gAppIcon() {
  QIcon icon;
  // QIcon picks the pixmap that suits the place where it is shown, so each size is drawn for
  // itself rather than scaled from one.
  for (int size : {16, 32, 48}) icon.addPixmap(mainIcon(size));
  return icon;
}

QPixmap gTreeImage(int index) {
  QPixmap p = blank(kTreeImageSize, kTreeImageSize);
  QPainter g(&p);
  drawTreeImage(g, index);
  return p;
}

// Toolbar images, 30 x 16, by button: connect, -, disconnect, stop, -, zero, high, low, execute,
// reset.
QPixmap gToolbarImage(int index) {
  QPixmap p = blank(30, 16);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  g.setPen(QPen(QColor(30, 30, 80), 1.5));
  // Indexes 1 and 4 have no case and leave the pixmap transparent. A case that needs another pen
  // replaces the common one set above.
  switch (index) {
    case 0:  // two plugs meeting
      g.setBrush(QColor(80, 160, 80));
      g.drawRect(QRectF(3, 5, 9, 6));
      g.drawRect(QRectF(18, 5, 9, 6));
      g.drawLine(QPointF(12, 8), QPointF(18, 8));
      break;
    case 2:  // two plugs apart
      g.setBrush(QColor(180, 80, 60));
      g.drawRect(QRectF(2, 5, 8, 6));
      g.drawRect(QRectF(20, 5, 8, 6));
      break;
    case 3:  // stop sign
      g.setBrush(QColor(210, 40, 30));
      g.drawEllipse(QRectF(8, 1, 14, 14));
      g.setPen(QPen(Qt::white, 2));
      g.drawLine(QPointF(11, 8), QPointF(19, 8));
      break;
    case 5:
    case 6:
    case 7: {  // a scale with the point marked: zero, upper, lower
      g.drawLine(QPointF(6, 2), QPointF(6, 14));
      g.drawLine(QPointF(6, 14), QPointF(26, 14));
      // y grows downwards: 13 puts the mark by the base line at 14 for zero, 3 puts it near the
      // top for index 6, and 9 lies between them for index 7.
      const double y = index == 5 ? 13 : index == 6 ? 3 : 9;
      g.setBrush(QColor(40, 110, 200));
      g.drawEllipse(QPointF(16, y), 3, 3);
      break;
    }
    case 8:  // tick
      g.setPen(QPen(QColor(30, 140, 40), 2.5));
      g.drawPolyline(QPolygonF({QPointF(8, 8), QPointF(13, 13), QPointF(22, 3)}));
      break;
    case 9:  // sweeping the graph
      g.setPen(QPen(QColor(200, 40, 40), 1.5));
      g.drawPolyline(QPolygonF({QPointF(3, 12), QPointF(8, 6), QPointF(13, 10), QPointF(18, 4)}));
      g.setPen(QPen(QColor(30, 30, 80), 2));
      g.drawLine(QPointF(21, 2), QPointF(27, 14));
      g.drawLine(QPointF(27, 2), QPointF(21, 14));
      break;
    default:
      break;
  }
  return p;
}
