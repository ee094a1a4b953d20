/*
 * Shows one archive file as plain text. The file picker and read button come from CFileReadPage;
 * once a file has been read, ShowFile takes it and picks the event or the value dump by the file's
 * kind. Both dumps end in SetDump, which keeps the text as built and puts a display copy into the
 * read-only edit.
 */
#include "pages/dlg_files.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QTextEdit>

#include "app/dialog_units.h"
#include "app/dlg_main.h"
#include "app/page_tree_item.h"
#include "pages/page_ids.h"
#include "res/ids.h"

namespace {

QWidget* createFiles() { return new CDlgFiles; }

// The page's template in dialog units.
constexpr int kPageWidth = 294;
constexpr int kPageHeight = 95;

}  // namespace

const CPageClass CDlgFiles::classCDlgFiles = {"CDlgFiles", &CPageProperties::classCPageProperties, createFiles};

CDlgFiles::CDlgFiles(QWidget* parent) : CFileReadPage(true, parent) {}

BOOL CDlgFiles::OnInitDialog() {
  const CDialogUnits units(this);
  resize(units.Size(kPageWidth, kPageHeight));
  auto* label = new QLabel(QString::fromUtf8("Список архивных файлов::"), this);
  label->setGeometry(units.Rect(7, 5, 200, 10));
  CreateFileControls(units.Rect(7, 16, 200, 15), units.Rect(212, 15, 75, 16));
  m_pDump = new QTextEdit(this);
  m_pDump->setObjectName(gIdName(IDC_FILE_DUMP));
  m_pDump->setReadOnly(true);
  m_pDump->setLineWrapMode(QTextEdit::NoWrap);
  m_pDump->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_pDump->setTabStopDistance(4 * m_pDump->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
  m_pDump->setGeometry(units.Rect(7, 36, kPageWidth - 14, kPageHeight - 42));
  m_Anchors.Add(m_pDump, PageAnchor::Stretch);
  m_Anchors.Add(m_pCombo, PageAnchor::StretchWidth);
  m_Anchors.Add(m_pRead, PageAnchor::KeepRight);
  // Comes after the controls have their template geometry and their anchors.
  m_Anchors.Record(this);
  m_Anchors.Apply(this);
  UpdateControls();
  return TRUE;
}

void CDlgFiles::ShowFile() {
  SortedFile file;
  // With no file to take, the dump already on screen stays.
  if (!TakeReadFile(file)) return;
  const FileInfo& entry = file.entry;
  // Points into the local file, so it is valid just until this method returns; the dump methods
  // turn the records into text before that.
  const BYTE* records = file.records.data();
  const int count = file.count;
  if (gIsEventFileKind(entry.m_Kind))
    DumpEventRecords(records, count);
  else if (gIsValueFileKind(entry.m_Kind))
    DumpValueRecords(records, count, entry.m_Kind);
}

void CDlgFiles::DumpEventRecords(const BYTE* records, int count) { SetDump(gDumpEventRecords(records, count)); }

void CDlgFiles::DumpValueRecords(const BYTE* records, int count, WORD kind) {
  SetDump(gDumpValueRecords(records, count, kind));
}

// Keeps two forms: m_strDump retains CR LF for DumpText(), while the edit gets bare LF.
void CDlgFiles::SetDump(const std::string& text) {
  m_strDump = text;
  QString shown = QString::fromStdString(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  m_pDump->setPlainText(shown);
}
