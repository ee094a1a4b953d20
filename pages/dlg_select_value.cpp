/*
 * Shows lists of named codes and returns the code chosen in each. DoModal fills the combos from
 * the caller's arrays, and accept() leads to OnOK, which checks every list in use before it closes
 * the dialog. Items are added in array order, so a combo index is also the array index.
 */
#include "pages/dlg_select_value.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "app/message_box.h"
#include "common/str_format.h"
#include "pages/dialog_buttons.h"
#include "res/ids.h"

CDlgSelectValue::CDlgSelectValue(QWidget* parent) : QDialog(parent) {
  setObjectName(gIdName(IDD_SELECT_VALUE));
  setWindowTitle(QString::fromUtf8(kEntryDialogCaption));
  m_pLabel1 = new QLabel(this);
  m_pLabel1->setObjectName(gIdName(IDC_SELECT_LABEL1));
  m_pCombo1 = new QComboBox(this);
  m_pCombo1->setObjectName(gIdName(IDC_SELECT_COMBO1));
  // The second list is there for callers with two codes; it stays hidden, as the dialog was drawn.
  m_pLabel2 = new QLabel(this);
  m_pLabel2->setObjectName(gIdName(IDC_SELECT_LABEL2));
  m_pLabel2->hide();
  m_pCombo2 = new QComboBox(this);
  m_pCombo2->setObjectName(gIdName(IDC_SELECT_COMBO2));
  m_pCombo2->hide();
  QDialogButtonBox* buttons = gOkCancelButtons(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pLabel1);
  layout->addWidget(m_pCombo1);
  layout->addWidget(m_pLabel2);
  layout->addWidget(m_pCombo2);
  layout->addWidget(buttons);
  resize(300, 120);
}

BOOL CDlgSelectValue::OnInitDialog() {
  setWindowTitle(QString::fromStdString(m_strTitle));
  m_pLabel1->setText(QString::fromStdString(m_strLabel1));
  m_pLabel2->setText(QString::fromStdString(m_strLabel2));
  // Held within 1 and kMaxLists: 0 becomes 1 and 5 becomes 2. It is stored back because OnOK loops
  // over the same count.
  m_nLists = m_nLists < 1 ? 1 : m_nLists > kMaxLists ? kMaxLists : m_nLists;
  // Both are disabled first, so a repeated run with fewer lists doesn't leave the unused one
  // enabled.
  m_pCombo1->setEnabled(false);
  m_pCombo2->setEnabled(false);
  for (int list = 0; list < m_nLists; ++list) {
    QComboBox* combo = Combo(list);
    combo->clear();
    combo->setEnabled(true);
    for (const CNamedValue& item : m_arrLists[list]) combo->addItem(QString::fromStdString(item.name));
    combo->setCurrentIndex(m_arrLists[list].FindFirst(m_nInit[list]));
  }
  return TRUE;
}

int CDlgSelectValue::DoModal() {
  OnInitDialog();
  return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDlgSelectValue::accept() { OnOK(); }

void CDlgSelectValue::OnOK() {
  for (int list = 0; list < m_nLists; ++list) {
    const int index = Combo(list)->currentIndex();
    // An empty combo, or one without a choice, has the index -1 and is refused here. The message
    // counts lists from 1.
    if (index < 0 || index >= m_arrLists[list].GetSize()) {
      gMessageBox(this, gFormat(kTextNotSelected, list + 1), kCaptionInfo, MB_OK | MB_ICONINFORMATION);
      return;
    }
    // The first code may already be stored when the second list is refused, so m_nSelected counts
    // only after IDOK.
    m_nSelected[list] = m_arrLists[list][index].value;
  }
  QDialog::accept();
}
