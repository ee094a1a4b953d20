#pragma once

// The page of one tab of the device list: the nodes of one connection kind, in list order. It
// edits the list in place and keeps its own current row, which the device-list dialog reads.

#include <functional>
#include <vector>

#include <QWidget>

#include "app/object_list.h"

class CDlgObjectProperties;
class QTreeWidget;

class CDlgObjectList : public QWidget {
  Q_OBJECT

 public:
  CDlgObjectList(QWidget* parent, CObjectList* list, const BYTE* ports, int portCount, ChannelKind kind, int row);

  void Refill(int select);
  void SetRow(int row);
  void OnAdd();
  void OnDelete();
  void OnMoveUp();
  void OnMoveDown();
  void OnProperties(int row);

  int RowCount() const { return static_cast<int>(m_RowMap.size()); }
  // The list index of a row; -1 when the row is not one.
  int IndexOfRow(int row) const;
  QTreeWidget* List() const { return m_pList; }

  ChannelKind m_nKind;
  int m_nCurRow;
  std::vector<int> m_RowMap;
  // Runs the node properties dialog; tests answer it without a user.
  std::function<int(CDlgObjectProperties&)> m_RunProperties;
  // Double click: the device-list dialog's OK.
  std::function<void()> m_OnDoubleClick;

 private:
  bool ValidRow(int row) const;
  void MoveTo(int from, int to, int select);
  int EditRecord(ObjectRecord& r);

  CObjectList* m_pObjects;
  const BYTE* m_pPorts;
  int m_nPortCount;
  QTreeWidget* m_pList = nullptr;
  bool m_bGuard = false;
};
