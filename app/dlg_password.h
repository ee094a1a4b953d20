#pragma once

// Asks for one short text: the meter's password, or a service command code. The field masks what
// is typed and never holds more than 15 characters.

#include <string>

#include <QDialog>

#include "common/types.h"

class QLabel;
class QLineEdit;

class CDlgPassword : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kMaxLength = 15;

  explicit CDlgPassword(QWidget* parent = nullptr);

  // Valid after the dialog ended with Accepted; empty otherwise.
  std::string m_strPassword;
  std::string m_strCaption = "Ввод пароля";
  std::string m_strLabel = "Пароль:";

  BOOL OnInitDialog();
  int DoModal();

 public slots:
  void accept() override;

 private:
  void OnChangeText();

  QLabel* m_pLabel = nullptr;
  QLineEdit* m_pEdit = nullptr;
};
