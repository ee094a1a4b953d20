/*
 * Drives the password and about dialogs as a user would and checks field text, return codes and
 * captions. Tests that only inspect a dialog call OnInitDialog themselves before looking up its
 * controls. The modal test instead queues its keystrokes first, because DoModal blocks until the
 * dialog closes.
 */
#include "app/dlg_password.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/dlg_about.h"
#include "res/ids.h"
#include "window_test_support.h"

namespace {

// Finds the edit by its object name; findChild gives null when no child has it.
QLineEdit* field(QDialog& dlg) { return dlg.findChild<QLineEdit*>(gIdName(ids::IDC_PASSWORD_EDIT)); }

TEST(DlgPassword, FieldNeverHoldsMoreThanFifteenCharacters) {
  CDlgPassword dlg;
  dlg.OnInitDialog();
  QLineEdit* edit = field(dlg);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  dlg.show();
  QTest::keyClicks(edit, "123456789012345");
  EXPECT_EQ(edit->text().size(), 15);
  QTest::keyClicks(edit, "6");
  EXPECT_EQ(edit->text().toStdString(), "123456789012345");
  EXPECT_EQ(edit->cursorPosition(), 15);
  edit->clear();
  // The limit counts characters, not UTF-8 bytes: 6 + 1 + 7 + 1 = 15 are kept, and the rest of the
  // inserted text is dropped.
  edit->insert(QStringLiteral("пароль-длиннее-пятнадцати"));
  EXPECT_EQ(edit->text(), QStringLiteral("пароль-длиннее-"));
  gSaveScreenshot(&dlg, "password");
}

TEST(DlgPassword, OkReturnsTheTextAndCancelLeavesItEmpty) {
  struct {
    const char* typed;
    bool ok;
    int answer;
    const char* result;
  } rows[] = {
      {"secret", true, IDOK, "secret"},
      {"", true, IDOK, ""},
      {"secret", false, IDCANCEL, ""},
  };
  for (const auto& r : rows) {
    CDlgPassword dlg;
    // Fires once DoModal's event loop runs; the captured references stay valid because DoModal
    // returns within this iteration.
    QTimer::singleShot(0, &dlg, [&] {
      QTest::keyClicks(field(dlg), r.typed);
      QTest::keyClick(field(dlg), r.ok ? Qt::Key_Return : Qt::Key_Escape);
    });
    EXPECT_EQ(dlg.DoModal(), r.answer) << r.typed;
    // The cancelled row also types "secret", so an empty result shows that Escape discards typed
    // text.
    EXPECT_EQ(dlg.m_strPassword, r.result) << r.typed;
  }
}

TEST(DlgPassword, CaptionAndPromptAreTheDefaults) {
  CDlgPassword dlg;
  dlg.OnInitDialog();
  EXPECT_EQ(dlg.windowTitle().toStdString(), "Ввод пароля");
  EXPECT_EQ(dlg.findChild<QLabel*>(gIdName(ids::IDC_PASSWORD_LABEL))->text().toStdString(), "Пароль:");
}

TEST(DlgAbout, TitleAndVersionLine) {
  CDlgAbout about;
  about.OnInitDialog();
  EXPECT_EQ(about.windowTitle().toStdString(), "О программе");
  EXPECT_EQ(about.findChild<QLabel*>(gIdName(ids::IDC_ABOUT_VERSION))->text().toStdString(),
            "Гидрамис Конфигуратор   Version 1.01");
  about.show();
  gSaveScreenshot(&about, "about");
}

}  // namespace
