#include "passport/passport_form.h"

#include <algorithm>

#include <QFont>
#include <QPainter>

#include "passport/barcode.h"
#include "passport/barcode_painter.h"
#include "passport/passport_art.h"

namespace {

struct FieldPlace {
  int left, top, right, bottom, fontHeight;
};
constexpr FieldPlace kFieldPlaces[kPassportFieldCount] = {
    {220, 323, 360, 371, 44},    {405, 323, 570, 371, 44},    {615, 323, 723, 371, 44},
    {775, 323, 883, 371, 44},    {1001, 323, 1234, 371, 44},  {715, 636, 1145, 688, 44},
    {1225, 636, 1475, 688, 44},  {93, 931, 419, 983, 32},     {429, 931, 786, 983, 32},
    {575, 1610, 747, 1662, 32},  {748, 1610, 923, 1662, 32},  {1187, 931, 1570, 983, 32},
    {90, 1610, 378, 1662, 32},   {384, 1610, 568, 1662, 32},  {930, 1610, 1218, 1662, 32},
    {1225, 1610, 1580, 1662, 32}, {670, 2215, 1120, 2267, 44}, {1230, 2215, 1480, 2267, 44},
};
constexpr int kPictureX[kPassportPictureCount] = {857, 1052};
constexpr int kPictureY = 933;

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
    const FieldPlace& p = kFieldPlaces[i];
    PassportField& f = m_Fields[i];
    f.left = p.left;
    f.top = p.top;
    f.right = p.right;
    f.bottom = p.bottom;
    f.font.height = p.fontHeight;
    f.text = std::to_string(i);
  }
  for (int i = 0; i < kPassportPictureCount; ++i) m_Pictures[i] = {1, kPictureX[i], kPictureY, IDB_OUTPUT_MODE_FIRST};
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
  printer->drawImage(QRect(0, 0, pageW, pageH), form);

  const double k = static_cast<double>(form.width()) / pageW;
  printer->save();
  printer->setPen(Qt::black);
  printer->setBackgroundMode(Qt::TransparentMode);
  for (const PassportField& f : m_Fields) {
    if (!f.visible) continue;
    printer->setFont(fieldFont(f.font, static_cast<int>(f.font.height / k)));
    const QRect box(QPoint(static_cast<int>(f.left / k), static_cast<int>(f.top / k)),
                    QPoint(static_cast<int>(f.right / k) - 1, static_cast<int>(f.bottom / k) - 1));
    // One line, centred, cut at the box's edges.
    printer->setClipRect(box);
    printer->drawText(box, Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(f.text));
    printer->setClipping(false);
  }
  printer->restore();
  return TRUE;
}
