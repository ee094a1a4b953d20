#include "app/dlg_main.h"

#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <regex>
#include <thread>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "app/dlg_io_monitor.h"
#include "app/dlg_password.h"
#include "app/help_file.h"
#include "app/key_access_settings.h"
#include "app/page_properties.h"
#include "app/page_tree_item.h"
#include "app/profile.h"
#include "app/q8cfg_app.h"
#include "app/splitter_bar.h"
#include "app/window_placement.h"
#include "common/encoding.h"
#include "common/system.h"
#include "common/test_support.h"
#include "link/com_port_map.h"
#include "pages/sim_connection.h"
#include "res/ids.h"
#include "tools/meter-sim/meter_sim.h"
#include "window_test_support.h"

namespace {

using namespace ids;

// Section pages that stand in for the real ones: they count what the tree does to them.
struct PageLog {
  int created = 0;
  std::vector<int> categories;  // one per Activate
  int refreshes = 0;
  int refreshesOffWindowThread = 0;
  std::vector<UINT> messages;
  bool canLeave = true;
};
PageLog g_InfoLog;
PageLog g_CurrentLog;

class CFakePage : public CPageProperties {
 public:
  explicit CFakePage(PageLog* log) : m_pLog(log) { ++log->created; }
  BOOL CanLeave() override { return m_pLog->canLeave ? TRUE : FALSE; }
  void Activate(PageTreeItem* item) override { m_pLog->categories.push_back(item->m_nCategory); }
  void Refresh() override {
    ++m_pLog->refreshes;
    if (QThread::currentThread() != qApp->thread()) ++m_pLog->refreshesOffWindowThread;
  }
  int OnRefreshRequest() override { return Log(WM_NEW_VALUES); }
  int OnKalibrStep() override { return Log(WM_KALIBR_STEP); }
  void OnKickIdle() override { Log(WM_KICKIDLE); }

 private:
  int Log(UINT message) {
    m_pLog->messages.push_back(message);
    return 0;
  }

  PageLog* m_pLog;
};

QWidget* createInfoPage() { return new CFakePage(&g_InfoLog); }
QWidget* createCurrentPage() { return new CFakePage(&g_CurrentLog); }
const CPageClass kInfoClass = {"CDlgDeviceInfo", &CPageProperties::classCPageProperties, createInfoPage};
const CPageClass kCurrentClass = {"CDlgCurrent", &CPageProperties::classCPageProperties, createCurrentPage};

const QString kBaseKey = QStringLiteral("Settings\\Screen\\SettingsDialog");
const QString kMainPlacementKey = QStringLiteral("Settings\\Screen\\Settings\\Screen\\SettingsDialog");

// A main window opened in its own program folder, as the program opens it.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gRegisterPageClass(&kInfoClass);
    gRegisterPageClass(&kCurrentClass);
    g_InfoLog = PageLog{};
    g_CurrentLog = PageLog{};
  }

  CDlgMain& Open() {
    m_pDlg = std::make_unique<CDlgMain>();
    theApp.Prepare(m_Folder.Path("Q8Cfg"), *m_pDlg);
    m_pDlg->OnInitDialog();
    m_pDlg->show();
    QApplication::processEvents();
    return *m_pDlg;
  }

  void TearDown() override {
    if (m_pDlg) m_pDlg->close();
    m_pDlg.reset();
  }

  template <class T>
  T* Control(int id) {
    return m_pDlg->findChild<T*>(gIdName(id));
  }

  CScratchFolder m_Folder;
  CBoxRecorder m_Boxes;
  std::unique_ptr<CDlgMain> m_pDlg;
};

// Counts the times a lamp lights, however briefly, so a busy machine cannot hide it.
class CLitWatch : public QObject {
 public:
  explicit CLitWatch(QObject* lamp) { lamp->installEventFilter(this); }
  int timesLit = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::DynamicPropertyChange && watched->property("lit").toBool()) ++timesLit;
    return false;
  }
};

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(MainWindowTest, StartsInAFolderWithoutTextFiles) {
  CDlgMain& dlg = Open();
  EXPECT_EQ(dlg.windowTitle().toStdString(), "Гидрамис Конфигуратор");
  EXPECT_TRUE(dlg.m_DevParams.empty());
  EXPECT_TRUE(dlg.m_RegistersPresets.empty());
  EXPECT_TRUE(theApp.m_Performers.m_Ispolnitel.empty());
  EXPECT_TRUE(QFileInfo(QString::fromStdString(m_Folder.Path("Base"))).isDir());
  EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(m_Folder.Path("Errors.log"))));
  std::string embedded;
  ASSERT_TRUE(gFindResource(kHelpFileId, kHelpFileType, embedded));
  EXPECT_GT(embedded.size(), 1000u);
  EXPECT_EQ(readAll(m_Folder.Path(kHelpFileName)), embedded);
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(m_Folder.Path(std::string(kHelpFileName) + ".part"))));
  EXPECT_TRUE(m_Boxes.boxes.empty());
  EXPECT_TRUE(dlg.IsWndInitialized());
  EXPECT_TRUE(dlg.IsTreeCreated());
  gSaveScreenshot(&dlg, "main_window");
}

TEST_F(MainWindowTest, ServiceCommandsAreRemovedAtStart) {
  CDlgMain& dlg = Open();
  for (int id : {ID_DISCONNECT, ID_ERASE_ARCHIVES, ID_EXTRA_SCREENS_ON, ID_EXTRA_SCREENS_OFF, ID_VIEW_SET_REGISTERS})
    EXPECT_EQ(dlg.Command(id), nullptr) << id;
  for (int id : {ID_VIEW_IO_MONITOR, ID_CONNECT, ID_STOP_PROCESS, ID_RESET_ACCESS_LEVEL, ID_REFRESH, ID_GRAPH_RESET,
                 ID_DEVICE_LIST, ID_SETTINGS, ID_GRAPH_PROPERTIES, ID_HELP, ID_ABOUT})
    EXPECT_NE(dlg.Command(id), nullptr) << id;
  EXPECT_EQ(dlg.Command(ID_CONNECT)->text().toStdString(), "Установить связь\tF8");
  QAction* disconnect = dlg.ToolBar()->findChild<QAction*>(gIdName(ID_DISCONNECT));
  ASSERT_NE(disconnect, nullptr);
  EXPECT_FALSE(disconnect->isVisible());
  QAction* connect = dlg.ToolBar()->findChild<QAction*>(gIdName(ID_CONNECT));
  ASSERT_NE(connect, nullptr);
  EXPECT_EQ(connect->text().toStdString(), "Соединение ");
  EXPECT_EQ(connect->toolTip().toStdString(), "Установить/разорвать связь");
}

TEST_F(MainWindowTest, BaseThatIsAPlainFileFailsSilently) {
  std::ofstream(m_Folder.Path("Base")) << "not a folder";
  CDlgMain& dlg = Open();
  EXPECT_FALSE(QFileInfo(QString::fromStdString(m_Folder.Path("Base"))).isDir());
  EXPECT_TRUE(m_Boxes.boxes.empty());
  EXPECT_FALSE(dlg.CheckServiceFolder(TRUE));
  EXPECT_FALSE(dlg.CheckServiceFolder(FALSE));
  ASSERT_EQ(m_Boxes.boxes.size(), 1u);
  EXPECT_EQ(m_Boxes.boxes[0].caption, "Ошибка");
  EXPECT_EQ(m_Boxes.boxes[0].text.rfind("Невозможно создать папку настроек \"" + m_Folder.Path("Base") + "\"!\r\n(", 0),
            0u);
}

TEST_F(MainWindowTest, ExistingHelpFileIsNeverOverwritten) {
  std::ofstream(m_Folder.Path(kHelpFileName)) << "mine";
  Open();
  EXPECT_EQ(readAll(m_Folder.Path(kHelpFileName)), "mine");
}

// The help file goes in under its name only whole; a failure leaves nothing half-written behind.
TEST_F(MainWindowTest, FailedHelpWriteLeavesNoBrokenFile) {
  const std::string inMissingFolder = m_Folder.Path("missing/") + kHelpFileName;
  EXPECT_FALSE(gExtractResourceToFile(kHelpFileId, kHelpFileType, inMissingFolder, nullptr));
  const std::string occupied = m_Folder.Path("occupied");
  ASSERT_EQ(::mkdir(occupied.c_str(), 0755), 0);
  std::ofstream(occupied + "/keep") << "x";
  CDlgMain& dlg = Open();
  m_Boxes.boxes.clear();
  EXPECT_FALSE(dlg.ExtractResourceToFile(kHelpFileId, kHelpFileType, occupied));
  EXPECT_TRUE(QFileInfo(QString::fromStdString(occupied)).isDir());
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(occupied + ".part")));
  ASSERT_EQ(m_Boxes.boxes.size(), 1u);
  EXPECT_EQ(m_Boxes.boxes[0].caption, "Информация");
  EXPECT_FALSE(dlg.ExtractResourceToFile(173, "HELP_FILE_SERVICE", m_Folder.Path("service.chm")));
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(m_Folder.Path("service.chm"))));
}

TEST_F(MainWindowTest, TreeAsTheSectionTableFillsIt) {
  CDlgMain& dlg = Open();
  QTreeWidget* tree = Control<QTreeWidget>(IDC_SECTION_TREE);
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  QTreeWidgetItem* params = tree->topLevelItem(0);
  EXPECT_EQ(params->text(0).toStdString(), "Параметры");
  ASSERT_EQ(params->childCount(), 1);
  EXPECT_EQ(params->child(0)->text(0).toStdString(), "Конфигурирование");
  EXPECT_EQ(tree->topLevelItem(1)->text(0).toStdString(), "Текущие");
  EXPECT_TRUE(params->isExpanded());
  // Both information rows share one page; binding activated each page once for its first row.
  EXPECT_EQ(g_InfoLog.created, 1);
  EXPECT_EQ(g_CurrentLog.created, 1);
  EXPECT_EQ(dlg.Pages().size(), 2u);
  ASSERT_FALSE(g_InfoLog.categories.empty());
  for (int category : g_InfoLog.categories) EXPECT_EQ(category, 0);
  EXPECT_EQ(g_CurrentLog.categories, std::vector<int>{0});

  tree->setCurrentItem(params);
  QWidget* infoPage = dlg.m_pCurPage;
  ASSERT_NE(infoPage, nullptr);
  tree->setCurrentItem(params->child(0));
  EXPECT_EQ(dlg.m_pCurPage, infoPage);
  EXPECT_EQ(dlg.m_pCurItem->m_nCategory, 3);
  EXPECT_TRUE(infoPage->isVisible());
  EXPECT_EQ(g_InfoLog.categories.back(), 3);
  EXPECT_EQ(g_InfoLog.created, 1);

  // The user can neither collapse nor expand a section after start.
  tree->collapseItem(params);
  EXPECT_TRUE(params->isExpanded());
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(params).center());
  EXPECT_TRUE(params->isExpanded());
  EXPECT_FALSE(tree->itemsExpandable());
  gSaveScreenshot(&dlg, "main_window_configuration");
}

TEST_F(MainWindowTest, PageThatRefusesKeepsTheSelection) {
  CDlgMain& dlg = Open();
  QTreeWidget* tree = Control<QTreeWidget>(IDC_SECTION_TREE);
  tree->setCurrentItem(tree->topLevelItem(0));
  QWidget* infoPage = dlg.m_pCurPage;
  g_InfoLog.canLeave = false;
  tree->setCurrentItem(tree->topLevelItem(1));
  EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
  EXPECT_EQ(dlg.m_pCurPage, infoPage);
  EXPECT_TRUE(infoPage->isVisible());
  g_InfoLog.canLeave = true;
  tree->setCurrentItem(tree->topLevelItem(1));
  EXPECT_NE(dlg.m_pCurPage, infoPage);
  EXPECT_FALSE(infoPage->isVisible());
}

// The stored splitter offset is clamped to the range from the tree's left edge to 150 pixels
// right, and the clamped offset is stored back.
TEST_F(MainWindowTest, SplitterOffsetIsClamped) {
  struct {
    int stored;
    int expected;  // kTreeEdge: the tree's left edge
  } rows[] = {{400, 150}, {25, 25}, {0, 0}, {-5000, -1}};
  for (const auto& r : rows) {
    CProfile::WriteInt(kBaseKey, "SplitterPosition", r.stored);
    CDlgMain& dlg = Open();
    const int treeEdge = Control<QWidget>(IDC_SECTION_TREE)->x() - dlg.m_nSplitterBase;
    const int expected = r.expected == -1 ? treeEdge : r.expected;
    EXPECT_EQ(Control<CSplitterBar>(IDC_SPLITTER)->x() - dlg.m_nSplitterBase, expected) << r.stored;
    EXPECT_EQ(CProfile::GetInt(kBaseKey, "SplitterPosition", 9999), expected) << r.stored;
    m_pDlg->close();
    m_pDlg.reset();
  }
}

TEST_F(MainWindowTest, ResizeKeepsTreeWidthAndMovesTheStatusRow) {
  CDlgMain& dlg = Open();
  QWidget* tree = Control<QWidget>(IDC_SECTION_TREE);
  QWidget* frame = Control<QWidget>(IDC_PAGE_FRAME);
  QWidget* link = Control<QWidget>(IDC_LINK_TEXT);
  const QRect treeBefore = tree->geometry();
  const QRect frameBefore = frame->geometry();
  const QRect linkBefore = link->geometry();
  dlg.resize(dlg.width() + 100, dlg.height() + 60);
  QApplication::processEvents();
  EXPECT_EQ(tree->width(), treeBefore.width());
  EXPECT_EQ(tree->height(), treeBefore.height() + 60);
  EXPECT_EQ(frame->x(), frameBefore.x());
  EXPECT_EQ(frame->width(), frameBefore.width() + 100);
  EXPECT_EQ(link->geometry(), linkBefore.translated(100, 60));
  gSaveScreenshot(&dlg, "main_window_resized");
}

TEST_F(MainWindowTest, PlacementIsWrittenAndRestored) {
  {
    CDlgMain& dlg = Open();
    dlg.setGeometry(60, 70, 820, 560);
    QApplication::processEvents();
    QByteArray stored;
    ASSERT_TRUE(CProfile::GetBinary(kMainPlacementKey, "Position", stored));
    EXPECT_EQ(stored.size(), 44);
    EXPECT_TRUE(CProfile::GetBinary(kBaseKey, "Position", stored));
    m_pDlg->close();
    m_pDlg.reset();
  }
  CDlgMain& again = Open();
  EXPECT_EQ(again.geometry(), QRect(60, 70, 820, 560));
}

TEST_F(MainWindowTest, ShortStoredPlacementIsNotApplied) {
  WindowPlacement wp;
  wp.left = 10;
  wp.top = 10;
  wp.right = 300;
  wp.bottom = 200;
  CProfile::WriteBinary(kMainPlacementKey, "Position", gPlacementToBytes(wp).left(20));
  CDlgMain& dlg = Open();
  EXPECT_GT(dlg.width(), 600);
}

TEST_F(MainWindowTest, EnterAndEscapeKeepTheWindowTheCloseBoxCloses) {
  CDlgMain& dlg = Open();
  QTest::keyClick(&dlg, Qt::Key_Escape);
  QTest::keyClick(&dlg, Qt::Key_Return);
  QTest::keyClick(&dlg, Qt::Key_Enter);
  dlg.reject();
  dlg.accept();
  QApplication::processEvents();
  EXPECT_TRUE(dlg.isVisible());
  EXPECT_TRUE(dlg.close());
  EXPECT_FALSE(dlg.isVisible());
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_FALSE(dlg.HasWindow());
}

// Runs fn on a worker thread and waits for it to return while the window thread serves the calls
// it makes; a worker still waiting is released by the closing window, so the test never hangs.
bool RunAsWorker(CDlgMain& dlg, const std::function<void()>& fn) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    fn();
    done = true;
  });
  const bool finished = gWaitFor([&] { return done.load(); });
  if (!finished) dlg.close();
  worker.join();
  return finished;
}

// Each status text the worker sends shows where it belongs.
TEST_F(MainWindowTest, StatusTextsFromTheWorker) {
  CDlgMain& dlg = Open();
  struct {
    const char* name;
    std::function<void(CDlgMain&, const std::string&)> send;
    std::function<std::string(CDlgMain&)> shown;
    const char* text;
  } rows[] = {
      {"process text", [](CDlgMain& d, const std::string& t) { d.ThreadSetProcessText(t); },
       [](CDlgMain& d) { return d.GetItemText(IDC_PROCESS_TEXT).toStdString(); }, "Установка связи..."},
      {"link text", [](CDlgMain& d, const std::string& t) { d.ThreadSetLinkText(t); },
       [](CDlgMain& d) { return d.GetItemText(IDC_LINK_TEXT).toStdString(); }, "Связь установлена"},
      {"auxiliary text", [](CDlgMain& d, const std::string& t) { d.ThreadSetAuxText(t); },
       [](CDlgMain& d) { return d.GetItemText(IDC_AUX_TEXT).toStdString(); }, "Чтение"},
      {"device label", [](CDlgMain& d, const std::string& t) { d.ThreadSetDeviceLabel(t); },
       [](CDlgMain& d) { return d.m_strDeviceLabel; }, "Подключено к МК-50-10-A"},
      {"monitor", [](CDlgMain& d, const std::string& t) { d.ThreadMonitorText(t, 0); },
       [](CDlgMain& d) { return d.IoMonitor()->Text().toStdString(); }, "TX: 01 03 00 00 00 01\r\n"},
  };
  for (const auto& r : rows) {
    ASSERT_TRUE(RunAsWorker(dlg, [&] { r.send(dlg, r.text); })) << r.name;
    EXPECT_TRUE(gWaitFor([&] { return r.shown(dlg) == r.text; })) << r.name << ": " << r.shown(dlg);
  }
  gSaveScreenshot(&dlg, "main_window_status");
}

// The worker goes on while the window has not yet drawn its texts: they show once the window
// thread gets to them, in the order they were sent.
TEST_F(MainWindowTest, WorkerDoesNotWaitForItsTexts) {
  CDlgMain& dlg = Open();
  std::atomic<bool> sent{false};
  std::thread worker([&] {
    dlg.ThreadSetProcessText("Чтение параметров...");
    dlg.ThreadMonitorText("TX: 01 03\r\n", 0);
    dlg.ThreadMonitorText("RX: 01 03 02\r\n", 0);
    dlg.ThreadSetProcessText("Операция успешно завершена!");
    sent = true;
  });
  // The window thread serves nothing meanwhile.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!sent && std::chrono::steady_clock::now() < end) QThread::msleep(1);
  const bool returned = sent.load();
  // A worker that waited is released by the closing window, so the test never hangs.
  if (!returned) m_pDlg->close();
  worker.join();
  ASSERT_TRUE(returned);
  EXPECT_TRUE(dlg.GetItemText(IDC_PROCESS_TEXT).isEmpty());
  EXPECT_TRUE(gWaitFor([&] { return dlg.GetItemText(IDC_PROCESS_TEXT) == "Операция успешно завершена!"; }));
  EXPECT_EQ(dlg.IoMonitor()->Text().toStdString(), "TX: 01 03\r\nRX: 01 03 02\r\n");
}

// A box the worker asks for after its texts is shown after them, and the texts it sends after the
// box after the user's answer.
TEST_F(MainWindowTest, BoxComesAfterTheTextsSentBeforeIt) {
  CDlgMain& dlg = Open();
  std::string processAtBox;
  std::string monitorAtBox;
  // Sees the window as it stands when the box comes; taken away again when the test ends.
  struct HookReset {
    ~HookReset() { gSetMessageBoxHook({}); }
  } hookReset;
  gSetMessageBoxHook([&](const std::string&, const std::string&, UINT) {
    processAtBox = dlg.GetItemText(IDC_PROCESS_TEXT).toStdString();
    monitorAtBox = dlg.IoMonitor()->Text().toStdString();
    return IDYES;
  });
  int answer = 0;
  ASSERT_TRUE(RunAsWorker(dlg, [&] {
    dlg.ThreadSetProcessText("Запись параметра...");
    dlg.ThreadMonitorText("Уровень доступа недостаточен\r\n", 0);
    answer = dlg.ThreadMessageBox("Продолжить?", "Информация", MB_YESNO);
    dlg.ThreadSetProcessText("Операция успешно завершена!");
  }));
  EXPECT_EQ(answer, IDYES);
  EXPECT_EQ(processAtBox, "Запись параметра...");
  EXPECT_EQ(monitorAtBox, "Уровень доступа недостаточен\r\n");
  EXPECT_TRUE(gWaitFor([&] { return dlg.GetItemText(IDC_PROCESS_TEXT) == "Операция успешно завершена!"; }));
}

TEST_F(MainWindowTest, BoxOfTheWorkerIsShownWithItsType) {
  CDlgMain& dlg = Open();
  m_Boxes.boxes.clear();
  int answer = 0;
  ASSERT_TRUE(RunAsWorker(dlg, [&] { answer = dlg.ThreadMessageBox("Вопрос?", "Информация", MB_YESNO | MB_ICONQUESTION); }));
  EXPECT_EQ(answer, IDOK);
  ASSERT_EQ(m_Boxes.boxes.size(), 1u);
  EXPECT_EQ(m_Boxes.boxes[0].text, "Вопрос?");
  EXPECT_EQ(m_Boxes.boxes[0].type, MB_YESNO | MB_ICONQUESTION);
}

// A lamp timer the worker starts lights its lamp on the window thread and puts it out again; the
// other lamps stay dark.
TEST_F(MainWindowTest, LampStartedByTheWorkerLightsAndGoesOut) {
  CDlgMain& dlg = Open();
  QLabel* lamp = Control<QLabel>(IDC_DEVICE_RX_LAMP);
  CLitWatch lampWatch(lamp);
  CLitWatch otherWatch(Control<QLabel>(IDC_DEVICE_TX_LAMP));
  ASSERT_TRUE(RunAsWorker(dlg, [&] { dlg.StartLampTimer(kLampTimerDeviceReceive); }));
  EXPECT_TRUE(gWaitFor([&] { return lampWatch.timesLit > 0; }));
  EXPECT_TRUE(gWaitFor([&] { return !lamp->property("lit").toBool(); }));
  EXPECT_EQ(otherWatch.timesLit, 0);
}

TEST_F(MainWindowTest, BoxAnswerReachesTheWorker) {
  CBoxRecorder no(IDNO);
  CDlgMain& dlg = Open();
  std::atomic<int> answer{0};
  std::thread worker([&] { answer = dlg.ThreadMessageBox("Записать?", "Информация", MB_YESNO); });
  // A worker still waiting is released by the closing window, so the test never hangs.
  const bool finished = gWaitFor([&] { return answer.load() != 0; });
  if (!finished) m_pDlg->close();
  worker.join();
  ASSERT_TRUE(finished);
  EXPECT_EQ(answer.load(), IDNO);
}

TEST_F(MainWindowTest, ErrorIndicatorAndItsClick) {
  CDlgMain& dlg = Open();
  QWidget* frame = Control<QWidget>(IDC_ERROR_FRAME);
  QLabel* indicator = Control<QLabel>(IDC_ERROR_ICON);
  QTest::mouseClick(frame, Qt::LeftButton);
  EXPECT_FALSE(dlg.IoMonitor()->isVisible());
  EXPECT_FALSE(CProfile::Has("Settings\\View\\IoMonitor", "Show"));

  dlg.m_Q8.FirstErrorLatch() = 3;
  std::thread worker([&] { dlg.ThreadUpdateErrorIcon(); });
  // A worker still waiting is released by the closing window, so the test never hangs.
  const bool finished = gWaitFor([&] { return indicator->property("errorSet").toBool(); });
  if (!finished) m_pDlg->close();
  worker.join();
  ASSERT_TRUE(finished);
  gSaveScreenshot(&dlg, "main_window_device_error");
  QTest::mouseClick(frame, Qt::LeftButton);
  EXPECT_EQ(dlg.m_Q8.FirstErrorLatch().load(), 0);
  EXPECT_FALSE(indicator->property("errorSet").toBool());
  EXPECT_TRUE(dlg.IoMonitor()->isVisible());
  EXPECT_EQ(CProfile::GetInt("Settings\\View\\IoMonitor", "Show", -1), 268435456);
}

TEST_F(MainWindowTest, MonitorKeepsAtMostItsLineLimit) {
  CDlgMain& dlg = Open();
  QString text;
  for (int i = 0; i < kMonitorLineLimit; ++i) text += QStringLiteral("L%1\n").arg(i);
  dlg.IoMonitor()->SetText(text);
  ASSERT_EQ(dlg.IoMonitor()->LineCount(), kMonitorLineLimit + 1);
  dlg.AddMonitorText("new\r\n");
  EXPECT_EQ(dlg.IoMonitor()->LineCount(), kMonitorLineLimit + 1);
  const QString after = dlg.IoMonitor()->Text();
  EXPECT_TRUE(after.startsWith("L1\r\n"));
  EXPECT_TRUE(after.endsWith("L14999\r\nnew\r\n"));
  dlg.AddMonitorText("more\r\n");
  EXPECT_TRUE(dlg.IoMonitor()->Text().startsWith("L2\r\n"));
}

TEST_F(MainWindowTest, MonitorShownAsTheProfileSays) {
  CProfile::WriteInt("Settings\\View\\IoMonitor", "Show", 0x10000000);
  CDlgMain& dlg = Open();
  EXPECT_TRUE(dlg.IoMonitor()->isVisible());
  dlg.OnCommand(ID_VIEW_IO_MONITOR);
  EXPECT_FALSE(dlg.IoMonitor()->isVisible());
  EXPECT_EQ(CProfile::GetInt("Settings\\View\\IoMonitor", "Show", -1), 0);
}

// The worker keeps calling into the window while it closes, posting texts and waiting for the
// window: the close neither hangs nor runs a call after the window began closing.
TEST_F(MainWindowTest, CloseReleasesAWorkerThatKeepsCalling) {
  CDlgMain& dlg = Open();
  std::atomic<bool> stop{false};
  std::atomic<int> calls{0};
  std::thread worker([&] {
    while (!stop) {
      dlg.ThreadSetProcessText(std::to_string(calls.load()));
      dlg.ThreadUpdateErrorIcon();
      ++calls;
    }
  });
  EXPECT_TRUE(gWaitFor([&] { return calls.load() > 3; }));
  dlg.close();
  const QString frozen = dlg.GetItemText(IDC_PROCESS_TEXT);
  const int before = calls.load();
  EXPECT_TRUE(gWaitFor([&] { return calls.load() > before + 100; }));
  EXPECT_EQ(dlg.GetItemText(IDC_PROCESS_TEXT), frozen);
  stop = true;
  worker.join();
}

TEST_F(MainWindowTest, PasswordPromptIsCancelledOnceClosing) {
  CDlgMain& dlg = Open();
  dlg.close();
  std::string password = "untouched";
  EXPECT_EQ(dlg.RunPasswordDialog(password), IDCANCEL);
  EXPECT_EQ(password, "untouched");
  EXPECT_EQ(dlg.ThreadMessageBox("x", "y", MB_OK), IDCANCEL);
}

// F1 starts one viewer; a second press while it runs starts none, and closing the window ends it.
TEST_F(MainWindowTest, HelpStartsOneViewerAtATime) {
  const std::string bin = m_Folder.Path("bin");
  ASSERT_EQ(::mkdir(bin.c_str(), 0755), 0);
  const std::string viewer = bin + "/xchm";
  const std::string started = m_Folder.Path("started");
  std::ofstream(viewer) << "#!/bin/sh\necho \"$1\" >> '" << started << "'\nexec sleep 60\n";
  ::chmod(viewer.c_str(), 0755);
  const QByteArray oldPath = qgetenv("PATH");
  qputenv("PATH", QByteArray::fromStdString(bin) + ":" + oldPath);
  CDlgMain& dlg = Open();
  dlg.OnHelp();
  // The file exists a moment before the viewer's line is in it.
  const std::string once = m_Folder.Path(kHelpFileName) + "\n";
  ASSERT_TRUE(gWaitFor([&] { return readAll(started) == once; }));
  QTest::keyClick(&dlg, Qt::Key_F1);
  dlg.OnCommand(ID_HELP);
  QApplication::processEvents();
  EXPECT_EQ(readAll(started), once);
  qputenv("PATH", oldPath);
}

// The help command with stand-in viewers: a bin folder of the test's own that is all of PATH, so no
// real viewer is found.
class HelpTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    m_strBin = m_Folder.Path("bin");
    ASSERT_EQ(::mkdir(m_strBin.c_str(), 0755), 0);
  }

  void Viewer(const std::string& name, const std::string& script, mode_t mode = 0755) {
    const std::string path = m_strBin + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << script;
    ::chmod(path.c_str(), mode);
  }

  std::string m_strBin;
  // Each test may point PATH at its bin folder; the old one comes back after it.
  q8test::ScopedEnv m_Path{"PATH", std::string(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "")};
};

// The names of a contents list or index, in the order they stand.
std::vector<std::string> sitemapNames(const std::string& text) {
  static const std::regex name(R"re(<param name="Name" value="([^"]*)">)re");
  std::vector<std::string> names;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), name); it != std::sregex_iterator(); ++it)
    names.push_back((*it)[1].str());
  return names;
}

// The built help file as Debian's CHM reader unpacks it.
std::string extractHelpFile(const std::string& file, const std::string& out) {
  const QString reader = QStandardPaths::findExecutable(QStringLiteral("extract_chmLib"));
  if (reader.isEmpty()) return "extract_chmLib (libchm-bin) reads the help file back";
  QProcess extract;
  extract.start(reader, {QString::fromStdString(file), QString::fromStdString(out)});
  if (!extract.waitForFinished(60000)) return "extract_chmLib did not finish";
  if (extract.exitCode() != 0) return extract.readAllStandardError().toStdString();
  return {};
}

// The contents list, the index, the title and the pages are stored in the code page of the file's
// declared language (Russian, Windows-1251), so a viewer shows the Russian texts as they are.
TEST_F(HelpTest, HelpFileTextsAreInTheCodePageOfItsLanguage) {
  Open();
  const std::string out = m_Folder.Path("extracted");
  ASSERT_EQ(extractHelpFile(m_Folder.Path(kHelpFileName), out), "");
  struct Case {
    const char* file;
    const char* text;
  };
  const Case cases[] = {
      {"/toc.hhc", "Начало работы"},       {"/toc.hhc", "Монитор обменов"}, {"/index.hhk", "Связь с прибором"},
      {"/index.hhk", "Пароль"},            {"/#SYSTEM", "Гидрамис Конфигуратор"}, {"/start.html", "<h1>Начало работы</h1>"},
  };
  for (const Case& c : cases) {
    const std::string bytes = readAll(out + c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    EXPECT_NE(bytes.find(gUtf8ToCp1251(c.text)), std::string::npos) << c.file << ": " << c.text;
    EXPECT_EQ(bytes.find(c.text), std::string::npos) << c.file << " holds UTF-8: " << c.text;
  }
  // The lists and pages say which code page they are in.
  for (const char* file : {"/toc.hhc", "/index.hhk", "/start.html"})
    EXPECT_NE(readAll(out + file).find("charset=windows-1251"), std::string::npos) << file;
}

// The viewer's index tab reads the index file that the project names, every entry in Russian: the
// help compiler's binary index holds "?" for each Cyrillic letter and would stand in its place.
TEST_F(HelpTest, HelpIndexIsReadInRussian) {
  Open();
  const std::string out = m_Folder.Path("extracted");
  ASSERT_EQ(extractHelpFile(m_Folder.Path(kHelpFileName), out), "");
  for (const char* binary : {"/$WWKeywordLinks/BTree", "/#IDXHDR"})
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(out + binary))) << binary;
  EXPECT_NE(readAll(out + "/#SYSTEM").find(std::string("index.hhk") + '\0'), std::string::npos);
  const std::vector<std::string> written = sitemapNames(readAll(std::string(Q8_SOURCE_DIR) + "/res/help/index.hhk"));
  ASSERT_FALSE(written.empty());
  std::vector<std::string> read;
  for (const std::string& name : sitemapNames(readAll(out + "/index.hhk"))) read.push_back(gCp1251ToUtf8(name));
  EXPECT_EQ(read, written);
  for (const std::string& name : read) EXPECT_EQ(name.find('?'), std::string::npos) << name;
}

// The help speaks of what this window does: none of its pages promises a part that the window
// does not reach.
TEST_F(HelpTest, HelpPromisesNothingTheWindowDoesNotOffer) {
  Open();
  const std::string out = m_Folder.Path("extracted");
  ASSERT_EQ(extractHelpFile(m_Folder.Path(kHelpFileName), out), "");
  const QStringList pages = QDir(QString::fromStdString(out)).entryList({QStringLiteral("*.html")});
  ASSERT_FALSE(pages.isEmpty());
  for (const QString& page : pages) {
    const QString text = QString::fromStdString(gCp1251ToUtf8(readAll(out + "/" + page.toStdString()))).toLower();
    for (const char* word : {"калибр", "локальн", "архив", "паспорт", "отладк", "групповая запись"})
      EXPECT_FALSE(text.contains(QString::fromUtf8(word))) << page.toStdString() << ": " << word;
  }
}

// Whatever keeps the viewer from showing the help is said in a box, with the system's words or the
// viewer's own; never nothing. When the CHM viewer cannot start, the box names it first, whatever
// the desktop's opener then makes of the file.
TEST_F(HelpTest, ViewerThatCannotStartOrGivesUpIsReported) {
  const std::string noXchm = "Не удалось запустить программу просмотра справки \"xchm\": ";
  struct Case {
    const char* name;
    const char* viewer;  // nullptr: none at all
    const char* script;
    mode_t mode;
    std::string text;
  };
  const Case cases[] = {
      {"no viewer at all", nullptr, "", 0, noXchm + gGetSystemErrorText(ENOENT)},
      {"a viewer that may not be run", "xchm", "exit 0\n", 0644, noXchm + gGetSystemErrorText(EACCES)},
      {"the desktop has no program for the file", "xdg-open",
       "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n", 0755,
       noXchm + gGetSystemErrorText(ENOENT) + "\r\nxdg-open: no method available for opening '" +
           m_Folder.Path(kHelpFileName) + "'"},
      {"the desktop's opener fails without a word", "xdg-open", "exit 4\n", 0755,
       noXchm + gGetSystemErrorText(ENOENT) + "\r\nПрограмма просмотра справки \"xdg-open\" завершилась с кодом 4."},
      {"the viewer fails without a word", "xchm", "exit 2\n", 0755,
       "Программа просмотра справки \"xchm\" завершилась с кодом 2."},
  };
  Open();
  for (const Case& c : cases) {
    for (const char* name : {"xchm", "xdg-open"}) ::unlink((m_strBin + "/" + name).c_str());
    if (c.viewer != nullptr) Viewer(c.viewer, c.script, c.mode);
    setenv("PATH", m_strBin.c_str(), 1);
    m_Boxes.boxes.clear();
    QTest::keyClick(m_pDlg.get(), Qt::Key_F1);
    ASSERT_TRUE(gWaitFor([&] { return !m_Boxes.boxes.empty(); })) << c.name;
    EXPECT_EQ(m_Boxes.boxes[0].text, c.text) << c.name;
    EXPECT_EQ(m_Boxes.boxes[0].caption, "Информация") << c.name;
    EXPECT_EQ(m_Boxes.boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONINFORMATION)) << c.name;
  }
}

// F1 after the help file was taken away: a missing file is written again from the program's
// resources and opened; a file that cannot be written again or opened is said with the system's
// words, and no viewer is left showing an empty page that would hold up every later F1.
TEST_F(HelpTest, HelpFileGoneSinceStartIsWrittenAgainOrReported) {
  const std::string help = m_Folder.Path(kHelpFileName);
  const std::string seen = m_Folder.Path("seen");
  Viewer("xchm", "if [ -f \"$1\" ]; then echo file >> '" + seen + "'; else echo none >> '" + seen +
                     "'; fi\nexec sleep 60\n");
  setenv("PATH", m_strBin.c_str(), 1);
  struct Case {
    const char* name;
    const char* inTheWay;  // a folder named as the file with this ending stands in the way; nullptr: none
    bool reported;
  };
  // The one that starts the viewer comes last: while it runs, F1 does nothing.
  const Case cases[] = {
      {"it cannot be written again", ".part", true},
      {"a folder stands under its name", "", true},
      {"it is written again", nullptr, false},
  };
  CDlgMain& dlg = Open();
  std::string embedded;
  ASSERT_TRUE(gFindResource(kHelpFileId, kHelpFileType, embedded));
  for (const Case& c : cases) {
    ASSERT_EQ(::unlink(help.c_str()), 0) << c.name;
    const std::string folder = c.inTheWay != nullptr ? help + c.inTheWay : std::string();
    if (!folder.empty()) {
      ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0) << c.name;
    }
    m_Boxes.boxes.clear();
    QTest::keyClick(&dlg, Qt::Key_F1);
    if (c.reported) {
      ASSERT_EQ(m_Boxes.boxes.size(), 1u) << c.name;
      EXPECT_EQ(m_Boxes.boxes[0].text, gGetSystemErrorText(EISDIR)) << c.name;
      EXPECT_EQ(m_Boxes.boxes[0].caption, "Информация") << c.name;
      EXPECT_EQ(m_Boxes.boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONINFORMATION)) << c.name;
    } else {
      EXPECT_TRUE(m_Boxes.boxes.empty()) << c.name;
    }
    if (!folder.empty()) {
      ASSERT_EQ(::rmdir(folder.c_str()), 0) << c.name;
    }
    // Leaves the file as the next case takes it away.
    if (!QFileInfo::exists(QString::fromStdString(help))) std::ofstream(help) << "again";
  }
  // Only the last F1 started a viewer, and it was handed the whole file.
  ASSERT_TRUE(gWaitFor([&] { return !readAll(seen).empty(); }));
  EXPECT_EQ(readAll(seen), "file\n");
  EXPECT_EQ(readAll(help), embedded);
}

// A viewer that the user closed leaves no box, and the next F1 opens a new one.
TEST_F(HelpTest, ClosedViewerIsOpenedAgain) {
  const std::string started = m_Folder.Path("started");
  Viewer("xchm", "echo \"$1\" >> '" + started + "'\n");
  setenv("PATH", m_strBin.c_str(), 1);
  CDlgMain& dlg = Open();
  const std::string line = m_Folder.Path(kHelpFileName) + "\n";
  dlg.OnHelp();
  ASSERT_TRUE(gWaitFor([&] { return readAll(started) == line; }));
  // Until the window has heard of the exit a press does nothing; afterwards it starts another.
  ASSERT_TRUE(gWaitFor([&] {
    dlg.OnHelp();
    return readAll(started).size() >= 2 * line.size();
  }));
  const std::string all = readAll(started);
  for (size_t at = 0; at < all.size(); at += line.size()) EXPECT_EQ(all.substr(at, line.size()), line);
  EXPECT_TRUE(m_Boxes.boxes.empty());
}

// The system's words come in the user's language where the system has them.
TEST_F(HelpTest, NoViewerIsReportedInTheUsersLanguage) {
  const std::string& name = q8test::CommaLocale::Get().Name();
  if (name.rfind("ru_RU", 0) != 0) GTEST_SKIP() << "no Russian locale to be had";
  q8test::ScopedEnv language("LANGUAGE", std::nullopt);
  // The window thread's own locale, as the user's session gives it: Russian messages in UTF-8.
  const locale_t russian = newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(nullptr));
  ASSERT_NE(russian, static_cast<locale_t>(nullptr));
  const locale_t old = uselocale(russian);
  setenv("PATH", m_strBin.c_str(), 1);
  CDlgMain& dlg = Open();
  dlg.OnHelp();
  uselocale(old);
  freelocale(russian);
  ASSERT_EQ(m_Boxes.boxes.size(), 1u);
  EXPECT_EQ(m_Boxes.boxes[0].text, "Не удалось запустить программу просмотра справки \"xchm\": Нет такого файла или каталога");
}

// The engine's prompt runs on the window thread while the worker waits for the typed text.
TEST_F(MainWindowTest, PasswordPromptOfTheWorkerRunsOnTheWindowThread) {
  CDlgMain& dlg = Open();
  std::atomic<int> answer{0};
  std::string password;
  // The prompt runs its own modal loop on the window thread, so the user is played by a timer that
  // fires inside that loop.
  std::string title;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    auto* prompt = qobject_cast<CDlgPassword*>(QApplication::activeModalWidget());
    if (prompt == nullptr) return;
    user.stop();
    title = prompt->windowTitle().toStdString();
    QTest::keyClicks(prompt->findChild<QLineEdit*>(gIdName(IDC_PASSWORD_EDIT)), "12345");
    prompt->findChild<QPushButton*>(gIdName(IDOK_BUTTON))->click();
  });
  user.start(10);
  std::thread worker([&] { answer = dlg.RunPasswordDialog(password); });
  // A worker still waiting is released by the closing window, so the test never hangs.
  const bool finished = gWaitFor([&] { return answer.load() != 0; });
  if (!finished) m_pDlg->close();
  worker.join();
  ASSERT_TRUE(finished);
  EXPECT_EQ(answer.load(), IDOK);
  EXPECT_EQ(password, "12345");
  EXPECT_EQ(title, "Ввод пароля");
}

TEST_F(MainWindowTest, PageNotificationsAndRefreshesRunOnTheWindowThread) {
  CDlgMain& dlg = Open();
  std::atomic<bool> done{false};
  std::thread worker([&] {
    dlg.NotifyPages();
    dlg.RefreshInfoPage();
    dlg.RefreshFilePages();
    done = true;
  });
  // A worker still waiting is released by the closing window, so the test never hangs.
  const bool finished = gWaitFor([&] { return done.load(); });
  if (!finished) m_pDlg->close();
  worker.join();
  ASSERT_TRUE(finished);
  EXPECT_EQ(g_InfoLog.messages, std::vector<UINT>{WM_NEW_VALUES});
  EXPECT_EQ(g_CurrentLog.messages, std::vector<UINT>{WM_NEW_VALUES});
  EXPECT_EQ(g_InfoLog.refreshes, 1);
  EXPECT_EQ(g_InfoLog.refreshesOffWindowThread, 0);
  EXPECT_EQ(g_CurrentLog.refreshes, 0);
}

// The device object the window owns connects to the simulator and reports through the window.
TEST_F(MainWindowTest, ConnectToTheSimulatorShowsTheMeter) {
  CMeterSim sim;
  ASSERT_TRUE(sim.StartTcp("127.0.0.1", 0)) << sim.LastError();
  CDlgMain& dlg = Open();
  CTransmitChanel* ch = dlg.m_Q8.GetTransmitChanel();
  ch->m_Kind = ChannelKind::kIp;
  ch->m_bTcp = 1;
  ch->m_Protocol = FrameProtocol::kModbusTcp;
  ch->m_IpAddress = "127.0.0.1";
  ch->m_Port = sim.Port();
  ch->m_Attempts = 2;
  ch->m_AnswerTimeout = 2;
  dlg.m_Q8.SetNetAddress(sim.Address());
  dlg.m_Q8.StartProcess(ProcessType::kConnect, dlg.Page(PageKind::DeviceInfo));
  ASSERT_TRUE(gWaitFor([&] { return dlg.GetItemText(IDC_LINK_TEXT) == QStringLiteral("Связь установлена"); }, 30000))
      << dlg.GetItemText(IDC_PROCESS_TEXT).toStdString();
  EXPECT_EQ(dlg.m_strDeviceLabel.rfind("Подключено к ", 0), 0u) << dlg.m_strDeviceLabel;
  EXPECT_FALSE(dlg.IoMonitor()->Text().isEmpty());
  EXPECT_GE(g_InfoLog.refreshes, 1);
  EXPECT_EQ(g_InfoLog.refreshesOffWindowThread, 0);
  gSaveScreenshot(&dlg, "main_window_connected");
  dlg.m_Q8.StartProcess(ProcessType::kDisconnect, nullptr);
  EXPECT_TRUE(gWaitFor([&] { return dlg.m_Q8.m_bConnected.load() == 0 && dlg.m_Q8.m_bBusy.load() == 0; }, 30000));
  EXPECT_TRUE(m_Boxes.boxes.empty()) << m_Boxes.boxes.front().text;
}

// The text files beside the program fill the tables before the window opens; a line they refuse
// ends up in "Errors.log".
TEST_F(MainWindowTest, TextFilesBesideTheProgramFillTheTables) {
  std::ofstream(m_Folder.Path("Parameters.txt")) << "ISPOLNITEL=Ivanov\r\nPOVERITEL=Petrov\r\n";
  std::ofstream(m_Folder.Path("ParametersDev.txt"))
      << "PARAM=Temp ADDRESS=700 TYPE=FLOAT ACCESS=RW LOG=1\r\nPARAM=Bad ADDRESS=1001 TYPE=FLOAT\r\n";
  std::ofstream(m_Folder.Path("SetRegistersMap.txt")) << "PARAM=Reset ADDRESS=690 HEXREGISTERS=1 MIN=0 MAX=10";
  CDlgMain& dlg = Open();
  EXPECT_EQ(theApp.m_Performers.m_Ispolnitel, std::vector<std::string>{"Ivanov"});
  EXPECT_EQ(theApp.m_Performers.m_Poveritel, std::vector<std::string>{"Petrov"});
  ASSERT_EQ(dlg.m_DevParams.size(), 1u);
  EXPECT_EQ(dlg.m_DevParams[0].address, 700);
  ASSERT_EQ(dlg.m_RegistersPresets.size(), 1u);
  EXPECT_EQ(dlg.m_RegistersPresets[0].middle, 5);
  ASSERT_EQ(dlg.m_TextFileRefusals.size(), 1u);
  dlg.close();
  EXPECT_NE(readAll(m_Folder.Path("Errors.log")).find("ParametersDev.txt"), std::string::npos);
}

TEST(ProgramFolder, EverythingBeforeTheLastSeparator) {
  struct {
    const char* exe;
    const char* folder;
  } rows[] = {{"/opt/Q8/Q8Cfg", "/opt/Q8"}, {"/Q8Cfg", ""}, {"Q8Cfg", "Q8Cfg"}, {"/a/b.c/Q8Cfg", "/a/b.c"}};
  for (const auto& r : rows) EXPECT_EQ(gProgramFolderOf(r.exe), r.folder) << r.exe;
}

TEST(ProfilePortMap, PortsNamedInTheProfileOpenTheirDevice) {
  CScratchFolder folder;
  CProfile::WriteString("Settings\\Ports", "COM3", "/dev/ttyUSB7");
  gLoadComPortMap();
  EXPECT_EQ(gComPortPath(3), "/dev/ttyUSB7");
  EXPECT_EQ(gComPortPath(4), "/dev/ttyS3");
  CProfile::WriteString("Settings\\Ports", "COM3", "");
  gLoadComPortMap();
  EXPECT_EQ(gComPortPath(3), "/dev/ttyS2");
}

TEST_F(MainWindowTest, FunctionKeysReachTheCommands) {
  CDlgMain& dlg = Open();
  dlg.activateWindow();
  QTest::keyClick(&dlg, Qt::Key_F11);
  EXPECT_TRUE(dlg.IoMonitor()->isVisible());
  EXPECT_EQ(CProfile::GetInt("Settings\\View\\IoMonitor", "Show", -1), 268435456);
  QTest::keyClick(&dlg, Qt::Key_F11);
  EXPECT_FALSE(dlg.IoMonitor()->isVisible());
  EXPECT_EQ(CProfile::GetInt("Settings\\View\\IoMonitor", "Show", -1), 0);
}

// Each start timer lights its own lamp and starts the off timer after it, which puts it out.
TEST_F(MainWindowTest, LampTimersLightAndDarkenTheirLamp) {
  CDlgMain& dlg = Open();
  struct {
    int timer;
    int lamp;
  } rows[] = {{kLampTimerDeviceReceive, IDC_DEVICE_RX_LAMP},
              {kLampTimerDeviceTransmit, IDC_DEVICE_TX_LAMP},
              {kLampTimerCounterReceive, IDC_COUNTER_RX_LAMP},
              {kLampTimerCounterTransmit, IDC_COUNTER_TX_LAMP}};
  auto litLamps = [&] {
    std::vector<int> lit;
    for (const auto& r : rows)
      if (Control<QLabel>(r.lamp)->property("lit").toBool()) lit.push_back(r.lamp);
    return lit;
  };
  for (const auto& r : rows) {
    dlg.OnTimer(r.timer);
    EXPECT_EQ(litLamps(), std::vector<int>{r.lamp}) << r.timer;
    dlg.OnTimer(r.timer + 1);
    EXPECT_TRUE(litLamps().empty()) << r.timer;
  }
  delete Control<QLabel>(IDC_COUNTER_TX_LAMP);
  dlg.SetLamp(FALSE, 2, TRUE);
  ASSERT_EQ(m_Boxes.boxes.size(), 1u);
  EXPECT_EQ(m_Boxes.boxes[0].text, "Не могу зажечь/погасить лампочку");
  EXPECT_EQ(m_Boxes.boxes[0].caption, "Ошибка");
  EXPECT_EQ(m_Boxes.boxes[0].type, MB_OK | MB_ICONERROR);
}

// What the worker asks about the pages is answered from the window thread's state.
TEST_F(MainWindowTest, WorkerSeesTheCurrentPageAndItsCategory) {
  CDlgMain& dlg = Open();
  QTreeWidget* tree = Control<QTreeWidget>(IDC_SECTION_TREE);
  tree->setCurrentItem(tree->topLevelItem(0)->child(0));
  std::atomic<bool> done{false};
  PageKind current = PageKind::None;
  PageKind ofInfo = PageKind::None;
  int category = -1;
  bool hasKalibr = true;
  std::thread worker([&] {
    current = dlg.GetCurrentPageKind();
    ofInfo = dlg.GetPageKind(dlg.Page(PageKind::DeviceInfo));
    category = dlg.GetInfoPageCategory();
    hasKalibr = dlg.HasPage(PageKind::Kalibr);
    done = true;
  });
  // A worker still waiting is released by the closing window, so the test never hangs.
  const bool finished = gWaitFor([&] { return done.load(); });
  if (!finished) m_pDlg->close();
  worker.join();
  ASSERT_TRUE(finished);
  EXPECT_EQ(current, PageKind::DeviceInfo);
  EXPECT_EQ(ofInfo, PageKind::DeviceInfo);
  EXPECT_EQ(category, 3);
  EXPECT_FALSE(hasKalibr);
  // Both sections of the information page are refreshed for a refresh of the current page.
  const int before = g_InfoLog.refreshes;
  dlg.OnRefreshCurrentPage();
  EXPECT_EQ(g_InfoLog.refreshes, before + 2);
}

// The electronic token's settings are read from the profile when the window opens and reach the
// engine: the token library they name answers the meter's challenge with the key set they name,
// in the reader they name.

const QString kKeys = QString::fromUtf8(kKeyAccessSection);
constexpr const char* kWriteOk = "Операция успешно завершена!";
constexpr const char* kWriteFailed = "Операция завершена НЕ успешно!";

// The stand-in token library enciphers byte i with 0x5A + key set + i.
std::function<void(BYTE*)> StubTokenTransform(int keySet) {
  return [keySet](BYTE* block) {
    for (int i = 0; i < 16; ++i) block[i] = static_cast<BYTE>(block[i] ^ (0x5A + keySet + i));
  };
}

// "Режим выхода F1" needs the key level; the result text of the write.
std::string WriteOutputMode(CDlgMain& dlg, WORD value) {
  dlg.SetProcessText(QString());
  EditValues values;
  values.SetRegister(500, value);
  dlg.m_Q8.WriteParam(nullptr, 34, values);
  std::string text;
  gWaitFor(
      [&] {
        text = dlg.GetItemText(IDC_PROCESS_TEXT).toStdString();
        return text == kWriteOk || text == kWriteFailed;
      },
      30000);
  return text;
}

TEST_F(MainWindowTest, MissingTokenSettingsKeepTheEngineDefaults) {
  const KeyAccessSettings defaults;
  const KeyAccessSettings loaded = Open().GetKeyAccessSettings();
  EXPECT_EQ(loaded.tokenLibraryPath, defaults.tokenLibraryPath);
  EXPECT_EQ(loaded.tokenReaderName, defaults.tokenReaderName);
  EXPECT_EQ(loaded.tokenSecurityEnvironment, defaults.tokenSecurityEnvironment);
}

TEST_F(MainWindowTest, TokenSettingsAreReadAtStart) {
  CProfile::WriteString(kKeys, QStringLiteral("TokenLibrary"), QStringLiteral("/opt/token/libtoken.so"));
  CProfile::WriteString(kKeys, QStringLiteral("TokenReader"), QStringLiteral("Считыватель 2"));
  CProfile::WriteInt(kKeys, QStringLiteral("TokenKeySet"), 3);
  CDlgMain& dlg = Open();
  // A change after the start is not seen: the worker reads what was read then.
  CProfile::WriteInt(kKeys, QStringLiteral("TokenKeySet"), 4);
  const KeyAccessSettings loaded = dlg.GetKeyAccessSettings();
  EXPECT_EQ(loaded.tokenLibraryPath, "/opt/token/libtoken.so");
  EXPECT_EQ(loaded.tokenReaderName, "Считыватель 2");
  EXPECT_EQ(loaded.tokenSecurityEnvironment, 3);
}

// The token named by the profile raises the meter's level; a library that is not named, is not
// named by an absolute path, or a reader without the token gives no key.
TEST_F(MainWindowTest, TokenOfTheProfileAnswersTheMeter) {
  struct {
    const char* name;
    QString library;
    QString reader;  // empty: not stored
    int keySet;      // -1: not stored
    bool raised;
  } rows[] = {
      {"the stored key set", QStringLiteral(Q8_ETOKEN_STUB), {}, 2, true},
      {"the default key set", QStringLiteral(Q8_ETOKEN_STUB), {}, -1, true},
      {"no library", {}, {}, -1, false},
      {"relative path", QStringLiteral("libetoken_stub.so"), {}, -1, false},
      {"another reader", QStringLiteral(Q8_ETOKEN_STUB), QStringLiteral("Другой считыватель"), -1, false},
  };
  WORD value = 1;
  for (const auto& r : rows) {
    QSettings(QStringLiteral("Norvik"), QStringLiteral("Q8Cfg")).clear();
    if (!r.library.isEmpty()) CProfile::WriteString(kKeys, QStringLiteral("TokenLibrary"), r.library);
    if (!r.reader.isEmpty()) CProfile::WriteString(kKeys, QStringLiteral("TokenReader"), r.reader);
    if (r.keySet >= 0) CProfile::WriteInt(kKeys, QStringLiteral("TokenKeySet"), r.keySet);
    m_Boxes.boxes.clear();
    CMeterSim sim;
    ASSERT_TRUE(sim.StartTcp("127.0.0.1", 0)) << sim.LastError();
    Open();
    ASSERT_TRUE(gConnectToSim(*m_pDlg, sim, nullptr, 30000));
    sim.SetAccessLevel(0);
    sim.SetRegister(500, 0);
    sim.SetKeyTransform(StubTokenTransform(r.keySet >= 0 ? r.keySet : 1));
    EXPECT_EQ(WriteOutputMode(*m_pDlg, value), r.raised ? kWriteOk : kWriteFailed) << r.name;
    EXPECT_EQ(sim.Register(500), r.raised ? value : 0) << r.name;
    const bool notFound = !m_Boxes.boxes.empty() && m_Boxes.boxes.back().text == "Электронный ключ не найден";
    EXPECT_EQ(notFound, !r.raised) << r.name;
    m_pDlg->close();
    m_pDlg.reset();
    ++value;
  }
}

}  // namespace
