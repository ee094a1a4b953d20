/*
 * Tests the small window helpers and controls one by one: anchored positions, menu pruning, font
 * heights, the label, the icon button, the splitter bar and the balloon. Controls and menu
 * commands are found by the object name that gIdName makes from their id, so the tests set those
 * names first. The splitter tests send mouse events and watch the Notify signal, while the balloon
 * test calls the timer handlers itself instead of waiting.
 */
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/balloon_tip.h"
#include "app/calc_anchored_pos.h"
#include "app/color_label.h"
#include "app/icon_button.h"
#include "app/menu_font.h"
#include "app/splitter_bar.h"
#include "res/ids.h"
#include "window_test_support.h"

namespace {

// A far anchor measures back from the extent: 400 - 10 = 390. The size anchor adds the margin to
// the kept value: 40 + 60 = 100. A control id measures back from that control's left or top edge:
// 250 - 8 = 242 and 120 - 5 = 115.
TEST(CalcAnchoredPos, EachAnchorKeepsItsDistance) {
  QWidget dialog;
  dialog.resize(400, 300);
  auto* other = new QWidget(&dialog);
  other->setObjectName(gIdName(2001));
  other->setGeometry(250, 120, 50, 20);
  struct {
    const char* name;
    int vertical, keep, anchor, margin, extent, expected;
  } rows[] = {
      {"far right", 0, 0, kAnchorFar, 10, 400, 390},
      {"far bottom", 1, 0, kAnchorFar, 25, 300, 275},
      {"size", 0, 40, kAnchorSize, 60, 400, 100},
      {"before a control", 0, 0, 2001, 8, 400, 242},
      {"above a control", 1, 0, 2001, 5, 300, 115},
  };
  for (const auto& r : rows) {
    // No row expects -1, so a call that leaves the output untouched fails.
    int out = -1;
    CalcAnchoredPos(&dialog, r.vertical, out, r.keep, 0, r.anchor, r.margin, nullptr, r.extent);
    EXPECT_EQ(out, r.expected) << r.name;
  }
}

// A menu tree built as the main window builds it: actions carry their ids as object names.
QAction* addCommand(QMenu* menu, int id) {
  QAction* a = menu->addAction(QString::number(id));
  a->setObjectName(gIdName(id));
  return a;
}

// Flattens the menu depth first. A popup gives -1 followed by its own commands, and separators are
// left out, so one vector comparison checks both structure and order.
std::vector<int> idsIn(QWidget* menu) {
  std::vector<int> out;
  for (QAction* a : menu->actions()) {
    if (a->menu() != nullptr) {
      out.push_back(-1);
      for (int id : idsIn(a->menu())) out.push_back(id);
    } else if (!a->isSeparator()) {
      out.push_back(gActionId(a));
    }
  }
  return out;
}

// Id 20 occurs twice in one popup and only its first action goes, leaving 21 and 20. Removing 30
// empties its popup, which then disappears from the bar as well. Id 99 matches nothing and changes
// nothing, and the last call shows that a null menu is accepted.
TEST(RemoveMenuItems, RemovesFirstCommandAndEmptiedPopups) {
  QMenuBar bar;
  QMenu* view = bar.addMenu("view");
  addCommand(view, 10);
  QMenu* actions = bar.addMenu("actions");
  addCommand(actions, 20);
  addCommand(actions, 21);
  addCommand(actions, 20);
  QMenu* only = bar.addMenu("only");
  addCommand(only, 30);
  const UINT ids[] = {20, 30, 99};
  gRemoveMenuItems(&bar, ids, 3);
  EXPECT_EQ(idsIn(&bar), (std::vector<int>{-1, 10, -1, 21, 20}));
  gRemoveMenuItems(nullptr, ids, 3);
}

// The height is points times resolution over 72, rounded to the nearest integer and negated: 8 *
// 96 / 72 = 10.67 gives -11, and 11 * 120 / 72 = 18.33 gives -18.
TEST(PointsToFontHeight, ScalesByTheDisplayResolution) {
  EXPECT_EQ(gPointsToFontHeight(12, 96), -16);
  EXPECT_EQ(gPointsToFontHeight(8, 96), -11);
  EXPECT_EQ(gPointsToFontHeight(11, 120), -18);
}

TEST(ColorLabel, BoldRebuildsTheFontFromTheWindowFont) {
  QWidget host;
  CColorLabel label(&host);
  label.SetFontName("Courier New", 11, FALSE);
  EXPECT_EQ(label.LabelFont().family().toStdString(), "Courier New");
  // SetBold starts again from the window's font, so a font name set before it is lost.
  label.SetBold(TRUE, FALSE);
  EXPECT_NE(label.LabelFont().family().toStdString(), "Courier New");
  EXPECT_TRUE(label.LabelFont().bold());
  label.SetText("Подключено");
  EXPECT_EQ(label.GetText().toStdString(), "Подключено");
}

TEST(IconButton, TextCentredInTheRoomItLeaves) {
  QWidget host;
  CIconButton button(&host);
  button.resize(100, 30);
  // Without an icon the text is centred in the whole button: (100 - 40) / 2 = 30 across and (30 -
  // 10) / 2 = 10 down.
  EXPECT_EQ(button.TextPosition(QSize(40, 10)), QPoint(30, 10));
  button.SetIcon(ids::IDI_MAIN);
  // Room right of an 18-pixel icon with a 2-pixel margin: (100 - 20) / 2 + 20 - 20.
  EXPECT_EQ(button.TextPosition(QSize(40, 10)), QPoint(40, 10));
}

// A bar in a parent with its centre at x = 200.
struct BarFixture {
  QWidget parent;
  CSplitterBar* bar;
  QWidget target;
  BarFixture() {
    parent.resize(500, 300);
    // The parent widget owns the bar and deletes it, so the fixture needs no destructor.
    bar = new CSplitterBar(&parent);
    bar->setObjectName(gIdName(ids::IDC_SPLITTER));
    bar->setGeometry(198, 10, 5, 200);
    parent.show();
  }
};

TEST(SplitterBar, WithoutTargetIgnoresTheMouse) {
  BarFixture f;
  f.bar->Init(nullptr, 20, 150, -1, TRUE);
  QSignalSpy notified(f.bar, &CSplitterBar::Notify);
  QTest::mousePress(f.bar, Qt::LeftButton, {}, QPoint(2, 50));
  EXPECT_FALSE(f.bar->IsDragging());
  QTest::mouseMove(f.bar, QPoint(60, 50));
  QTest::mouseRelease(f.bar, Qt::LeftButton, {}, QPoint(60, 50));
  EXPECT_EQ(notified.count(), 0);
  EXPECT_EQ(f.bar->x(), 198);
  EXPECT_EQ(f.bar->cursor().shape(), Qt::ArrowCursor);
}

TEST(SplitterBar, DragStaysInRangeAndReportsHowFarItMoved) {
  BarFixture f;
  f.bar->Init(&f.target, 20, 150, -1, TRUE);
  EXPECT_EQ(f.bar->Orientation(), CSplitterBar::kVertical);
  // The limits are distances from the centre at 200: 200 - 20 = 180 and 200 + 150 = 350.
  EXPECT_EQ(f.bar->Lowest(), 180);
  EXPECT_EQ(f.bar->Highest(), 350);
  QSignalSpy notified(f.bar, &CSplitterBar::Notify);
  QTest::mousePress(f.bar, Qt::LeftButton, {}, QPoint(2, 50));
  ASSERT_TRUE(f.bar->IsDragging());
  // Far left of the range: the tracker stops at 180.
  QMouseEvent far(QEvent::MouseMove, QPointF(-150, 50), f.bar->mapToGlobal(QPointF(-150, 50)), Qt::NoButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.bar, &far);
  EXPECT_EQ(f.bar->TrackPoint().x(), 180);
  // Built by hand so that the event carries the left button as held. Local x 52 is 198 + 52 = 250
  // in the parent, inside the range.
  QMouseEvent back(QEvent::MouseMove, QPointF(52, 50), f.bar->mapToGlobal(QPointF(52, 50)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(f.bar, &back);
  QTest::mouseRelease(f.bar, Qt::LeftButton, {}, QPoint(52, 50));
  ASSERT_EQ(notified.count(), 1);
  EXPECT_EQ(notified.at(0).at(0).toInt(), ids::IDC_SPLITTER);
  EXPECT_EQ(notified.at(0).at(1).toInt(), CSplitterBar::kNotifyCode);
  // The distance runs from the centre at the press to the centre at release, 250 - 200 = 50; the
  // earlier stop at 180 leaves no trace in it.
  EXPECT_EQ(notified.at(0).at(2).toInt(), 50);
  EXPECT_EQ(f.bar->x() + f.bar->width() / 2, 250);
}

TEST(SplitterBar, DragEndingWhereItStartedSendsNothing) {
  BarFixture f;
  f.bar->Init(&f.target, 20, 150, -1, TRUE);
  QSignalSpy notified(f.bar, &CSplitterBar::Notify);
  QTest::mousePress(f.bar, Qt::LeftButton, {}, QPoint(2, 50));
  QTest::mouseRelease(f.bar, Qt::LeftButton, {}, QPoint(2, 50));
  EXPECT_EQ(notified.count(), 0);
  EXPECT_EQ(f.bar->x(), 198);
}

}  // namespace

namespace {

// The balloon's pointer tip lies on the point it was shown for, and the hide timer hides it.
TEST(BalloonTip, PointerTipRestsOnThePoint) {
  CBalloonTip tip;
  const QPoint at(300, 240);
  tip.Show("Значение вне диапазона", &at);
  // Show only prepares the balloon; the window appears when the show timer's handler runs.
  EXPECT_FALSE(tip.isVisible());
  tip.OnShowTimer();
  EXPECT_TRUE(tip.isVisible());
  EXPECT_EQ(tip.pos() + tip.TipInWindow(), at);
  // The tip itself lies on the edge of the outline, so the point tested is slightly up and to the
  // left, within the pointer.
  EXPECT_TRUE(tip.Shape().contains(QPointF(tip.TipInWindow()) - QPointF(0.5, 1.5)));
  gSaveScreenshot(&tip, "balloon_tip");
  tip.OnHideTimer();
  EXPECT_FALSE(tip.isVisible());
}

}  // namespace
