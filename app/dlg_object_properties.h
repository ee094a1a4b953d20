#pragma once

// "Свойства": edits one node record. Each control writes its field the moment it changes, and
// only the controls of the record's connection kind are shown; OK picks up "USB <-> LIN".

#include <vector>

#include <QDialog>

#include "app/object_list.h"

class CIpAddressCtrl;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class CDlgObjectProperties : public QDialog {
  Q_OBJECT

 public:
  // ports: the owner's 32 COM-port presence flags.
  CDlgObjectProperties(QWidget* parent, const BYTE* ports, int portCount);

  BOOL OnInitDialog();
  int DoModal();
  void FillControls();
  void ShowByConnectionType();

  ObjectRecord m_Record{};
  std::vector<int> m_PortMap;

 public slots:
  void accept() override;

 private:
  void CreateControls();
  void OnTextField(QLineEdit* edit, ObjectText& field);
  // A number of the range, in at most the digits of its largest value: a larger one loses its
  // last digit.
  bool OnNumberField(QLineEdit* edit, const IntRange& range, int& value);
  void OnPhone();

  const BYTE* m_pPorts;
  int m_nPortCount;
  QLineEdit* m_pName = nullptr;
  QLineEdit* m_pNetAddress = nullptr;
  QLineEdit* m_pNote = nullptr;
  QComboBox* m_pProtocol = nullptr;
  QLineEdit* m_pAddress = nullptr;
  QComboBox* m_pComPort = nullptr;
  QComboBox* m_pBaud = nullptr;
  QCheckBox* m_pUsbLin = nullptr;
  QLineEdit* m_pPhone = nullptr;
  CIpAddressCtrl* m_pIpAddress = nullptr;
  QLineEdit* m_pIpPort = nullptr;
  QComboBox* m_pIpProtocol = nullptr;
  QLineEdit* m_pTimeout = nullptr;
  QLineEdit* m_pRetries = nullptr;
};

inline constexpr int kBaudRates[] = {1200, 2400, 4800, 9600, 14400, 19200, 28800, 38400, 57600, 115200};
