#include "pages/dlg_debug.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include <QHeaderView>
#include <QTableWidget>

#include "app/dialog_units.h"
#include "app/dlg_main.h"
#include "app/page_tree_item.h"
#include "common/text_tables.h"
#include "pages/dlg_input_value.h"
#include "pages/list_cells.h"
#include "pages/list_margins.h"
#include "res/ids.h"

namespace {

QWidget* createDebug() { return new CDlgDebug; }

constexpr int kColumnWidths[7] = {30, 150, 50, 50, 50, 120, 50};
// The loops over the widths and over the texts from gDebugLineTexts run to this count without a
// bounds check, so both must supply as many elements.
constexpr int kColumnCount = 7;

// Shared by the pages of this class: LayoutList records into it and a resize applies it.
CListMargins g_DebugListMargins;

}  // namespace

const CPageClass CDlgDebug::classCDlgDebug = {"CDlgDebug", &CPageProperties::classCPageProperties, createDebug};

// Activate caps its copy at kMaxDevParams, so the table fits without another allocation.
CDlgDebug::CDlgDebug(QWidget* parent) : CPageProperties(parent) { m_DevParams.reserve(kMaxDevParams); }

BOOL CDlgDebug::OnInitDialog() {
  resize(400, 300);
  m_List = new QTableWidget(this);
  m_List->setObjectName(gIdName(IDC_PAGE_LIST));
  m_List->setColumnCount(kColumnCount);
  QStringList headings;
  for (const char* text : gParamListColumns) headings << QString::fromUtf8(text);
  m_List->setHorizontalHeaderLabels(headings);
  m_List->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  const CDialogUnits units(m_List);
  for (int c = 0; c < kColumnCount; ++c) m_List->setColumnWidth(c, units.TemplatePixelsX(kColumnWidths[c]));
  m_List->verticalHeader()->hide();
  m_List->verticalHeader()->setDefaultSectionSize(m_List->fontMetrics().height() + 6);
  m_List->setShowGrid(true);
  m_List->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_List->setSelectionMode(QAbstractItemView::SingleSelection);
  m_List->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // A border of 7 pixels on each side: the 400 by 300 page gives a list of 386 by 286. LayoutList
  // records these margins next, so the geometry must be set before it.
  m_List->setGeometry(7, 7, width() - 14, height() - 14);
  // The signal's row is dropped because the click has already made it the current row, which
  // OnEditValue reads.
  connect(m_List, &QTableWidget::cellDoubleClicked, this, [this](int, int) { OnEditValue(); });
  LayoutList(TRUE);
  LayoutList(FALSE);
  return TRUE;
}

void CDlgDebug::LayoutList(BOOL record) {
  if (m_List == nullptr) return;
  if (record) {
    g_DebugListMargins.Record(m_List, this);
    return;
  }
  g_DebugListMargins.Apply(m_List, this);
  update();
}

void CDlgDebug::resizeEvent(QResizeEvent* event) {
  CPageProperties::resizeEvent(event);
  LayoutList(FALSE);
}

void CDlgDebug::Activate(PageTreeItem* item) {
  if (item == nullptr) return;
  // Tested before m_pOwner is overwritten. An Activate that finds no owner leaves it null, so the
  // next one still counts as the first and copies the table.
  const bool first = m_pOwner == nullptr;
  m_pOwnerCell = item->m_pOwnerCell.get();
  m_pOwner = m_pOwnerCell != nullptr ? *m_pOwnerCell : nullptr;
  if (first && m_pOwner != nullptr) {
    const std::vector<DevParam>& table = m_pOwner->m_DevParams;
    // Entries beyond kMaxDevParams are dropped from the end of the table.
    const size_t n = std::min(table.size(), kMaxDevParams);
    m_DevParams.assign(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(n));
    m_nDevParams = static_cast<int>(n);
    // Both steps read the copied table, so they have to follow the assignment.
    CalcReadRanges();
    BuildLines();
  }
  Refresh();
}

void CDlgDebug::CalcReadRanges() {
  const DebugReadRanges r = gCalcDebugReadRanges(m_DevParams);
  m_nReadCount1 = r.readCount1;
  m_nReadStart2 = r.readStart2;
  m_nReadCount2 = r.readCount2;
}

DebugPageInfo CDlgDebug::GetDebugPageInfo() const {
  return gMakeDebugPageInfo(m_DevParams, {m_nReadCount1, m_nReadStart2, m_nReadCount2});
}

void CDlgDebug::BuildLines() {
  if (m_List == nullptr) return;
  m_List->clearContents();
  m_List->setRowCount(m_nDevParams);
  for (int i = 0; i < m_nDevParams; ++i) {
    const std::vector<std::string> texts = gDebugLineTexts(i, m_DevParams[static_cast<size_t>(i)]);
    for (int c = 0; c < kColumnCount; ++c) SetCell(i, c, texts[static_cast<size_t>(c)]);
  }
  // Selecting the first line gives OnEditValue a valid row before the user has clicked.
  if (m_nDevParams > 0) m_List->setCurrentCell(0, 0);
}

void CDlgDebug::SetCell(int line, int column, const std::string& text) {
  gSetListCell(m_List, line, column, QString::fromStdString(text));
}

bool CDlgDebug::IsConnected() const { return m_pOwner != nullptr && m_pOwner->m_Q8.m_bConnected.load() == 1; }

// With 0x5678 at the entry's address and 0x1234 in the next register the result is 0x12345678. A
// missing owner or an index out of range gives 0, which looks the same as a real zero.
DWORD CDlgDebug::EntryValue(int i) const {
  if (m_pOwner == nullptr || i < 0 || i >= m_nDevParams) return 0;
  const WORD address = m_DevParams[static_cast<size_t>(i)].address;
  CQ8& q8 = m_pOwner->m_Q8;
  const DWORD low = q8.GetReadRegister(address);
  // The last register of the map has no register after it.
  const DWORD high = address < 0xFFFF ? q8.GetReadRegister(static_cast<WORD>(address + 1)) : 0;
  return low | (high << 16);
}

void CDlgDebug::Refresh() {
  // Without a connection the last values stay on show.
  if (!IsConnected() || m_List == nullptr) return;
  for (int i = 0; i < m_nDevParams && i < m_List->rowCount(); ++i)
    SetCell(i, kDebugColumnValue, gDebugValueText(m_DevParams[static_cast<size_t>(i)].type, EntryValue(i)));
}

int CDlgDebug::OnRefreshRequest() {
  if (IsConnected()) Refresh();
  return 0;
}

void CDlgDebug::OnEditValue() {
  // A missing list and a list without a current row both give -1, which the range check below
  // turns away.
  const int index = m_List != nullptr ? m_List->currentRow() : -1;
  CDlgInputValue dlg(this);
  dlg.m_strTitle = kEntryDialogCaption;
  dlg.m_strLabel = "";
  if (!IsConnected() || index < 0 || index >= m_nDevParams) return;
  const DevParam& entry = m_DevParams[static_cast<size_t>(index)];
  if (entry.access == 0) return;
  const DWORD raw = EntryValue(index);
  if (entry.type == DEVPARAM_FLOAT) {
    float f = 0;
    // Copies the bits instead of converting the number: raw 0x3F800000 is offered as 1.0.
    std::memcpy(&f, &raw, sizeof f);
    dlg.m_bReal = 1;
    dlg.m_dValue = f;
    // Only what a 32-bit real holds reaches the meter; beyond it the entry would turn infinite.
    dlg.m_bCheckRangeReal = 1;
    // For a floating type min() is the smallest positive normal value, so the lower bound has to
    // be the negated maximum.
    dlg.m_dMin = -std::numeric_limits<float>::max();
    dlg.m_dMax = std::numeric_limits<float>::max();
  } else if (entry.type == DEVPARAM_ULONG) {
    dlg.m_nValue = raw;
    // A value beyond the two registers would be cut to its low 32 bits without a word.
    dlg.m_bCheckRange = 1;
    dlg.m_nMin = 0;
    dlg.m_nMax = std::numeric_limits<std::uint32_t>::max();
  } else if (entry.type == DEVPARAM_SLONG) {
    // The cast brings the sign back: raw 0xFFFFFFFF is offered as -1, not as 4294967295.
    dlg.m_nValue = static_cast<std::int32_t>(raw);
    dlg.m_bCheckRange = 1;
    dlg.m_nMin = std::numeric_limits<std::int32_t>::min();
    dlg.m_nMax = std::numeric_limits<std::int32_t>::max();
  } else {
    // Other types have no entry form here and end without a dialog.
    return;
  }
  if (dlg.DoModal() != IDOK) return;
  // The meter may have gone while the dialog was open.
  if (!IsConnected()) return;
  DWORD value = 0;
  if (entry.type == DEVPARAM_FLOAT) {
    const float f = static_cast<float>(dlg.m_dResult);
    std::memcpy(&value, &f, sizeof value);
  } else {
    // The conversion keeps the low 32 bits, so -2 becomes 0xFFFFFFFE and one path serves both
    // integer types.
    value = static_cast<DWORD>(dlg.m_nResult);
  }
  // Mirrors EntryValue: 0x12345678 puts 0x5678 at the entry's address and 0x1234 in the next
  // register. At 0xFFFF the next address would wrap to 0, hence the test.
  EditValues values;
  values.SetRegister(entry.address, static_cast<WORD>(value & 0xFFFF));
  if (entry.address < 0xFFFF) values.SetRegister(static_cast<WORD>(entry.address + 1), static_cast<WORD>(value >> 16));
  m_pOwner->m_Q8.WriteByAddress(this, entry.address, kDevParamRegisters, values);
}
