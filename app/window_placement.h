#pragma once

// A window's placement as the stored files keep it: a 44-byte record, little-endian, of length,
// flags, show command, minimised and maximised positions and the normal rectangle (left, top,
// right, bottom in screen pixels).

#include <QByteArray>

#include "common/types.h"

class QWidget;

struct WindowPlacement {
  DWORD length = 44;
  DWORD flags = 0;
  DWORD showCmd = 1;
  int minX = 0, minY = 0;
  int maxX = 0, maxY = 0;
  int left = 0, top = 0, right = 0, bottom = 0;
};

constexpr int kPlacementSize = 44;
constexpr DWORD SW_SHOWNORMAL = 1;
constexpr DWORD SW_SHOWMINIMIZED = 2;
constexpr DWORD SW_SHOWMAXIMIZED = 3;

QByteArray gPlacementToBytes(const WindowPlacement& wp);
// At most the first 44 bytes are taken; missing bytes read as zero.
WindowPlacement gPlacementFromBytes(const QByteArray& bytes);
WindowPlacement gGetWindowPlacement(const QWidget* window);
// A record that holds no usable rectangle is refused (FALSE). A minimised one is applied as a
// restored window, and a rectangle that lies on no screen is moved onto the primary screen, so a
// stored placement can never put the window out of the user's reach.
BOOL gSetWindowPlacement(QWidget* window, const WindowPlacement& wp);
// The stored value: refused when shorter than a whole record.
BOOL gApplyStoredPlacement(QWidget* window, const QByteArray& stored);
