#pragma once

// The anchoring rule of every resizable dialog: at start the dialog records each control's
// margins, and on every size change computes each edge again from them.

class QRect;
class QWidget;

// Anchors of one edge.
constexpr int kAnchorFar = -1;   // keep the distance to the dialog's right or bottom edge
constexpr int kAnchorSize = -2;  // keep the size: the other edge (keep) plus margin

// vertical 0: a left or right edge, 1: a top or bottom edge. anchor: kAnchorFar, kAnchorSize, or
// the id of another control of the dialog whose left (top) edge less margin gives this edge.
// extent: the dialog's client width (height). The control id and the rectangle are not used.
void CalcAnchoredPos(QWidget* dialog, int vertical, int& out, int keep, int controlId, int anchor, int margin,
                     const QRect* rect, int extent);

// What the recording phase keeps of one control: its left and top, size, and right and bottom
// margins in the client area.
struct AnchorRecord {
  int left = 0, top = 0, width = 0, height = 0, rightMargin = 0, bottomMargin = 0;
};
AnchorRecord gRecordAnchors(const QWidget* dialog, const QWidget* control);

// A control that fills its dialog and grows and shrinks with it: each of its edges keeps the
// distance from the same edge of the dialog that it had when recorded. The margins are recorded
// once for every dialog of a class, which keeps one static object.
class CFillAnchors {
 public:
  // Takes the margins from where the control stands now; later calls change nothing.
  void Record(const QWidget* dialog, const QWidget* control);
  void Apply(QWidget* dialog, QWidget* control, int controlId) const;

 private:
  bool m_bRecorded = false;
  AnchorRecord m_Anchors;
};
