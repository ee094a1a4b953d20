#pragma once

// The tool window "Монитор обменов": every frame of the link and every line the engine logs, in a
// fixed-pitch font. The main window appends the text; the window itself clears it, saves it and
// keeps its placement.

#include <memory>

#include "app/io_monitor_window.h"
#include "app/monitor_text.h"

class QPlainTextEdit;

class CDlgIoMonitor : public CIoMonitorWindow {
  Q_OBJECT

 public:
  explicit CDlgIoMonitor(QWidget* parent = nullptr);

  BOOL OnInitDialog();

  // The monitor's text, bounded as CMonitorText keeps it.
  int LineCount() { return m_pText->LineCount(); }
  // text carries its own line break (CR LF or LF); it shows a moment later.
  void AppendAtEnd(const QString& text) { m_pText->Append(text); }
  // Lines end in CR LF, as the saved file has them.
  QString Text() { return m_pText->Text(); }
  void SetText(const QString& text) { m_pText->SetText(text); }
  QPlainTextEdit* Edit() const { return m_pEdit; }

 protected:
  CMonitorText* ShownText() override { return m_pText.get(); }
  void FitContents() override { FitEdit(); }

 private:
  void FitEdit();

  QPlainTextEdit* m_pEdit = nullptr;
  std::unique_ptr<CMonitorText> m_pText;
};
