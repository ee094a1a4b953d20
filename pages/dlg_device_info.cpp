#include "pages/dlg_device_info.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableWidget>

#include "app/dlg_main.h"
#include "app/page_tree_item.h"
#include "pages/plain/device_info_rows.h"
#include "pages/dlg_input_value.h"
#include "pages/list_cells.h"
#include "pages/list_margins.h"
#include "pages/two_column_list.h"
#include "res/ids.h"

namespace {

QWidget* createDeviceInfo() { return new CDlgDeviceInfo; }

// A steady clock, so setting the computer's time does not disturb the throttle. Cut to 32 bits,
// the count wraps after about 49.7 days, which the subtraction in OnRefreshRequest allows for.
DWORD steadyTicks() {
  using namespace std::chrono;
  return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

CListMargins g_ListMargins;

}  // namespace

const CPageClass CDlgDeviceInfo::classCDlgDeviceInfo = {"CDlgDeviceInfo", &CPageProperties::classCPageProperties,
                                                        createDeviceInfo};

CDlgDeviceInfo::CDlgDeviceInfo(QWidget* parent)
    : CPageProperties(parent), m_arrMasks(gMakeDeviceInfoMasks()), m_TickSource(steadyTicks),
      m_TimeSource([] { return std::time(nullptr); }) {
  // Points into the page's own array, so it stays valid for the page's lifetime.
  m_pMask = &m_arrMasks[ParamCategory::kNone];
  // The throttle runs from construction, so a request in the first 1000 ms is skipped; Activate
  // refreshes regardless.
  m_dwLastRefresh = m_TickSource();
}

CDlgDeviceInfo::~CDlgDeviceInfo() = default;

void CDlgDeviceInfo::SetTickSource(std::function<DWORD()> ticks) {
  m_TickSource = std::move(ticks);
  // Ticks from two sources cannot be compared, so the stored time is taken afresh from the new
  // one.
  m_dwLastRefresh = m_TickSource();
}

BOOL CDlgDeviceInfo::OnInitDialog() {
  resize(400, 300);
  m_List = new QTableWidget(this);
  m_List->setObjectName(gIdName(IDC_DEVICE_INFO_LIST));
  // Report-style lines: one text line each.
  gSetupTwoColumnList(m_List, kInfoColumnParams, kInfoColumnValues, 6);
  m_List->setGeometry(rect());  // the template's list fills the page
  gSplitTwoColumns(m_List);
  m_List->installEventFilter(this);
  connect(m_List, &QTableWidget::cellDoubleClicked, this, [this](int line, int) { OnDblClk(line); });
  // Recording comes before applying, since the margins are taken from the geometry set above.
  LayoutList(TRUE);
  LayoutList(FALSE);
  return TRUE;
}

void CDlgDeviceInfo::LayoutList(BOOL record) {
  if (m_List == nullptr) return;
  if (record) {
    g_ListMargins.Record(m_List, this);
    return;
  }
  g_ListMargins.Apply(m_List, this);
  update();
}

QSize CDlgDeviceInfo::minimumSizeHint() const {
  if (m_List == nullptr) return CPageProperties::minimumSizeHint();
  QStringList texts;
  for (const std::string& text : gDeviceInfoTexts(m_Tables)) texts << QString::fromStdString(text);
  int lines = 0;
  // The longest category sets the height: masks with 12 and 17 marks give 17 lines. A mark has to
  // be exactly 1 to count here, while BuildRows accepts any nonzero one.
  for (const DeviceInfoMask& mask : m_arrMasks)
    lines = std::max(lines, static_cast<int>(std::count(mask.begin(), mask.end(), 1)));
  const QRect list = m_List->geometry();
  // The second size is the page's space outside the list, added so that the list itself gets the
  // full size it needs.
  return QSize(gTwoColumnListWidth(m_List, texts), gTwoColumnListHeight(m_List, lines)) +
         QSize(width() - list.width(), height() - list.height());
}

void CDlgDeviceInfo::resizeEvent(QResizeEvent* event) {
  CPageProperties::resizeEvent(event);
  LayoutList(FALSE);
}

// Enter arrives at the list, not at the page, so it is caught here; returning true keeps the list
// from handling it as well.
bool CDlgDeviceInfo::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_List && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      OnOK();
      return true;
    }
  }
  return CPageProperties::eventFilter(watched, event);
}

void CDlgDeviceInfo::Activate(PageTreeItem* item) {
  if (item == nullptr) return;
  m_pOwnerCell = item->m_pOwnerCell.get();
  m_pOwner = m_pOwnerCell != nullptr ? *m_pOwnerCell : nullptr;
  if (m_List != nullptr) {
    gSplitTwoColumns(m_List);
  }
  // A repeated Activate for the same category keeps the lines and the selection.
  if (item->m_nCategory != m_nShownCategory) {
    m_nShownCategory = item->m_nCategory;
    m_bRowsBuilt = 0;
  }
  if (!m_bRowsBuilt) BuildRows();
  Refresh();
}

void CDlgDeviceInfo::BuildRows() {
  const bool known = m_nShownCategory >= 0 && m_nShownCategory < kParamCategoryCount;
  // A category outside the table falls back to the kNone mask instead of indexing past the array.
  m_pMask = &m_arrMasks[static_cast<size_t>(known ? m_nShownCategory : ParamCategory::kNone)];
  m_arrRows.fill(0);
  m_nLines = 0;
  for (int r = 0; r < kDeviceInfoRowCount; ++r)
    if ((*m_pMask)[static_cast<size_t>(r)] != 0) m_arrRows[static_cast<size_t>(m_nLines++)] = r;
  if (m_List != nullptr) {
    m_List->clearContents();
    m_List->setRowCount(m_nLines);
    // The cells stay blank until a Refresh with a connected meter fills them.
    for (int line = 0; line < m_nLines; ++line) SetLine(line, "", "");
    if (m_nLines > 0) m_List->setCurrentCell(0, 0);
  }
  m_bRowsBuilt = 1;
}

void CDlgDeviceInfo::SetLine(int line, const std::string& label, const std::string& value) {
  gSetListCell(m_List, line, 0, QString::fromStdString(label));
  gSetListCell(m_List, line, 1, QString::fromStdString(value));
}

bool CDlgDeviceInfo::IsConnected() const { return m_pOwner != nullptr && m_pOwner->m_Q8.m_bConnected.load() == 1; }

void CDlgDeviceInfo::Refresh() {
  if (m_pOwner == nullptr || !IsConnected()) return;
  const RegisterImage image = m_pOwner->m_Q8.CopyReadImage();
  // Read once, so the clock line's text and the stored difference refer to the same moment.
  const std::time_t now = m_TimeSource();
  for (int line = 0; line < m_nLines; ++line) {
    const int row = m_arrRows[static_cast<size_t>(line)];
    const DeviceInfoLine text = gDeviceInfoLine(row, image, m_Tables, now);
    if (row == DeviceInfoRow::kClockCorrection) {
      int diff = 0;
      // A failed calculation keeps the earlier difference. The value is renewed only while the
      // clock correction row is among the lines.
      if (gDeviceClockDifference(image, now, &diff)) m_nClockDiff = diff;
    }
    if (m_List != nullptr) SetLine(line, text.label, text.value);
  }
}

int CDlgDeviceInfo::OnRefreshRequest() {
  const DWORD now = m_TickSource();
  // Unsigned subtraction survives the wrap: from 0xFFFFFF00 to 0x000002E8 is 256 + 744 = 1000 ms,
  // enough to refresh. A skipped request leaves the stored time alone; otherwise requests 300 ms
  // apart would keep postponing the refresh, which now comes at 1200 ms.
  if (static_cast<DWORD>(now - m_dwLastRefresh) >= kRefreshThrottleMs) {
    m_dwLastRefresh = now;
    Refresh();
  }
  return 0;
}

void CDlgDeviceInfo::OnOK() {
  if (m_List != nullptr && m_List->hasFocus()) EditParameter(m_List->currentRow());
}

void CDlgDeviceInfo::OnDblClk(int line) { EditParameter(line); }

BOOL CDlgDeviceInfo::EditParameter(int index) {
  // This test and the row test come before the connection test, so a line that cannot be edited
  // gives TRUE even without a meter.
  if (index < 0 || index >= m_nLines) return TRUE;
  const int row = m_arrRows[static_cast<size_t>(index)];
  if (row != DeviceInfoRow::kNetAddress && row != DeviceInfoRow::kComparatorF1 &&
      row != DeviceInfoRow::kComparatorF2 && row != DeviceInfoRow::kClockCorrection)
    return TRUE;
  // RunEdit dereferences m_pOwner unchecked and relies on this test.
  if (!IsConnected()) return FALSE;
  return RunEdit(row);
}

BOOL CDlgDeviceInfo::RunEdit(int row) {
  CQ8& q8 = m_pOwner->m_Q8;
  const RegisterImage read = q8.CopyReadImage();
  // Every register the write covers holds the meter's last value; only the edited field changes.
  EditValues values;
  values.m_Image = read;
  ParamEditPlan plan;
  if (!gPlanParamEdit(row, read, m_nClockDiff, &plan)) return TRUE;
  CDlgInputValue dlg(this);
  dlg.m_strTitle = kEntryDialogCaption;
  dlg.m_strLabel = plan.label;
  if (plan.real) {
    dlg.m_bReal = 1;
    dlg.m_dValue = plan.realInitial;
    dlg.m_bCheckRangeReal = 1;
    dlg.m_dMin = plan.realMin;
    dlg.m_dMax = plan.realMax;
  } else {
    dlg.m_nValue = plan.initial;
    dlg.m_bCheckRange = 1;
    dlg.m_nMin = plan.min;
    dlg.m_nMax = plan.max;
  }
  if (dlg.DoModal() != IDOK) return TRUE;
  // The meter may have gone while the dialog was open.
  if (!IsConnected()) return FALSE;
  gApplyParamEdit(plan, dlg.m_nResult, dlg.m_dResult, &values.m_Image);
  q8.WriteParam(this, plan.paramNumber, std::move(values));
  return TRUE;
}
