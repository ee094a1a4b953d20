#pragma once

// The base of every section page: a child widget that the tree creates once from its class, fits
// into the page frame and drives through three operations.

#include <QWidget>

#include "app/page_class.h"
#include "common/types.h"

class CDlgMain;
struct PageTreeItem;

class CPageProperties : public QWidget {
  Q_OBJECT

 public:
  static const CPageClass classCPageProperties;

  explicit CPageProperties(QWidget* parent = nullptr);

  // Builds the page's window as a hidden child of parent, from the row's template.
  virtual BOOL Create(UINT nTemplate, QWidget* parent);
  // Asked before the tree's selection leaves this page; FALSE keeps it.
  virtual BOOL CanLeave();
  // The page is shown for item (also again for another item of the same class).
  virtual void Activate(PageTreeItem* item);
  // Redraws the page's values from the engine's state.
  virtual void Refresh();
  // Whether a main-window command the page handles (the calibration commands, forwarded as
  // WM_COMMAND with their id) may run now.
  virtual BOOL IsCommandEnabled(int id);
  // Worker messages addressed to the page (WM_NEW_VALUES, WM_KALIBR_STEP, ...) and WM_KICKIDLE.
  virtual void OnMessage(UINT message, long long wParam, long long lParam);

 protected:
  // Called by Create once the page has its parent; builds the controls.
  virtual BOOL OnInitDialog();

  UINT m_nTemplate = 0;
};
