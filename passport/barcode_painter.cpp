/*
 * Lets barcodes be drawn on Qt images and painters, and copies a Code 39 symbol to the clipboard
 * by drawing it again into an image. Keeping this here leaves the geometry code free of Qt.
 */
#include "passport/barcode_painter.h"

#include <algorithm>
#include <cmath>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>

namespace {

constexpr double kInchesPerMetre = 39.37007874;

// Rounding recovers the whole dpi: 96 dpi is stored as 3780 dots per metre, which reads back as
// 96.01 and gives 96.
int dotsPerInch(int dotsPerMetre) { return static_cast<int>(std::lround(dotsPerMetre / kInchesPerMetre)); }

}  // namespace

int CImageBarcodeSurface::LogPixelsX() const { return dotsPerInch(m_pImage->dotsPerMeterX()); }
int CImageBarcodeSurface::LogPixelsY() const { return dotsPerInch(m_pImage->dotsPerMeterY()); }

void CImageBarcodeSurface::SetPixelV(int x, int y, bool black) {
  // Parts of a symbol beyond the picture's edge are dropped.
  if (!m_pImage->rect().contains(x, y)) return;
  m_pImage->setPixelColor(x, y, black ? Qt::black : Qt::white);
}

int CPainterBarcodeSurface::LogPixelsX() const { return m_pPainter->device()->logicalDpiX(); }
int CPainterBarcodeSurface::LogPixelsY() const { return m_pPainter->device()->logicalDpiY(); }

void CPainterBarcodeSurface::SetPixelV(int x, int y, bool black) {
  m_pPainter->fillRect(x, y, 1, 1, black ? Qt::black : Qt::white);
}

void CBarcode39::CopyToClipboard() {
  // At least one pixel each way, since a QImage of zero size is null and cannot be painted.
  QImage picture(std::max(1, m_nWidth), std::max(1, m_nHeight), QImage::Format_RGB32);
  picture.fill(Qt::white);
  if (m_pDC != nullptr) {
    picture.setDotsPerMeterX(static_cast<int>(std::lround(m_pDC->LogPixelsX() * kInchesPerMetre)));
    picture.setDotsPerMeterY(static_cast<int>(std::lround(m_pDC->LogPixelsY() * kInchesPerMetre)));
  }
  CImageBarcodeSurface surface(&picture);
  CBarcodeSurface* const oldDC = m_pDC;
  const int oldX = m_nX;
  const int oldY = m_nY;
  // The picture holds the symbol alone, from its own corner.
  m_pDC = &surface;
  m_nX = 0;
  m_nY = 0;
  Draw();
  // The local surface ends with this method, so the old one must be back before it returns.
  m_pDC = oldDC;
  m_nX = oldX;
  m_nY = oldY;
  if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setImage(picture);
}
