#include "pages/dlg_files.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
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

CDlgFiles::CDlgFiles(QWidget* parent) : CPageProperties(parent) {}

BOOL CDlgFiles::OnInitDialog() {
  resize(kPageWidth, kPageHeight);
  auto* label = new QLabel(QString::fromUtf8("Список архивных файлов::"), this);
  label->setGeometry(10, 8, 300, 16);
  m_pCombo = new QComboBox(this);
  m_pCombo->setObjectName(gIdName(IDC_FILE_COMBO));
  m_pCombo->setGeometry(10, 26, 300, 24);
  m_pRead = new QPushButton(QString::fromUtf8("Прочитать файл"), this);
  m_pRead->setObjectName(gIdName(IDC_READ_FILE));
  m_pRead->setGeometry(318, 25, 113, 26);
  m_pRead->setAutoDefault(false);
  m_pDump = new QTextEdit(this);
  m_pDump->setObjectName(gIdName(IDC_FILE_DUMP));
  m_pDump->setReadOnly(true);
  m_pDump->setLineWrapMode(QTextEdit::NoWrap);
  m_pDump->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  m_pDump->setTabStopDistance(4 * m_pDump->fontMetrics().horizontalAdvance(QLatin1Char(' ')));
  m_pDump->setGeometry(10, 58, kPageWidth - 20, kPageHeight - 68);
  connect(m_pCombo, &QComboBox::currentIndexChanged, this, [this](int pos) { m_nComboPos = pos; });
  connect(m_pRead, &QPushButton::clicked, this, [this] { OnReadFile(); });
  m_Anchors.Add(m_pDump, PageAnchor::Stretch);
  m_Anchors.Add(m_pCombo, PageAnchor::StretchWidth);
  m_Anchors.Add(m_pRead, PageAnchor::KeepRight);
  m_Anchors.Record(this);
  m_Anchors.Apply(this);
  UpdateControls();
  return TRUE;
}

void CDlgFiles::resizeEvent(QResizeEvent* event) {
  CPageProperties::resizeEvent(event);
  m_Anchors.Apply(this);
}

void CDlgFiles::Activate(PageTreeItem* item) {
  if (item == nullptr) return;
  m_pOwnerCell = item->m_pOwnerCell.get();
  m_pOwner = m_pOwnerCell != nullptr ? *m_pOwnerCell : nullptr;
  Refresh();
}

bool CDlgFiles::IsConnected() const { return m_pOwner != nullptr && m_pOwner->m_Q8.m_bConnected.load() == 1; }

void CDlgFiles::Refresh() {
  if (!IsConnected() || m_pCombo == nullptr) return;
  const std::vector<FileInfo> files = m_pOwner->m_Q8.CopyFileDirectory();
  const std::vector<FileChoice> choices = gFileChoices(files, true, true);
  m_ItemMap.clear();
  for (const FileChoice& c : choices) m_ItemMap.push_back(c.index);
  gFillFileCombo(m_pCombo, choices, static_cast<int>(files.size()), m_nComboPos);
  UpdateControls();
}

BOOL CDlgFiles::CanLeave() { return IsConnected() && m_pOwner->m_Q8.m_bFileBusy.load() != 0 ? FALSE : TRUE; }

void CDlgFiles::OnMessage(UINT message, long long, long long) {
  if (message == WM_KICKIDLE) UpdateControls();
}

void CDlgFiles::UpdateControls() {
  if (m_pRead == nullptr) return;
  m_pRead->setEnabled(IsConnected() && m_pOwner->m_Q8.m_bBusy.load() == 0);
}

void CDlgFiles::OnReadFile() {
  if (!IsConnected() || m_pOwner->m_Q8.m_bBusy.load() != 0) return;
  const int pos = m_pCombo->currentIndex();
  if (pos < 0 || pos >= static_cast<int>(m_ItemMap.size())) return;
  m_nFileIndex = m_ItemMap[static_cast<size_t>(pos)];
  m_pOwner->m_Q8.m_FileIndex = m_nFileIndex;
  m_pOwner->m_Q8.StartProcess(ProcessType::kReadFile, this);
  UpdateControls();
}

void CDlgFiles::ShowFile() {
  if (m_pOwner == nullptr) return;
  SortedFile file;
  if (!gTakeSortedFile(m_pOwner, m_nFileIndex, file)) return;
  const FileInfo& entry = file.entry;
  const BYTE* records = file.records.data();
  const int count = file.count;
  if (entry.m_Readable != kFileReadable) return;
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
