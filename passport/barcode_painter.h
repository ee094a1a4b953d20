#pragma once

// The barcode surfaces of the window toolkit: a picture in memory, written pixel by pixel, and any
// painter, whose device gives the resolution.

#include "passport/barcode.h"

class QImage;
class QPainter;

class CImageBarcodeSurface : public CBarcodeSurface {
 public:
  // The resolution is the image's own (its dots per metre).
  explicit CImageBarcodeSurface(QImage* image) : m_pImage(image) {}
  int LogPixelsX() const override;
  int LogPixelsY() const override;
  void SetPixelV(int x, int y, bool black) override;

 private:
  QImage* m_pImage;
};

class CPainterBarcodeSurface : public CBarcodeSurface {
 public:
  explicit CPainterBarcodeSurface(QPainter* painter) : m_pPainter(painter) {}
  int LogPixelsX() const override;
  int LogPixelsY() const override;
  void SetPixelV(int x, int y, bool black) override;

 private:
  QPainter* m_pPainter;
};
