#include "app/calc_anchored_pos.h"

#include <QRect>
#include <QWidget>

#include "res/ids.h"

void CalcAnchoredPos(QWidget* dialog, int vertical, int& out, int keep, int /*controlId*/, int anchor, int margin,
                     const QRect* /*rect*/, int extent) {
  if (anchor == kAnchorFar) {
    out = extent - margin;
    return;
  }
  if (anchor == kAnchorSize) {
    out = keep + margin;
    return;
  }
  const QWidget* other = dialog->findChild<QWidget*>(gIdName(anchor));
  if (other == nullptr) return;
  const QPoint at = other->parentWidget() == dialog ? other->pos() : other->mapTo(dialog, QPoint(0, 0));
  out = (vertical ? at.y() : at.x()) - margin;
}

AnchorRecord gRecordAnchors(const QWidget* dialog, const QWidget* control) {
  const QRect g = control->geometry();
  AnchorRecord r;
  r.left = g.x();
  r.top = g.y();
  r.width = g.width();
  r.height = g.height();
  r.rightMargin = dialog->width() - (g.x() + g.width());
  r.bottomMargin = dialog->height() - (g.y() + g.height());
  return r;
}
