/*
 * Lists the events of the whole archive and narrows the list with a filter. OnReadArchive starts
 * the engine's read; BuildEventFilter then makes a new filter from the archive and fills the list.
 * OnEventFilter edits a copy of that filter in a dialog and refills the list. The rows are built
 * anew each time from a copy of the engine's archive, so the page itself stores just the filter.
 * Button states follow the engine's flags and the row count, through UpdateControls.
 */
#include "pages/dlg_files2.h"

#include <algorithm>

#include <QPushButton>
#include <QTableWidget>

#include "app/dialog_units.h"
#include "app/dlg_main.h"
#include "app/page_tree_item.h"
#include "common/text_tables.h"
#include "pages/dlg_event_filter.h"
#include "pages/page_ids.h"
#include "res/ids.h"

namespace {

QWidget* createFiles2() { return new CDlgFiles2; }

// The page's template in dialog units; the columns in pixels of the templates' font.
constexpr int kPageWidth = 243;
constexpr int kPageHeight = 95;
constexpr int kColumnWidths[kEventListColumnCount] = {30, 100, 80, 100, 120, 80, 80, 80, 80};

}  // namespace

const CPageClass CDlgFiles2::classCDlgFiles2 = {"CDlgFiles2", &CPageProperties::classCPageProperties, createFiles2};

CDlgFiles2::CDlgFiles2(QWidget* parent) : CPageProperties(parent) {}

BOOL CDlgFiles2::OnInitDialog() {
  const CDialogUnits units(this);
  resize(units.Size(kPageWidth, kPageHeight));
  m_pRead = new QPushButton(QString::fromUtf8("Архив событий"), this);
  m_pRead->setObjectName(gIdName(IDC_READ_ARCHIVE));
  m_pRead->setGeometry(units.Rect(7, 4, 67, 16));
  m_pSave = new QPushButton(QString::fromUtf8("Сохранить..."), this);
  m_pSave->setObjectName(gIdName(IDC_SAVE_REPORT));
  m_pSave->setGeometry(units.Rect(77, 4, 60, 16));
  m_pFilter = new QPushButton(QString::fromUtf8("Фильтр событий"), this);
  m_pFilter->setObjectName(gIdName(IDC_OPEN_EVENT_FILTER));
  m_pFilter->setGeometry(units.Rect(kPageWidth - 7 - 73, 4, 73, 16));
  // Auto-default buttons can be pressed by Enter inside a dialog; that is turned off for all
  // three.
  for (QPushButton* b : {m_pRead, m_pSave, m_pFilter}) b->setAutoDefault(false);
  m_pList = new QTableWidget(this);
  m_pList->setObjectName(gIdName(IDC_EVENT_LIST));
  gSetupReportList(m_pList, gEventListColumns, kColumnWidths, kEventListColumnCount);
  m_pList->setGeometry(units.Rect(7, 25, kPageWidth - 14, kPageHeight - 31));
  connect(m_pRead, &QPushButton::clicked, this, [this] { OnReadArchive(); });
  connect(m_pSave, &QPushButton::clicked, this, [this] { OnSaveReport(); });
  connect(m_pFilter, &QPushButton::clicked, this, [this] { OnEventFilter(); });
  m_Anchors.Add(m_pList, PageAnchor::Stretch);
  m_Anchors.Add(m_pRead, PageAnchor::Fixed);
  m_Anchors.Add(m_pFilter, PageAnchor::KeepRight);
  m_Anchors.Record(this);
  m_Anchors.Apply(this);
  UpdateControls();
  return TRUE;
}

void CDlgFiles2::resizeEvent(QResizeEvent* event) {
  CPageProperties::resizeEvent(event);
  m_Anchors.Apply(this);
}

void CDlgFiles2::Activate(PageTreeItem* item) {
  if (item == nullptr) return;
  // The owner is read from its cell once per activation, so a later change of the cell is picked
  // up at the next Activate. A null item leaves the previous owner in place.
  m_pOwnerCell = item->m_pOwnerCell.get();
  m_pOwner = m_pOwnerCell != nullptr ? *m_pOwnerCell : nullptr;
  Refresh();
}

bool CDlgFiles2::IsConnected() const { return m_pOwner != nullptr && m_pOwner->m_Q8.m_bConnected.load() == 1; }

bool CDlgFiles2::IsIdle() const { return m_pOwner != nullptr && m_pOwner->m_Q8.m_bBusy.load() == 0; }

void CDlgFiles2::Refresh() {
  // Without a connection the last file count is kept; IsConnected() keeps the read button disabled
  // meanwhile.
  if (!IsConnected()) return;
  m_nEventFiles = gCountEventFiles(m_pOwner->m_Q8.CopyFileDirectory());
  UpdateControls();
}

// Refuses to leave just while the meter is connected and its archive is being read; with no owner
// or no connection the page can be left.
BOOL CDlgFiles2::CanLeave() { return IsConnected() && m_pOwner->m_Q8.m_bArchiveBusy.load() != 0 ? FALSE : TRUE; }

void CDlgFiles2::OnKickIdle() { UpdateControls(); }

void CDlgFiles2::UpdateControls() {
  // m_pRead is null until OnInitDialog has run, and a call before that has nothing to update.
  if (m_pRead == nullptr) return;
  m_pRead->setEnabled(IsConnected() && IsIdle() && m_nEventFiles != 0);
  // While the engine works it may rebuild the filter under an open dialog.
  m_pFilter->setEnabled(m_pList->rowCount() > 0 && (m_pOwner == nullptr || IsIdle()));
}

void CDlgFiles2::OnReadArchive() {
  if (!IsConnected() || !IsIdle()) return;
  m_pOwner->m_Q8.StartProcess(ProcessType::kReadArchives, this);
  UpdateControls();
}

void CDlgFiles2::OnEventFilter() {
  // exec() runs its own event loop, so BuildEventFilter can run while the dialog is open. If it
  // opens at generation 3 and a read raises that to 4, the dialog's answer is dropped even on OK.
  const int generation = m_nFilterGeneration;
  CDlgEventFilter dlg(m_Filter, this);
  if (dlg.exec() == QDialog::Accepted && generation == m_nFilterGeneration) {
    const std::vector<EventFilterItem>& items = dlg.Items();
    // Items match by position: the dialog changes m_Enabled but neither the order nor the size of
    // its copy.
    for (size_t i = 0; i < std::min(items.size(), m_Filter.size()); ++i) m_Filter[i] = items[i];
  }
  FillEventList();
  UpdateControls();
}

void CDlgFiles2::OnSaveReport() { gSaveListReport(m_pList, m_pOwner, kReportEventsTitle, this); }

void CDlgFiles2::BuildEventFilter() {
  if (m_pOwner == nullptr) return;
  // Replaces the whole filter, earlier choices included. The generation must go up with it, or an
  // open dialog would pass its check on return.
  m_Filter = gBuildEventFilter(m_pOwner->m_Q8.CopyArchive());
  ++m_nFilterGeneration;
  FillEventList();
}

void CDlgFiles2::FillEventList() {
  // The written parameters' value names come with the information page.
  if (m_pOwner == nullptr || m_pOwner->Page(PageKind::DeviceInfo) == nullptr) return;
  gSetListRows(m_pList, gEventListRows(m_pOwner->m_Q8.CopyArchive(), m_Filter, gNamedValueTables()));
  // The row count has just changed, and the filter button depends on it.
  UpdateControls();
}
