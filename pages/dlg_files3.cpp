#include "pages/dlg_files3.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>

#include "app/dlg_main.h"
#include "app/page_tree_item.h"
#include "common/text_tables.h"
#include "pages/page_ids.h"
#include "res/ids.h"

namespace {

QWidget* createFiles3() { return new CDlgFiles3; }

// The page's template, 294 x 95 dialog units, in pixels.
constexpr int kPageWidth = 441;
constexpr int kPageHeight = 154;
// The first nine headings of the value-list table; the water resistance is not shown here.
constexpr int kColumnWidths[kValueListColumnCount] = {30, 100, 80, 100, 100, 80, 100, 80, 80};

}  // namespace

const CPageClass CDlgFiles3::classCDlgFiles3 = {"CDlgFiles3", &CPageProperties::classCPageProperties, createFiles3};

CDlgFiles3::CDlgFiles3(QWidget* parent) : CPageProperties(parent) {}

BOOL CDlgFiles3::OnInitDialog() {
  resize(kPageWidth, kPageHeight);
  m_pCombo = new QComboBox(this);
  m_pCombo->setObjectName(gIdName(IDC_FILE_COMBO));
  m_pCombo->setGeometry(10, 8, 199, 24);
  m_pRead = new QPushButton(QString::fromUtf8("Прочитать файл"), this);
  m_pRead->setObjectName(gIdName(IDC_READ_FILE));
  m_pRead->setGeometry(216, 7, 113, 26);
  m_pRead->setAutoDefault(false);
  m_pSave = new QPushButton(QString::fromUtf8("Сохранить..."), this);
  m_pSave->setObjectName(gIdName(IDC_SAVE_REPORT));
  m_pSave->setGeometry(335, 7, 96, 26);
  m_pSave->setAutoDefault(false);
  m_pList = new QTableWidget(this);
  m_pList->setObjectName(gIdName(IDC_VALUE_LIST));
  gSetupReportList(m_pList, gValueListColumns, kColumnWidths, kValueListColumnCount);
  m_pList->setGeometry(10, 40, kPageWidth - 20, kPageHeight - 50);
  connect(m_pCombo, &QComboBox::currentIndexChanged, this, [this](int pos) { m_nComboPos = pos; });
  connect(m_pRead, &QPushButton::clicked, this, [this] { OnReadFile(); });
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

void CDlgFiles3::resizeEvent(QResizeEvent* event) {
  CPageProperties::resizeEvent(event);
  m_Anchors.Apply(this);
}

void CDlgFiles3::Activate(PageTreeItem* item) {
  if (item == nullptr) return;
  m_pOwnerCell = item->m_pOwnerCell.get();
  m_pOwner = m_pOwnerCell != nullptr ? *m_pOwnerCell : nullptr;
  Refresh();
}

bool CDlgFiles3::IsConnected() const { return m_pOwner != nullptr && m_pOwner->m_Q8.m_bConnected.load() == 1; }

void CDlgFiles3::Refresh() {
  if (!IsConnected() || m_pCombo == nullptr) return;
  const std::vector<FileInfo> files = m_pOwner->m_Q8.CopyFileDirectory();
  const std::vector<FileChoice> choices = gFileChoices(files, false, true);
  m_ItemMap.clear();
  for (const FileChoice& c : choices) m_ItemMap.push_back(c.index);
  gFillFileCombo(m_pCombo, choices, static_cast<int>(files.size()), m_nComboPos);
  UpdateControls();
}

BOOL CDlgFiles3::CanLeave() { return IsConnected() && m_pOwner->m_Q8.m_bFileBusy.load() != 0 ? FALSE : TRUE; }

void CDlgFiles3::OnMessage(UINT message, long long, long long) {
  if (message == WM_KICKIDLE) UpdateControls();
}

void CDlgFiles3::UpdateControls() {
  if (m_pRead == nullptr) return;
  m_pRead->setEnabled(IsConnected() && m_pOwner->m_Q8.m_bBusy.load() == 0);
}

void CDlgFiles3::OnReadFile() {
  if (!IsConnected() || m_pOwner->m_Q8.m_bBusy.load() != 0) return;
  const int pos = m_pCombo->currentIndex();
  if (pos < 0 || pos >= static_cast<int>(m_ItemMap.size())) return;
  m_nFileIndex = m_ItemMap[static_cast<size_t>(pos)];
  m_pOwner->m_Q8.m_FileIndex = m_nFileIndex;
  m_pOwner->m_Q8.StartProcess(ProcessType::kReadFile, this);
  UpdateControls();
}

void CDlgFiles3::OnSaveReport() { gSaveListReport(m_pList, m_pOwner, kReportValuesTitle, this); }

void CDlgFiles3::ShowArchive() {
  if (m_pOwner == nullptr) return;
  SortedFile file;
  if (!gTakeSortedFile(m_pOwner, m_nFileIndex, file)) return;
  const FileInfo& entry = file.entry;
  const BYTE* records = file.records.data();
  const int count = file.count;
  if (entry.m_Readable != kFileReadable) return;
  if (gIsValueFileKind(entry.m_Kind)) FillValueList(records, count, entry.m_Kind);
}

void CDlgFiles3::FillValueList(const BYTE* records, int count, WORD kind) {
  gSetListRows(m_pList, gValueListRows(records, count, kind));
}
