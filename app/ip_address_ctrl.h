#pragma once

// A dotted IPv4 address typed as four numbers of 0 to 255, first number first.

#include <string>

#include <QWidget>

#include "common/types.h"

class QLineEdit;

class CIpAddressCtrl : public QWidget {
  Q_OBJECT

 public:
  explicit CIpAddressCtrl(QWidget* parent = nullptr);

  // Host order: the first number in the top byte.
  void SetAddress(DWORD address);
  DWORD GetAddress() const;
  std::string GetDottedText() const;
  QLineEdit* Field(int i) const { return m_pFields[i]; }

 signals:
  void addressChanged();

 private:
  void OnFieldChanged(int i);

  QLineEdit* m_pFields[4] = {};
  bool m_bSetting = false;
};

// An address text read as dotted IPv4 (first number first); 0xFFFFFFFF when it is not one.
DWORD gDottedToHostAddress(const std::string& text);
