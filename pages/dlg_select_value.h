#pragma once

// Asks for a choice from one or two lists of named codes. The caller fills the lists and the
// initial codes, runs DoModal and, on IDOK, reads m_nSelected.

#include <string>

#include <QDialog>

#include "common/types.h"
#include "pages/plain/named_values.h"
#include "pages/page_ids.h"

class QComboBox;
class QLabel;

inline constexpr const char* kTextNotSelected = "Не выбрано значение из списка %d";

class CDlgSelectValue : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kMaxLists = 2;

  explicit CDlgSelectValue(QWidget* parent = nullptr);

  std::string m_strTitle;
  std::string m_strLabel1;
  std::string m_strLabel2;
  CNamedValueArray m_arrLists[kMaxLists];
  int m_nInit[kMaxLists] = {};
  int m_nSelected[kMaxLists] = {};
  int m_nLists = kMaxLists;

  BOOL OnInitDialog();
  int DoModal();
  void OnOK();

  QComboBox* Combo(int list) const { return list == 0 ? m_pCombo1 : m_pCombo2; }

 public slots:
  void accept() override;

 private:
  QComboBox* m_pCombo2 = nullptr;
  QComboBox* m_pCombo1 = nullptr;
  QLabel* m_pLabel2 = nullptr;
  QLabel* m_pLabel1 = nullptr;
};
