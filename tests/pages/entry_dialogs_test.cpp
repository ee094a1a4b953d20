// The entry dialogs: what they show, what they accept, and the messages that keep them open.

#include <limits>

#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimeEdit>
#include <gtest/gtest.h>

#include "app/window_test_support.h"
#include "pages/dlg_date_time.h"
#include "pages/dlg_input_value.h"
#include "pages/dlg_select_value.h"
#include "res/ids.h"

namespace {

// Both entry dialogs refuse with this one style. The tests compare it whole, so an added button or
// another icon fails them.
constexpr UINT kInfoBox = MB_OK | MB_ICONINFORMATION;

// The dialog opened as DoModal opens it, without its modal loop.
void open(CDlgInputValue& dlg) {
  // The caller fills the dialog's members before this call, since title, label and initial text
  // are taken from them on opening.
  dlg.OnInitDialog();
  dlg.show();
}

// Types text into the field key by key, as the user does, and presses OK.
bool typeAndOk(CDlgInputValue& dlg, const char* text) {
  // The open field already shows an initial value, and typed keys would join it. Keys are sent one
  // at a time so that the field's filter meets each character as it arrives.
  dlg.Edit()->clear();
  QTest::keyClicks(dlg.Edit(), QString::fromUtf8(text));
  dlg.OnOK();
  // A refusal leaves result() at QDialog's initial Rejected. On a dialog used twice, the refused
  // text must therefore come before the accepted one, or an old Accepted would be read.
  return dlg.result() == QDialog::Accepted;
}

TEST(InputValue, ShowsTitleLabelAndInitialValue) {
  struct Case {
    // Picks which of n and d the dialog shows; the other is set but plays no part.
    int real;
    long long n;
    // Values with an f suffix are floats widened to double. 1234.5677f is really
    // 1234.5677490234375, so six decimals give 1234.567749 and still read back as that float. 1.0f
    // / 3 cut to 0.333333 would read back as a different float, so it needs 0.33333334.
    double d;
    const char* text;
  } cases[] = {
      {0, 17, 0, "17"},
      {0, 4294967295LL, 0, "4294967295"},
      // A real opens as the lists show it wherever that text reads back as the same value...
      {1, 0, 0.5, "0.5"},
      {1, 0, 100.0f, "100.0"},
      {1, 0, 0.0f, "0.0"},
      {1, 0, -3.25f, "-3.25"},
      {1, 0, 1234.5677f, "1234.567749"},
      {1, 0, 123456789.0f, "123456792.0"},
      {1, 0, -1.1f, "-1.1"},
      // ...and whole where that text would write another value: no cut digits, no noise taken
      // for zero, no width marker.
      {1, 0, 0.012345678f, "0.012345678"},
      {1, 0, 1.0f / 3, "0.33333334"},
      {1, 0, 3e-8f, "0.00000003"},
      {1, 0, 1e20f, "100000000000000000000"},
      {1, 0, 123456789.1234567, "123456789.1234567"},
  };
  for (const Case& c : cases) {
    CDlgInputValue dlg;
    dlg.m_strTitle = "Ввод значения";
    dlg.m_strLabel = "Сетевой адрес";
    dlg.m_bReal = c.real;
    dlg.m_nValue = c.n;
    dlg.m_dValue = c.d;
    open(dlg);
    EXPECT_EQ(dlg.windowTitle().toStdString(), "Ввод значения");
    EXPECT_EQ(dlg.findChild<QLabel*>(gIdName(IDC_INPUT_LABEL))->text().toStdString(), "Сетевой адрес");
    EXPECT_EQ(dlg.Edit()->text().toStdString(), c.text) << c.d;
  }
}

// Both limits belong to the range: 0 and 255 pass, -1 and 256 do not. The twenty-digit number
// exceeds even a 64-bit integer and must be reported as out of range, not wrapped into it. A lone
// minus counts as nothing entered.
TEST(InputValue, IntegerRangeCheck) {
  struct Case {
    const char* text;
    bool accepted;
    long long result;
    const char* message;
  } cases[] = {
      {"255", true, 255, nullptr},
      {"0", true, 0, nullptr},
      {"-1", false, 0, "Значение параметра выходит за пределы разрешенного диапазона (0 - 255)"},
      {"256", false, 0, "Значение параметра выходит за пределы разрешенного диапазона (0 - 255)"},
      {"99999999999999999999", false, 0, "Значение параметра выходит за пределы разрешенного диапазона (0 - 255)"},
      {"-", false, 0, "Не введено значение параметра"},
      {"", false, 0, "Не введено значение параметра"},
  };
  for (const Case& c : cases) {
    // A recorder for each row, so the message count below starts from zero.
    CBoxRecorder boxes;
    CDlgInputValue dlg;
    dlg.m_bCheckRange = 1;
    dlg.m_nMin = 0;
    dlg.m_nMax = 255;
    open(dlg);
    EXPECT_EQ(typeAndOk(dlg, c.text), c.accepted) << c.text;
    if (c.accepted) {
      EXPECT_EQ(dlg.m_nResult, c.result) << c.text;
      EXPECT_TRUE(boxes.boxes.empty()) << c.text;
    } else {
      EXPECT_TRUE(dlg.isVisible()) << c.text << ": the dialog stays open";
      ASSERT_EQ(boxes.boxes.size(), 1u) << c.text;
      EXPECT_EQ(boxes.boxes[0].text, c.message);
      EXPECT_EQ(boxes.boxes[0].caption, "Информация");
      EXPECT_EQ(boxes.boxes[0].type, kInfoBox);
    }
  }
}

// 4294967295 and -2147483649 both lie outside a signed 32-bit integer, so they pass only if the
// value is held wider. Switching the range check off does not excuse an empty field or a lone
// minus: these still bring one message.
TEST(InputValue, WithoutRangeCheckTheWholeWideRangeIsTaken) {
  struct Case {
    int real;
    const char* text;
    bool accepted;
  } cases[] = {
      {0, "4294967295", true},
      {0, "-2147483649", true},
      {0, "-", false},
      {1, "-1e", true},  // the letter is filtered away as it is typed
      {1, "123456789012.5", true},
      {1, "-", false},
      {1, "", false},
  };
  for (const Case& c : cases) {
    CBoxRecorder boxes;
    CDlgInputValue dlg;
    dlg.m_bReal = c.real;
    open(dlg);
    EXPECT_EQ(typeAndOk(dlg, c.text), c.accepted) << c.text;
    EXPECT_EQ(boxes.boxes.size(), c.accepted ? 0u : 1u) << c.text;
  }
  // The rows above prove acceptance only. This one proves the value survives; cut to a signed
  // 32-bit integer it would be -1.
  CDlgInputValue wide;
  open(wide);
  ASSERT_TRUE(typeAndOk(wide, "4294967295"));
  EXPECT_EQ(wide.m_nResult, 4294967295LL);
}

TEST(InputValue, RealRangeMessageRendersItsLimits) {
  CBoxRecorder boxes;
  CDlgInputValue dlg;
  dlg.m_bReal = 1;
  // Reals have their own switch and limits, apart from m_bCheckRange, m_nMin and m_nMax for
  // integers.
  dlg.m_bCheckRangeReal = 1;
  dlg.m_dMin = -1.5;
  dlg.m_dMax = 2.25;
  open(dlg);
  EXPECT_FALSE(typeAndOk(dlg, "2.26"));
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Значение параметра выходит за пределы разрешенного диапазона (-1.5 - 2.25)");
  // Exactly the lower limit, so it is accepted. The total of two messages further down also shows
  // that this attempt raised none.
  EXPECT_TRUE(typeAndOk(dlg, "-1.5"));
  EXPECT_DOUBLE_EQ(dlg.m_dResult, -1.5);

  // The limits of a 32-bit float stay readable.
  CDlgInputValue wide;
  wide.m_bReal = 1;
  wide.m_bCheckRangeReal = 1;
  wide.m_dMin = -std::numeric_limits<float>::max();
  wide.m_dMax = std::numeric_limits<float>::max();
  open(wide);
  // Beyond the largest float but well within a double, so the number is read correctly and it is
  // the range that refuses it.
  EXPECT_FALSE(typeAndOk(wide, "1000000000000000000000000000000000000000"));
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[1].text,
            "Значение параметра выходит за пределы разрешенного диапазона (-3.40282e+38 - 3.40282e+38)");
}

// The numeric keypad of a decimal-comma layout gives "," for the point: the value is the one the
// engineer meant, not its digits run together.
TEST(InputValue, CommaTypedForThePointGivesTheRealNumber) {
  CDlgInputValue dlg;
  dlg.m_bReal = 1;
  open(dlg);
  // If the comma were merely dropped, the field would hold 075, a hundred times the value meant.
  EXPECT_TRUE(typeAndOk(dlg, "0,75"));
  EXPECT_EQ(dlg.Edit()->text().toStdString(), "0.75");
  EXPECT_DOUBLE_EQ(dlg.m_dResult, 0.75);
}

// A minus is kept only as the first character and a point only once, in a real. A refused
// character leaves the rest in place: "-12.5" typed as an integer becomes -125, and in "x-1,5" the
// x never enters, so the minus still comes first.
TEST(InputValue, FilterKeepsTheFieldANumber) {
  struct Case {
    int real;
    const char* typed;
    const char* shown;
  } cases[] = {
      {0, "12a3", "123"},
      {0, "1-2", "12"},
      {0, "-12.5", "-125"},
      {1, "1.2.5", "1.25"},
      {1, "x-1,5", "-1.5"},
      {1, "0,75", "0.75"},
      {1, ",5,", ".5"},
  };
  for (const Case& c : cases) {
    CDlgInputValue dlg;
    dlg.m_bReal = c.real;
    open(dlg);
    dlg.Edit()->clear();
    QTest::keyClicks(dlg.Edit(), QString::fromUtf8(c.typed));
    EXPECT_EQ(dlg.Edit()->text().toStdString(), c.shown) << c.typed;
  }
}

// The 7 in the field would be accepted by OK, so the untouched 42 shows that results are written
// on OK and not while editing.
TEST(InputValue, CancelLeavesTheResults) {
  CDlgInputValue dlg;
  dlg.m_nResult = 42;
  open(dlg);
  dlg.Edit()->setText(QStringLiteral("7"));
  dlg.reject();
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_EQ(dlg.m_nResult, 42);
}

TEST(SelectValue, InitialChoiceAndTheMessageWithoutOne) {
  CBoxRecorder boxes;
  CDlgSelectValue dlg;
  dlg.m_strTitle = "Ввод значения";
  dlg.m_arrLists[0] = {{"40", 40}, {"60", 60}, {"80", 80}};
  dlg.m_arrLists[1] = {{"выкл.", 0}, {"вкл.", 1}};
  // The initial choice is matched by an item's value, not its position: 60 is the item at index 1.
  // A value without an item, like the 5 below, leaves the list with nothing chosen.
  dlg.m_nInit[0] = 60;
  dlg.m_nInit[1] = 5;  // no such item
  dlg.OnInitDialog();
  dlg.show();
  EXPECT_EQ(dlg.Combo(0)->currentText().toStdString(), "60");
  EXPECT_EQ(dlg.Combo(1)->currentIndex(), -1);
  EXPECT_TRUE(dlg.Combo(1)->isEnabled());
  EXPECT_FALSE(dlg.Combo(1)->isVisible()) << "the second list stays hidden";
  // The hidden second list still has to have a choice, because it is in use. The message counts
  // lists from 1, so Combo(1) is list 2.
  dlg.OnOK();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Не выбрано значение из списка 2");
  EXPECT_EQ(boxes.boxes[0].type, kInfoBox);
  EXPECT_TRUE(dlg.isVisible());
  dlg.Combo(1)->setCurrentIndex(1);
  dlg.OnOK();
  EXPECT_EQ(dlg.result(), QDialog::Accepted);
  EXPECT_EQ(dlg.m_nSelected[0], 60);
  EXPECT_EQ(dlg.m_nSelected[1], 1);
}

TEST(SelectValue, OneListInUseLeavesTheOtherDisabled) {
  CBoxRecorder boxes;
  CDlgSelectValue dlg;
  dlg.m_arrLists[0] = {{"A", 65}, {"B", 66}};
  dlg.m_nLists = 0;  // clamped to one list
  dlg.OnInitDialog();
  // OnInitDialog itself corrects the count, so the member can be read back afterwards.
  EXPECT_EQ(dlg.m_nLists, 1);
  EXPECT_FALSE(dlg.Combo(1)->isEnabled());
  dlg.OnOK();
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Не выбрано значение из списка 1");
  dlg.Combo(0)->setCurrentIndex(1);
  dlg.OnOK();
  // The result is the value paired with the chosen text, here 66 for "B", not its index 1.
  EXPECT_EQ(dlg.m_nSelected[0], 66);
}

TEST(DateTime, ShowsTheDateInAndReturnsTheYearAfter2000) {
  CDlgDateTime dlg;
  // Day, month, year after 2000, hour, minute, second: 15 stands for 2015. The output uses the
  // same layout, so an unchanged dialog must return the same six bytes.
  const BYTE in[6] = {18, 12, 15, 23, 59, 30};
  std::copy(in, in + 6, dlg.m_DateIn);
  dlg.OnInitDialog();
  EXPECT_EQ(dlg.windowTitle().toStdString(), "Ввод значения");
  EXPECT_EQ(dlg.DatePicker()->date(), QDate(2015, 12, 18));
  EXPECT_EQ(dlg.TimePicker()->time(), QTime(23, 59, 30));
  dlg.OnOK();
  EXPECT_EQ(std::vector<BYTE>(dlg.m_DateOut, dlg.m_DateOut + 6), std::vector<BYTE>(in, in + 6));
}

TEST(DateTime, NowButtonSetsBothPickers) {
  CDlgDateTime dlg;
  // Midnight on 1 January 2000, far enough back that a picker the button failed to set breaks the
  // lower bound.
  const BYTE in[6] = {1, 1, 0, 0, 0, 0};
  std::copy(in, in + 6, dlg.m_DateIn);
  dlg.OnInitDialog();
  const QDateTime before = QDateTime::currentDateTime();
  QTest::mouseClick(dlg.findChild<QWidget*>(gIdName(IDC_DATE_TIME_NOW)), Qt::LeftButton);
  const QDateTime after = QDateTime::currentDateTime();
  const QDateTime shown(dlg.DatePicker()->date(), dlg.TimePicker()->time());
  // The pickers may drop the fraction of a second: a click at 12:00:00.7 can show 12:00:00, which
  // is earlier than the moment taken before it. One second covers that.
  EXPECT_GE(shown, before.addSecs(-1));
  EXPECT_LE(shown, after);
}

}  // namespace
