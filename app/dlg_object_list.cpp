/*
 * Shows the records of one connection kind from a shared object list as table rows, and edits that
 * list in place. The list may hold other kinds in between, so m_RowMap translates a row into a
 * record index; code that touches a record goes through it. Adding, deleting and moving change the
 * records first and then call Refill, which rebuilds both the map and the rows, while a property
 * edit rewrites just its own row. The object list and the port array are not copied here and must
 * outlive the widget.
 */
#include "app/dlg_object_list.h"

#include <QHeaderView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/dlg_object_properties.h"
#include "res/ids.h"

namespace {

struct Column {
  const char* header;
  int width;
};
// The order must match the column numbers that SetRow writes to.
constexpr Column kColumns[] = {{"N", 30}, {"Название", 100}, {"Адрес", 100}, {"СН", 30}, {"Примечание", 100}};

}  // namespace

CDlgObjectList::CDlgObjectList(QWidget* parent, CObjectList* list, const BYTE* ports, int portCount, ChannelKind kind,
                               int row)
    : QWidget(parent), m_nKind(kind), m_nCurRow(row), m_pObjects(list), m_pPorts(ports), m_nPortCount(portCount) {
  m_RunProperties = [](CDlgObjectProperties& dlg) { return dlg.DoModal(); };
  m_pList = new QTreeWidget(this);
  m_pList->setObjectName(gIdName(ids::IDC_OBJECT_LIST));
  m_pList->setRootIsDecorated(false);
  m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
  m_pList->setAllColumnsShowFocus(true);
  m_pList->setColumnCount(static_cast<int>(std::size(kColumns)));
  QStringList headers;
  for (const Column& c : kColumns) headers << QString::fromUtf8(c.header);
  m_pList->setHeaderLabels(headers);
  for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) m_pList->setColumnWidth(i, kColumns[i].width);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_pList);
  // Follows the user's selection. During Refill the guard blocks it, because clearing and
  // reselecting send the same signal and would overwrite m_nCurRow halfway through.
  connect(m_pList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    if (m_bGuard || item == nullptr) return;
    m_nCurRow = std::max(m_pList->indexOfTopLevelItem(item), 0);
  });
  connect(m_pList, &QTreeWidget::itemDoubleClicked, this, [this] {
    if (m_OnDoubleClick) m_OnDoubleClick();
  });
  Refill(m_nCurRow);
}

// With records of kinds A, B, A and a list for A, rows 0 and 1 give the indexes 0 and 2. The
// result is -1 for a row out of range, and also for a map entry past the end if the shared list
// has become shorter since the last Refill.
int CDlgObjectList::IndexOfRow(int row) const {
  if (row < 0 || row >= RowCount()) return -1;
  const int index = m_RowMap[static_cast<size_t>(row)];
  return index < static_cast<int>(m_pObjects->m_Records.size()) ? index : -1;
}

bool CDlgObjectList::ValidRow(int row) const { return IndexOfRow(row) >= 0; }

// The requested row is stored even if it does not exist, for instance 0 in an empty list, so users
// of m_nCurRow must check it with ValidRow.
void CDlgObjectList::Refill(int select) {
  m_bGuard = true;
  m_pList->clear();
  m_RowMap.clear();
  for (size_t i = 0; i < m_pObjects->m_Records.size(); ++i)
    if (m_pObjects->m_Records[i].ConnectionType == m_nKind) m_RowMap.push_back(static_cast<int>(i));
  for (int r = 0; r < RowCount(); ++r) {
    m_pList->addTopLevelItem(new QTreeWidgetItem);
    SetRow(r);
  }
  if (select >= 0 && select < RowCount()) {
    m_pList->setCurrentItem(m_pList->topLevelItem(select));
    m_pList->topLevelItem(select)->setSelected(true);
  }
  m_bGuard = false;
  m_nCurRow = select;
}

// Rewrites the texts of an existing item and creates none. The first column is the position within
// this kind, not the index in the shared list.
void CDlgObjectList::SetRow(int row) {
  if (!ValidRow(row)) return;
  const ObjectRecord& r = m_pObjects->m_Records[static_cast<size_t>(m_RowMap[static_cast<size_t>(row)])];
  QTreeWidgetItem* item = m_pList->topLevelItem(row);
  if (item == nullptr) return;
  item->setText(0, QString::number(row + 1));
  item->setText(1, QString::fromStdString(gObjectText(r.Name)));
  item->setText(2, QString::fromStdString(gObjectText(r.Address)));
  item->setText(3, QString::number(r.NetAddress));
  item->setText(4, QString::fromStdString(gObjectText(r.Note)));
}

// The dialog works on its own copy, so r changes only when the answer is IDOK.
int CDlgObjectList::EditRecord(ObjectRecord& r) {
  CDlgObjectProperties dlg(this, m_pPorts, m_nPortCount);
  dlg.m_Record = r;
  const int answer = m_RunProperties(dlg);
  if (answer == IDOK) r = dlg.m_Record;
  return answer;
}

void CDlgObjectList::OnAdd() {
  ObjectRecord r;
  gInitObjectRecord(r, m_nKind, m_pPorts, m_nPortCount);
  if (EditRecord(r) != IDOK) return;
  // The count before the append is the row the new record will get, as long as it keeps this
  // list's kind.
  const int rows = RowCount();
  m_pObjects->m_Records.push_back(r);
  Refill(rows);
}

void CDlgObjectList::OnDelete() {
  if (!ValidRow(m_nCurRow)) return;
  auto& records = m_pObjects->m_Records;
  records.erase(records.begin() + IndexOfRow(m_nCurRow));
  // The row that takes the removed one's place, or the new last row.
  int kept = 0;
  // Counted from the records, because m_RowMap is out of date after the erase. Deleting row 2 of 3
  // leaves kept at 2 and selects row 1; deleting row 1 selects row 1 again, now the following
  // record.
  for (const ObjectRecord& r : records) kept += r.ConnectionType == m_nKind ? 1 : 0;
  Refill(m_nCurRow < kept ? m_nCurRow : std::max(kept - 1, 0));
}

// Both indexes refer to the list before the erase, and the record is copied first because the
// erase destroys it. Moving 0 to before 3 in A, B, C: the erase leaves B, C, the target drops to
// 2, and the result is B, C, A. Moving to a lower index needs no correction.
void CDlgObjectList::MoveTo(int from, int beforeIndex, int select) {
  auto& records = m_pObjects->m_Records;
  const ObjectRecord moved = records[static_cast<size_t>(from)];
  records.erase(records.begin() + from);
  if (beforeIndex > from) --beforeIndex;
  records.insert(records.begin() + beforeIndex, moved);
  Refill(select);
}

void CDlgObjectList::OnMoveUp() {
  if (RowCount() < 2 || m_nCurRow <= 0 || !ValidRow(m_nCurRow)) return;
  MoveTo(IndexOfRow(m_nCurRow), IndexOfRow(m_nCurRow - 1), m_nCurRow - 1);
}

void CDlgObjectList::OnMoveDown() {
  if (RowCount() < 2 || m_nCurRow < 0 || m_nCurRow > RowCount() - 2 || !ValidRow(m_nCurRow)) return;
  // The place after the next row's record is one past its index, so records of other kinds lying
  // between the two are passed over as well.
  MoveTo(IndexOfRow(m_nCurRow), IndexOfRow(m_nCurRow + 1) + 1, m_nCurRow + 1);
}

void CDlgObjectList::OnProperties(int row) {
  if (m_nCurRow < 0 || !ValidRow(row)) return;
  const int index = IndexOfRow(row);
  // A copy is edited, so a cancelled dialog leaves the list as it was.
  ObjectRecord r = m_pObjects->m_Records[static_cast<size_t>(index)];
  if (EditRecord(r) != IDOK) return;
  m_pObjects->m_Records[static_cast<size_t>(index)] = r;
  SetRow(row);
}
