#include "app/monitor_text.h"

#include <QPlainTextEdit>
#include <QScrollBar>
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
  // The document drops its first blocks itself once an edit leaves more than this, in one step,
  // and keeps no history of it: the lines and the empty one after the last break.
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
  QTextCursor cursor(m_pEdit->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(m_Pending);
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
