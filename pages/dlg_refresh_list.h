#pragma once

// A dialog with one list and an "Обновить" button: it remembers the last changed line unless
// locked and keeps the list fitted to its size.

#include <QDialog>

#include "common/types.h"
#include "pages/page_ids.h"

class QPushButton;
class QTableWidget;

class CDlgRefreshList : public QDialog {
  Q_OBJECT

 public:
  explicit CDlgRefreshList(QWidget* parent = nullptr);

  BOOL OnInitDialog();
  int OnItemChanged(int item);
  void OnRefresh() {}
  void LayoutControls(BOOL record);

  QTableWidget* List() const { return m_List; }
  QPushButton* RefreshButton() const { return m_btnRefresh; }

  int m_nLastChanged = 0;
  int m_bLocked = 0;  // while set, line changes are not remembered
  int m_bLaidOut = 0;
  int m_nShowCount = 0;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QTableWidget* m_List = nullptr;
  QPushButton* m_btnRefresh = nullptr;
  // Recorded once by LayoutControls (TRUE).
  int m_nListLeft = 0;
  int m_nListTop = 0;
  int m_nListRight = 0;
  int m_nListBottom = 0;
  int m_nButtonRight = 0;
  int m_nButtonTop = 0;
};
