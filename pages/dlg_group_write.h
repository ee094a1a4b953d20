#pragma once

// The group write page: lists the base-parameter sets of the program folder, shows the chosen one,
// and writes it with a typed serial number, the computer's clock and the factory resets into the
// connected meter as one parameter list. The connected meter's passport is printed from here too.

#include <map>
#include <vector>

#include "app/calc_anchored_pos.h"
#include "app/page_properties.h"
#include "common/types.h"
#include "pages/plain/base_param_set.h"
#include "pages/plain/named_values.h"
#include "pages/page_ids.h"

class CDlgMain;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

inline constexpr const char* kTextNoSerialNumber = "Не введен серийный номер!";

class CDlgGroupWrite : public CPageProperties {
  Q_OBJECT

 public:
  static const CPageClass classCDlgGroupWrite;

  explicit CDlgGroupWrite(QWidget* parent = nullptr);
  ~CDlgGroupWrite() override;

  void Activate(PageTreeItem* item) override;
  void OnKickIdle() override;

  void LoadBaseParamSets();
  void ShowBaseParamSet(int index);
  void OnWrite();
  void OnPrintPassport();
  // The command states of the two buttons.
  void UpdateControls();

  const std::vector<BaseParamSet>& Sets() const { return m_Sets; }
  QTableWidget* List() const { return m_List; }

  CDlgMain** m_pOwnerCell = nullptr;
  CDlgMain* m_pOwner = nullptr;

 protected:
  BOOL OnInitDialog() override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool CanWrite() const;
  void FitColumns();
  void LayoutControls(BOOL record);
  void OnSerialChanged(QLineEdit* edit);

  std::vector<BaseParamSet> m_Sets;
  BOOL m_bSetsLoaded = 0;
  CNamedValueTables m_Tables;
  QComboBox* m_SetCombo = nullptr;
  QLineEdit* m_SerialEdit = nullptr;
  QPushButton* m_PrintButton = nullptr;
  QTableWidget* m_List = nullptr;
  QPushButton* m_WriteButton = nullptr;
  QPushButton* m_ReloadButton = nullptr;
  QLineEdit* m_RouteEdit = nullptr;
  std::vector<QWidget*> m_HiddenAtStart;
  std::map<int, AnchorRecord> m_Anchors;
};
