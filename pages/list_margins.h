#pragma once

// A page's list keeps the offsets it was first laid out with from every edge of its page, so it
// grows and shrinks with the page. The offsets are recorded once and shared by every page of a
// class, which keeps one static CListMargins.

class QWidget;

class CListMargins {
 public:
  // Takes the offsets from where the list stands now; later calls change nothing.
  void Record(const QWidget* list, const QWidget* page);
  void Apply(QWidget* list, const QWidget* page) const;

 private:
  bool m_bRecorded = false;
  int m_Left = 0;
  int m_Top = 0;
  int m_Right = 0;
  int m_Bottom = 0;
};
