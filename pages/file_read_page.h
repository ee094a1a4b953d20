#pragma once

// What the pages that read one file of the connected meter share: the combo of the meter's files
// and the button that reads the chosen one, with the engine's busy and connected states deciding
// when it may.

#include <vector>

#include "app/page_properties.h"
#include "common/types.h"
#include "pages/archive_page_support.h"

class CDlgMain;
class QComboBox;
class QPushButton;
class QRect;

class CFileReadPage : public CPageProperties {
  Q_OBJECT

 public:
  void Activate(PageTreeItem* item) override;
  void Refresh() override;
  BOOL CanLeave() override;
  void OnKickIdle() override;
  void OnReadFile();

  QComboBox* Combo() const { return m_pCombo; }
  int FileIndex() const { return m_nFileIndex; }

  CDlgMain** m_pOwnerCell = nullptr;
  CDlgMain* m_pOwner = nullptr;

 protected:
  // withEventFiles: whether the combo offers the event files besides the value files.
  CFileReadPage(bool withEventFiles, QWidget* parent);

  void resizeEvent(QResizeEvent* event) override;
  void CreateFileControls(const QRect& combo, const QRect& read);
  bool IsConnected() const;
  // The file the engine read for this page, when it is there and readable.
  bool TakeReadFile(SortedFile& file);
  void UpdateControls();

  int m_nFileIndex = 0;
  QComboBox* m_pCombo = nullptr;
  QPushButton* m_pRead = nullptr;
  CPageAnchors m_Anchors;

 private:
  bool m_bWithEventFiles;
  int m_nComboPos = 0;
  std::vector<int> m_ItemMap;  // directory index of each combo item
};
