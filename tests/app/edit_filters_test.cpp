#include "app/edit_filters.h"

#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

const char kDigits[] = "0123456789";
const char kSigned[] = "0123456789-";
const char kReal[] = "0123456789.-";

// An edit wired as the dialogs wire theirs: the filter runs at every change of the text, so each
// removal it makes runs it again.
struct FilteredEdit {
  QLineEdit edit;
  int intValue = -999;
  float floatValue = -999.0f;

  FilteredEdit(const char* accepted, int limit, bool real) {
    QObject::connect(&edit, &QLineEdit::textChanged, [this, accepted, limit, real] {
      if (real)
        FilterFloatEdit(&edit, floatValue, static_cast<int>(strlen(accepted)), accepted, limit);
      else
        FilterIntEdit(&edit, intValue, static_cast<int>(strlen(accepted)), accepted, limit);
    });
  }
};

// What the user sees after typing: each row types its text into the field in one go.
TEST(EditFilters, CorrectTheTextToAValidNumber) {
  struct {
    const char* accepted;
    int limit;
    bool real;
    const char* typed;
    const char* kept;
  } rows[] = {
      {kDigits, 3, false, "12a4", "124"},
      {kDigits, 3, false, "12345", "123"},
      {kDigits, -1, false, "1x2y3z", "123"},
      {kSigned, -1, false, "-5", "-5"},
      {kSigned, -1, false, "5-", "5"},
      {kSigned, -1, false, "--5", "-5"},
      {kDigits, -1, false, "-5", "5"},
      {kReal, -1, true, "1.2.3", "1.23"},
      {kReal, -1, true, "-0.5", "-0.5"},
      {kReal, 2, true, "3.14159", "3.14"},
      {kReal, -1, true, "1,5", "1.5"},
      {kReal, -1, true, "1.5,2", "1.52"},
      {kReal, -1, true, "1,2,3", "1.23"},
      {kDigits, -1, false, "1,5", "15"},
      {"0123456789.", -1, true, "-2.5", "2.5"},
  };
  for (const auto& r : rows) {
    FilteredEdit f(r.accepted, r.limit, r.real);
    f.edit.setText(QString::fromUtf8(r.typed));
    EXPECT_EQ(f.edit.text().toStdString(), r.kept) << r.typed;
  }
}

// One call removes one bad character and reports the value the text had before it.
TEST(EditFilters, OneCallRemovesOneCharacterAndReportsTheValueBefore) {
  QLineEdit edit;
  edit.setText("12a4b");
  int value = 0;
  FilterIntEdit(&edit, value, 10, kDigits, -1);
  EXPECT_EQ(value, 12);
  EXPECT_EQ(edit.text().toStdString(), "124b");
  edit.setText("1.2.3");
  float real = 0;
  FilterFloatEdit(&edit, real, 12, kReal, -1);
  EXPECT_FLOAT_EQ(real, 1.2f);
  EXPECT_EQ(edit.text().toStdString(), "1.23");
}

// A rejected character typed at the end leaves the caret at the end; one typed in the middle
// leaves it after the character that followed it.
TEST(EditFilters, CaretGoesBackWhereItWas) {
  struct {
    const char* before;
    int at;
    const char* insert;
    int caret;
  } rows[] = {
      {"12", 2, "a", 2},
      {"123", 1, "x", 2},
  };
  for (const auto& r : rows) {
    FilteredEdit f(kDigits, -1, false);
    f.edit.setText(r.before);
    f.edit.setCursorPosition(r.at);
    f.edit.insert(r.insert);
    EXPECT_EQ(f.edit.text().toStdString(), r.before);
    EXPECT_EQ(f.edit.cursorPosition(), r.caret) << r.before << " + " << r.insert;
  }
}

}  // namespace
