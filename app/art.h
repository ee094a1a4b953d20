#pragma once

// The program's pictures, drawn here rather than loaded: the window icon, the lamps and the
// device-error indicator (by their resource ids in res/ids.h), the eight images of the section
// tree and the toolbar's images.

#include <QIcon>
#include <QPixmap>

constexpr int kTreeImageCount = 8;
constexpr int kTreeImageSize = 18;
constexpr int kIndicatorSize = 12;

// A null pixmap for an id that has no picture.
QPixmap gArtPixmap(int id, int size);
QIcon gAppIcon();
QPixmap gTreeImage(int index);
QPixmap gToolbarImage(int index);
