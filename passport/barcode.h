#pragma once

// Barcodes drawn pixel by pixel onto a surface, with bar sizes in inches turned into pixels by the
// surface's resolution. CBarcode holds the geometry and the symbol width of several symbologies;
// Code 39 is the one that draws.

#include <string>

namespace BarcodeSymbology {
inline constexpr int kCodabar = 0;
inline constexpr int kInterleaved2of5 = 2;
inline constexpr int kCode39 = 3;
inline constexpr int kCode128 = 4;
inline constexpr int kCode93 = 6;
}  // namespace BarcodeSymbology

// What a barcode is drawn into: a resolution and single pixels.
class CBarcodeSurface {
 public:
  virtual ~CBarcodeSurface() = default;
  virtual int LogPixelsX() const = 0;
  virtual int LogPixelsY() const = 0;
  virtual void SetPixelV(int x, int y, bool black) = 0;
};

// The resolution a barcode without a surface is measured at: that of the screen.
inline constexpr int kScreenPixelsPerInch = 96;

class CBarcode {
 public:
  explicit CBarcode(int symbology) : m_nSymbology(symbology) {}
  virtual ~CBarcode() = default;

  // dc may be null: the sizes are then those of the screen and nothing can be drawn.
  void Init(const std::string& text, double heightInches, double narrowInches, CBarcodeSurface* dc, int x, int y,
            double ratio);
  int GetHeight() const { return m_nHeight; }
  int GetWidth() const { return m_nWidth; }
  int GetNarrow() const { return m_nNarrow; }
  int GetWide() const { return m_nWide; }

  virtual void Draw() = 0;
  virtual void CopyToClipboard() = 0;

 protected:
  virtual void DrawPattern(const std::string& pattern) = 0;

  std::string m_strText;
  CBarcodeSurface* m_pDC = nullptr;
  int m_nWidth = 0;
  int m_nNarrow = 0;
  int m_nHeight = 0;
  int m_nX = 0;  // advances with every element drawn
  int m_nY = 0;
  int m_nSymbology;
  int m_nWide = 0;
};

class CBarcode39 : public CBarcode {
 public:
  CBarcode39() : CBarcode(BarcodeSymbology::kCode39) {}

  void Draw() override;
  // Puts the symbol on the clipboard as a picture (total width x bar height).
  void CopyToClipboard() override;
  // The nine element widths of c ('n' narrow, 'w' wide; bar, space, bar, ...) and the narrow gap
  // after it; empty for a character Code 39 does not have (lower-case letters among them).
  static std::string GetPattern(char c);

 protected:
  void DrawPattern(const std::string& pattern) override;
};

// Draws text as Code 39 with its left top at (x, y); with outSize nothing is drawn, and outSize[0]
// gets the total width and outSize[1] the bar height.
void gDrawBarcode39(const std::string& text, double heightInches, double narrowInches, CBarcodeSurface* dc, int x,
                    int y, double ratio, int* outSize);
