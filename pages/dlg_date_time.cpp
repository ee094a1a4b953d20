/*
 * Lets the user pick a date and a time and trades them with the caller as six bytes. The caller
 * fills m_DateIn and calls DoModal, which loads the pickers before running the dialog; a bare
 * exec() would skip that step. OK writes m_DateOut, while a cancel leaves it as it was.
 */
#include "pages/dlg_date_time.h"

#include <QDateEdit>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimeEdit>

#include "pages/dialog_buttons.h"
#include "res/ids.h"

namespace {

// The meter keeps the year as two digits after 2000.
const QDate kFirstDate(2000, 1, 1);
// With the years held to 2000 to 2099, the offset OnOK stores stays within 0 to 99 and fits its
// byte.
const QDate kLastDate(2099, 12, 31);

}  // namespace

CDlgDateTime::CDlgDateTime(QWidget* parent) : QDialog(parent) {
  setObjectName(gIdName(IDD_DATE_TIME));
  setWindowTitle(QString::fromStdString(m_strTitle));
  m_pDate = new QDateEdit(this);
  m_pDate->setObjectName(gIdName(IDC_DATE_PICKER));
  m_pDate->setDisplayFormat(QLocale().dateFormat(QLocale::LongFormat));
  m_pDate->setDateRange(kFirstDate, kLastDate);
  m_pTime = new QTimeEdit(this);
  m_pTime->setObjectName(gIdName(IDC_TIME_PICKER));
  m_pTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  auto* now = new QPushButton(QStringLiteral("x"), this);
  now->setObjectName(gIdName(IDC_DATE_TIME_NOW));
  connect(now, &QPushButton::clicked, this, &CDlgDateTime::OnNow);
  QDialogButtonBox* buttons = gOkCancelButtons(this);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Дата:"), this), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Время:"), this), 0, 1);
  grid->addWidget(m_pDate, 1, 0);
  grid->addWidget(m_pTime, 1, 1);
  grid->addWidget(now, 1, 2);
  grid->addWidget(buttons, 2, 0, 1, 3);
}

BOOL CDlgDateTime::OnInitDialog() {
  // Set again because the caller may change m_strTitle after construction.
  setWindowTitle(QString::fromStdString(m_strTitle));
  // A stored year of 24 becomes 2024. A day or month of 0 makes an invalid QDate, which the picker
  // ignores, keeping its former date.
  m_pDate->setDate(QDate(2000 + m_DateIn[2], m_DateIn[1], m_DateIn[0]));
  m_pTime->setTime(QTime(m_DateIn[3], m_DateIn[4], m_DateIn[5]));
  return TRUE;
}

int CDlgDateTime::DoModal() {
  OnInitDialog();
  return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDlgDateTime::OnNow() {
  const QDateTime now = QDateTime::currentDateTime();
  m_pDate->setDate(now.date());
  m_pTime->setTime(now.time());
}

// The button box ends in this virtual slot, so the output is stored before the dialog closes.
void CDlgDateTime::accept() { OnOK(); }

void CDlgDateTime::OnOK() {
  const QDate d = m_pDate->date();
  const QTime t = m_pTime->time();
  m_DateOut[0] = static_cast<BYTE>(d.day());
  m_DateOut[1] = static_cast<BYTE>(d.month());
  m_DateOut[2] = static_cast<BYTE>(d.year() - 2000);
  m_DateOut[3] = static_cast<BYTE>(t.hour());
  m_DateOut[4] = static_cast<BYTE>(t.minute());
  m_DateOut[5] = static_cast<BYTE>(t.second());
  // The qualified call matters: a plain accept() would come back to OnOK without end.
  QDialog::accept();
}
