// The printed passport page: the barcode and the pictures on the form picture, and the field texts
// placed and scaled onto the page.

#include "passport/passport_form.h"

#include <algorithm>
#include <vector>

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "passport/passport_art.h"

namespace {

QImage formPicture() { return gPassportBitmap(IDB_PASSPORT_FORM).convertToFormat(QImage::Format_RGB32); }

bool dark(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; }

// Widths of the alternating bars and spaces of row y from x0 on, over a span.
std::vector<int> runs(const QImage& img, int x0, int y, int span) {
  std::vector<int> out;
  bool last = false;
  for (int x = x0; x < x0 + span; ++x) {
    const bool d = dark(img, x, y);
    if (out.empty() || d != last) {
      out.push_back(0);
      last = d;
    }
    ++out.back();
  }
  return out;
}

// Some row of [y0, y1) is dark from x0 to x1 (a column, with across false).
bool ruleWithin(const QImage& img, int y0, int y1, int x0, int x1, bool across = true) {
  for (int a = y0; a < y1; ++a) {
    bool whole = true;
    for (int b = x0; b < x1 && whole; ++b) whole = across ? dark(img, b, a) : dark(img, a, b);
    if (whole) return true;
  }
  return false;
}

}  // namespace

TEST(PassportArt, PicturesOfTheForm) {
  const QImage form = gPassportBitmap(IDB_PASSPORT_FORM);
  EXPECT_EQ(form.size(), QSize(3508, 2479));
  EXPECT_EQ(form.depth(), 8);
  EXPECT_NEAR(form.dotsPerMeterX() / 39.37, 300, 1);
  for (int k = 0; k < kOutputModePictograms; ++k) {
    const QImage p = gPassportBitmap(IDB_OUTPUT_MODE_FIRST + k);
    const int width = (k == 1 || k == 5 || k == 7) ? 73 : 72;
    EXPECT_EQ(p.size(), QSize(width, 50)) << k;
    EXPECT_EQ(p.depth() == 1, k != 8) << "monochrome but the error flag: " << k;
  }
  EXPECT_TRUE(gPassportBitmap(140).isNull());
  EXPECT_TRUE(gPassportBitmap(150).isNull());
}

// The form's art follows the field layout: every field has a box of its own (or a line to write
// on), free of the form's ink; each box of the model code has its caption under it; and the
// output-mode pictures sit in their cells without covering a rule of the table.
TEST(PassportArt, EveryFieldHasItsOwnBox) {
  const QImage img = formPicture();
  constexpr int kNear = 6;
  const std::vector<int> writtenOnALine = {4, 5, 6, 16, 17};
  for (int f = 0; f < kPassportFieldCount; ++f) {
    const PassportFieldPlace& b = kPassportFieldPlaces[f];
    for (int y = b.top; y < b.bottom; ++y)
      for (int x = b.left; x < b.right; ++x) ASSERT_FALSE(dark(img, x, y)) << "field " << f << " at " << x << "," << y;
    EXPECT_TRUE(ruleWithin(img, b.bottom, b.bottom + kNear, b.left, b.right)) << "a line under field " << f;
    if (std::find(writtenOnALine.begin(), writtenOnALine.end(), f) != writtenOnALine.end()) continue;
    EXPECT_TRUE(ruleWithin(img, b.top - kNear, b.top, b.left, b.right)) << "a line over field " << f;
    EXPECT_TRUE(ruleWithin(img, b.left - kNear, b.left, b.top, b.bottom, false)) << "a line left of field " << f;
    EXPECT_TRUE(ruleWithin(img, b.right, b.right + kNear, b.top, b.bottom, false)) << "a line right of field " << f;
  }
  for (int f = 0; f < 4; ++f) {
    const PassportFieldPlace& b = kPassportFieldPlaces[f];
    int ink = 0;
    for (int y = b.bottom + kNear; y < b.bottom + 40; ++y)
      for (int x = b.left; x < b.right; ++x) ink += dark(img, x, y) ? 1 : 0;
    EXPECT_GT(ink, 20) << "the caption under box " << f;
  }
  // The first row of the set-up table: its rules run unbroken over both pictures' cells.
  CPassportForm form;
  form.m_Pictures[0].bitmapId = IDB_OUTPUT_MODE_FIRST + 1;  // white on black, the widest
  form.m_Pictures[1].bitmapId = IDB_OUTPUT_MODE_FIRST + 2;  // black on white
  QImage withPictures = img.copy();
  form.DrawPictures(withPictures);
  const PassportFieldPlace& row = kPassportFieldPlaces[7];
  const int tableRight = kPassportFieldPlaces[11].right;
  EXPECT_TRUE(ruleWithin(withPictures, row.top - kNear, row.top, row.left, tableRight));
  EXPECT_TRUE(ruleWithin(withPictures, row.bottom, row.bottom + kNear, row.left, tableRight));
}

TEST(PassportForm, BarcodeOfTheSerialNumberAtItsSize) {
  CPassportForm form;
  form.m_Fields[kPassportSerialField].text = "000123";
  QImage img = formPicture();
  form.DrawPictures(img);
  // 0.25 inch high and 256 pixels wide at the form's 300 dots per inch, whatever the printer.
  for (int y : {280, 300, 354}) {
    const std::vector<int> r = runs(img, kBarcodeX, y, 256);
    EXPECT_EQ(r.size(), 8u * 10u) << y;  // nine elements and a gap for each of *000123*
    EXPECT_EQ(r.front(), 2) << "a narrow bar starts the symbol";
  }
  EXPECT_FALSE(dark(img, kBarcodeX, 279));
  EXPECT_FALSE(dark(img, kBarcodeX, 355));
  EXPECT_FALSE(dark(img, kBarcodeX + 256, 300));
}

TEST(PassportForm, PicturesShowOnlyWhenVisible) {
  CPassportForm form;
  form.m_Fields[kPassportSerialField].text = "";
  form.m_Pictures[0].bitmapId = IDB_OUTPUT_MODE_FIRST + 2;  // forward flow: a black arrow on white
  form.m_Pictures[1].visible = 0;
  QImage img = formPicture();
  const QImage before = img.copy();
  form.DrawPictures(img);
  const QImage arrow = gPassportBitmap(IDB_OUTPUT_MODE_FIRST + 2).convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(img.copy(857, 933, arrow.width(), arrow.height()), arrow);
  EXPECT_EQ(img.copy(1052, 933, 73, 50), before.copy(1052, 933, 73, 50)) << "the hidden picture's cell stays empty";
}

TEST(PassportForm, TextsStayInTheirBoxesAtThePrintersScale) {
  // Half the form's resolution: every position is divided by 2.
  auto page = [](const std::string& text) {
    QImage img(1754, 1240, QImage::Format_RGB32);
    img.fill(Qt::white);
    CPassportForm form;
    for (PassportField& f : form.m_Fields) f.text = "";
    form.m_Fields[0].text = text;
    QPainter p(&img);
    EXPECT_EQ(form.PrintPage(&p), TRUE);
    p.end();
    return img;
  };
  const QImage empty = page("");
  const QImage written = page("WWWWWWWWWWWWWWWWWWWWWWWWWWWW");
  const QRect box(110, 161, 70, 24);  // (220, 323, 360, 371) / 2
  int inside = 0;
  int outside = 0;
  for (int y = 0; y < empty.height(); ++y)
    for (int x = 0; x < empty.width(); ++x)
      if (empty.pixel(x, y) != written.pixel(x, y)) (box.contains(x, y) ? inside : outside)++;
  EXPECT_GT(inside, 100);
  EXPECT_EQ(outside, 0) << "a long text is cut at its box";
}
