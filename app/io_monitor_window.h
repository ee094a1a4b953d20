#pragma once

// What both exchange monitor windows share: the tool window "Монитор обменов" with its menu
// "Операции" ("Очистить содержимое", "Сохранить содержимое как..."), its placement kept under
// "Settings\Screen\IoMonitor", "Show" 0 under "Settings\View\IoMonitor" when it is closed (which
// only hides it), and the saving of the shown text. The single monitor shows one text; the tabbed
// one the text of its current page.

#include <functional>

#include <QDialog>

#include "common/types.h"

class CMonitorText;
class QPlainTextEdit;

class CIoMonitorWindow : public QDialog {
  Q_OBJECT

 public:
  explicit CIoMonitorWindow(QWidget* parent = nullptr);

  void OnClear();
  void OnSaveAs();
  // "Show" under "Settings\View\IoMonitor": the visible-style bit while the window is shown, else 0.
  void StoreShowState();
  // Whether the stored "Show" asks for the window shown (none stored: hidden).
  static bool StoredShown();
  // Asks for the file to save into; an empty answer cancels. Tests replace it.
  std::function<QString()> m_fnAskSavePath;

 public slots:
  // Escape closes the window as the close box does.
  void reject() override { close(); }

 protected:
  // The text the commands act on; null when there is none.
  virtual CMonitorText* ShownText() = 0;
  // Fits the window's contents into it after a size change.
  virtual void FitContents() = 0;

  // From now on moves and restored sizes are stored; the stored placement is applied.
  void BeginPlacement();
  // The menu spans the window; the contents start below it.
  void FitMenuBar();
  int MenuHeight() const;

  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  QString AskSavePath();
  void SavePlacement();

  BOOL m_bInitialized = FALSE;
};

// The monitor's face: Courier New of 8 points.
void gSetMonitorFont(QPlainTextEdit* edit);
