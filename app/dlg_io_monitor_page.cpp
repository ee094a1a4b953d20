/*
 * Keeps a text box at fixed margins inside its page. The constructor sets the starting geometry,
 * OnInitDialog records the margins from it, and later resizes apply them.
 */
#include "app/dlg_io_monitor_page.h"

#include <QPlainTextEdit>

#include "app/calc_anchored_pos.h"
#include "app/io_monitor_window.h"
#include "res/ids.h"

namespace {

// The page's layout: the text 2 pixels inside every edge.
constexpr QSize kPageSize(320, 220);
// Follows from kPageSize: 320 - 2 * 2 = 316 and 220 - 2 * 2 = 216.
constexpr QRect kEditRect(2, 2, 316, 216);

// Recorded by the first page and used by every page.
CFillAnchors g_EditAnchors;

}  // namespace

CDlgIoMonitorPage::CDlgIoMonitorPage(QWidget* parent) : QWidget(parent) {
  setObjectName(gIdName(ids::IDD_IO_MONITOR_PAGE));
  resize(kPageSize);
  m_pEdit = new QPlainTextEdit(this);
  m_pEdit->setObjectName(gIdName(ids::IDC_MONITOR_PAGE_EDIT));
  m_pEdit->setGeometry(kEditRect);
  m_pEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_pText = std::make_unique<CMonitorText>(m_pEdit);
}

BOOL CDlgIoMonitorPage::OnInitDialog() {
  gSetMonitorFont(m_pEdit);
  LayoutControls(TRUE);
  m_bLaidOut = TRUE;
  LayoutControls(FALSE);
  return TRUE;
}

void CDlgIoMonitorPage::LayoutControls(BOOL record) {
  if (record)
    g_EditAnchors.Record(this, m_pEdit);
  else
    g_EditAnchors.Apply(this, m_pEdit, ids::IDC_MONITOR_PAGE_EDIT);
}

void CDlgIoMonitorPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Before OnInitDialog the text must keep its starting geometry, from which the margins are
  // recorded.
  if (m_bLaidOut) LayoutControls(FALSE);
}
