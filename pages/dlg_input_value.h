#pragma once

// Asks for one number, integer or real, with an optional range check. The caller fills the
// public members, runs DoModal and, on IDOK, reads m_nResult or m_dResult.

#include <string>

#include <QDialog>

#include "common/types.h"
#include "pages/page_ids.h"

class QLabel;
class QLineEdit;

class CDlgInputValue : public QDialog {
  Q_OBJECT

 public:
  explicit CDlgInputValue(QWidget* parent = nullptr);

  std::string m_strTitle;
  std::string m_strLabel;
  // Integer mode. Wide enough for every register the pages edit, a 32-bit unsigned one included.
  long long m_nValue = 0;
  long long m_nResult = 0;
  long long m_nMin = 0;
  long long m_nMax = 0;
  int m_bCheckRange = 0;
  // Floating-point mode.
  double m_dValue = 0;
  double m_dResult = 0;
  double m_dMin = 0;
  double m_dMax = 0;
  int m_bCheckRangeReal = 0;
  int m_bReal = 0;

  BOOL OnInitDialog();
  int DoModal();
  // OK: checks the entry; a refused one keeps the dialog open with its message.
  void OnOK();
  void OnChangeEdit();

  QLineEdit* Edit() const { return m_pEdit; }

 public slots:
  void accept() override;

 private:
  BOOL TakeInteger(const std::string& text);
  BOOL TakeReal(const std::string& text);
  void Inform(const std::string& text);

  QLabel* m_pLabel = nullptr;
  QLineEdit* m_pEdit = nullptr;
};
