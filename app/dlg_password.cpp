/*
 * Shows a one-line prompt and returns what was typed in m_strPassword. The owner may set
 * m_strCaption and m_strLabel after construction, since DoModal copies them into the window
 * through OnInitDialog before showing it. While the user types, OnChangeText keeps the text short;
 * accept takes it over.
 */
#include "app/dlg_password.h"

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/dialog_units.h"
#include "res/ids.h"

namespace {

// The template's size in dialog units.
constexpr int kTemplateWidth = 265;
constexpr int kTemplateHeight = 46;

}  // namespace

CDlgPassword::CDlgPassword(QWidget* parent) : QDialog(parent) {
  auto* frame = new QGroupBox(this);
  m_pLabel = new QLabel(frame);
  m_pLabel->setObjectName(gIdName(ids::IDC_PASSWORD_LABEL));
  m_pEdit = new QLineEdit(frame);
  m_pEdit->setObjectName(gIdName(ids::IDC_PASSWORD_EDIT));
  m_pEdit->setEchoMode(QLineEdit::Password);
  auto* inner = new QVBoxLayout(frame);
  inner->addWidget(m_pLabel);
  inner->addWidget(m_pEdit);
  auto* buttons = new QDialogButtonBox(Qt::Vertical, this);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(gIdName(ids::IDOK_BUTTON));
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(gIdName(ids::IDCANCEL_BUTTON));
  connect(buttons, &QDialogButtonBox::accepted, this, &CDlgPassword::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CDlgPassword::reject);
  auto* row = new QHBoxLayout(this);
  row->addWidget(frame, 1);
  row->addWidget(buttons);
  resize(CDialogUnits(this).Size(kTemplateWidth, kTemplateHeight));
  connect(m_pEdit, &QLineEdit::textChanged, this, &CDlgPassword::OnChangeText);
  setWindowTitle(QString::fromStdString(m_strCaption));
}

BOOL CDlgPassword::OnInitDialog() {
  m_pLabel->setText(QString::fromStdString(m_strLabel));
  setWindowTitle(QString::fromStdString(m_strCaption));
  return TRUE;
}

int CDlgPassword::DoModal() {
  OnInitDialog();
  return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// setText fires textChanged, so this method runs a second time, finds the text short enough and
// returns. Of 20 pasted characters the first 15 stay, with the caret behind them.
void CDlgPassword::OnChangeText() {
  const QString text = m_pEdit->text();
  if (text.size() <= kMaxLength) return;
  m_pEdit->setText(text.left(kMaxLength));
  m_pEdit->setCursorPosition(kMaxLength);
}

// The text is read before the dialog closes, and m_strPassword is written nowhere else here, so
// Cancel leaves it as it was.
void CDlgPassword::accept() {
  m_strPassword = m_pEdit->text().toStdString();
  QDialog::accept();
}
