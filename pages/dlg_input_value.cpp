#include "pages/dlg_input_value.h"

#include <limits>

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/edit_filters.h"
#include "app/message_box.h"
#include "common/format.h"
#include "common/str_format.h"
#include "pages/dialog_buttons.h"
#include "pages/plain/value_entry.h"
#include "res/ids.h"

namespace {

constexpr const char* kIntChars = "0123456789-";
// Equals the length of kIntChars: ten digits and the minus make 11. The real set adds the point
// and has 12. A string and its count must change together.
constexpr int kIntCharCount = 11;
constexpr const char* kRealChars = "0123456789.-";
constexpr int kRealCharCount = 12;

// The limits of the range message, readable at any magnitude.
std::string limitText(double x) { return gFormat("%g", x); }

}  // namespace

CDlgInputValue::CDlgInputValue(QWidget* parent) : QDialog(parent) {
  setObjectName(gIdName(IDD_INPUT_VALUE));
  m_pLabel = new QLabel(this);
  m_pLabel->setObjectName(gIdName(IDC_INPUT_LABEL));
  m_pEdit = new QLineEdit(this);
  m_pEdit->setObjectName(gIdName(IDC_INPUT_EDIT));
  QDialogButtonBox* buttons = gOkCancelButtons(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pLabel);
  layout->addWidget(m_pEdit);
  layout->addWidget(buttons);
  resize(300, 110);
  connect(m_pEdit, &QLineEdit::textChanged, this, &CDlgInputValue::OnChangeEdit);
}

BOOL CDlgInputValue::OnInitDialog() {
  setWindowTitle(QString::fromStdString(m_strTitle));
  m_pLabel->setText(QString::fromStdString(m_strLabel));
  // A text that reads back as the value itself: OK without typing writes what the meter holds.
  const std::string text = m_bReal ? gFormatEntryNumber(m_dValue) : gFormat("%lld", m_nValue);
  m_pEdit->setText(QString::fromStdString(text));
  m_pEdit->selectAll();
  m_pEdit->setFocus();
  return TRUE;
}

int CDlgInputValue::DoModal() {
  OnInitDialog();
  return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// The filters need a variable to write to, but the number put there is dropped. The result comes
// from the text, which OnOK reads again at full width.
void CDlgInputValue::OnChangeEdit() {
  if (m_bReal) {
    float value = 0;
    FilterFloatEdit(m_pEdit, value, kRealCharCount, kRealChars, -1);
  } else {
    int value = 0;
    FilterIntEdit(m_pEdit, value, kIntCharCount, kIntChars, -1);
  }
}

// Without this override QDialog would close on OK before the entry is checked.
void CDlgInputValue::accept() { OnOK(); }

void CDlgInputValue::OnOK() {
  const std::string text = m_pEdit->text().toStdString();
  const BOOL taken = m_bReal ? TakeReal(text) : TakeInteger(text);
  // The base version is named explicitly: a plain accept() would come back to OnOK and never end.
  if (taken) QDialog::accept();
}

BOOL CDlgInputValue::TakeInteger(const std::string& text) {
  long long value = 0;
  const EntryRead r = gReadIntEntry(text, &value);
  if (r == EntryRead::kNoNumber) {
    Inform(kTextNoNumber);
    return FALSE;
  }
  // With the check off the type's own limits stand in, so the message below still has two numbers
  // to show. The limits are inclusive: with 0 and 100, an entry of 100 passes and 101 is refused.
  const long long lo = m_bCheckRange ? m_nMin : std::numeric_limits<long long>::min();
  const long long hi = m_bCheckRange ? m_nMax : std::numeric_limits<long long>::max();
  if (r == EntryRead::kOutOfRange || value < lo || value > hi) {
    Inform(gFormat(kTextOutOfRangeInt, lo, hi));
    return FALSE;
  }
  m_nResult = value;
  return TRUE;
}

BOOL CDlgInputValue::TakeReal(const std::string& text) {
  double value = 0;
  const EntryRead r = gReadRealEntry(text, &value);
  if (r == EntryRead::kNoNumber) {
    Inform(kTextNoNumber);
    return FALSE;
  }
  // The lowest double is -max(); min() would be the smallest positive normal value and would
  // refuse zero and negatives.
  const double lo = m_bCheckRangeReal ? m_dMin : -std::numeric_limits<double>::max();
  const double hi = m_bCheckRangeReal ? m_dMax : std::numeric_limits<double>::max();
  if (r == EntryRead::kOutOfRange || value < lo || value > hi) {
    Inform(gFormat(kTextOutOfRangeReal, limitText(lo).c_str(), limitText(hi).c_str()));
    return FALSE;
  }
  m_dResult = value;
  return TRUE;
}

void CDlgInputValue::Inform(const std::string& text) {
  gMessageBox(this, text, kCaptionInfo, MB_OK | MB_ICONINFORMATION);
}
