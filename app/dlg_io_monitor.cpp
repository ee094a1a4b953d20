/*
 * Hosts the monitor's text box in the shared monitor window and fits it below the menu whenever
 * the base asks.
 */
#include "app/dlg_io_monitor.h"

#include <QPlainTextEdit>

#include "res/ids.h"

namespace {

constexpr int kEditMargin = 2;

}  // namespace

CDlgIoMonitor::CDlgIoMonitor(QWidget* parent) : CIoMonitorWindow(parent) {
  m_pEdit = new QPlainTextEdit(this);
  m_pEdit->setObjectName(gIdName(ids::IDC_MONITOR_EDIT));
  m_pText = std::make_unique<CMonitorText>(m_pEdit);
  m_pEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_pEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  resize(480, 320);
}

BOOL CDlgIoMonitor::OnInitDialog() {
  gSetMonitorFont(m_pEdit);
  FitMenuBar();
  FitEdit();
  BeginPlacement();
  return TRUE;
}

// With a menu 20 pixels high, a 480 by 320 window leaves the text 476 by 296.
void CDlgIoMonitor::FitEdit() {
  const int top = MenuHeight();
  m_pEdit->setGeometry(kEditMargin, top + kEditMargin, width() - 2 * kEditMargin, height() - top - 2 * kEditMargin);
}
