#pragma once

// The base of the main window: the tree of sections on the left, the frame on the right into which
// the page of the selected section is fitted, the splitter bar between them and the device label
// across the top. It creates one page per page class, asks the page being left whether it may be
// left, remembers the splitter offset and the window placement, and lets the window close only
// through its close box.

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include <QDialog>
#include <QString>

#include "app/page_tree_item.h"
#include "common/types.h"

class CColorLabel;
class CSplitterBar;
class QFrame;
class QTreeWidget;
class QTreeWidgetItem;
struct CPageClass;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

class CSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kSplitterHighest = 150;

  explicit CSettingsDialog(QWidget* parent = nullptr);
  ~CSettingsDialog() override;

  // Icons and the device label's style.
  virtual BOOL OnInitDialog();
  // After OnInitDialog and before the first AddPage.
  void InitTree();
  // Takes ownership of item.
  void AddPage(PageTreeItem* item);
  void ExpandItem(QTreeWidgetItem* item);
  void ShowPage(PageTreeItem* item, int nCmdShow);
  void MovePage(QWidget* page);
  QWidget* FindPage(const CPageClass* pageClass) const;
  PageTreeItem* FindItem(const CPageClass* pageClass) const;

  QWidget* m_pCurPage = nullptr;
  PageTreeItem* m_pCurItem = nullptr;
  // Read by the worker before it writes status texts.
  std::atomic<BOOL> m_bCreated{FALSE};
  BOOL m_bExpandAllowed = TRUE;
  BOOL m_bClosing = FALSE;
  int m_nSplitterTop = 0;
  int m_nSplitterBottom = 0;
  int m_nSplitterBase = 0;
  QString m_strKey;

  CColorLabel* m_Label = nullptr;
  QFrame* m_Frame = nullptr;
  CSplitterBar* m_Splitter = nullptr;
  QTreeWidget* m_Tree = nullptr;

  const std::vector<std::unique_ptr<PageTreeItem>>& Items() const { return m_Items; }
  const std::vector<std::pair<const CPageClass*, QWidget*>>& Pages() const { return m_Pages; }

 public slots:
  void accept() override;
  void reject() override;
  void done(int r) override;

 protected:
  // Called after every completed change of section.
  virtual void OnPageChanged() {}
  // A click on the device-error indicator's frame.
  virtual void OnErrorIconClick() {}
  // The window closed: pages and items are released.
  virtual void OnDestroy();
  void OnSplitterNotify();
  // Builds the base's controls at their template places; the main window adds the rest.
  void CreateBaseControls();

  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  void SavePlacement(const QString& section);
  bool m_bDestroyed = false;

 private:
  void OnCurrentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  // False when the page being left refuses to be left.
  bool OnSelChanging(QTreeWidgetItem* previous);
  // Hides the page left, shows the page chosen and tells the main window.
  void OnSelChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  // Once the tree is filled no item is expanded or collapsed any more.
  void OnItemExpanding(QTreeWidgetItem* item, bool expanded);
  // A click on the frame of the device-error indicator.
  void OnIndicatorClick();
  PageTreeItem* ItemOf(QTreeWidgetItem* treeItem) const;

  std::vector<std::unique_ptr<PageTreeItem>> m_Items;
  std::vector<std::pair<const CPageClass*, QWidget*>> m_Pages;
};
