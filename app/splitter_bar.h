#pragma once

// A bar between two panes. With a target it can be dragged (a tracker shows where it will land)
// within its range, and tells its parent how far it moved; without a target it ignores the mouse
// and is placed only by its owner.

#include <QWidget>

#include "common/types.h"

class CSplitterBar : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kNotifyCode = 1025;
  static constexpr int kVertical = 1;    // narrower than tall: moves left and right
  static constexpr int kHorizontal = 2;  // moves up and down

  explicit CSplitterBar(QWidget* parent = nullptr);

  // Only the first call counts.
  void Init(QWidget* target, int lowestOffset, int highestOffset, int position, BOOL paint);
  // position < 0: the bar's present centre.
  void SetRange(int lowestOffset, int highestOffset, int position);
  // Shows the tracker at x, y (parent coordinates), or hides it when it shows there already.
  virtual void DrawTracker(int x, int y);

  int Orientation() const { return m_nOrientation; }
  int Lowest() const { return m_nLowest; }
  int Highest() const { return m_nHighest; }
  bool IsDragging() const { return m_bDragging; }
  // Where the tracker now shows, in the parent's coordinates (valid while dragging).
  QPoint TrackPoint() const { return m_Track; }

 signals:
  // The bar moved by delta pixels (positive to the right or down) at the end of a drag.
  void Notify(int controlId, int code, int delta);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int Centre() const;

  QWidget* m_pTarget = nullptr;
  bool m_bDragging = false;
  int m_nOrientation = kVertical;
  QPoint m_Track;
  int m_nLowest = 0;
  int m_nHighest = 0;
  int m_nStart = 0;
  int m_nId = 0;
  bool m_bInitialised = false;
  BOOL m_bPaint = TRUE;
  QWidget* m_pTracker = nullptr;
};
