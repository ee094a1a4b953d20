/*
 * Converts a window's placement between a live widget, a WindowPlacement and its stored bytes.
 * Saving goes through gGetWindowPlacement and gPlacementToBytes; restoring starts at
 * gApplyStoredPlacement, which checks the length, decodes and passes the record to
 * gSetWindowPlacement. Both directions must agree on the byte offsets and on right and bottom
 * lying one past the last pixel.
 */
#include "app/window_placement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include "common/bytes.h"

static_assert(kPlacementSize == 11 * 4, "eleven 32-bit words");

namespace {

void putDword(QByteArray& out, int offset, DWORD v) {
  gPutLe32(reinterpret_cast<BYTE*>(out.data()) + offset, v);
}

DWORD getDword(const QByteArray& in, int offset) {
  return gGetLe32(reinterpret_cast<const BYTE*>(in.constData()) + offset);
}

bool isMinimisedCommand(DWORD cmd) {
  // SW_SHOWMINIMIZED, SW_MINIMIZE, SW_SHOWMINNOACTIVE.
  return cmd == SW_SHOWMINIMIZED || cmd == 6 || cmd == 7;
}

// Any overlap with a screen's available area leaves the rectangle alone. Otherwise it is cut to
// the primary screen's area and put at its top left: 1200 x 900 on an area of 1024 x 768 becomes
// 1024 x 768.
QRect ontoSomeScreen(QRect rect) {
  for (const QScreen* screen : QGuiApplication::screens())
    if (screen->availableGeometry().intersects(rect)) return rect;
  const QScreen* primary = QGuiApplication::primaryScreen();
  if (primary == nullptr) return rect;
  const QRect area = primary->availableGeometry();
  rect.setSize(rect.size().boundedTo(area.size()));
  rect.moveTopLeft(area.topLeft());
  return rect;
}

}  // namespace

QByteArray gPlacementToBytes(const WindowPlacement& wp) {
  QByteArray out(kPlacementSize, '\0');
  // The order is the stored format: word i lies at byte 4 * i, so left, the eighth, is at 28,
  // where gPlacementFromBytes reads it.
  const DWORD words[11] = {wp.length,
                           wp.flags,
                           wp.showCmd,
                           static_cast<DWORD>(wp.minX),
                           static_cast<DWORD>(wp.minY),
                           static_cast<DWORD>(wp.maxX),
                           static_cast<DWORD>(wp.maxY),
                           static_cast<DWORD>(wp.left),
                           static_cast<DWORD>(wp.top),
                           static_cast<DWORD>(wp.right),
                           static_cast<DWORD>(wp.bottom)};
  for (int i = 0; i < 11; ++i) putDword(out, 4 * i, words[i]);
  return out;
}

WindowPlacement gPlacementFromBytes(const QByteArray& bytes) {
  QByteArray padded = bytes.left(kPlacementSize);
  padded.append(QByteArray(kPlacementSize - padded.size(), '\0'));
  WindowPlacement wp;
  wp.length = getDword(padded, 0);
  wp.flags = getDword(padded, 4);
  wp.showCmd = getDword(padded, 8);
  wp.minX = static_cast<int>(getDword(padded, 12));
  wp.minY = static_cast<int>(getDword(padded, 16));
  wp.maxX = static_cast<int>(getDword(padded, 20));
  wp.maxY = static_cast<int>(getDword(padded, 24));
  wp.left = static_cast<int>(getDword(padded, 28));
  wp.top = static_cast<int>(getDword(padded, 32));
  wp.right = static_cast<int>(getDword(padded, 36));
  wp.bottom = static_cast<int>(getDword(padded, 40));
  return wp;
}

WindowPlacement gGetWindowPlacement(const QWidget* window) {
  WindowPlacement wp;
  const bool maximised = window->isMaximized();
  const bool minimised = window->isMinimized();
  wp.showCmd = minimised ? SW_SHOWMINIMIZED : maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  const QRect normal = (maximised || minimised) && window->normalGeometry().isValid()
                           ? window->normalGeometry()
                           : window->geometry();
  wp.left = normal.left();
  wp.top = normal.top();
  // QRect::right() would be one less: left 100 and width 300 give 400 here but 399 there, and
  // gSetWindowPlacement subtracts left to get 300 back.
  wp.right = normal.left() + normal.width();
  wp.bottom = normal.top() + normal.height();
  wp.minX = wp.minY = wp.maxX = wp.maxY = -1;
  return wp;
}

BOOL gSetWindowPlacement(QWidget* window, const WindowPlacement& wp) {
  const QRect rect(wp.left, wp.top, wp.right - wp.left, wp.bottom - wp.top);
  if (rect.width() <= 0 || rect.height() <= 0) return FALSE;
  // The normal rectangle is set before maximising, so the window has it to return to. A show
  // command matched by neither branch below leaves the window state as it is.
  window->setGeometry(ontoSomeScreen(rect));
  if (wp.showCmd == SW_SHOWMAXIMIZED)
    window->setWindowState(window->windowState() | Qt::WindowMaximized);
  else if (isMinimisedCommand(wp.showCmd) || wp.showCmd == SW_SHOWNORMAL)
    window->setWindowState(window->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized));
  return TRUE;
}

BOOL gApplyStoredPlacement(QWidget* window, const QByteArray& stored) {
  // Padding could make a short record look usable: with top at -500 and bottom missing, read as 0,
  // the height would be 500 and pass the rectangle test.
  if (stored.size() < kPlacementSize) return FALSE;
  return gSetWindowPlacement(window, gPlacementFromBytes(stored));
}
