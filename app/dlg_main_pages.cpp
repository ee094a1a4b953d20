// The main window's section pages: the tree filled from the section table, the pages bound to
// their kinds, and the page notifications, refreshes and questions of the engine.

#include <QTreeWidget>

#include "app/dlg_main.h"
#include "app/page_properties.h"
#include "app/page_tree_item.h"
#include "app/section_table.h"

namespace {

// Page classes by kind, in binding order.
struct PageKindRow {
  PageKind kind;
  const char* pageClass;
};
// Read in both directions: BindPages goes from kind to page, KindOfPage from page to kind. The
// kind's number is the index into m_Pages, so a new kind must fit that array.
constexpr PageKindRow kPageKinds[] = {
    {PageKind::DeviceInfo, "CDlgDeviceInfo"}, {PageKind::Current, "CDlgCurrent"}, {PageKind::Kalibr, "CDlgKalibr3"},
    {PageKind::Files, "CDlgFiles"},           {PageKind::Files2, "CDlgFiles2"},   {PageKind::Files3, "CDlgFiles3"},
    {PageKind::Debug, "CDlgDebug"},           {PageKind::GroupWrite, "CDlgGroupWrite"},
};

// The pages that WM_NEW_VALUES reaches, in this order, and the one of WM_KALIBR_STEP.
constexpr PageKind kNotifiedPages[] = {PageKind::DeviceInfo, PageKind::Current, PageKind::Kalibr, PageKind::Debug};
constexpr PageKind kKalibrPage[] = {PageKind::Kalibr};

}  // namespace

// Depends on the row order of kSections: a parent row must come before its children, because a
// child is hung under the latest parent seen so far.
void CDlgMain::FillSectionTree() {
  QTreeWidgetItem* lastInfoParent = nullptr;
  QTreeWidgetItem* firstInfoItem = nullptr;
  for (const SectionRow& row : kSections) {
    auto* item = new PageTreeItem;
    item->m_szText = row.text;
    item->m_pPageClass = gPageClass(row.pageClass);
    item->m_nTemplate = static_cast<DWORD>(row.nTemplate);
    item->m_nImage = static_cast<BYTE>(row.image);
    item->m_nCategory = row.category;
    item->m_pOwnerCell = std::make_unique<CDlgMain*>(this);
    const bool info = std::string(row.pageClass) == "CDlgDeviceInfo";
    // The parent has to be set before AddPage, while m_hItem is read only after it.
    if (gIsChildSection(row)) item->m_hParent = lastInfoParent;
    AddPage(item);
    // Only an info row of category 0 becomes a parent. After an info row of another category, a
    // child row still goes under the earlier category 0 row.
    if (info && row.category == 0) {
      lastInfoParent = item->m_hItem;
      if (firstInfoItem == nullptr) firstInfoItem = item->m_hItem;
    }
  }
  // The branch is expanded before expanding is switched off, so it stays open and the user can't
  // collapse it.
  ExpandItem(firstInfoItem);
  m_bExpandAllowed = FALSE;
  m_Tree->setItemsExpandable(false);
}

void CDlgMain::BindPages() {
  for (const PageKindRow& row : kPageKinds)
    m_Pages[static_cast<size_t>(row.kind)] = qobject_cast<CPageProperties*>(FindPage(gPageClass(row.pageClass)));
  for (const PageKindRow& row : kPageKinds) {
    CPageProperties* page = m_Pages[static_cast<size_t>(row.kind)];
    if (page == nullptr) continue;
    if (PageTreeItem* item = FindItem(gPageClass(row.pageClass))) page->Activate(item);
  }
  PublishSectionState();
}

// Null means either a kind with no bound page or a number outside the array; a negative number
// becomes a huge index and fails the same test.
CPageProperties* CDlgMain::Page(PageKind kind) const {
  const auto i = static_cast<size_t>(kind);
  return i < m_Pages.size() ? m_Pages[i] : nullptr;
}

void CDlgMain::OnRefreshCurrentPage() {
  auto* page = qobject_cast<CPageProperties*>(m_pCurPage);
  if (page == nullptr || m_pCurItem == nullptr) return;
  // One Refresh runs for each tree item that shares the current item's class: three items on one
  // page give three calls.
  for (const auto& item : Items())
    if (item->m_pPageClass == m_pCurItem->m_pPageClass) page->Refresh();
}

void CDlgMain::PostToPages(std::span<const PageKind> kinds, int (CPageProperties::*handler)()) {
  PostWorkerMessage([this, kinds, handler] {
    for (PageKind kind : kinds)
      if (CPageProperties* page = Page(kind)) (page->*handler)();
    return 0;
  });
}

// Unlike SendToPage, this goes through BlockingCall directly, so no command update follows the
// page's method.
void CDlgMain::CallPage(PageKind kind, void (CPageProperties::*call)()) {
  BlockingCall(
      [this, kind, call] {
        if (CPageProperties* page = Page(kind)) (page->*call)();
        return 0;
      },
      0);
}

void CDlgMain::NotifyPages() { PostToPages(kNotifiedPages, &CPageProperties::OnRefreshRequest); }

void CDlgMain::SendKalibrStep() { PostToPages(kKalibrPage, &CPageProperties::OnKalibrStep); }

void CDlgMain::RefreshInfoPage() { CallPage(PageKind::DeviceInfo, &CPageProperties::Refresh); }

void CDlgMain::RefreshFilePages() {
  // The three pages are refreshed within one call, so the caller waits once and not three times.
  BlockingCall(
      [this] {
        for (PageKind kind : {PageKind::Files, PageKind::Files2, PageKind::Files3})
          if (CPageProperties* page = Page(kind)) page->Refresh();
        return 0;
      },
      0);
}

void CDlgMain::ShowFile() { CallPage(PageKind::Files, &CPageProperties::ShowFile); }

void CDlgMain::ShowArchive() { CallPage(PageKind::Files3, &CPageProperties::ShowArchive); }

void CDlgMain::BuildEventFilter() { CallPage(PageKind::Files2, &CPageProperties::BuildEventFilter); }

// Also false when the call could not be carried out, because the fail result is 0.
bool CDlgMain::HasPage(PageKind kind) {
  return BlockingCall([this, kind] { return Page(kind) != nullptr ? 1 : 0; }, 0) != 0;
}

// None means no page at all, Other a page that is bound to no kind in the table. The pointer is
// only compared, not dereferenced.
PageKind CDlgMain::KindOfPage(const void* page) const {
  if (page == nullptr) return PageKind::None;
  for (const PageKindRow& row : kPageKinds)
    if (Page(row.kind) == page) return row.kind;
  return PageKind::Other;
}

PageKind CDlgMain::GetPageKind(PageHandle handle) {
  // BlockingCall carries only an int, so the kind is cast on the way out and back; a failed call
  // reads as None.
  const int kind =
      BlockingCall([this, handle] { return static_cast<int>(KindOfPage(handle)); }, static_cast<int>(PageKind::None));
  return static_cast<PageKind>(kind);
}

int CDlgMain::InfoPageCategory() const {
  const CPageProperties* info = Page(PageKind::DeviceInfo);
  if (info == nullptr) return 0;
  if (m_pCurPage == info && m_pCurItem != nullptr) return m_pCurItem->m_nCategory;
  const PageTreeItem* first = FindItem(gPageClass("CDlgDeviceInfo"));
  return first != nullptr ? first->m_nCategory : 0;
}

void CDlgMain::PublishSectionState() {
  SectionState state;
  state.currentPage = KindOfPage(m_pCurPage);
  state.infoCategory = InfoPageCategory();
  if (const CPageProperties* page = Page(PageKind::Debug)) state.debug = page->GetDebugPageInfo();
  std::lock_guard<std::mutex> lock(m_SectionLock);
  m_Section = std::move(state);
}

PageKind CDlgMain::GetCurrentPageKind() {
  std::lock_guard<std::mutex> lock(m_SectionLock);
  return m_Section.currentPage;
}

int CDlgMain::GetInfoPageCategory() {
  std::lock_guard<std::mutex> lock(m_SectionLock);
  return m_Section.infoCategory;
}

DebugPageInfo CDlgMain::GetDebugPageInfo() {
  std::lock_guard<std::mutex> lock(m_SectionLock);
  return m_Section.debug;
}
