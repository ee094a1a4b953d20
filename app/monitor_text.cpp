#include "app/monitor_text.h"

#include <algorithm>

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Lines gathered beyond this are shown at once, so a flood that outruns the timer stays small.
constexpr int kGatherLines = 1000;

QString plainLines(const QString& text) {
  QString plain = text;
  plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return plain;
}

}  // namespace

CMonitorText::CMonitorText(QPlainTextEdit* edit) : m_pEdit(edit) {
  m_pEdit->setReadOnly(true);
  m_pEdit->setUndoRedoEnabled(false);
  // The lines and the empty one after the last break. Beyond it the document drops its first
  // blocks itself at the end of an edit, and keeps no history of it; an append trims before.
  m_pEdit->document()->setMaximumBlockCount(kMonitorLineLimit + 1);
  m_Timer.setSingleShot(true);
  m_Timer.setInterval(kGatherMs);
  QObject::connect(&m_Timer, &QTimer::timeout, [this] { Flush(); });
}

void CMonitorText::Append(const QString& text) {
  const QString plain = plainLines(text);
  m_Pending += plain;
  m_nPendingLines += static_cast<int>(plain.count(QLatin1Char('\n')));
  if (m_nPendingLines >= kGatherLines) {
    Flush();
    return;
  }
  if (!m_Timer.isActive()) m_Timer.start();
}

void CMonitorText::Flush() {
  m_Timer.stop();
  if (m_Pending.isEmpty()) return;
  QTextDocument* doc = m_pEdit->document();
  QTextCursor cursor(doc);
  // The oldest lines go in the same edit that brings the new ones (what the new text alone holds
  // beyond the limit the document drops after it): a full monitor keeps its size, so its scroll
  // bar stays as it is and is not painted again.
  cursor.beginEditBlock();
  const int over = doc->blockCount() + m_nPendingLines - doc->maximumBlockCount();
  const int drop = std::min(over, doc->blockCount() - 1);
  if (drop > 0) {
    cursor.setPosition(doc->findBlockByNumber(drop).position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  }
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(m_Pending);
  cursor.endEditBlock();
  m_Pending.clear();
  m_nPendingLines = 0;
  QScrollBar* bar = m_pEdit->verticalScrollBar();
  bar->setValue(bar->maximum());
}

int CMonitorText::LineCount() {
  Flush();
  return m_pEdit->document()->blockCount();
}

QString CMonitorText::Text() {
  Flush();
  QString text = m_pEdit->toPlainText();
  text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return text;
}

void CMonitorText::SetText(const QString& text) {
  m_Timer.stop();
  m_Pending.clear();
  m_nPendingLines = 0;
  m_pEdit->setPlainText(plainLines(text));
}

void CMonitorText::Clear() {
  m_Timer.stop();
  m_Pending.clear();
  m_nPendingLines = 0;
  m_pEdit->clear();
}
