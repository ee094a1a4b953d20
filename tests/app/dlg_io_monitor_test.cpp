#include "app/dlg_io_monitor.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <gtest/gtest.h>

#include "app/profile.h"
#include "common/text_file.h"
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

}  // namespace
