#pragma once

// The tool window "Монитор обменов": every frame of the link and every line the engine logs, in a
// fixed-pitch font. The main window appends the text; the window itself clears it, saves it and
// keeps its placement.

#include <functional>

#include <QDialog>

#include "common/types.h"

class QPlainTextEdit;

class CDlgIoMonitor : public QDialog {
  Q_OBJECT

 public:
  explicit CDlgIoMonitor(QWidget* parent = nullptr);

  BOOL OnInitDialog();

  int LineCount() const;
  void RemoveFirstLine();
  // text carries its own line break (CR LF or LF).
  void AppendAtEnd(const QString& text);
  void ScrollDown(int lines);
  // Lines end in CR LF, as the saved file has them.
  QString Text() const;
  void SetText(const QString& text);

  void OnClear();
  void OnSaveAs();
  // Asks for the file to save into; an empty answer cancels. Tests replace it.
  std::function<QString()> m_fnAskSavePath;

 public slots:
  // Escape closes the window as the close box does.
  void reject() override { close(); }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;

 private:
  void FitEdit();
  QString AskSavePath();

  BOOL m_bInitialized = FALSE;
  QPlainTextEdit* m_pEdit = nullptr;
};
