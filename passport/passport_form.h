#pragma once

// One printed passport page: the form picture, 18 text fields on it, two output-mode pictures and
// a Code 39 barcode of the serial number. Positions and font sizes are pixels of the form picture;
// PrintPage scales everything to the printer's page.

#include <string>

#include <QImage>

#include "common/types.h"
#include "passport/passport_layout.h"

class QPainter;

// Field 4 holds the serial number, which the barcode repeats.
inline constexpr int kPassportSerialField = 4;

// The font of a field as the form names it.
struct PassportFont {
  int height = 44;  // pixels of the form picture
  int weight = 300;
  int charSet = 204;  // Cyrillic
  std::string face = "Arial";
};

struct PassportField {
  int visible = 1;
  int left = 0, top = 0, right = 0, bottom = 0;
  std::string text;
  PassportFont font;
};

struct PassportPicture {
  int visible = 1;
  int x = 0, y = 0;
  int bitmapId = 0;
};

// Where the barcode stands on the form and its sizes.
inline constexpr int kBarcodeX = 1221;
inline constexpr int kBarcodeY = 280;
inline constexpr double kBarcodeHeightInches = 0.25;
inline constexpr double kBarcodeNarrowInches = 0.006;
inline constexpr double kBarcodeRatio = 3.0;

class CPassportForm {
 public:
  CPassportForm();
  virtual ~CPassportForm();

  // Draws the page over the painter's device, the form and the texts at one scale both ways, as
  // large as the device holds; always TRUE.
  BOOL PrintPage(QPainter* printer);
  // Puts the pictures and the barcode onto form.
  void DrawPictures(QImage& form) const;

  int m_nBackgroundId;
  PassportField m_Fields[kPassportFieldCount];
  PassportPicture m_Pictures[kPassportPictureCount];
};
