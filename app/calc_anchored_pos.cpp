/*
 * Works out where a control's edges go after its dialog is resized. CFillAnchors takes the margins
 * once through gRecordAnchors, and Apply passes them to CalcAnchoredPos for the right and bottom
 * edges; Record has to come first, since unrecorded margins are all zero.
 */
#include "app/calc_anchored_pos.h"

#include <algorithm>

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
  // Without such a control, out keeps the caller's value.
  if (other == nullptr) return;
  // pos() is relative to the direct parent, so a nested control must be mapped to the dialog.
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

void CFillAnchors::Record(const QWidget* dialog, const QWidget* control) {
  if (m_bRecorded) return;
  m_Anchors = gRecordAnchors(dialog, control);
  m_bRecorded = true;
}

void CFillAnchors::Apply(QWidget* dialog, QWidget* control, int controlId) const {
  const AnchorRecord& a = m_Anchors;
  int right = 0;
  int bottom = 0;
  CalcAnchoredPos(dialog, 0, right, a.left, controlId, kAnchorFar, a.rightMargin, nullptr, dialog->width());
  CalcAnchoredPos(dialog, 1, bottom, a.top, controlId, kAnchorFar, a.bottomMargin, nullptr, dialog->height());
  // Left 10 and right margin 10 in a dialog 400 wide give a width of 380.
  control->setGeometry(a.left, a.top, std::max(0, right - a.left), std::max(0, bottom - a.top));
}
