#pragma once

// One page of the tabbed exchange monitor: a child window whose read-only text fills it with the
// margins of its layout kept, and that keeps its text as the single monitor keeps its own.

#include <memory>

#include <QWidget>

#include "app/monitor_text.h"
#include "common/types.h"

class QPlainTextEdit;

class CDlgIoMonitorPage : public QWidget {
  Q_OBJECT

 public:
  explicit CDlgIoMonitorPage(QWidget* parent = nullptr);

  BOOL OnInitDialog();
  // With TRUE records the text's margins in the page (once for every page); with FALSE places the
  // text so that they hold again.
  void LayoutControls(BOOL record);

  // text carries its own line break (CR LF or LF); it shows a moment later.
  void AppendAtEnd(const QString& text) { m_pText->Append(text); }
  int LineCount() { return m_pText->LineCount(); }
  QString Text() { return m_pText->Text(); }
  CMonitorText* MonitorText() { return m_pText.get(); }
  QPlainTextEdit* Edit() const { return m_pEdit; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPlainTextEdit* m_pEdit = nullptr;
  std::unique_ptr<CMonitorText> m_pText;
  BOOL m_bLaidOut = FALSE;
};
