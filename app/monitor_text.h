#pragma once

// The text of an exchange monitor, one implementation for the single monitor window and for the
// pages of the tabbed one: read-only, without undo history (a whole day of frames would pile up
// there), at most kMonitorLineLimit lines and the empty line after the last break, each line
// appended beyond that dropping the oldest. Text that arrives is gathered and appended a moment
// later in one edit, so the frames of a poll cost one layout and one paint however many lines they
// hold; while the monitor is hidden, text is only gathered, in larger batches, and what is gathered
// is shown when the monitor is shown.

#include <memory>

#include <QString>
#include <QTimer>

class QPlainTextEdit;

constexpr int kMonitorLineLimit = 15000;

class CMonitorText {
 public:
  // How long arriving text is gathered before it is shown.
  static constexpr int kGatherMs = 200;

  explicit CMonitorText(QPlainTextEdit* edit);
  ~CMonitorText();
  CMonitorText(const CMonitorText&) = delete;
  CMonitorText& operator=(const CMonitorText&) = delete;

  // text carries its own line break (CR LF or LF).
  void Append(const QString& text);
  // Shows at once what has been gathered, scrolled to the end.
  void Flush();
  // These see the gathered text as well.
  int LineCount();
  // Lines end in CR LF, as the saved file has them.
  QString Text();
  void SetText(const QString& text);
  // Empties the text, with what was gathered and not yet shown.
  void Clear();

 private:
  class ShowWatch;
  class ScrollBar;

  QPlainTextEdit* m_pEdit;
  std::unique_ptr<ShowWatch> m_pShowWatch;
  ScrollBar* m_pBar;
  QTimer m_Timer;
  QString m_Pending;
  int m_nPendingLines = 0;
};
