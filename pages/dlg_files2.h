#pragma once

// The event archive page: every event file of the connected meter read into one archive and
// listed, with kinds of events and written parameters hidden by the event filter; the list can be
// saved as a spreadsheet report.

#include <functional>
#include <vector>

#include "app/page_properties.h"
#include "common/types.h"
#include "pages/archive_page_support.h"

class CDlgEventFilter;
class CDlgMain;
class QPushButton;
class QTableWidget;

class CDlgFiles2 : public CPageProperties {
  Q_OBJECT

 public:
  static const CPageClass classCDlgFiles2;

  explicit CDlgFiles2(QWidget* parent = nullptr);

  void Activate(PageTreeItem* item) override;
  void Refresh() override;
  BOOL CanLeave() override;
  void OnKickIdle() override;
  void OnReadArchive();
  void OnEventFilter();
  void OnSaveReport();
  // The engine's process 8 has read the archive: every event shown anew.
  void BuildEventFilter() override;
  void FillEventList();

  QTableWidget* List() const { return m_pList; }
  const std::vector<EventFilterItem>& Filter() const { return m_Filter; }
  int EventFileCount() const { return m_nEventFiles; }

  CDlgMain** m_pOwnerCell = nullptr;
  CDlgMain* m_pOwner = nullptr;

 protected:
  BOOL OnInitDialog() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool IsConnected() const;
  bool IsIdle() const;
  void UpdateControls();

  std::vector<EventFilterItem> m_Filter;
  // Counts archive reads, so that a filter dialog open across a read does not write its stale
  // items over the new filter.
  int m_nFilterGeneration = 0;
  int m_nEventFiles = 0;
  QPushButton* m_pRead = nullptr;
  QPushButton* m_pSave = nullptr;
  QPushButton* m_pFilter = nullptr;
  QTableWidget* m_pList = nullptr;
  CPageAnchors m_Anchors;
};
