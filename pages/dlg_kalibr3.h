#pragma once

// The calibration page: starts the engine's calibration for a first point (zero, upper, lower, or
// all of them in turn), lets the operator accept a point once enough stable samples are in, and
// shows the engine's step, the stable samples against the required number, the graph and the rise
// and fall counters. Its own buttons stay hidden; the main window's toolbar drives them.

#include <string>

#include "app/page_properties.h"
#include "common/types.h"
#include "pages/page_ids.h"

class CColorLabel;
class CDlgMain;
class CGraphCtrl;
class CIconButton;
class QFrame;
class QLabel;
class QPushButton;

class CDlgKalibr3 : public CPageProperties {
  Q_OBJECT

 public:
  static const CPageClass classCDlgKalibr3;

  explicit CDlgKalibr3(QWidget* parent = nullptr);

  void Activate(PageTreeItem* item) override;
  BOOL CanLeave() override;

  void OnAuto();
  void OnZero();
  void OnHigh();
  void OnLow();
  void OnExecute();
  void StartCalibration(int point);
  BOOL OnUpdateZero();
  BOOL OnUpdateHigh();
  BOOL OnUpdateLow();
  BOOL OnUpdateExecute();
  // By the page's control or the toolbar's command id; FALSE for any other id.
  BOOL IsCommandEnabled(int id) override;
  // Runs the command of a page control or toolbar command id.
  void OnCommand(int id) override;
  // Gives the page's own (hidden) buttons the states of their commands.
  void UpdateCommandUI();
  void OnKickIdle() override;

  int OnRefreshRequest() override;
  int OnKalibrStep() override;
  // WM_PAGE_CONTROLTEXT: the control of that id shows the text.
  int OnSetControlText(int id, const std::string& text);
  void RedrawGraph();
  void UpdateTexts();
  void SetStatusText(const QString& text);
  void PlaceIcons();
  void LayoutControls(BOOL record);
  void OnOK() {}
  void OnCancel() {}

  CGraphCtrl* Graph() const { return m_Graph; }
  CColorLabel* StatusLabel() const { return m_StatusLabel; }
  QLabel* Trend1() const { return m_Trend1; }
  QLabel* Trend2() const { return m_Trend2; }
  QLabel* ToleranceText() const { return m_Tolerance; }

  CDlgMain** m_pOwnerCell = nullptr;
  CDlgMain* m_pOwner = nullptr;
  // The mode the user chose last, which the next calibration runs in: 1 automatic, 0 one point.
  int m_bAutoKalibr = 0;

 protected:
  BOOL OnInitDialog() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool IsConnected() const;
  bool CanStart() const;
  bool HasCalibRecord(int* upperAllowed, int* lowerAllowed) const;
  void ShowStepText();

  CGraphCtrl* m_Graph = nullptr;
  double m_dGraphRange = 1.0;
  int m_bInitDone = 0;
  CIconButton* m_btnExecute = nullptr;
  CIconButton* m_btnLow = nullptr;
  CIconButton* m_btnHigh = nullptr;
  CIconButton* m_btnZero = nullptr;
  QLabel* m_Trend2 = nullptr;
  QLabel* m_Trend1 = nullptr;
  CColorLabel* m_StatusLabel = nullptr;
  QPushButton* m_btnAuto = nullptr;
  QFrame* m_GraphFrame = nullptr;
  QFrame* m_IconFrame = nullptr;
  QLabel* m_Tolerance = nullptr;
  QLabel* m_Icons[3] = {};
};
