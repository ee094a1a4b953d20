#pragma once

// Asks for a date and a time. m_DateIn and m_DateOut hold day, month, year - 2000, hour, minute,
// second, the order of the meter's clock fields.

#include <string>

#include <QDialog>

#include "common/types.h"
#include "pages/page_ids.h"

class QDateEdit;
class QTimeEdit;

class CDlgDateTime : public QDialog {
  Q_OBJECT

 public:
  explicit CDlgDateTime(QWidget* parent = nullptr);

  std::string m_strTitle = kEntryDialogCaption;
  BYTE m_DateIn[6] = {};
  BYTE m_DateOut[6] = {};

  BOOL OnInitDialog();
  int DoModal();
  void OnOK();
  void OnNow();

  QTimeEdit* TimePicker() const { return m_pTime; }
  QDateEdit* DatePicker() const { return m_pDate; }

 public slots:
  void accept() override;

 private:
  QTimeEdit* m_pTime = nullptr;
  QDateEdit* m_pDate = nullptr;
};
