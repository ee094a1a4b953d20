#pragma once

// A balloon with a short text and a pointer whose tip rests on a point of the screen; it shows
// without taking the focus and hides itself after three seconds.

#include <QPainterPath>
#include <QPixmap>
#include <QPoint>
#include <QTimer>
#include <QWidget>

class CBalloonTip : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMargin = 9;
  static constexpr int kPointerHeight = 20;
  static constexpr int kShowDelayMs = 1;
  static constexpr int kHideAfterMs = 3000;

  explicit CBalloonTip(QWidget* parent = nullptr);

  // at: a point in screen coordinates; none: the cursor.
  void Show(const QString& text, const QPoint* at = nullptr);
  void SetIcon(const QPixmap& icon);
  // What the two timers do, also callable directly.
  void OnShowTimer();
  void OnHideTimer();

  // The balloon's outline in its own coordinates.
  QPainterPath Shape() const { return m_Shape; }
  QPoint TipInWindow() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPoint m_Point;
  QString m_strText;
  QPixmap m_Icon;
  QTimer m_ShowTimer;
  QTimer m_HideTimer;
  QPainterPath m_Shape;
  QSize m_BodySize;
};
