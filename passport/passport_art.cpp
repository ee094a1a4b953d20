/*
 * Paints the passport form and the output-mode pictograms in memory and hands them out by id
 * through gPassportBitmap. For the form, spans taken from the layout tables say where the boxes
 * are, and frame, writingLine and table lay black rules around them, so a field moved in the
 * layout takes its rules along; headings stand at fixed coordinates and do not follow. The
 * sections to fill in go on the left half of the sheet, the cover on the right. Text needs Qt's
 * fonts, so the application object must exist before the first request.
 */
#include "passport/passport_art.h"

#include <cmath>
#include <utility>
#include <vector>

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include "passport/passport_layout.h"

namespace {

constexpr double kInchesPerMetre = 39.37007874;
constexpr int kFold = kPassportFormWidth / 2;

// Sized in pixels, not points: a point size would follow the image's dots per metre, while the
// boxes the texts must fit are given in pixels.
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

// The form's rules are drawn pixel-exact around the fields' boxes (right and bottom lie just outside
// a box): a rule keeps two pixels off a field's box where there is room, and where two boxes nearly
// touch it narrows to the free columns between them. A picture's cell is whatever room its
// neighbours leave it.
struct Span {
  int left, top, right, bottom;
  bool field;
};
constexpr int kRule = 3;
constexpr int kRuleGap = 2;

Span fieldSpan(int field) {
  const PassportFieldPlace& f = kPassportFieldPlaces[field];
  return {f.left, f.top, f.right, f.bottom, true};
}

Span pictureSpan(int picture) {
  // Takes the full 73 pixels even for a pictogram 72 wide, so the column rules do not depend on
  // the mode shown: picture 1 spans 1052 to 1125.
  return {kPassportPictureX[picture], kPassportPictureY, kPassportPictureX[picture] + kOutputModePictureWidth,
          kPassportPictureY + kOutputModePictureHeight, false};
}

void rule(QPainter& p, int x, int y, int w, int h) { p.fillRect(x, y, w, h, Qt::black); }

// The left edge and width of the rule between two neighbouring cells.
std::pair<int, int> ruleBetween(const Span& a, const Span& b) {
  // The free columns decide. Fields 9 and 10 have 1 between them (747 to 748), which gives a
  // one-pixel rule at 747; fields 12 and 13 have 6, which gives a full rule at 378 + 1 = 379.
  const int free = b.left - a.right;
  if (free < kRule + 2) return {a.right + (free - 1) / 2, 1};
  if (free < kRule + 2 * kRuleGap) return {a.right + (free - kRule) / 2, kRule};
  // From 7 free columns on, the rule hugs a field and leaves the spare room to the picture beside
  // it: between field 8 (right 786) and picture 0 it stands at 788, between picture 1 and field 11
  // (left 1187) at 1182.
  if (a.field) return {a.right + kRuleGap, kRule};
  if (b.field) return {b.left - kRuleGap - kRule, kRule};
  // Between two pictures it goes midway: 930 + (122 - 3) / 2 = 989.
  return {a.right + (free - kRule) / 2, kRule};
}

// A box around a field, as the model code's boxes are.
void frame(QPainter& p, const Span& s) {
  const int x0 = s.left - kRuleGap - kRule, x1 = s.right + kRuleGap;
  const int y0 = s.top - kRuleGap - kRule, y1 = s.bottom + kRuleGap;
  rule(p, x0, y0, x1 + kRule - x0, kRule);
  rule(p, x0, y1, x1 + kRule - x0, kRule);
  rule(p, x0, y0, kRule, y1 + kRule - y0);
  rule(p, x1, y0, kRule, y1 + kRule - y0);
}

// A line to write on under a field, with its caption under the line.
void writingLine(QPainter& p, const Span& s, const char* caption) {
  const int y = s.bottom + kRuleGap;
  rule(p, s.left - kRuleGap - kRule, y, s.right - s.left + 2 * (kRuleGap + kRule), kRule);
  if (caption != nullptr)
    text(p, s.left, y + kRule + 4, s.right - s.left, 30, caption, 22, false, Qt::AlignHCenter | Qt::AlignTop);
}

// A table whose first row to fill in holds the cells, left to right, with a header row of titles
// above it and more rows of the same height below.
void table(QPainter& p, const std::vector<Span>& cells, const std::vector<const char*>& headers, int headerHeight,
           int moreRows) {
  // The first cell sets the height of every row, so cells must not be empty and should begin with
  // a field. For the set-up table, top 931 gives rowTop 926, bottom 983 gives a pitch of 59, and
  // two more rows give tableBottom 926 + 3 * 59 + 3 = 1106.
  const int rowTop = cells.front().top - kRuleGap - kRule;
  const int rowPitch = cells.front().bottom + kRuleGap - rowTop;
  const int headerTop = rowTop - headerHeight;
  const int tableBottom = rowTop + (moreRows + 1) * rowPitch + kRule;
  std::vector<std::pair<int, int>> columns = {{cells.front().left - kRuleGap - kRule, kRule}};
  // Cells must come left to right, because ruleBetween takes the free room as b.left - a.right.
  // Columns ends up one longer than cells, so title i fits between rules i and i + 1.
  for (size_t i = 1; i < cells.size(); ++i) columns.push_back(ruleBetween(cells[i - 1], cells[i]));
  columns.push_back({cells.back().right + kRuleGap, kRule});
  const int tableLeft = columns.front().first;
  const int tableWidth = columns.back().first + kRule - tableLeft;
  rule(p, tableLeft, headerTop, tableWidth, kRule);
  for (int r = 0; r <= moreRows + 1; ++r) rule(p, tableLeft, rowTop + r * rowPitch, tableWidth, kRule);
  for (const auto& [x, w] : columns) rule(p, x, headerTop, w, tableBottom - headerTop);
  for (size_t i = 0; i < headers.size() && i + 1 < columns.size(); ++i) {
    const int left = columns[i].first + columns[i].second;
    text(p, left + 4, headerTop + kRule, columns[i + 1].first - left - 8, headerHeight - kRule, headers[i], 24, false,
         Qt::AlignCenter | Qt::TextWordWrap);
  }
}

void drawInnerPages(QPainter& p) {
  // Text takes its colour from the pen; without this line the page would be written in the grey
  // left over from the fold line.
  p.setPen(QPen(Qt::black, kRule));
  text(p, 90, 90, 1600, 60, "7 СВИДЕТЕЛЬСТВО О ПРИЕМКЕ", 44, true, Qt::AlignCenter);
  text(p, 90, 170, 1600, 50, "Расходомер электромагнитный исполнения", 34);
  // The model code: a box each for nominal diameter, maximum flow, accuracy class and archive
  // module, joined by dashes, each with its caption under it.
  text(p, 90, 323, 120, 48, "ЭМР-", 40, true);
  const char* captions[] = {"ДУ", "Qmax", "класс", "архив"};
  for (int f = 0; f < 4; ++f) {
    const Span s = fieldSpan(f);
    frame(p, s);
    text(p, s.left, s.bottom + kRuleGap + kRule + 4, s.right - s.left, 30, captions[f], 22, false,
         Qt::AlignHCenter | Qt::AlignTop);
    if (f > 0) {
      const int dashLeft = fieldSpan(f - 1).right + kRuleGap + kRule;
      text(p, dashLeft, s.top, s.left - kRuleGap - kRule - dashLeft, s.bottom - s.top, "-", 40, true, Qt::AlignCenter);
    }
  }
  const Span serial = fieldSpan(4);
  text(p, 892, serial.top, serial.left - 12 - 892, serial.bottom - serial.top, "Зав. №", 28, false,
       Qt::AlignRight | Qt::AlignVCenter);
  writingLine(p, serial, nullptr);
  text(p, 90, 440, 1600, 120,
       "изготовлен и принят в соответствии с обязательными требованиями государственных стандартов, "
       "действующей технической документацией и признан годным для эксплуатации.",
       30, false, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
  text(p, 90, 636, 600, 52, "Инженер ОТК", 34);
  writingLine(p, fieldSpan(5), "фамилия, инициалы");
  writingLine(p, fieldSpan(6), "дата");

  text(p, 90, 770, 1600, 60, "8 СВЕДЕНИЯ О НАСТРОЙКЕ И КОНФИГУРИРОВАНИИ", 44, true, Qt::AlignCenter);
  table(p, {fieldSpan(7), fieldSpan(8), pictureSpan(0), pictureSpan(1), fieldSpan(11)},
        {"Дата", "Вес импульса, л/имп.", "Режим F1", "Режим F2", "Исполнитель"}, 80, 2);

  text(p, 90, 1450, 1600, 60, "9 СВЕДЕНИЯ О ПОВЕРКЕ", 44, true, Qt::AlignCenter);
  // Listed by place on the sheet, not by number: fields 9 and 10 stand between 13 and 14.
  table(p, {fieldSpan(12), fieldSpan(13), fieldSpan(9), fieldSpan(10), fieldSpan(14), fieldSpan(15)},
        {"Дата поверки", "Результат", "Коэф. A", "Коэф. B", "Дата следующей поверки", "Поверитель, подпись"}, 80, 2);
  // The interval is fixed text here, so it must change together with kVerificationYears, which
  // yields the next date.
  text(p, 90, 1810, 1600, 44, "Межповерочный интервал - 4 года.", 32);

  text(p, 90, 2050, 1600, 60, "10 СВИДЕТЕЛЬСТВО ОБ УПАКОВЫВАНИИ", 44, true, Qt::AlignCenter);
  text(p, 90, 2130, 1600, 50, "Расходомер упакован согласно требованиям технической документации.", 30);
  text(p, 90, 2215, 560, 52, "Упаковку произвел", 34);
  writingLine(p, fieldSpan(16), "фамилия, инициалы");
  writingLine(p, fieldSpan(17), "дата");
}

void drawCover(QPainter& p) {
  const int centre = kFold + kFold / 2;
  // Our mark: a pipe section with a flow wave through it.
  p.setPen(QPen(Qt::black, 14));
  p.drawEllipse(QPoint(centre, 560), 210, 210);
  QPainterPath wave;
  wave.moveTo(centre - 190, 560);
  // The 38 steps of 10 pixels run from 190 left of the centre to 190 right of it. The sine repeats
  // every 19 steps, so two full waves fit; y grows downward, hence the minus that makes the first
  // one rise.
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
  // 300 dots per inch come to 11811.02 per metre, rounded to 11811. CPassportForm measures the
  // barcode in inches by this resolution, so a wrong value would change its printed size.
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
// Row k answers to id IDB_OUTPUT_MODE_FIRST + k, and gOutputModeBitmap takes k from the named
// output-mode table; reordering one without the other would print the wrong pictogram.
constexpr PictogramRow kPictograms[kOutputModePictograms] = {
    {Pictogram::Both, false, 72},  {Pictogram::Both, true, 73},  {Pictogram::Right, false, 72},
    {Pictogram::Right, true, 72},  {Pictogram::Left, false, 72}, {Pictogram::Left, true, 73},
    {Pictogram::Step, false, 72},  {Pictogram::Step, true, 73},  {Pictogram::Error, true, 72},
};

// dir is 1 for a head pointing right, -1 for left. The base lies 16 pixels behind the tip, so with
// tips 6 from the edge the shafts stop at 22.
void arrowHead(QPainter& p, int tipX, int y, int dir) {
  p.drawPolygon(QPolygon({QPoint(tipX, y), QPoint(tipX - dir * 16, y - 12), QPoint(tipX - dir * 16, y + 12)}));
}

QImage drawPictogram(const PictogramRow& row) {
  QImage img(row.width, kOutputModePictureHeight, QImage::Format_RGB32);
  const QColor ground = row.inverted ? Qt::black : Qt::white;
  const QColor ink = row.inverted ? Qt::white : Qt::black;
  img.fill(ground);
  // Shape smoothing stays off, so lines and heads have just the ink and ground colours and the
  // one-bit conversion at the end loses nothing.
  QPainter p(&img);
  p.setPen(QPen(ink, 5));
  p.setBrush(ink);
  const int y = kOutputModePictureHeight / 2;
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
  // The painter would still be active at the return, so it lets go of the image before that is
  // converted or handed out.
  p.end();
  // All but the error flag are two-colour pictures.
  return row.kind == Pictogram::Error ? img : img.convertToFormat(QImage::Format_Mono);
}

}  // namespace

QImage gPassportBitmap(int id) {
  if (id == IDB_PASSPORT_FORM) {
    // Drawn on the first request and kept. QImage shares its pixels until a copy is written to, so
    // a caller can paint on the result without marking the kept form.
    static const QImage form = drawForm();
    return form;
  }
  const int k = id - IDB_OUTPUT_MODE_FIRST;
  // An id of 0, which gOutputModeBitmap gives for an unknown mode, makes k = -141 and so a null
  // image, which CPassportForm skips.
  if (k < 0 || k >= kOutputModePictograms) return {};
  return drawPictogram(kPictograms[k]);
}
