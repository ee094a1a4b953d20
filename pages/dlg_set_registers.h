#pragma once

// The register-setting window: the register presets of SetRegistersMap.txt in a list, a button
// that writes the selected preset as it stands, and a slider between the preset's minimum and
// maximum whose value is written a second after the last release.

#include <QDialog>

#include "common/types.h"
#include "pages/page_ids.h"

class CDlgMain;
class QLabel;
class QPushButton;
class QSlider;
class QTableWidget;
class QTimer;

class CDlgSetRegisters : public QDialog {
  Q_OBJECT

 public:
  explicit CDlgSetRegisters(CDlgMain* main, QWidget* parent = nullptr);

  BOOL OnInitDialog();
  void OnWriteConstant();
  int OnPresetChanged(int item);
  int OnSliderReleased();
  void OnTimer(int id);

  QTableWidget* List() const { return m_List; }
  QSlider* Slider() const { return m_Slider; }
  bool IsWriteTimerRunning() const;
  int LastSelected() const { return m_nLastSelected; }

 private:
  bool HasSelectedPreset() const;
  void SetText(QLabel* label, int value);

  CDlgMain* m_pMain = nullptr;
  int m_nLastSelected = -1;
  QTableWidget* m_List = nullptr;
  QPushButton* m_btnWrite = nullptr;
  QSlider* m_Slider = nullptr;
  QLabel* m_MinText = nullptr;
  QLabel* m_MaxText = nullptr;
  QLabel* m_ValueText = nullptr;
  QTimer* m_pWriteTimer = nullptr;
};
