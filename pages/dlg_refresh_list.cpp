/*
 * Creates a list and a button on the first OnInitDialog and keeps them fitted as the dialog is
 * resized. The margins are measured once from the initial geometry; m_bLaidOut is set after that,
 * so an earlier resize can't apply margins that are still zero. The list grows with the dialog,
 * while the button keeps its size and its distance from the right edge.
 */
#include "pages/dlg_refresh_list.h"

#include <algorithm>

#include <QPushButton>
#include <QTableWidget>

#include "res/ids.h"

CDlgRefreshList::CDlgRefreshList(QWidget* parent) : QDialog(parent) { setObjectName(gIdName(IDD_REFRESH_LIST)); }

BOOL CDlgRefreshList::OnInitDialog() {
  if (m_List != nullptr) return TRUE;
  resize(360, 260);
  m_List = new QTableWidget(this);
  m_List->setObjectName(gIdName(IDC_PAGE_LIST));
  m_List->setGeometry(7, 7, 260, 246);
  m_List->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_List->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_btnRefresh = new QPushButton(QString::fromUtf8("Обновить"), this);
  m_btnRefresh->setObjectName(gIdName(IDC_REFRESH_LIST_BUTTON));
  m_btnRefresh->setGeometry(276, 7, 77, 23);
  connect(m_List, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) { OnItemChanged(row); });
  connect(m_btnRefresh, &QPushButton::clicked, this, [this] { OnRefresh(); });
  LayoutControls(TRUE);
  m_bLaidOut = 1;
  return TRUE;
}

int CDlgRefreshList::OnItemChanged(int item) {
  if (!m_bLocked) m_nLastChanged = std::max(item, 0);
  return 0;
}

void CDlgRefreshList::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  ++m_nShowCount;
}

void CDlgRefreshList::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (m_bLaidOut && m_List != nullptr) LayoutControls(FALSE);
}

void CDlgRefreshList::LayoutControls(BOOL record) {
  if (m_List == nullptr || m_btnRefresh == nullptr) return;
  if (record) {
    const QRect list = m_List->geometry();
    const QRect button = m_btnRefresh->geometry();
    m_nListLeft = list.left();
    m_nListTop = list.top();
    // QRect::right() is the last column inside: 7 + 260 - 1 = 266, so the margin is 360 - 266 - 1
    // = 93.
    m_nListRight = width() - list.right() - 1;
    m_nListBottom = height() - list.bottom() - 1;
    m_nButtonRight = width() - button.right() - 1;
    m_nButtonTop = button.top();
    return;
  }
  m_List->setGeometry(m_nListLeft, m_nListTop, std::max(0, width() - m_nListLeft - m_nListRight),
                      std::max(0, height() - m_nListTop - m_nListBottom));
  const QSize size = m_btnRefresh->size();
  // With the recorded margin of 7 and a dialog 460 wide, the button moves to 460 - 7 - 77 = 376.
  m_btnRefresh->setGeometry(width() - m_nButtonRight - size.width(), m_nButtonTop, size.width(), size.height());
  update();
}
