#pragma once

// The base of every section page: a child widget that the tree creates once from its class, fits
// into the page frame and drives through three operations.

#include <QWidget>

#include "app/page_class.h"
#include "common/types.h"
#include "engine/window_services.h"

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
  // Whether a main-window command the page handles (the calibration commands) may run now, and
  // running it; both by the command's id.
  virtual BOOL IsCommandEnabled(int id);
  virtual void OnCommand(int id);

  // What the window's messages bring to a page, on the window thread; a page overrides those it
  // handles.
  // WM_NEW_VALUES, after every readings poll; returns 0. Posted, so the worker may have gone on:
  // the page reads the engine's values only through the engine's locked copies and atomics.
  virtual int OnRefreshRequest();
  // WM_KALIBR_STEP: the calibration's step changed (the page reads it from the engine); returns 0.
  // Posted, as WM_NEW_VALUES.
  virtual int OnKalibrStep();
  // WM_KICKIDLE, to the current page: its own controls catch up with the engine's state.
  virtual void OnKickIdle();

  // The engine's reads done, while the worker waits, each on its own page: a device file read for
  // the file page or for the value archive page (process 7), the event archive (process 8).
  virtual void ShowFile();
  virtual void ShowArchive();
  virtual void BuildEventFilter();
  // What the engine reads of the debug page; every other page has none to give.
  virtual DebugPageInfo GetDebugPageInfo() const;

 protected:
  // Called by Create once the page has its parent; builds the controls.
  virtual BOOL OnInitDialog();

  UINT m_nTemplate = 0;
};
