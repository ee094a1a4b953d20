/*
 * Checks the byte form in which a window placement is stored and how a stored one is applied to a
 * widget. Fields are packed, inspected at fixed offsets and unpacked again; whole, cut and odd
 * records are then tried on a real window. The last test asks Qt for the primary screen, so a
 * QGuiApplication must already exist when it runs.
 */
#include "app/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(WindowPlacement, RecordLayoutIsElevenLittleEndianWords) {
  WindowPlacement wp;
  wp.showCmd = SW_SHOWMAXIMIZED;
  wp.left = 10;
  wp.top = -20;
  wp.right = 0x01020304;
  wp.bottom = 400;
  const QByteArray bytes = gPlacementToBytes(wp);
  // Eleven words of 4 bytes make 44, and the first word holds that length. showCmd is at byte 8,
  // left at 28, top at 32 and right at 36.
  ASSERT_EQ(bytes.size(), 44);
  EXPECT_EQ(static_cast<BYTE>(bytes[0]), 44);
  EXPECT_EQ(static_cast<BYTE>(bytes[8]), SW_SHOWMAXIMIZED);
  EXPECT_EQ(static_cast<BYTE>(bytes[28]), 10);
  EXPECT_EQ(static_cast<BYTE>(bytes[35]), 0xFF);  // top -20, high byte
  EXPECT_EQ(static_cast<BYTE>(bytes[36]), 0x04);
  EXPECT_EQ(static_cast<BYTE>(bytes[39]), 0x01);
  const WindowPlacement back = gPlacementFromBytes(bytes);
  EXPECT_EQ(back.top, -20);
  EXPECT_EQ(back.right, 0x01020304);
  EXPECT_EQ(back.bottom, 400);
  EXPECT_EQ(back.showCmd, SW_SHOWMAXIMIZED);
}

TEST(WindowPlacement, MissingBytesReadAsZero) {
  // Thirty bytes end in the middle of left (bytes 28 to 31), so top and bottom have no bytes at
  // all, while the length word is complete.
  const QByteArray shortRecord = gPlacementToBytes(WindowPlacement{}).left(30);
  const WindowPlacement wp = gPlacementFromBytes(shortRecord);
  EXPECT_EQ(wp.length, 44u);
  EXPECT_EQ(wp.top, 0);
  EXPECT_EQ(wp.bottom, 0);
}

QByteArray record(DWORD showCmd, int left, int top, int right, int bottom) {
  WindowPlacement wp;
  wp.showCmd = showCmd;
  wp.left = left;
  wp.top = top;
  wp.right = right;
  wp.bottom = bottom;
  return gPlacementToBytes(wp);
}

// A stored placement is applied only when it leaves the window usable and in reach.
TEST(WindowPlacement, StoredValueIsCheckedBeforeItIsApplied) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  struct {
    const char* name;
    QByteArray stored;
    bool applied;
    bool onScreen;
    bool minimised;
  } rows[] = {
      {"whole record", record(SW_SHOWNORMAL, 30, 40, 330, 240), true, true, false},
      {"empty value", QByteArray(), false, true, false},
      {"short record", record(SW_SHOWNORMAL, 30, 40, 330, 240).left(43), false, true, false},
      {"empty rectangle", record(SW_SHOWNORMAL, 30, 40, 30, 240), false, true, false},
      {"minimised", record(SW_SHOWMINIMIZED, 30, 40, 330, 240), true, true, false},
      {"off every screen", record(SW_SHOWNORMAL, 30000, 30000, 30300, 30200), true, true, false},
  };
  for (const auto& r : rows) {
    QWidget window;
    // Differs from the stored 300 x 200 (330 - 30 by 240 - 40), so a refused record can be told
    // from an applied one.
    window.setGeometry(5, 6, 200, 100);
    const BOOL applied = gApplyStoredPlacement(&window, r.stored);
    EXPECT_EQ(applied != FALSE, r.applied) << r.name;
    if (!r.applied) {
      EXPECT_EQ(window.geometry(), QRect(5, 6, 200, 100)) << r.name;
      continue;
    }
    EXPECT_EQ(window.size(), QSize(300, 200)) << r.name;
    // The record at 30000, 30000 is accepted too, but the window must end up overlapping the
    // primary screen.
    EXPECT_TRUE(screen.intersects(window.geometry())) << r.name;
    EXPECT_FALSE(window.windowState() & Qt::WindowMinimized) << r.name;
  }
}

}  // namespace
