/*
 * Measures barcodes of five symbologies and draws Code 39. Init turns inches into pixels and works
 * out the total width; Draw then sends the start character, the text and the stop character
 * through DrawPattern, which paints one element after another and moves m_nX along. Init must come
 * first, since it sets the surface, the position and the element widths used by the rest.
 */
#include "passport/barcode.h"

#include <cstddef>

namespace {

// The Code 39 symbol set: 43 data characters and the start/stop character, each as its nine
// elements (five bars, four spaces; three of the nine wide) and the narrow gap between characters.
struct Code39Row {
  char c;
  const char* pattern;
};
constexpr Code39Row kCode39[] = {
    {'0', "nnnwwnwnnn"}, {'1', "wnnwnnnnwn"}, {'2', "nnwwnnnnwn"}, {'3', "wnwwnnnnnn"}, {'4', "nnnwwnnnwn"},
    {'5', "wnnwwnnnnn"}, {'6', "nnwwwnnnnn"}, {'7', "nnnwnnwnwn"}, {'8', "wnnwnnwnnn"}, {'9', "nnwwnnwnnn"},
    {'A', "wnnnnwnnwn"}, {'B', "nnwnnwnnwn"}, {'C', "wnwnnwnnnn"}, {'D', "nnnnwwnnwn"}, {'E', "wnnnwwnnnn"},
    {'F', "nnwnwwnnnn"}, {'G', "nnnnnwwnwn"}, {'H', "wnnnnwwnnn"}, {'I', "nnwnnwwnnn"}, {'J', "nnnnwwwnnn"},
    {'K', "wnnnnnnwwn"}, {'L', "nnwnnnnwwn"}, {'M', "wnwnnnnwnn"}, {'N', "nnnnwnnwwn"}, {'O', "wnnnwnnwnn"},
    {'P', "nnwnwnnwnn"}, {'Q', "nnnnnnwwwn"}, {'R', "wnnnnnwwnn"}, {'S', "nnwnnnwwnn"}, {'T', "nnnnwnwwnn"},
    {'U', "wwnnnnnnwn"}, {'V', "nwwnnnnnwn"}, {'W', "wwwnnnnnnn"}, {'X', "nwnnwnnnwn"}, {'Y', "wwnnwnnnnn"},
    {'Z', "nwwnwnnnnn"}, {'-', "nwnnnnwnwn"}, {'.', "wwnnnnwnnn"}, {' ', "nwwnnnwnnn"}, {'$', "nwnwnwnnnn"},
    {'/', "nwnwnnnwnn"}, {'+', "nwnnnwnwnn"}, {'%', "nnnwnwnwnn"}, {'*', "nwnnwnwnnn"},
};

// Sums the characters one by one because their number of wide elements differs; others add
// nothing. With n = 2 and w = 5, "A12B" takes 25 + 22 + 22 + 25 = 94.
int codabarWidth(const std::string& text, int n, int w) {
  int total = 0;
  for (char c : text) {
    if (c == '$' || c == '-' || (c >= '0' && c <= '9')) total += 2 * w + 6 * n;
    else if (c == '+' || c == '.' || c == '/' || c == ':' || (c >= 'A' && c <= 'D')) total += 3 * w + 5 * n;
  }
  return total;
}

}  // namespace

void CBarcode::Init(const std::string& text, double heightInches, double narrowInches, CBarcodeSurface* dc, int x,
                    int y, double ratio) {
  m_strText = text;
  m_pDC = dc;
  m_nX = x;
  m_nY = y;
  const int dpiX = dc != nullptr ? dc->LogPixelsX() : kScreenPixelsPerInch;
  const int dpiY = dc != nullptr ? dc->LogPixelsY() : kScreenPixelsPerInch;
  m_nHeight = static_cast<int>(dpiY * heightInches + 0.5);
  // Rounded to the nearest pixel: 0.01 inch at 96 dpi is 0.96 and gives 1.
  m_nNarrow = static_cast<int>(dpiX * narrowInches + 0.5);
  // Derived from the rounded narrow width and cut down, so narrow 1 with ratio 2.5 gives wide 2.
  m_nWide = static_cast<int>(m_nNarrow * ratio);
  const int n = m_nNarrow;
  const int w = m_nWide;
  const int len = static_cast<int>(text.size());
  switch (m_nSymbology) {
    case BarcodeSymbology::kCodabar: m_nWidth = codabarWidth(text, n, w); break;
    case BarcodeSymbology::kInterleaved2of5: m_nWidth = 6 * n + w + len * (2 * w + 3 * n); break;
    // The 2 stands for the start and stop characters. For "AB" with n = 1 and w = 2 this is 4 * 13
    // = 52, the gap after the last character included.
    case BarcodeSymbology::kCode39: m_nWidth = (len + 2) * (3 * w + 7 * n); break;
    case BarcodeSymbology::kCode128: m_nWidth = n * (11 * len + 35); break;
    case BarcodeSymbology::kCode93: m_nWidth = n * (9 * len + 37); break;
    default: break;
  }
}

std::string CBarcode39::GetPattern(char c) {
  for (const Code39Row& row : kCode39)
    if (row.c == c) return row.pattern;
  return {};
}

// Leaves m_nX behind the symbol, so a second call without a new Init draws to the right of the
// first.
void CBarcode39::Draw() {
  DrawPattern(GetPattern('*'));
  for (char c : m_strText) DrawPattern(GetPattern(c));
  DrawPattern(GetPattern('*'));
}

void CBarcode39::DrawPattern(const std::string& pattern) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    const int width = pattern[i] == 'n' ? m_nNarrow : m_nWide;
    // Elements alternate from a bar at index 0; index 9, the gap, is odd and so comes out white.
    const bool bar = i % 2 == 0;
    if (m_pDC != nullptr)
      for (int x = m_nX; x < m_nX + width; ++x)
        for (int y = m_nY; y < m_nY + m_nHeight; ++y) m_pDC->SetPixelV(x, y, bar);
    // Advances even without a surface.
    m_nX += width;
  }
}

void gDrawBarcode39(const std::string& text, double heightInches, double narrowInches, CBarcodeSurface* dc, int x,
                    int y, double ratio, int* outSize) {
  CBarcode39 code;
  code.Init(text, heightInches, narrowInches, dc, x, y, ratio);
  if (outSize != nullptr) {
    outSize[0] = code.GetWidth();
    outSize[1] = code.GetHeight();
    return;
  }
  code.Draw();
}
