#pragma once

// What the device file pages share: the file combo, the report-style list, the anchoring of their
// controls and saving a list as a spreadsheet report.

#include <string>
#include <vector>

#include "app/calc_anchored_pos.h"
#include "pages/plain/archive_lists.h"
#include "pages/plain/report_writer.h"

class CDlgMain;
class QComboBox;
class QTableWidget;
class QWidget;

// How a control follows the page when it is resized.
enum class PageAnchor {
  Stretch,       // left and top kept, right and bottom margins kept
  StretchWidth,  // left, top and height kept, right margin kept
  KeepRight,     // size and top kept, distance to the right edge kept
  Fixed,
};

class CPageAnchors {
 public:
  void Add(QWidget* control, PageAnchor anchor);
  // Takes each control's margins from where it stands in the page now.
  void Record(const QWidget* page);
  void Apply(const QWidget* page) const;

 private:
  struct Row {
    QWidget* control;
    PageAnchor anchor;
    AnchorRecord record;
  };
  std::vector<Row> m_Rows;
  bool m_bRecorded = false;
};

// Fills the combo with the choices and selects the remembered position; a position not below the
// directory size is reset to 0 first, one beyond the items selects nothing. The combo's signals
// are held meanwhile, so the rebuild does not count as the user's choice.
void gFillFileCombo(QComboBox* combo, const std::vector<FileChoice>& choices, int directorySize, int& rememberedPos);

// Grid lines, whole-row selection of one row, read-only, the columns with their widths in pixels
// of the templates' font (widened with the list's own font).
void gSetupReportList(QTableWidget* list, const char* const* columns, const int* widths, int count);
template <size_t N>
void gSetListRows(QTableWidget* list, const std::vector<std::array<std::string, N>>& rows);
void gSetListRowTexts(QTableWidget* list, const std::vector<std::vector<std::string>>& rows);
ReportTable gReportTableOf(const QTableWidget* list);

// A file as the engine's last process 7 left it, its records ordered for display. The engine's
// buffer is shared read-only, so the order is made in a copy; it is the same at every read.
struct SortedFile {
  FileInfo entry;
  std::vector<BYTE> records;
  int count = 0;  // the entry's record count, as far as the buffer holds records
};
// FALSE when the index lies beyond the directory.
BOOL gTakeSortedFile(CDlgMain* owner, int index, SortedFile& out);

// Asks for a file name and writes the report; failures are shown in a box of parent.
void gSaveReportAs(const std::string& report, QWidget* parent);
// The archive pages' "Сохранить...": header of the connected meter, the list, portrait, 100 %.
void gSaveListReport(const QTableWidget* list, CDlgMain* owner, const std::string& title, QWidget* parent);

template <size_t N>
void gSetListRows(QTableWidget* list, const std::vector<std::array<std::string, N>>& rows) {
  std::vector<std::vector<std::string>> texts;
  texts.reserve(rows.size());
  for (const auto& row : rows) texts.emplace_back(row.begin(), row.end());
  gSetListRowTexts(list, texts);
}
