#pragma once

// The tabbed exchange monitor: the same tool window and menu as the single monitor, with a tab
// control that fills it and shows one text page per tab. The menu commands act on the page of
// the chosen tab. The program itself opens the single monitor; this window serves whoever wants
// one text per source.

#include <QString>

#include "app/io_monitor_window.h"

class CDlgIoMonitorPage;
class QTabWidget;

class CDlgIoMonitorTabs : public CIoMonitorWindow {
  Q_OBJECT

 public:
  explicit CDlgIoMonitorTabs(QWidget* parent = nullptr);

  BOOL OnInitDialog();
  // With TRUE records the tab control's margins in the window (once for every window); with
  // FALSE places it so that they hold again, and its current page in its display area.
  void LayoutControls(BOOL record);

  // A new page behind a tab of that title.
  CDlgIoMonitorPage* AddPage(const QString& title);
  int PageCount() const;
  CDlgIoMonitorPage* Page(int index) const;
  // The page of the chosen tab; null without pages.
  CDlgIoMonitorPage* CurrentPage() const;
  QTabWidget* Tabs() const { return m_pTabs; }

 protected:
  CMonitorText* ShownText() override;
  void FitContents() override { LayoutControls(FALSE); }

 private:
  QTabWidget* m_pTabs = nullptr;
};
