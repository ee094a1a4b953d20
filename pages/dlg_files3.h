#pragma once

// The value archive page: one value-archive file of the connected meter, read whole and listed
// record by record, valid records only; the list can be saved as a spreadsheet report.

#include <vector>

#include "app/page_properties.h"
#include "common/types.h"
#include "pages/archive_page_support.h"

class CDlgMain;
class QComboBox;
class QPushButton;
class QTableWidget;

class CDlgFiles3 : public CPageProperties {
  Q_OBJECT

 public:
  static const CPageClass classCDlgFiles3;

  explicit CDlgFiles3(QWidget* parent = nullptr);

  void Activate(PageTreeItem* item) override;
  void Refresh() override;
  BOOL CanLeave() override;
  void OnMessage(UINT message, long long wParam, long long lParam) override;
  void OnReadFile();
  void OnSaveReport();
  // The engine's process 7 for this page has read the file.
  Q_INVOKABLE void ShowArchive();
  void FillValueList(const BYTE* records, int count, WORD kind);

  QComboBox* Combo() const { return m_pCombo; }
  QTableWidget* List() const { return m_pList; }
  int FileIndex() const { return m_nFileIndex; }

  CDlgMain** m_pOwnerCell = nullptr;
  CDlgMain* m_pOwner = nullptr;

 protected:
  BOOL OnInitDialog() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool IsConnected() const;
  void UpdateControls();

  int m_nFileIndex = 0;
  int m_nComboPos = 0;
  std::vector<int> m_ItemMap;  // directory index of each combo item
  QComboBox* m_pCombo = nullptr;
  QPushButton* m_pRead = nullptr;
  QPushButton* m_pSave = nullptr;
  QTableWidget* m_pList = nullptr;
  CPageAnchors m_Anchors;
};
