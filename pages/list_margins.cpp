/*
 * Keeps a list at fixed distances from the edges of its page while the page changes size.
 */
#include "pages/list_margins.h"

#include <algorithm>

#include <QWidget>

void CListMargins::Record(const QWidget* list, const QWidget* page) {
  if (m_bRecorded) return;
  const QRect r = list->geometry();
  m_bRecorded = true;
  m_Left = r.left();
  m_Top = r.top();
  // QRect::right() is left + width - 1, hence the extra 1: a list at 10, 380 wide, in a page of
  // 400 gives 400 - 389 - 1 = 10.
  m_Right = page->width() - r.right() - 1;
  m_Bottom = page->height() - r.bottom() - 1;
}

void CListMargins::Apply(QWidget* list, const QWidget* page) const {
  list->setGeometry(m_Left, m_Top, std::max(0, page->width() - m_Left - m_Right),
                    std::max(0, page->height() - m_Top - m_Bottom));
}
