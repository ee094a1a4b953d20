/*
 * Runs a window in which a tree selection decides which page is visible. AddPage records a row in
 * m_Items and, for a class not seen before, its page in m_Pages; rows of one class share that
 * page. A selection change passes through OnCurrentItemChanged, which asks the old page, and then
 * OnSelChanged, which swaps pages through ShowPage. Closing runs from closeEvent through reject
 * and done to OnDestroy, which releases both lists once.
 */
#include "app/settings_dialog.h"

#include <algorithm>

#include <QCloseEvent>
#include <QFrame>
#include <QMouseEvent>
#include <QTreeWidget>

#include "app/art.h"
#include "app/color_label.h"
#include "app/page_class.h"
#include "app/page_properties.h"
#include "app/profile.h"
#include "app/splitter_bar.h"
#include "app/window_placement.h"
#include "res/ids.h"

namespace {

constexpr int kItemTextLimit = 299;
const QString kSplitterPosition = QStringLiteral("SplitterPosition");
const QString kPosition = QStringLiteral("Position");

}  // namespace

CSettingsDialog::CSettingsDialog(QWidget* parent)
    : QDialog(parent), m_strKey(QStringLiteral("Settings\\Screen\\SettingsDialog")) {
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(gAppIcon());
  CreateBaseControls();
}

CSettingsDialog::~CSettingsDialog() {
  // The tree outlives this part of the object while the widget base deletes its children.
  disconnect(m_Tree, nullptr, this, nullptr);
  // done has normally released everything already; this covers a dialog destroyed without being
  // closed. The qualified name shows that an override in a derived class is not reached from here.
  if (!m_bDestroyed) CSettingsDialog::OnDestroy();
}

void CSettingsDialog::CreateBaseControls() {
  m_Label = new CColorLabel(this);
  m_Label->setObjectName(gIdName(ids::IDC_DEVICE_LABEL));
  m_Label->SetAlignment(Qt::AlignHCenter);
  m_Tree = new QTreeWidget(this);
  m_Tree->setObjectName(gIdName(ids::IDC_SECTION_TREE));
  m_Tree->setHeaderHidden(true);
  m_Tree->setColumnCount(1);
  m_Tree->setIconSize(QSize(kTreeImageSize, kTreeImageSize));
  m_Tree->setExpandsOnDoubleClick(false);
  m_Splitter = new CSplitterBar(this);
  m_Splitter->setObjectName(gIdName(ids::IDC_SPLITTER));
  m_Frame = new QFrame(this);
  m_Frame->setObjectName(gIdName(ids::IDC_PAGE_FRAME));
  m_Frame->setFrameShape(QFrame::NoFrame);
  // The frame only marks the place for pages, which are children of the dialog and are laid over
  // it. Disabled, it takes no input itself.
  m_Frame->setEnabled(false);
  connect(m_Tree, &QTreeWidget::currentItemChanged, this, &CSettingsDialog::OnCurrentItemChanged);
  connect(m_Tree, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* i) { OnItemExpanding(i, true); });
  connect(m_Tree, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* i) { OnItemExpanding(i, false); });
  connect(m_Splitter, &CSplitterBar::Notify, this, [this](int, int, int) { OnSplitterNotify(); });
}

BOOL CSettingsDialog::OnInitDialog() {
  setWindowIcon(gAppIcon());
  m_Label->SetTextColor(QColor(150, 30, 30), FALSE);
  m_Label->SetBkColor(Qt::white, FALSE);
  m_Label->SetBold(TRUE, FALSE);
  m_Label->SetFontName("Courier New", 11, FALSE);
  return TRUE;
}

// Records the bar's starting geometry, which later resizing and the stored offset are measured
// from, so the controls must have their initial places by now. With the bar at x 200 and the tree
// at x 10, d is 190: a stored offset of -250 becomes -190, and one of 400 becomes 150, which puts
// the bar at x 350.
void CSettingsDialog::InitTree() {
  m_Tree->setIconSize(QSize(kTreeImageSize, kTreeImageSize));
  const QRect bar = m_Splitter->geometry();
  const QRect tree = m_Tree->geometry();
  m_nSplitterTop = bar.top();
  // The gap below the bar, which resizeEvent keeps constant. In a window 600 high, a bar at y 40
  // with height 500 leaves 60; at a window height of 700 the bar becomes 600 high.
  m_nSplitterBottom = height() - (bar.y() + bar.height());
  m_nSplitterBase = bar.left();
  const int d = bar.left() - tree.left();
  m_Splitter->Init(nullptr, d, kSplitterHighest, -1, TRUE);
  const int p = std::clamp(CProfile::GetInt(m_strKey, kSplitterPosition, 0), -d, kSplitterHighest);
  m_Splitter->move(bar.left() + p, bar.top());
  OnSplitterNotify();
  // Set last, so that resize and move events arriving during set-up do not overwrite the stored
  // placement.
  m_bCreated = TRUE;
}

void CSettingsDialog::OnSplitterNotify() {
  // The offset from the starting place is stored, not the absolute x, because InitTree adds it to
  // that place again.
  CProfile::WriteInt(m_strKey, kSplitterPosition, m_Splitter->x() - m_nSplitterBase);
  MovePage(m_pCurPage);
  update();
}

PageTreeItem* CSettingsDialog::ItemOf(QTreeWidgetItem* treeItem) const {
  if (treeItem == nullptr) return nullptr;
  for (const auto& item : m_Items)
    if (item->m_hItem == treeItem) return item.get();
  return nullptr;
}

void CSettingsDialog::AddPage(PageTreeItem* raw) {
  std::unique_ptr<PageTreeItem> item(raw);
  auto* treeItem = new QTreeWidgetItem(QStringList(QString::fromStdString(item->m_szText).left(kItemTextLimit)));
  if (item->m_nImage != kNoImage) treeItem->setIcon(0, QIcon(gTreeImage(item->m_nImage)));
  {
    // m_hItem is not set yet, so a selection signal raised by the insertion could not be traced
    // back to this row.
    const QSignalBlocker quiet(m_Tree);
    if (item->m_hParent != nullptr)
      item->m_hParent->addChild(treeItem);
    else
      m_Tree->addTopLevelItem(treeItem);
  }
  item->m_hItem = treeItem;
  // Must be worked out before the push_back below, or the new row would match itself and its page
  // would never be created.
  const bool known = std::any_of(m_Items.begin(), m_Items.end(),
                                 [&](const auto& other) { return other->m_pPageClass == item->m_pPageClass; });
  // Copied out because item is empty after the move.
  const CPageClass* pageClass = item->m_pPageClass;
  const UINT nTemplate = item->m_nTemplate & 0xFFFF;
  m_Items.push_back(std::move(item));
  if (known || pageClass == nullptr) return;
  QWidget* page = pageClass->CreateObject();
  // A class without a creation function keeps its row in the tree but has no page to show.
  if (page == nullptr) return;
  m_Pages.emplace_back(pageClass, page);
  if (auto* props = qobject_cast<CPageProperties*>(page)) {
    props->Create(nTemplate, this);
  } else {
    page->setParent(this);
    page->hide();
  }
}

void CSettingsDialog::ExpandItem(QTreeWidgetItem* item) {
  if (item == nullptr || !m_bExpandAllowed) return;
  item->setExpanded(true);
}

// The signal comes after the tree has changed the item, so the change is undone by setting the
// opposite state. Signals are blocked because the undoing would otherwise call this handler again.
void CSettingsDialog::OnItemExpanding(QTreeWidgetItem* item, bool expanded) {
  if (m_bExpandAllowed) return;
  const QSignalBlocker quiet(m_Tree);
  item->setExpanded(!expanded);
}

// Returns the first page, in creation order, whose class is the given one or derives from it.
// FindItem, by contrast, wants the identical class pointer.
QWidget* CSettingsDialog::FindPage(const CPageClass* pageClass) const {
  for (const auto& [cls, page] : m_Pages)
    if (cls->IsDerivedFrom(pageClass)) return page;
  return nullptr;
}

PageTreeItem* CSettingsDialog::FindItem(const CPageClass* pageClass) const {
  for (const auto& item : m_Items)
    if (item->m_pPageClass == pageClass) return item.get();
  return nullptr;
}

void CSettingsDialog::ShowPage(PageTreeItem* item, int nCmdShow) {
  if (item == nullptr || item->m_pPageClass == nullptr) return;
  QWidget* page = FindPage(item->m_pPageClass);
  if (page == nullptr) return;
  page->setVisible(nCmdShow != SW_HIDE);
  // Hiding stops here and leaves m_pCurPage and m_pCurItem as they were; only SW_SHOW makes the
  // page current.
  if (nCmdShow != SW_SHOW) return;
  m_pCurPage = page;
  m_pCurItem = item;
  {
    // ShowPage can be called without a click in the tree; unblocked, selecting the row would start
    // a second page change through OnCurrentItemChanged.
    const QSignalBlocker quiet(m_Tree);
    m_Tree->setCurrentItem(item->m_hItem);
  }
  MovePage(page);
  if (auto* props = qobject_cast<CPageProperties*>(page)) props->Activate(item);
}

void CSettingsDialog::MovePage(QWidget* page) {
  if (page == nullptr) return;
  page->setGeometry(m_Frame->geometry());
  page->raise();
}

void CSettingsDialog::OnCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
  // The tree has moved its selection already: a refusal moves it back.
  if (!OnSelChanging(previous)) {
    // Blocked so that moving back does not count as another change and ask the page again.
    const QSignalBlocker quiet(m_Tree);
    m_Tree->setCurrentItem(previous);
    return;
  }
  OnSelChanged(current, previous);
}

// A row with no record, no class, no page, or a page not based on CPageProperties cannot object,
// so the change goes ahead.
bool CSettingsDialog::OnSelChanging(QTreeWidgetItem* previous) {
  PageTreeItem* left = ItemOf(previous);
  if (left == nullptr || left->m_pPageClass == nullptr) return true;
  auto* props = qobject_cast<CPageProperties*>(FindPage(left->m_pPageClass));
  return props == nullptr || props->CanLeave() != FALSE;
}

// Hiding comes before showing because both rows may share one page: between the two CDlgDeviceInfo
// rows the same widget is hidden, shown again and activated for the new row. Updates are off
// meanwhile, so the steps in between are not painted.
void CSettingsDialog::OnSelChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
  PageTreeItem* left = ItemOf(previous);
  setUpdatesEnabled(false);
  if (left != nullptr) ShowPage(left, SW_HIDE);
  if (PageTreeItem* shown = ItemOf(current)) ShowPage(shown, SW_SHOW);
  setUpdatesEnabled(true);
  OnPageChanged();
}

// Empty, so that Enter or a default button does not close the window.
void CSettingsDialog::accept() {}

// Escape also arrives here and is ignored; QDialog::closeEvent calls reject too, and by then
// closeEvent has set m_bClosing.
void CSettingsDialog::reject() {
  if (m_bClosing) QDialog::reject();
}

void CSettingsDialog::done(int r) {
  QDialog::done(r);
  // done can run more than once, but pages and items are released only the first time.
  if (!m_bDestroyed) OnDestroy();
}

void CSettingsDialog::closeEvent(QCloseEvent* event) {
  m_bClosing = TRUE;
  QDialog::closeEvent(event);
}

void CSettingsDialog::SavePlacement(const QString& section) {
  CProfile::WriteBinary(section, kPosition, gPlacementToBytes(gGetWindowPlacement(this)));
}

void CSettingsDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (!m_bCreated) return;
  m_Splitter->setGeometry(m_Splitter->x(), m_nSplitterTop, m_Splitter->width(),
                          height() - m_nSplitterBottom - m_nSplitterTop);
  MovePage(m_pCurPage);
  SavePlacement(m_strKey);
}

void CSettingsDialog::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  if (m_bCreated) SavePlacement(m_strKey);
}

bool CSettingsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && watched->objectName() == gIdName(ids::IDC_ERROR_FRAME) &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    OnIndicatorClick();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void CSettingsDialog::OnIndicatorClick() { OnErrorIconClick(); }

// The current pointers are cleared before the pages are deleted, so nothing refers to a dead page
// afterwards. Deleting a page also removes it from the dialog's children, so Qt does not delete it
// again. The tree's own items stay with the tree.
void CSettingsDialog::OnDestroy() {
  m_bDestroyed = true;
  m_pCurPage = nullptr;
  m_pCurItem = nullptr;
  for (auto& entry : m_Pages) delete entry.second;
  m_Pages.clear();
  m_Items.clear();
  m_bCreated = FALSE;
}
