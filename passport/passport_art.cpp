#include "passport/passport_art.h"

#include <cmath>

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

namespace {

constexpr double kInchesPerMetre = 39.37007874;
constexpr int kFold = kPassportFormWidth / 2;

QFont formFont(int pixels, bool bold = false) {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPixelSize(pixels);
  f.setBold(bold);
  return f;
}

void text(QPainter& p, int x, int y, int w, int h, const char* utf8, int pixels, bool bold = false,
          int flags = Qt::AlignLeft | Qt::AlignVCenter) {
  p.setFont(formFont(pixels, bold));
  p.drawText(QRect(x, y, w, h), flags, QString::fromUtf8(utf8));
}

// A line to write on, with its caption under it.
void writingLine(QPainter& p, int left, int right, int y, const char* caption) {
  p.drawLine(left, y, right, y);
  text(p, left, y + 4, right - left, 30, caption, 22, false, Qt::AlignHCenter | Qt::AlignTop);
}

// A table of columns from x over widths, a header row and one row to fill in.
void table(QPainter& p, int x, int top, const std::initializer_list<std::pair<int, const char*>>& columns,
           int headerHeight, int rowHeight, int rows) {
  int left = x;
  for (const auto& [w, header] : columns) {
    p.drawRect(left, top, w, headerHeight);
    text(p, left + 4, top, w - 8, headerHeight, header, 24, false, Qt::AlignCenter | Qt::TextWordWrap);
    for (int r = 0; r < rows; ++r) p.drawRect(left, top + headerHeight + r * rowHeight, w, rowHeight);
    left += w;
  }
}

void drawInnerPages(QPainter& p) {
  p.setPen(QPen(Qt::black, 3));
  text(p, 90, 90, 1600, 60, "7 СВИДЕТЕЛЬСТВО О ПРИЕМКЕ", 44, true, Qt::AlignCenter);
  text(p, 90, 170, 1600, 50, "Расходомер электромагнитный исполнения", 34);
  // Boxes of the model code: nominal diameter, maximum flow, accuracy class, archive module.
  text(p, 90, 323, 120, 48, "ЭМР-", 40, true);
  for (const auto& [l, r] : {std::pair{220, 360}, {405, 570}, {615, 723}, {775, 883}}) p.drawRect(l, 318, r - l, 58);
  for (int x : {375, 585, 738}) text(p, x, 323, 30, 48, "-", 40, true, Qt::AlignCenter);
  text(p, 220, 380, 670, 30, "ДУ        Qmax        класс     архив", 22);
  text(p, 880, 323, 116, 48, "Зав. №", 32, false, Qt::AlignRight | Qt::AlignVCenter);
  p.drawLine(1001, 371, 1234, 371);
  text(p, 90, 440, 1600, 120,
       "изготовлен и принят в соответствии с обязательными требованиями государственных стандартов, "
       "действующей технической документацией и признан годным для эксплуатации.",
       30, false, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
  text(p, 90, 636, 600, 52, "Инженер ОТК", 34);
  writingLine(p, 715, 1145, 688, "фамилия, инициалы");
  writingLine(p, 1225, 1475, 688, "дата");

  text(p, 90, 770, 1600, 60, "8 СВЕДЕНИЯ О НАСТРОЙКЕ И КОНФИГУРИРОВАНИИ", 44, true, Qt::AlignCenter);
  table(p, 93, 851, {{336, "Дата"}, {357, "Вес импульса, л/имп."}, {195, "Режим F1"}, {195, "Режим F2"},
                     {204, "Прочее"}, {390, "Исполнитель"}},
        80, 52, 3);

  text(p, 90, 1450, 1600, 60, "9 СВЕДЕНИЯ О ПОВЕРКЕ", 44, true, Qt::AlignCenter);
  table(p, 90, 1530, {{290, "Дата поверки"}, {190, "Результат"}, {175, "Коэф. A"}, {175, "Коэф. B"},
                      {295, "Дата следующей поверки"}, {360, "Поверитель, подпись"}},
        80, 52, 4);
  text(p, 90, 1840, 1600, 44, "Межповерочный интервал - 4 года.", 32);

  text(p, 90, 2050, 1600, 60, "10 СВИДЕТЕЛЬСТВО ОБ УПАКОВЫВАНИИ", 44, true, Qt::AlignCenter);
  text(p, 90, 2130, 1600, 50, "Расходомер упакован согласно требованиям технической документации.", 30);
  text(p, 90, 2215, 560, 52, "Упаковку произвел", 34);
  writingLine(p, 670, 1120, 2267, "фамилия, инициалы");
  writingLine(p, 1230, 1480, 2267, "дата");
}

void drawCover(QPainter& p) {
  const int centre = kFold + kFold / 2;
  // Our mark: a pipe section with a flow wave through it.
  p.setPen(QPen(Qt::black, 14));
  p.drawEllipse(QPoint(centre, 560), 210, 210);
  QPainterPath wave;
  wave.moveTo(centre - 190, 560);
  for (int i = 1; i <= 38; ++i)
    wave.lineTo(centre - 190 + i * 10, 560 - 70 * std::sin(i * 3.14159265 / 9.5));
  p.drawPath(wave);
  p.setPen(QPen(Qt::black, 3));
  text(p, kFold + 100, 860, kFold - 200, 80, "ГИДРАМИС", 72, true, Qt::AlignCenter);
  text(p, kFold + 100, 1150, kFold - 200, 100, "РАСХОДОМЕР ЭЛЕКТРОМАГНИТНЫЙ", 70, true, Qt::AlignCenter);
  text(p, kFold + 100, 1300, kFold - 200, 90, "ПАСПОРТ", 80, true, Qt::AlignCenter);
  text(p, kFold + 100, 1420, kFold - 200, 60, "ГДМ.407000.001 ПС", 44, false, Qt::AlignCenter);
  text(p, kFold + 100, 2150, kFold - 200, 160, "Служба поддержки: приложите этот паспорт к каждому обращению.",
       32, false, Qt::AlignCenter | Qt::TextWordWrap);
}

QImage drawForm() {
  QImage form(kPassportFormWidth, kPassportFormHeight, QImage::Format_Grayscale8);
  form.fill(Qt::white);
  const int dpm = static_cast<int>(std::lround(kPassportFormDpi * kInchesPerMetre));
  form.setDotsPerMeterX(dpm);
  form.setDotsPerMeterY(dpm);
  QPainter p(&form);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  p.setPen(QPen(Qt::gray, 2, Qt::DashLine));
  p.drawLine(kFold, 0, kFold, kPassportFormHeight);
  drawInnerPages(p);
  drawCover(p);
  return form;
}

// Pictogram kinds of the output-mode table's order.
enum class Pictogram { Both, Right, Left, Step, Error };
struct PictogramRow {
  Pictogram kind;
  bool inverted;  // white on black
  int width;
};
constexpr PictogramRow kPictograms[kOutputModePictograms] = {
    {Pictogram::Both, false, 72},  {Pictogram::Both, true, 73},  {Pictogram::Right, false, 72},
    {Pictogram::Right, true, 72},  {Pictogram::Left, false, 72}, {Pictogram::Left, true, 73},
    {Pictogram::Step, false, 72},  {Pictogram::Step, true, 73},  {Pictogram::Error, true, 72},
};
constexpr int kPictogramHeight = 50;

void arrowHead(QPainter& p, int tipX, int y, int dir) {
  p.drawPolygon(QPolygon({QPoint(tipX, y), QPoint(tipX - dir * 16, y - 12), QPoint(tipX - dir * 16, y + 12)}));
}

QImage drawPictogram(const PictogramRow& row) {
  QImage img(row.width, kPictogramHeight, QImage::Format_RGB32);
  const QColor ground = row.inverted ? Qt::black : Qt::white;
  const QColor ink = row.inverted ? Qt::white : Qt::black;
  img.fill(ground);
  QPainter p(&img);
  p.setPen(QPen(ink, 5));
  p.setBrush(ink);
  const int y = kPictogramHeight / 2;
  switch (row.kind) {
    case Pictogram::Both:
      p.drawLine(22, y, row.width - 22, y);
      arrowHead(p, 6, y, -1);
      arrowHead(p, row.width - 6, y, 1);
      break;
    case Pictogram::Right:
      p.drawLine(8, y, row.width - 22, y);
      arrowHead(p, row.width - 6, y, 1);
      break;
    case Pictogram::Left:
      p.drawLine(22, y, row.width - 8, y);
      arrowHead(p, 6, y, -1);
      break;
    case Pictogram::Step:
      p.setBrush(Qt::NoBrush);
      p.drawPolyline(QPolygon({QPoint(6, 38), QPoint(36, 38), QPoint(36, 12), QPoint(row.width - 6, 12)}));
      break;
    case Pictogram::Error:
      p.setFont(formFont(30, true));
      p.drawText(img.rect(), Qt::AlignCenter, QStringLiteral("ERR"));
      break;
  }
  p.end();
  // All but the error flag are two-colour pictures.
  return row.kind == Pictogram::Error ? img : img.convertToFormat(QImage::Format_Mono);
}

}  // namespace

QImage gPassportBitmap(int id) {
  if (id == IDB_PASSPORT_FORM) {
    static const QImage form = drawForm();
    return form;
  }
  const int k = id - IDB_OUTPUT_MODE_FIRST;
  if (k < 0 || k >= kOutputModePictograms) return {};
  return drawPictogram(kPictograms[k]);
}
