#include "app/dlg_io_monitor_tabs.h"

#include <QTabWidget>

#include "app/calc_anchored_pos.h"
#include "app/dlg_io_monitor_page.h"
#include "res/ids.h"

namespace {

// The window's layout below its menu: the tab control 7 pixels inside every edge.
constexpr QSize kWindowSize(480, 320);
constexpr int kTabsMargin = 7;

// Recorded by the first window and used by every window.
CFillAnchors g_TabsAnchors;

}  // namespace

CDlgIoMonitorTabs::CDlgIoMonitorTabs(QWidget* parent) : CIoMonitorWindow(parent) {
  setObjectName(gIdName(ids::IDD_IO_MONITOR_TABS));
  resize(kWindowSize);
  m_pTabs = new QTabWidget(this);
  m_pTabs->setObjectName(gIdName(ids::IDC_MONITOR_TABS));
  const int top = MenuHeight() + kTabsMargin;
  m_pTabs->setGeometry(kTabsMargin, top, width() - 2 * kTabsMargin, height() - top - kTabsMargin);
}

BOOL CDlgIoMonitorTabs::OnInitDialog() {
  FitMenuBar();
  LayoutControls(TRUE);
  LayoutControls(FALSE);
  BeginPlacement();
  return TRUE;
}

void CDlgIoMonitorTabs::LayoutControls(BOOL record) {
  if (record) {
    g_TabsAnchors.Record(this, m_pTabs);
    return;
  }
  // The tab control lays its current page into its display area and keeps the others hidden.
  g_TabsAnchors.Apply(this, m_pTabs, ids::IDC_MONITOR_TABS);
}

CDlgIoMonitorPage* CDlgIoMonitorTabs::AddPage(const QString& title) {
  auto* page = new CDlgIoMonitorPage;
  page->OnInitDialog();
  m_pTabs->addTab(page, title);
  return page;
}

int CDlgIoMonitorTabs::PageCount() const { return m_pTabs->count(); }

CDlgIoMonitorPage* CDlgIoMonitorTabs::Page(int index) const {
  return qobject_cast<CDlgIoMonitorPage*>(m_pTabs->widget(index));
}

CDlgIoMonitorPage* CDlgIoMonitorTabs::CurrentPage() const { return Page(m_pTabs->currentIndex()); }

CMonitorText* CDlgIoMonitorTabs::ShownText() {
  CDlgIoMonitorPage* page = CurrentPage();
  return page != nullptr ? page->MonitorText() : nullptr;
}
