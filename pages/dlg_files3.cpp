/*
 * Shows one value-archive file as a table that can be saved as a report. CFileReadPage supplies
 * the file picker and the read button; when a file has been read, ShowArchive takes it and passes
 * its records to FillValueList, which turns them into rows. Saving works from the filled table,
 * not from the file.
 */
#include "pages/dlg_files3.h"

#include <QComboBox>
#include <QPushButton>
#include <QRect>
#include <QTableWidget>

#include "app/dialog_units.h"
#include "app/dlg_main.h"
#include "app/page_tree_item.h"
#include "common/text_tables.h"
#include "pages/page_ids.h"
#include "res/ids.h"

namespace {

QWidget* createFiles3() { return new CDlgFiles3; }

// The page's template in dialog units; the columns in pixels of the templates' font.
constexpr int kPageWidth = 294;
constexpr int kPageHeight = 95;
// The first nine headings of the value-list table; the water resistance is not shown here.
constexpr int kColumnWidths[kValueListColumnCount] = {30, 100, 80, 100, 100, 80, 100, 80, 80};

}  // namespace

const CPageClass CDlgFiles3::classCDlgFiles3 = {"CDlgFiles3", &CPageProperties::classCPageProperties, createFiles3};

CDlgFiles3::CDlgFiles3(QWidget* parent) : CFileReadPage(false, parent) {}

BOOL CDlgFiles3::OnInitDialog() {
  const CDialogUnits units(this);
  resize(units.Size(kPageWidth, kPageHeight));
  // Must come before the anchors below: m_pCombo and m_pRead belong to the base class and are not
  // created in this method.
  CreateFileControls(units.Rect(7, 5, 133, 15), units.Rect(144, 4, 75, 16));
  m_pSave = new QPushButton(QString::fromUtf8("Сохранить..."), this);
  m_pSave->setObjectName(gIdName(IDC_SAVE_REPORT));
  m_pSave->setGeometry(units.Rect(223, 4, 64, 16));
  m_pSave->setAutoDefault(false);
  m_pList = new QTableWidget(this);
  m_pList->setObjectName(gIdName(IDC_VALUE_LIST));
  gSetupReportList(m_pList, gValueListColumns, kColumnWidths, kValueListColumnCount);
  m_pList->setGeometry(units.Rect(7, 25, kPageWidth - 14, kPageHeight - 31));
  connect(m_pSave, &QPushButton::clicked, this, [this] { OnSaveReport(); });
  m_Anchors.Add(m_pList, PageAnchor::Stretch);
  m_Anchors.Add(m_pCombo, PageAnchor::StretchWidth);
  m_Anchors.Add(m_pRead, PageAnchor::KeepRight);
  m_Anchors.Add(m_pSave, PageAnchor::KeepRight);
  m_Anchors.Record(this);
  m_Anchors.Apply(this);
  UpdateControls();
  return TRUE;
}

void CDlgFiles3::OnSaveReport() { gSaveListReport(m_pList, m_pOwner, kReportValuesTitle, this); }

void CDlgFiles3::ShowArchive() {
  SortedFile file;
  // When there is no file to take, the rows of the previous one stay listed.
  if (!TakeReadFile(file)) return;
  const FileInfo& entry = file.entry;
  // The pointer leads into the local file and dies with it; FillValueList builds its rows within
  // the call and keeps no pointer.
  const BYTE* records = file.records.data();
  const int count = file.count;
  // Another kind of file leaves the table as it was, since its records could not be read as
  // values.
  if (gIsValueFileKind(entry.m_Kind)) FillValueList(records, count, entry.m_Kind);
}

void CDlgFiles3::FillValueList(const BYTE* records, int count, WORD kind) {
  gSetListRows(m_pList, gValueListRows(records, count, kind));
}
