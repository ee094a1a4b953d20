#pragma once

// "Настройки": the user edits a copy of the settings record on the pages "Общие" and
// "Эталонный расход"; the caller reads the copy back after OK. A page that was never opened
// changes nothing.

#include <functional>

#include <QDialog>

#include "app/tunes_settings.h"

class CIpAddressCtrl;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QTabBar;
class QTabWidget;

class CDlgTunesPage : public QWidget {
  Q_OBJECT

 public:
  using QWidget::QWidget;
  virtual BOOL OnInitDialog() = 0;
  virtual void OnOK() = 0;

  TunesSettings* m_pSettings = nullptr;
  bool m_bOpened = false;
};

class CDlgTunesCommon : public CDlgTunesPage {
  Q_OBJECT

 public:
  explicit CDlgTunesCommon(QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  void Read();
  void UpdateEnabling();

  BOOL m_bLinkUp = FALSE;
  // Asks for the log folder; tests answer it. Empty: cancelled.
  std::function<QString(QWidget*)> m_BrowseFolder;

 private:
  void OnBrowse();

  QCheckBox* m_pUseLog = nullptr;
  QLineEdit* m_pFolder = nullptr;
  QPushButton* m_pBrowse = nullptr;
  QLineEdit* m_pRecNum = nullptr;
  QComboBox* m_pFilterType = nullptr;
  QLineEdit* m_pFilterOrder = nullptr;
  QLineEdit* m_pPeriod = nullptr;
};

class CDlgTunesFrequencymeter : public CDlgTunesPage {
  Q_OBJECT

 public:
  static constexpr int kNoCounterIndex = 16;
  struct Channel {
    double k = 1.0;
    int counter = 0;
    std::string address;
    int port = 5000;
    int tcp = 0;
  };

  explicit CDlgTunesFrequencymeter(QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
  void Read();
  void UpdateEnabling();
  void ShowChannel(int j);

  BOOL m_bLinkUp = FALSE;
  Channel m_Channels[4];
  int m_nShown = 0;

 private:
  QCheckBox* m_pPresent = nullptr;
  QTabBar* m_pTabs = nullptr;
  CIpAddressCtrl* m_pAddress = nullptr;
  QLineEdit* m_pK = nullptr;
  QComboBox* m_pCounter = nullptr;
  QLineEdit* m_pPort = nullptr;
  QComboBox* m_pProtocol = nullptr;
  QLineEdit* m_pMaxDeviation = nullptr;
  QLineEdit* m_pMaxAverage = nullptr;
  QLineEdit* m_pFlowLo = nullptr;
  QLineEdit* m_pFlowHi = nullptr;
  bool m_bShowing = false;
};

// The calibration criteria; the sheet builds it but does not offer it.
class CDlgTunesKalibr : public CDlgTunesPage {
  Q_OBJECT

 public:
  explicit CDlgTunesKalibr(QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override;
};

// "Расчеты": a page without controls or behaviour of its own, which nothing creates.
class CDlgTunesCalc : public CDlgTunesPage {
  Q_OBJECT

 public:
  explicit CDlgTunesCalc(QWidget* parent = nullptr);
  BOOL OnInitDialog() override;
  void OnOK() override {}
};

class CDlgTunes : public QDialog {
  Q_OBJECT

 public:
  explicit CDlgTunes(QWidget* parent = nullptr);

  int DoModal();
  // Opens the page (as the user's click on its tab would).
  void OpenPage(int index);
  QTabWidget* Tabs() const { return m_pTabs; }

  CDlgTunesCommon m_PageCommon;
  CDlgTunesFrequencymeter m_PageFrequencymeter;
  CDlgTunesKalibr m_PageKalibr;
  TunesSettings m_Settings;

 public slots:
  void accept() override;

 private:
  QTabWidget* m_pTabs = nullptr;
};
