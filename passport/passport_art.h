#pragma once

// The passport's pictures, drawn here rather than loaded: the printed form (the outer side of an A4
// sheet in landscape at 300 dots per inch, folded in the middle) and the output-mode pictograms.

#include <QImage>

inline constexpr int IDB_PASSPORT_FORM = 151;
inline constexpr int IDB_OUTPUT_MODE_FIRST = 141;  // + the index in the output-mode table
inline constexpr int kOutputModePictograms = 9;
// The pictograms' size; some are a pixel narrower.
inline constexpr int kOutputModePictureWidth = 73;
inline constexpr int kOutputModePictureHeight = 50;
inline constexpr int kPassportFormWidth = 3508;
inline constexpr int kPassportFormHeight = 2479;
inline constexpr int kPassportFormDpi = 300;

// A null image for an id that has no picture.
QImage gPassportBitmap(int id);
