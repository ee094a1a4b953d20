#include "app/dlg_io_monitor.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "app/dlg_io_monitor_page.h"
#include "app/dlg_io_monitor_tabs.h"
#include "app/profile.h"
#include "app/window_placement.h"
#include "common/text_file.h"
#include "res/ids.h"
#include "window_test_support.h"

namespace {

std::string fileBytes(const std::string& path) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll().toStdString();
}

TEST(DlgIoMonitor, SavedNameGetsOneTxtExtension) {
  CScratchFolder folder;
  struct {
    const char* typed;
    const char* written;
  } rows[] = {
      {"trace.txt.txt", "trace.txt"},
      {"trace", "trace.txt"},
      {"TRACE.TXT", "TRACE.TXT.txt"},
  };
  for (const auto& r : rows) {
    CDlgIoMonitor monitor;
    monitor.OnInitDialog();
    monitor.AppendAtEnd("TX 01 03\r\n");
    monitor.m_fnAskSavePath = [&] { return QString::fromStdString(folder.Path(r.typed)); };
    monitor.OnSaveAs();
    EXPECT_EQ(fileBytes(folder.Path(r.written)), "TX 01 03\r\n") << r.typed;
  }
}

TEST(DlgIoMonitor, SavesTextAsWindows1251WithCrLf) {
  CScratchFolder folder;
  CDlgIoMonitor monitor;
  monitor.OnInitDialog();
  monitor.AppendAtEnd("Связь\r\n");
  monitor.AppendAtEnd("RX\r\n");
  monitor.m_fnAskSavePath = [&] { return QString::fromStdString(folder.Path("log")); };
  monitor.OnSaveAs();
  EXPECT_EQ(fileBytes(folder.Path("log.txt")), "\xD1\xE2\xFF\xE7\xFC\r\nRX\r\n");
}

TEST(DlgIoMonitor, EmptyMonitorSavesEmptyFileAndCancelWritesNothing) {
  CScratchFolder folder;
  CDlgIoMonitor monitor;
  monitor.OnInitDialog();
  monitor.m_fnAskSavePath = [&] { return QString::fromStdString(folder.Path("empty")); };
  monitor.OnSaveAs();
  EXPECT_EQ(fileBytes(folder.Path("empty.txt")), "");
  monitor.m_fnAskSavePath = [] { return QString(); };
  monitor.OnSaveAs();
}

TEST(DlgIoMonitor, FailuresAreReportedAndWriteNothing) {
  CScratchFolder folder;
  CBoxRecorder boxes;
  CDlgIoMonitor monitor;
  monitor.OnInitDialog();
  monitor.m_fnAskSavePath = [] { return QStringLiteral("nofolder"); };
  monitor.OnSaveAs();
  monitor.m_fnAskSavePath = [&] { return QString::fromStdString(folder.Path("missing/dir/x")); };
  monitor.OnSaveAs();
  ASSERT_EQ(boxes.boxes.size(), 2u);
  EXPECT_EQ(boxes.boxes[0].text, "Ошибка выполнения!");
  EXPECT_EQ(boxes.boxes[0].caption, "Ошибка");
  EXPECT_EQ(boxes.boxes[0].type, MB_OK | MB_ICONINFORMATION);
  EXPECT_NE(boxes.boxes[1].text.find("(gWriteTxtFile (1) - "), std::string::npos);
  EXPECT_EQ(boxes.boxes[1].caption, "Ошибка");
}

TEST(DlgIoMonitor, CloseHidesAndStoresShowZero) {
  CScratchFolder folder;
  CProfile::WriteInt("Settings\\View\\IoMonitor", "Show", 0x10000000);
  CDlgIoMonitor monitor;
  monitor.OnInitDialog();
  monitor.show();
  monitor.close();
  EXPECT_FALSE(monitor.isVisible());
  EXPECT_EQ(CProfile::GetInt("Settings\\View\\IoMonitor", "Show", -1), 0);
  monitor.AppendAtEnd("still here\r\n");
  monitor.OnClear();
  EXPECT_EQ(monitor.Text().toStdString(), "");
}

TEST(DlgIoMonitor, MovedPlacementIsRestored) {
  CScratchFolder folder;
  {
    CDlgIoMonitor monitor;
    monitor.OnInitDialog();
    monitor.show();
    monitor.setGeometry(40, 50, 420, 260);
    QApplication::processEvents();
    gSaveScreenshot(&monitor, "io_monitor");
  }
  CDlgIoMonitor again;
  again.OnInitDialog();
  EXPECT_EQ(again.geometry(), QRect(40, 50, 420, 260));
}

QString numberedLines(int from, int to) {
  QString text;
  for (int i = from; i < to; ++i) text += QStringLiteral("L%1\r\n").arg(i);
  return text;
}

// However the lines arrive, one by one or many at once, the monitor ends with the newest 15000
// lines and the empty one after the last break, as if each line had dropped the oldest.
TEST(MonitorText, LineRuleHoldsForEveryBatch) {
  struct {
    const char* name;
    int before;                // lines already shown
    std::vector<int> batches;  // lines of each text appended, all before the monitor shows them
  } rows[] = {
      {"one line into a full monitor", kMonitorLineLimit, {1}},
      {"a burst into a full monitor", kMonitorLineLimit, {1, 1, 1, 1, 1, 1, 1}},
      {"texts of several lines", kMonitorLineLimit - 2, {3, 4}},
      {"filling up to the limit", kMonitorLineLimit - 5, {5}},
      {"more than the limit at once", 10, {kMonitorLineLimit + 7}},
      {"into an empty monitor", 0, {3}},
  };
  for (const auto& r : rows) {
    CDlgIoMonitor monitor;
    monitor.OnInitDialog();
    monitor.SetText(numberedLines(0, r.before));
    int next = r.before;
    for (int n : r.batches) {
      monitor.AppendAtEnd(numberedLines(next, next + n));
      next += n;
    }
    const int kept = std::min(next, kMonitorLineLimit);
    EXPECT_EQ(monitor.LineCount(), kept + 1) << r.name;
    EXPECT_EQ(monitor.Text(), numberedLines(next - kept, next)) << r.name;
  }
}

// A day of frames leaves no history behind: nothing is kept to undo, whatever was appended,
// trimmed, cleared or set.
TEST(MonitorText, KeepsNoUndoHistory) {
  CDlgIoMonitor monitor;
  monitor.OnInitDialog();
  QTextDocument* doc = monitor.Edit()->document();
  for (int round = 0; round < 3; ++round) {
    monitor.AppendAtEnd(numberedLines(0, kMonitorLineLimit + 100));
    monitor.LineCount();
    monitor.OnClear();
    monitor.SetText(QStringLiteral("x\r\n"));
    monitor.AppendAtEnd(QStringLiteral("y\r\n"));
    EXPECT_EQ(monitor.LineCount(), 3);
  }
  EXPECT_FALSE(doc->isUndoRedoEnabled());
  EXPECT_EQ(doc->availableUndoSteps(), 0);
  EXPECT_FALSE(doc->isUndoAvailable());
}

// Appended text shows by itself a moment later, scrolled into view, without anyone asking for it.
TEST(MonitorText, GatheredTextShowsByItself) {
  CDlgIoMonitor monitor;
  monitor.OnInitDialog();
  monitor.show();
  monitor.SetText(numberedLines(0, 500));
  monitor.AppendAtEnd(QStringLiteral("RX 01 03\r\n"));
  QPlainTextEdit* edit = monitor.Edit();
  ASSERT_TRUE(gWaitFor([&] { return edit->toPlainText().endsWith(QStringLiteral("RX 01 03\n")); }, 30000));
  QApplication::processEvents();
  EXPECT_EQ(edit->verticalScrollBar()->value(), edit->verticalScrollBar()->maximum());
}

// What arrives while the monitor is hidden is there, scrolled to the end, as soon as it is shown.
TEST(MonitorText, HiddenMonitorShowsWhatArrivedOnceShown) {
  CDlgIoMonitor monitor;
  monitor.OnInitDialog();
  monitor.SetText(numberedLines(0, 500));
  monitor.AppendAtEnd(QStringLiteral("RX 01 03\r\n"));
  monitor.show();
  QPlainTextEdit* edit = monitor.Edit();
  EXPECT_TRUE(edit->toPlainText().endsWith(QStringLiteral("RX 01 03\n")));
  QApplication::processEvents();
  EXPECT_EQ(edit->verticalScrollBar()->value(), edit->verticalScrollBar()->maximum());
}

// Poll after poll, filling or full, the monitor shows the newest lines at its foot, its scroll bar
// at the end, and the lines in view are the ones the bar says.
TEST(MonitorText, NewestLinesStayInView) {
  struct {
    const char* name;
    int before;
  } rows[] = {{"filling", 500}, {"full", kMonitorLineLimit}};
  constexpr int kPolls = 3;
  constexpr int kLinesPerPoll = 10;
  for (const auto& r : rows) {
    CDlgIoMonitor monitor;
    monitor.OnInitDialog();
    monitor.show();
    monitor.SetText(numberedLines(0, r.before));
    QApplication::processEvents();
    int next = r.before;
    for (int poll = 0; poll < kPolls; ++poll, next += kLinesPerPoll) {
      monitor.AppendAtEnd(numberedLines(next, next + kLinesPerPoll));
      monitor.LineCount();
      QApplication::processEvents();
    }
    QPlainTextEdit* edit = monitor.Edit();
    const QScrollBar* bar = edit->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum()) << r.name;
    EXPECT_EQ(edit->cursorForPosition(QPoint(2, 2)).blockNumber(), bar->value()) << r.name;
    const QTextBlock last = edit->document()->lastBlock();
    EXPECT_EQ(last.previous().text(), QStringLiteral("L%1").arg(next - 1)) << r.name;
    const int foot = edit->cursorForPosition(QPoint(2, edit->viewport()->height() - 2)).blockNumber();
    EXPECT_GE(foot, last.previous().blockNumber()) << r.name;
  }
}

// The tabbed monitor: one text per page, the chosen tab's page shown in the tab control that fills
// the window, the menu acting on that page, the placement and "Show" kept as the single monitor's.
TEST(DlgIoMonitorTabs, PagesTabsSaveAndSize) {
  CScratchFolder folder;
  CProfile::WriteInt("Settings\\View\\IoMonitor", "Show", 0x10000000);
  CDlgIoMonitorTabs tabs;
  tabs.OnInitDialog();
  CDlgIoMonitorPage* meter = tabs.AddPage(QStringLiteral("Прибор"));
  CDlgIoMonitorPage* counter = tabs.AddPage(QStringLiteral("ВИРК"));
  tabs.show();
  QApplication::processEvents();
  meter->AppendAtEnd(QStringLiteral("TX 01 03\r\n"));
  counter->AppendAtEnd(QStringLiteral("RX 80\r\n"));
  counter->AppendAtEnd(QStringLiteral("RX 81\r\n"));
  EXPECT_EQ(tabs.PageCount(), 2);

  QTabWidget* control = tabs.findChild<QTabWidget*>(gIdName(ids::IDC_MONITOR_TABS));
  ASSERT_EQ(control, tabs.Tabs());
  auto shownPages = [&] {
    std::vector<CDlgIoMonitorPage*> shown;
    for (int i = 0; i < tabs.PageCount(); ++i)
      if (tabs.Page(i)->isVisible()) shown.push_back(tabs.Page(i));
    return shown;
  };
  EXPECT_EQ(shownPages(), std::vector<CDlgIoMonitorPage*>{meter});
  control->tabBar()->setCurrentIndex(1);
  QApplication::processEvents();
  EXPECT_EQ(tabs.CurrentPage(), counter);
  EXPECT_EQ(shownPages(), std::vector<CDlgIoMonitorPage*>{counter});
  // The page lies in the tab control's display area, below the tabs.
  const QRect page(counter->mapTo(&tabs, QPoint(0, 0)), counter->size());
  EXPECT_TRUE(control->geometry().contains(page)) << "page outside the tab control";
  EXPECT_GE(page.top(), control->geometry().top() + control->tabBar()->height());

  // The menu saves and clears the chosen page only.
  tabs.m_fnAskSavePath = [&] { return QString::fromStdString(folder.Path("counter")); };
  tabs.findChild<QAction*>(gIdName(ids::ID_MONITOR_SAVE_AS))->trigger();
  EXPECT_EQ(fileBytes(folder.Path("counter.txt")), "RX 80\r\nRX 81\r\n");
  tabs.findChild<QAction*>(gIdName(ids::ID_MONITOR_CLEAR))->trigger();
  EXPECT_EQ(counter->Text().toStdString(), "");
  EXPECT_EQ(meter->Text().toStdString(), "TX 01 03\r\n");

  // A resize keeps the tab control's margins, the page in its display area and the text's
  // margins in the page; the placement is stored where the single monitor keeps its own.
  const QRect before = control->geometry();
  const QRect editBefore = counter->Edit()->geometry();
  const QSize pageBefore = counter->size();
  tabs.resize(tabs.width() + 120, tabs.height() + 80);
  QApplication::processEvents();
  EXPECT_EQ(control->geometry(), before.adjusted(0, 0, 120, 80));
  EXPECT_EQ(counter->size(), pageBefore + QSize(120, 80));
  EXPECT_EQ(counter->Edit()->geometry(), editBefore.adjusted(0, 0, 120, 80));
  QByteArray stored;
  ASSERT_TRUE(CProfile::GetBinary("Settings\\Screen\\IoMonitor", "Position", stored));
  const WindowPlacement wp = gPlacementFromBytes(stored);
  EXPECT_EQ(wp.right - wp.left, tabs.width());
  gSaveScreenshot(&tabs, "io_monitor_tabs");

  tabs.close();
  EXPECT_FALSE(tabs.isVisible());
  EXPECT_EQ(CProfile::GetInt("Settings\\View\\IoMonitor", "Show", -1), 0);
}

}  // namespace
