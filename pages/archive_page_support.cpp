/*
 * Common Qt plumbing for the pages that show device files: controls follow a page's size, the file
 * combo and the tables are filled, and a table is saved as a report. For CPageAnchors the order is
 * Add, then Record, then Apply on resizing. gTakeSortedFile hands a page its own sorted copy of a
 * file, so sorting never touches the engine's buffer. Saving runs the other way: gSaveListReport
 * reads the texts back out of the table, so the report holds what the list shows, and
 * gSaveReportAs asks for the name.
 */
#include "pages/archive_page_support.h"

#include <algorithm>

#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QSignalBlocker>
#include <QTableWidget>

#include "app/dialog_units.h"
#include "app/dlg_main.h"
#include "app/message_box.h"
#include "common/text_file.h"

namespace {

constexpr const char* kSaveDialogTitle = "Сохранить...";
constexpr const char* kReportFilter = "Файлы отчетов (*.xls)";

}  // namespace

// The margins stay empty here and are filled by Record, so controls have to be added before it
// runs.
void CPageAnchors::Add(QWidget* control, PageAnchor anchor) { m_Rows.push_back({control, anchor, {}}); }

void CPageAnchors::Record(const QWidget* page) {
  for (Row& row : m_Rows) row.record = gRecordAnchors(page, row.control);
  m_bRecorded = true;
}

void CPageAnchors::Apply(const QWidget* page) const {
  // A resize that arrives before Record leaves the controls alone, since there are no margins yet
  // to place them by.
  if (!m_bRecorded) return;
  const int w = page->width();
  const int h = page->height();
  for (const Row& row : m_Rows) {
    const AnchorRecord& a = row.record;
    switch (row.anchor) {
      case PageAnchor::Stretch:
        // The size is what the margins leave over: a page 400 wide with left 10 and right margin
        // 20 gives 370. The floor of 0 keeps a page smaller than its margins from producing a
        // negative size.
        row.control->setGeometry(a.left, a.top, std::max(0, w - a.left - a.rightMargin),
                                 std::max(0, h - a.top - a.bottomMargin));
        break;
      case PageAnchor::StretchWidth:
        row.control->setGeometry(a.left, a.top, std::max(0, w - a.left - a.rightMargin), a.height);
        break;
      case PageAnchor::KeepRight:
        // Only the left edge moves: page width 400, right margin 20 and control width 80 put it at
        // 300.
        row.control->setGeometry(w - a.rightMargin - a.width, a.top, a.width, a.height);
        break;
      case PageAnchor::Fixed: break;
    }
  }
}

void gFillFileCombo(QComboBox* combo, const std::vector<FileChoice>& choices, int directorySize, int& rememberedPos) {
  const QSignalBlocker hold(combo);
  combo->clear();
  for (const FileChoice& c : choices) combo->addItem(QString::fromStdString(c.text));
  if (rememberedPos >= directorySize) rememberedPos = 0;
  // The position counts combo items, which may be fewer than the directory's files. With 8 files,
  // 3 of them listed, a remembered 5 passes the check above and is kept, but nothing is selected.
  combo->setCurrentIndex(rememberedPos < combo->count() ? rememberedPos : -1);
}

void gSetupReportList(QTableWidget* list, const char* const* columns, const int* widths, int count) {
  list->setColumnCount(count);
  QStringList headings;
  for (int c = 0; c < count; ++c) headings << QString::fromUtf8(columns[c]);
  list->setHorizontalHeaderLabels(headings);
  const CDialogUnits units(list);
  for (int c = 0; c < count; ++c) list->setColumnWidth(c, units.TemplatePixelsX(widths[c]));
  list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  list->verticalHeader()->hide();
  list->verticalHeader()->setDefaultSectionSize(list->fontMetrics().height() + 6);
  list->setShowGrid(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void gSetListRowTexts(QTableWidget* list, const std::vector<std::vector<std::string>>& rows) {
  // Drops the old cells but keeps the headings, so a new row shorter than the one before it shows
  // no leftover text.
  list->clearContents();
  list->setRowCount(static_cast<int>(rows.size()));
  // Texts beyond the last column are dropped, and cells without a text get no item. The table owns
  // the items it is given.
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size() && static_cast<int>(c) < list->columnCount(); ++c)
      list->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(QString::fromStdString(rows[r][c])));
  if (!rows.empty()) list->setCurrentCell(0, 0);
}

ReportTable gReportTableOf(const QTableWidget* list) {
  ReportTable t;
  for (int c = 0; c < list->columnCount(); ++c) {
    const QTableWidgetItem* h = list->horizontalHeaderItem(c);
    t.m_Columns.push_back(h != nullptr ? h->text().toStdString() : std::string());
  }
  for (int r = 0; r < list->rowCount(); ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < list->columnCount(); ++c) {
      // A cell that was never set has no item; an empty text stands in so that later cells stay
      // under their headings.
      const QTableWidgetItem* cell = list->item(r, c);
      row.push_back(cell != nullptr ? cell->text().toStdString() : std::string());
    }
    t.m_Rows.push_back(std::move(row));
  }
  return t;
}

BOOL gTakeSortedFile(CDlgMain* owner, int index, SortedFile& out) {
  const std::vector<FileInfo> files = owner->m_Q8.CopyFileDirectory();
  if (index < 0 || index >= static_cast<int>(files.size())) return FALSE;
  out.entry = files[static_cast<size_t>(index)];
  // Holding the shared pointer keeps the buffer alive while its bytes are copied.
  const std::shared_ptr<const DeviceFileBuffer> buffer = owner->m_Q8.GetFileBuffer();
  if (buffer) out.records = buffer->bytes;
  // A buffer shorter than the directory says (the meter changed its files between the reads)
  // is shown as far as it goes.
  out.count = std::min<int>(out.entry.m_RecordCount, static_cast<int>(out.records.size() / kRecordStride));
  // Only whole records are sorted: 200 bytes hold three of 64, so an entry claiming 5 is cut to 3
  // and the last 8 bytes stay where they are.
  gSortRecords(out.records.data(), out.count);
  return TRUE;
}

void gSaveReportAs(const std::string& report, QWidget* parent) {
  QFileDialog dlg(parent, QString::fromUtf8(kSaveDialogTitle), QString::fromStdString(g_strAppFolder),
                  QString::fromUtf8(kReportFilter));
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setFileMode(QFileDialog::AnyFile);
  // Cancelling is not an error, so it ends without a message.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
  std::string err;
  if (!gWriteReportFile(dlg.selectedFiles().front().toStdString(), report, err))
    gMessageBox(parent, err, kCaptionError, MB_ICONINFORMATION);
}

void gSaveListReport(const QTableWidget* list, CDlgMain* owner, const std::string& title, QWidget* parent) {
  const DeviceData dev = owner != nullptr ? owner->m_Q8.CopyDeviceData() : DeviceData{};
  std::string header, body, report;
  // The steps feed one another: the header goes into the table, and the table into the wrapped
  // page.
  gMakeReportHeader(header, dev, title);
  gListCtrlToHtmlTable(body, gReportTableOf(list), header);
  gWrapExcelHtml(body, report, FALSE, kReportScale);
  gSaveReportAs(report, parent);
}
