#include "passport/passport_form.h"

#include <algorithm>

#include <QFont>
#include <QPainter>

#include "passport/barcode.h"
#include "passport/barcode_painter.h"
#include "passport/passport_art.h"

namespace {

// Weight 300 of the form's fonts is a light face.
QFont fieldFont(const PassportFont& f, int pixelHeight) {
  QFont font(QString::fromStdString(f.face));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(std::max(1, pixelHeight));
  font.setWeight(f.weight <= 300 ? QFont::Light : QFont::Normal);
  return font;
}

}  // namespace

CPassportForm::CPassportForm() : m_nBackgroundId(IDB_PASSPORT_FORM) {
  for (int i = 0; i < kPassportFieldCount; ++i) {
    const PassportFieldPlace& p = kPassportFieldPlaces[i];
    PassportField& f = m_Fields[i];
    f.left = p.left;
    f.top = p.top;
    f.right = p.right;
    f.bottom = p.bottom;
    f.font.height = p.fontHeight;
    f.text = std::to_string(i);
  }
  for (int i = 0; i < kPassportPictureCount; ++i) m_Pictures[i] = {1, kPassportPictureX[i], kPassportPictureY, IDB_OUTPUT_MODE_FIRST};
}

CPassportForm::~CPassportForm() = default;

void CPassportForm::DrawPictures(QImage& form) const {
  {
    QPainter p(&form);
    for (const PassportPicture& pic : m_Pictures) {
      if (!pic.visible) continue;
      const QImage bitmap = gPassportBitmap(pic.bitmapId);
      if (bitmap.isNull()) continue;
      p.drawImage(pic.x, pic.y, bitmap);
    }
  }
  // The barcode is measured at the form picture's own resolution, so that it prints at its size
  // in inches on every printer once the form is stretched to the page.
  CImageBarcodeSurface surface(&form);
  gDrawBarcode39(m_Fields[kPassportSerialField].text, kBarcodeHeightInches, kBarcodeNarrowInches, &surface, kBarcodeX,
                 kBarcodeY, kBarcodeRatio, nullptr);
}

BOOL CPassportForm::PrintPage(QPainter* printer) {
  const int pageW = printer->device()->width();
  const int pageH = printer->device()->height();
  QImage form = gPassportBitmap(m_nBackgroundId);
  if (form.isNull()) {
    form = QImage(kPassportFormWidth, kPassportFormHeight, QImage::Format_RGB32);
    form.fill(Qt::white);
  }
  form = form.convertToFormat(QImage::Format_RGB32);
  DrawPictures(form);
  // One scale both ways, so that every text lands in its box on the form whatever the page's
  // proportions; a page of another shape keeps an empty strip at its right or bottom.
  const double scale = std::min(static_cast<double>(pageW) / form.width(), static_cast<double>(pageH) / form.height());
  printer->drawImage(QRect(0, 0, static_cast<int>(form.width() * scale), static_cast<int>(form.height() * scale)), form);

  printer->save();
  printer->setPen(Qt::black);
  printer->setBackgroundMode(Qt::TransparentMode);
  for (const PassportField& f : m_Fields) {
    if (!f.visible) continue;
    printer->setFont(fieldFont(f.font, static_cast<int>(f.font.height * scale)));
    const QRect box(QPoint(static_cast<int>(f.left * scale), static_cast<int>(f.top * scale)),
                    QPoint(static_cast<int>(f.right * scale) - 1, static_cast<int>(f.bottom * scale) - 1));
    // One line, centred, cut at the box's edges.
    printer->setClipRect(box);
    printer->drawText(box, Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(f.text));
    printer->setClipping(false);
  }
  printer->restore();
  return TRUE;
}
