#include "app/monitor_text.h"

#include <QEvent>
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

// Shows what was gathered while the monitor was hidden as soon as it is shown again.
class CMonitorText::ShowWatch : public QObject {
 public:
  explicit ShowWatch(CMonitorText& text) : m_Text(text) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) m_Text.Flush();
    return QObject::eventFilter(watched, event);
  }

 private:
  CMonitorText& m_Text;
};

// The monitor's scroll bar. While a full monitor takes new lines its range goes up by them and back
// down by the lines dropped; each change would have the edit lay out and paint both its bars again
// (a tall bar costs more to paint than the lines) for a range the bar ends with anyway. So during
// an append the bar says nothing, and afterwards says only what ends otherwise than it began.
class CMonitorText::ScrollBar : public QScrollBar {
 public:
  ScrollBar() : QScrollBar(Qt::Vertical) {}
  void Hold() {
    m_bHeld = true;
    m_nMin = minimum();
    m_nMax = maximum();
    m_nValue = value();
    m_nPageStep = pageStep();
    blockSignals(true);
  }
  void Release() {
    blockSignals(false);
    m_bHeld = false;
    bool changed = m_nPageStep != pageStep();
    if (m_nMin != minimum() || m_nMax != maximum()) {
      changed = true;
      emit rangeChanged(minimum(), maximum());
    }
    if (m_nValue != value()) {
      changed = true;
      emit valueChanged(value());
    }
    if (changed) update();
  }

 protected:
  void sliderChange(SliderChange change) override {
    if (!m_bHeld) QScrollBar::sliderChange(change);
  }

 private:
  bool m_bHeld = false;
  int m_nMin = 0;
  int m_nMax = 0;
  int m_nValue = 0;
  int m_nPageStep = 0;
};

CMonitorText::CMonitorText(QPlainTextEdit* edit)
    : m_pEdit(edit), m_pShowWatch(std::make_unique<ShowWatch>(*this)), m_pBar(new ScrollBar) {
  // The edit owns the bar.
  m_pEdit->setVerticalScrollBar(m_pBar);
  m_pEdit->setReadOnly(true);
  m_pEdit->setUndoRedoEnabled(false);
  // The lines and the empty one after the last break. Beyond it the document drops its first
  // blocks itself, in an edit of their own, and keeps no history of it.
  m_pEdit->document()->setMaximumBlockCount(kMonitorLineLimit + 1);
  m_pEdit->installEventFilter(m_pShowWatch.get());
  m_Timer.setSingleShot(true);
  m_Timer.setInterval(kGatherMs);
  QObject::connect(&m_Timer, &QTimer::timeout, [this] { Flush(); });
}

// The watch leaves the edit's filters by itself as it goes.
CMonitorText::~CMonitorText() = default;

void CMonitorText::Append(const QString& text) {
  const QString plain = plainLines(text);
  m_Pending += plain;
  m_nPendingLines += static_cast<int>(plain.count(QLatin1Char('\n')));
  if (m_nPendingLines >= kGatherLines) {
    Flush();
    return;
  }
  // A hidden monitor only gathers (up to kGatherLines), and shows it all when it is shown.
  if (m_pEdit->isVisible() && !m_Timer.isActive()) m_Timer.start();
}

void CMonitorText::Flush() {
  m_Timer.stop();
  if (m_Pending.isEmpty()) return;
  // Only an insertion at the end: the document then lays out the new lines alone, and drops the
  // oldest in an edit of its own that touches only them. (Both in one edit would lay out every
  // line between them again.)
  m_pBar->Hold();
  // From the last line: a cursor lays out the line it moves from, and the first of 15000 lines
  // costs a layout that is thrown away with it.
  QTextCursor cursor(m_pEdit->document()->lastBlock());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(m_Pending);
  m_Pending.clear();
  m_nPendingLines = 0;
  m_pBar->setValue(m_pBar->maximum());
  m_pBar->Release();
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
