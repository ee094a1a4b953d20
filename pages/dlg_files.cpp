#include "pages/dlg_files.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QTextEdit>

#include "app/dlg_main.h"
#include "app/page_tree_item.h"
#include "pages/page_ids.h"
#include "res/ids.h"

namespace {

QWidget* createFiles() { return new CDlgFiles; }

// The page's template, 294 x 95 dialog units, in pixels.
constexpr int kPageWidth = 441;
constexpr int kPageHeight = 154;

}  // namespace

const CPageClass CDlgFiles::classCDlgFiles = {"CDlgFiles", &CPageProperties::classCPageProperties, createFiles};

CDlgFiles::CDlgFiles(QWidget* parent) : CFileReadPage(true, parent) {}

BOOL CDlgFiles::OnInitDialog() {
  resize(kPageWidth, kPageHeight);
  auto* label = new QLabel(QString::fromUtf8("Список архивных файлов::"), this);
  label->setGeometry(10, 8, 300, 16);
  CreateFileControls(QRect(10, 26, 300, 24), QRect(318, 25, 113, 26));
  m_pDump = new QTextEdit(this);
  m_pDump->setObjectName(gIdName(IDC_FILE_DUMP));
  m_pDump->setReadOnly(true);
  m_pDump->setLineWrapMode(QTextEdit::NoWrap);
  m_pDump->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_pDump->setTabStopDistance(4 * m_pDump->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
  m_pDump->setGeometry(10, 58, kPageWidth - 20, kPageHeight - 68);
  m_Anchors.Add(m_pDump, PageAnchor::Stretch);
  m_Anchors.Add(m_pCombo, PageAnchor::StretchWidth);
  m_Anchors.Add(m_pRead, PageAnchor::KeepRight);
  m_Anchors.Record(this);
  m_Anchors.Apply(this);
  UpdateControls();
  return TRUE;
}

void CDlgFiles::ShowFile() {
  SortedFile file;
  if (!TakeReadFile(file)) return;
  const FileInfo& entry = file.entry;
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

void CDlgFiles::SetDump(const std::string& text) {
  m_strDump = text;
  QString shown = QString::fromStdString(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  m_pDump->setPlainText(shown);
}
