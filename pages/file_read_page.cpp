/*
 * Lets the user pick one of the meter's files in a combo and has the engine read it. Activate
 * takes the main window from the tree item, and Refresh fills the combo along with m_ItemMap,
 * which turns a combo position into a directory index. OnReadFile keeps that index in
 * m_nFileIndex, and TakeReadFile later uses it to fetch the result.
 */
#include "pages/file_read_page.h"

#include <QComboBox>
#include <QPushButton>
#include <QRect>

#include "app/dlg_main.h"
#include "app/page_tree_item.h"
#include "pages/page_ids.h"
#include "res/ids.h"

CFileReadPage::CFileReadPage(bool withEventFiles, QWidget* parent)
    : CPageProperties(parent), m_bWithEventFiles(withEventFiles) {}

void CFileReadPage::CreateFileControls(const QRect& combo, const QRect& read) {
  m_pCombo = new QComboBox(this);
  m_pCombo->setObjectName(gIdName(IDC_FILE_COMBO));
  m_pCombo->setGeometry(combo);
  m_pRead = new QPushButton(QString::fromUtf8("Прочитать файл"), this);
  m_pRead->setObjectName(gIdName(IDC_READ_FILE));
  m_pRead->setGeometry(read);
  m_pRead->setAutoDefault(false);
  connect(m_pCombo, &QComboBox::currentIndexChanged, this, [this](int pos) { m_nComboPos = pos; });
  connect(m_pRead, &QPushButton::clicked, this, [this] { OnReadFile(); });
}

void CFileReadPage::resizeEvent(QResizeEvent* event) {
  CPageProperties::resizeEvent(event);
  m_Anchors.Apply(this);
}

void CFileReadPage::Activate(PageTreeItem* item) {
  // A null item changes nothing, so the former owner stays in place.
  if (item == nullptr) return;
  m_pOwnerCell = item->m_pOwnerCell.get();
  m_pOwner = m_pOwnerCell != nullptr ? *m_pOwnerCell : nullptr;
  Refresh();
}

bool CFileReadPage::IsConnected() const {
  return m_pOwner != nullptr && m_pOwner->m_Q8.m_bConnected.load() == 1;
}

void CFileReadPage::Refresh() {
  if (!IsConnected() || m_pCombo == nullptr) return;
  const std::vector<FileInfo> files = m_pOwner->m_Q8.CopyFileDirectory();
  const std::vector<FileChoice> choices = gFileChoices(files, m_bWithEventFiles, true);
  // Rebuilt in the order of choices, because OnReadFile looks files up by combo position: with
  // indices 0, 2 and 5, position 1 means file 2.
  m_ItemMap.clear();
  for (const FileChoice& c : choices) m_ItemMap.push_back(c.index);
  gFillFileCombo(m_pCombo, choices, static_cast<int>(files.size()), m_nComboPos);
  UpdateControls();
}

// Holds the user only while connected with m_bFileBusy set; m_bBusy alone, which disables the
// button, does not.
BOOL CFileReadPage::CanLeave() { return IsConnected() && m_pOwner->m_Q8.m_bFileBusy.load() != 0 ? FALSE : TRUE; }

void CFileReadPage::OnKickIdle() { UpdateControls(); }

void CFileReadPage::UpdateControls() {
  if (m_pRead == nullptr) return;
  m_pRead->setEnabled(IsConnected() && m_pOwner->m_Q8.m_bBusy.load() == 0);
}

void CFileReadPage::OnReadFile() {
  // Tested again here because the button's state is refreshed only now and then and can lag behind
  // the engine.
  if (!IsConnected() || m_pOwner->m_Q8.m_bBusy.load() != 0) return;
  const int pos = m_pCombo->currentIndex();
  if (pos < 0 || pos >= static_cast<int>(m_ItemMap.size())) return;
  m_nFileIndex = m_ItemMap[static_cast<size_t>(pos)];
  m_pOwner->m_Q8.StartProcess(ProcessRequest::ReadFile(m_nFileIndex), this);
  UpdateControls();
}

bool CFileReadPage::TakeReadFile(SortedFile& file) {
  if (m_pOwner == nullptr) return false;
  if (!gTakeSortedFile(m_pOwner, m_nFileIndex, file)) return false;
  // Tested after the file was fetched, so a caller must use it only when the result is true.
  return file.entry.m_Readable == kFileReadable;
}
