#pragma once

// The device file dump page: one file of the connected meter, event or value archive, read whole
// and shown record by record under the meter's own field names, with no check and no filter.

#include <string>
#include <vector>

#include "app/page_properties.h"
#include "common/types.h"
#include "pages/archive_page_support.h"

class CDlgMain;
class QComboBox;
class QPushButton;
class QTextEdit;

class CDlgFiles : public CPageProperties {
  Q_OBJECT

 public:
  static const CPageClass classCDlgFiles;

  explicit CDlgFiles(QWidget* parent = nullptr);

  void Activate(PageTreeItem* item) override;
  void Refresh() override;
  BOOL CanLeave() override;
  void OnMessage(UINT message, long long wParam, long long lParam) override;
  void OnReadFile();
  // The engine's process 7 for this page has read the file.
  Q_INVOKABLE void ShowFile();
  void DumpEventRecords(const BYTE* records, int count);
  void DumpValueRecords(const BYTE* records, int count, WORD kind);

  QComboBox* Combo() const { return m_pCombo; }
  QTextEdit* Dump() const { return m_pDump; }
  // The dump as built, CR LF line ends included.
  const std::string& DumpText() const { return m_strDump; }
  int FileIndex() const { return m_nFileIndex; }

  CDlgMain** m_pOwnerCell = nullptr;
  CDlgMain* m_pOwner = nullptr;

 protected:
  BOOL OnInitDialog() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool IsConnected() const;
  void UpdateControls();
  void SetDump(const std::string& text);

  int m_nFileIndex = 0;
  int m_nComboPos = 0;
  std::vector<int> m_ItemMap;  // directory index of each combo item
  QComboBox* m_pCombo = nullptr;
  QPushButton* m_pRead = nullptr;
  QTextEdit* m_pDump = nullptr;
  CPageAnchors m_Anchors;
  std::string m_strDump;
};
