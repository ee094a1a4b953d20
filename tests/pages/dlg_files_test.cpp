// The device file pages in the main window, connected to the meter simulator: the dump of one
// file, the event archive with its filter and the value archive, and the reports they save.

#include "pages/dlg_files.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "app/dlg_main.h"
#include "app/page_tree_item.h"
#include "app/q8cfg_app.h"
#include "app/window_test_support.h"
#include "archive_records_builder.h"
#include "common/encoding.h"
#include "pages/dlg_event_filter.h"
#include "pages/dlg_files2.h"
#include "pages/dlg_files3.h"
#include "pages/page_ids.h"
#include "res/ids.h"
#include "sim_connection.h"
#include "tools/meter-sim/meter_sim.h"

namespace {

// Sets up a file directory in the meter simulator, lets the main window read it over TCP, and
// compares what the three pages show and save with the requests the simulator logged. The pages
// learn the directory from a connect, so a test calls SetFiles before Connect, then selects a page
// and clicks its read button. Waits are on conditions: ClickAndWait needs both the expected page
// state and an idle engine. A modal dialog blocks the click that opens it, so its action is queued
// in CModalActor beforehand and performed by a timer inside that click.
constexpr int kLongMs = 30000;

// Acts on the modal dialogs that open while the test waits in a click: the next action queued
// for that kind of dialog, or a cancel, counted, when none is queued, so a test never hangs.
class CModalActor {
 public:
  // A modal dialog runs its own event loop inside the click that opened it. The timer keeps firing
  // in that loop, which is how Tick gets control while the test's own code is blocked.
  CModalActor() {
    m_Timer.setInterval(5);
    QObject::connect(&m_Timer, &QTimer::timeout, [this] { Tick(); });
    m_Timer.start();
  }

  // Actions are taken from the front, one per dialog. An action has to close its dialog: if the
  // dialog stays visible, a later tick gives it the next action or, with the queue empty, rejects
  // it and counts it as unexpected.
  std::deque<std::function<void(CDlgEventFilter*)>> filterActions;
  std::deque<std::function<void(QFileDialog*)>> fileActions;
  int unexpected = 0;

 private:
  void Tick() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible()) continue;
      if (auto* filter = qobject_cast<CDlgEventFilter*>(w))
        Act(filter, filterActions);
      else if (auto* files = qobject_cast<QFileDialog*>(w))
        Act(files, fileActions);
    }
  }

  // Dialog is deduced from both arguments and must agree, so a queue can be paired only with
  // dialogs of its own type.
  template <typename Dialog>
  void Act(Dialog* dlg, std::deque<std::function<void(Dialog*)>>& actions) {
    if (actions.empty()) {
      ++unexpected;
      dlg->reject();
      return;
    }
    // The action is copied and removed before it runs: should it let events through, a nested tick
    // must not start the same one again.
    auto action = actions.front();
    actions.pop_front();
    action(dlg);
  }

  QTimer m_Timer;
};

// A file's number on the pages and in the log is its position in the list given to SetFiles,
// counted from 1, and has nothing to do with kind. Passing 0 for readable keeps the file out of
// the pages' choices.
SimFile simFile(WORD kind, const std::vector<RecordBytes>& records, WORD readable = 1) {
  SimFile f;
  f.kind = kind;
  f.readable = readable;
  for (const RecordBytes& r : records) f.records.emplace_back(r.begin(), r.end());
  return f;
}

// Only code 2, a parameter write, gets a type and the values 50 and 80; reg then selects the
// written parameter. Records are shown by ascending key, and where all keys are left at 0 the
// event archive test expects the order of the file.
RecordBytes event(BYTE code, WORD reg, DWORD minutes, bool damaged = false, std::int64_t key = 0) {
  TestEvent e;
  e.key = key;
  e.code = code;
  e.reg = reg;
  e.minutes = minutes;
  e.damaged = damaged;
  if (code == 2) {
    e.type = 3;
    e.oldValue = 50;
    e.newValue = 80;
  }
  return gMakeEvent(e);
}

// The minutes appear unchanged as _Timer_lifelength in the dump, but as hours and minutes in the
// value archive, where 120 reads "2ч:0мин". Fields not set here keep the defaults of TestValue.
RecordBytes value(std::int64_t key, DWORD minutes, bool damaged = false) {
  TestValue v;
  v.key = key;
  v.minutes = minutes;
  v.damaged = damaged;
  return gMakeValue(v);
}

// A missing cell gives an empty string, so the result has one entry for each row and its size
// equals the row count.
std::vector<std::string> column(QTableWidget* list, int c) {
  std::vector<std::string> out;
  for (int r = 0; r < list->rowCount(); ++r)
    out.push_back(list->item(r, c) != nullptr ? list->item(r, c)->text().toStdString() : "");
  return out;
}

std::vector<std::string> comboTexts(QComboBox* combo) {
  std::vector<std::string> out;
  for (int i = 0; i < combo->count(); ++i) out.push_back(combo->itemText(i).toStdString());
  return out;
}

class FilePagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Sim.SetReadingsFrozen(true);
    // These three registers form the meter's designation in the report heading: 15, 6 and the
    // letter A give "МК-15-6-A", which the event archive test looks for.
    m_Sim.SetRegister(540, 15);
    m_Sim.SetRegister(560, 6);
    m_Sim.SetRegister(550, 'A');
    ASSERT_TRUE(m_Sim.StartTcp("127.0.0.1", 0)) << m_Sim.LastError();
    m_pDlg = std::make_unique<CDlgMain>();
    theApp.Prepare(m_Folder.Path("Q8Cfg"), *m_pDlg);
    m_pDlg->OnInitDialog();
    // The built-in section table names no file page; a configuration that has them adds rows.
    const struct {
      const char* text;
      const char* pageClass;
      int nTemplate;
    } rows[] = {{"Файлы", "CDlgFiles", IDD_FILES_PAGE},
                {"События", "CDlgFiles2", IDD_FILES2_PAGE},
                {"Архив", "CDlgFiles3", IDD_FILES3_PAGE}};
    for (const auto& row : rows) {
      auto* item = new PageTreeItem;
      item->m_szText = row.text;
      item->m_pPageClass = gPageClass(row.pageClass);
      item->m_nTemplate = static_cast<DWORD>(row.nTemplate);
      item->m_pOwnerCell = std::make_unique<CDlgMain*>(m_pDlg.get());
      m_pDlg->AddPage(item);
    }
    m_pDlg->BindPages();
    m_pDlg->resize(1000, 600);
    m_pDlg->show();
    QApplication::processEvents();
    m_pFiles = qobject_cast<CDlgFiles*>(m_pDlg->Page(PageKind::Files));
    m_pEvents = qobject_cast<CDlgFiles2*>(m_pDlg->Page(PageKind::Files2));
    m_pValues = qobject_cast<CDlgFiles3*>(m_pDlg->Page(PageKind::Files3));
    // A fatal failure in SetUp keeps the test body from running, so the tests can use the three
    // page pointers without checking them.
    ASSERT_TRUE(m_pFiles && m_pEvents && m_pValues) << "the file pages were not made";
  }

  void TearDown() override {
    if (HasFailure())
      for (const RecordedBox& b : m_Boxes.boxes) std::cerr << "box: " << b.text << "\n";
    EXPECT_EQ(m_Actor.unexpected, 0) << "a dialog opened that the test did not expect";
    // TearDown also runs when SetUp stopped before the window was made, hence the check. The
    // engine is disconnected while the window and the simulator both still exist.
    if (m_pDlg) {
      Disconnect();
      m_pDlg->close();
    }
    m_pDlg.reset();
  }

  bool Idle() { return gEngineIdle(*m_pDlg); }

  // A failed ASSERT returns from this helper only; the calling test goes on and fails at its later
  // checks.
  void Connect() {
    ASSERT_TRUE(gConnectToSim(*m_pDlg, m_Sim, nullptr, kLongMs));
  }

  // EXPECT rather than ASSERT, so that TearDown still closes the window after a failed disconnect.
  void Disconnect() {
    EXPECT_TRUE(gDisconnectFromSim(*m_pDlg, kLongMs));
  }

  // Finds the tree item by the page its class leads to, not by its text. Whether the window
  // followed the selection is left to the caller, since PageStaysWhileItsFileIsRead selects a page
  // that must be refused.
  void Select(QWidget* page) {
    for (const auto& item : m_pDlg->Items()) {
      if (m_pDlg->FindPage(item->m_pPageClass) != page) continue;
      m_pDlg->m_Tree->setCurrentItem(item->m_hItem);
      QApplication::processEvents();
      return;
    }
    FAIL() << "no section shows the page";
  }

  template <typename Page>
  QPushButton* Button(Page* page, int id) {
    // Page is a template parameter, so the template keyword is needed for findChild<...> to parse
    // as a template call.
    return page->template findChild<QPushButton*>(gIdName(id));
  }

  // Clicks and waits until the worker has run what the click queued.
  // The button comes on once the window has seen the engine idle.
  bool ClickAndWait(QPushButton* button, const std::function<bool()>& done) {
    if (!gWaitFor([&] { return button->isEnabled(); }, kLongMs)) return false;
    button->click();
    // The condition in done should be false until the new result is there. After a first read "not
    // empty" already holds, so later reads wait for a different text or row count instead.
    return gWaitFor([&] { return done() && Idle(); }, kLongMs);
  }

  // Lists the file numbers of the logged reads with function 0x14, leaving out requests at record
  // 0. Only adjacent repeats are merged: reads of files 1, 1, 3, 3 give 1, 3, while a later return
  // to file 1 would be listed again.
  std::vector<WORD> FilesRead() {
    std::vector<WORD> files;
    for (const SimLogEntry& e : m_Sim.Log())
      if (e.function == 0x14 && e.record > 0 && (files.empty() || files.back() != e.start)) files.push_back(e.start);
    return files;
  }

  // Saves the page's report under name in the program folder; the report's text in UTF-8.
  std::string SaveReport(QWidget* page, const std::string& name) {
    const std::string path = m_Folder.Path(name);
    // This must be queued before the click below, which does not return until the dialog is
    // closed. QFileDialog::accept is protected, so it is invoked by name through the meta-object.
    m_Actor.fileActions.push_back([path](QFileDialog* dlg) {
      dlg->selectFile(QString::fromStdString(path));
      QMetaObject::invokeMethod(dlg, "accept");
    });
    page->findChild<QPushButton*>(gIdName(IDC_SAVE_REPORT))->click();
    std::string bytes;
    int code = 0;
    // A report that cannot be read gives an empty text, which then fails the callers' searches for
    // expected parts. The file holds Windows-1251 and is converted so that it can be compared with
    // the UTF-8 literals here.
    if (!gReadFileBytes(gReportFileNameIn(path), bytes, code)) return "";
    return gCp1251ToUtf8(bytes);
  }

  // Only the part after the last slash goes through gReportFileName; the folder is kept as it is.
  // Without a slash, rfind returns npos and npos + 1 wraps to 0, so the folder is empty and the
  // whole path is taken as the name.
  static std::string gReportFileNameIn(const std::string& path) {
    const size_t slash = path.rfind('/');
    return path.substr(0, slash + 1) + gReportFileName(path.substr(slash + 1));
  }

  CScratchFolder m_Folder;
  CBoxRecorder m_Boxes;
  CModalActor m_Actor;
  CMeterSim m_Sim;
  // Declared after the simulator, the actor and the box recorder, so that it would be destroyed
  // before them even without the reset in TearDown.
  std::unique_ptr<CDlgMain> m_pDlg;
  CDlgFiles* m_pFiles = nullptr;
  CDlgFiles2* m_pEvents = nullptr;
  CDlgFiles3* m_pValues = nullptr;
};

TEST_F(FilePagesTest, DumpReadsTheFileThatTheItemNames) {
  // File 2 may not be read, so the value archive, file 3, is the second item. Sort keys 3, 1, 2
  // put the events in another order than the file's.
  m_Sim.SetFiles({simFile(1, {event(3, 0, 30, false, 3), event(4, 0, 10, false, 1), event(2, 540, 20, false, 2)}),
                  simFile(2, {value(1, 1)}, 0), simFile(3, {value(2, 200), value(1, 100, true)})});
  Connect();
  Select(m_pFiles);
  EXPECT_EQ(comboTexts(m_pFiles->Combo()), (std::vector<std::string>{"1 - Файл событий (3 зап., по 64 байт)",
                                                                     "3 - Файл архива (2 зап., по 64 байт)"}));
  m_pFiles->Combo()->setCurrentIndex(0);
  ASSERT_TRUE(ClickAndWait(Button(m_pFiles, IDC_READ_FILE), [&] { return !m_pFiles->DumpText().empty(); }));
  const std::string events = m_pFiles->DumpText();
  // Keys 1, 2 and 3 belong to the codes 4, 2 and 3, so the dump has to name the codes in that
  // order, although the file holds them as 3, 4, 2.
  const size_t first = events.find("_FEVS_event = 4");
  const size_t second = events.find("_FEVS_event = 2");
  const size_t third = events.find("_FEVS_event = 3");
  EXPECT_TRUE(first < second && second < third) << events;
  // The dump writes these values as four hexadecimal digits: 50 is 0032 and 80 is 0050.
  EXPECT_NE(events.find("\t_FEVS_OldVal = 0032\r\n\t_FEVS_NewVal = 0050\r\n"), std::string::npos) << events;
  // DumpText keeps "\r\n" line ends, while the text taken back from the widget has plain "\n", so
  // the two are searched with different endings.
  EXPECT_NE(m_pFiles->Dump()->toPlainText().toStdString().find("\t_FEVS_iID = 540\n"), std::string::npos);
  gSaveScreenshot(m_pDlg.get(), "files_dump_page");

  m_Sim.ClearLog();
  // Item 1 stands for file 3 because the unreadable file 2 has no item. A page that computed the
  // number from the position would ask for file 2, and the log check below would show it.
  m_pFiles->Combo()->setCurrentIndex(1);
  ASSERT_TRUE(ClickAndWait(Button(m_pFiles, IDC_READ_FILE), [&] { return m_pFiles->DumpText() != events; }));
  EXPECT_EQ(FilesRead(), (std::vector<WORD>{3}));
  const std::string values = m_pFiles->DumpText();
  // The damaged record is dumped like the other, in the order of the sort keys.
  EXPECT_EQ(values.find("Запись №1\r\n\t_Timer_lifelength = 100\r\n"), 0u) << values;
  EXPECT_NE(values.find("---\r\nЗапись №2\r\n\t_Timer_lifelength = 200\r\n"), std::string::npos) << values;
  EXPECT_NE(values.find("\t_Timer_Error = 125\r\n"), std::string::npos);

  // A reconnect keeps the chosen position, and the dump stays.
  Disconnect();
  Connect();
  EXPECT_EQ(m_pFiles->Combo()->currentIndex(), 1);
  EXPECT_EQ(m_pFiles->DumpText(), values);
}

// Holds the simulator's answers while closed, so that a read stays in progress for as long as
// the test needs.
class CAnswerGate {
 public:
  // The callback blocks the simulator while the gate is closed, so the answer being worked on is
  // held back. It is installed in the constructor's body, when the mutex, the condition and the
  // flag already exist.
  explicit CAnswerGate(CMeterSim& sim) : m_Sim(sim) {
    m_Sim.SetTrafficCallback([this](const std::string&) {
      std::unique_lock<std::mutex> lock(m_Lock);
      m_Changed.wait(lock, [this] { return m_bOpen; });
    });
  }
  // The order matters: opening first releases a callback that may be waiting on these members, and
  // only then is the callback, which holds this, taken out of the simulator.
  ~CAnswerGate() {
    Open(true);
    m_Sim.SetTrafficCallback({});
  }
  // The flag changes under the mutex that the waiting callback checks it with, so a wake-up cannot
  // fall between its check and its wait.
  void Open(bool open) {
    {
      std::lock_guard<std::mutex> lock(m_Lock);
      m_bOpen = open;
    }
    m_Changed.notify_all();
  }

 private:
  CMeterSim& m_Sim;
  std::mutex m_Lock;
  std::condition_variable m_Changed;
  // Starts open because connecting needs the simulator's answers.
  bool m_bOpen = true;
};

TEST_F(FilePagesTest, PageStaysWhileItsFileIsRead) {
  m_Sim.SetFiles({simFile(3, {value(1, 1), value(2, 2)})});
  // Being local to the test, the gate is opened and removed before TearDown disconnects, even if
  // an ASSERT ends the test while it is closed.
  CAnswerGate gate(m_Sim);
  Connect();
  // The answer time-out outlasts the test's wait, so only the gate ends the read.
  m_pDlg->m_Q8.GetTransmitChanel()->m_AnswerTimeout = 120;
  Select(m_pFiles);
  QPushButton* read = Button(m_pFiles, IDC_READ_FILE);
  gate.Open(false);
  read->click();
  // The refusal is checked only once the read has really begun, seen both in the engine's busy
  // flag and in the disabled button.
  ASSERT_TRUE(gWaitFor([&] { return m_pDlg->m_Q8.m_bFileBusy.load() == 1 && !read->isEnabled(); }, kLongMs));
  EXPECT_FALSE(m_pFiles->CanLeave());
  Select(m_pValues);
  EXPECT_EQ(m_pDlg->m_pCurPage, m_pFiles) << "the tree left the page while its read ran";
  gate.Open(true);
  ASSERT_TRUE(gWaitFor([&] { return !m_pFiles->DumpText().empty() && Idle() && read->isEnabled(); }, kLongMs));
  EXPECT_TRUE(m_pFiles->CanLeave());
  Select(m_pValues);
  EXPECT_EQ(m_pDlg->m_pCurPage, m_pValues);
}

// The page should list eight rows: file 1 has eight events but loses the damaged one and the one
// with code 0, and the kind-4 file adds two. The value file between them makes the event files
// numbers 1 and 3.
std::vector<SimFile> eventFiles() {
  // Three restarts, two writes of "ДУ" and one of "Режим выхода F1", a damaged power-on; the
  // kind-4 file follows with later times.
  return {simFile(1, {event(4, 0, 10), event(2, 540, 20), event(4, 0, 30), event(2, 500, 40), event(3, 0, 50, true),
                      event(2, 540, 60), event(4, 0, 70), event(0, 0, 80)}),
          simFile(2, {value(1, 1)}), simFile(4, {event(19, 0, 90), event(20, 0, 100)})};
}

TEST_F(FilePagesTest, EventArchiveWithItsFilter) {
  m_Sim.SetFiles(eventFiles());
  QPushButton* read = Button(m_pEvents, IDC_READ_ARCHIVE);
  QPushButton* filter = Button(m_pEvents, IDC_OPEN_EVENT_FILTER);
  Select(m_pEvents);
  EXPECT_FALSE(read->isEnabled()) << "nothing to read before a connect";
  Connect();
  EXPECT_EQ(m_pEvents->EventFileCount(), 2);
  m_Sim.ClearLog();
  ASSERT_TRUE(ClickAndWait(read, [&] { return m_pEvents->List()->rowCount() > 0; }));
  EXPECT_EQ(FilesRead(), (std::vector<WORD>{1, 3}));
  QTableWidget* list = m_pEvents->List();
  EXPECT_EQ(column(list, 0), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
  EXPECT_EQ(column(list, 4), (std::vector<std::string>{"Перезапуск", "ДУ", "Перезапуск", "Режим выхода F1", "ДУ",
                                                       "Перезапуск", "Первый запуск", "Перепрошивка"}));
  EXPECT_EQ(column(list, 5)[1], "50");
  EXPECT_EQ(column(list, 6)[1], "80");
  EXPECT_EQ(column(list, 2)[0], "0ч:10мин");
  // Seven items are four named kinds (restart, power-on, first start, reflash), two written
  // parameters (540 and 500) and code 0, which gets no enabled box in the dialog below.
  EXPECT_EQ(m_pEvents->Filter().size(), 7u) << "the damaged power-on and code 0 keep their items";
  gSaveScreenshot(m_pDlg.get(), "event_archive_page");

  // The dialog offers the kinds and the written parameters in order of appearance.
  std::vector<std::string> kindTexts, registerTexts;
  bool thirdColumnHidden = true;
  // The locals are captured by reference, which works because the action runs inside
  // filter->click() below; the collected texts are complete when that click returns.
  m_Actor.filterActions.push_back([&](CDlgEventFilter* dlg) {
    for (int i = 0; i < CDlgEventFilter::kKindBoxes; ++i)
      if (dlg->KindBox(i)->isEnabled()) kindTexts.push_back(dlg->KindBox(i)->text().toStdString());
    for (int i = 0; i < CDlgEventFilter::kUsedRegisterBoxes; ++i)
      if (dlg->RegisterBox(i)->isEnabled()) registerTexts.push_back(dlg->RegisterBox(i)->text().toStdString());
    for (int i = CDlgEventFilter::kUsedRegisterBoxes; i < CDlgEventFilter::kRegisterBoxes; ++i)
      thirdColumnHidden = thirdColumnHidden && dlg->RegisterBox(i)->isHidden();
    EXPECT_TRUE(dlg->KindBox(0)->isChecked());
    gSaveScreenshot(dlg, "event_filter_dialog");
    dlg->KindBox(0)->click();  // "Перезапуск" off
    dlg->findChild<QPushButton*>(gIdName(ids::IDOK_BUTTON))->click();
  });
  filter->click();
  EXPECT_EQ(kindTexts, (std::vector<std::string>{"Перезапуск", "Вкл.пит.", "Первый запуск", "Перепрошивка"}));
  EXPECT_EQ(registerTexts, (std::vector<std::string>{"ДУ", "Режим выхода F1"}));
  EXPECT_TRUE(thirdColumnHidden);
  // Dropping the three restarts leaves 8 - 3 = 5 rows, and the numbers in the first column are
  // given anew without gaps.
  EXPECT_EQ(column(list, 0), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(column(list, 4),
            (std::vector<std::string>{"ДУ", "Режим выхода F1", "ДУ", "Первый запуск", "Перепрошивка"}));

  // Cancel keeps the filter, whatever was clicked.
  m_Actor.filterActions.push_back([](CDlgEventFilter* dlg) {
    dlg->KindBox(0)->click();
    dlg->RegisterBox(0)->click();
    dlg->findChild<QPushButton*>(gIdName(ids::IDCANCEL_BUTTON))->click();
  });
  filter->click();
  EXPECT_EQ(column(list, 0).size(), 5u);

  // "Все" twice: everything on, then everything off.
  m_Actor.filterActions.push_back([](CDlgEventFilter* dlg) {
    // Box 0 is still off from the first filter, so its check shows that the first click switched
    // it on. The four kinds fill boxes 0 to 3, which leaves box 5 empty.
    QCheckBox* all = dlg->findChild<QCheckBox*>(gIdName(IDC_FILTER_ALL));
    all->click();
    EXPECT_TRUE(dlg->KindBox(0)->isChecked());
    EXPECT_FALSE(dlg->KindBox(5)->isChecked()) << "empty boxes stay as they are";
    all->click();
    dlg->findChild<QPushButton*>(gIdName(ids::IDOK_BUTTON))->click();
  });
  filter->click();
  EXPECT_EQ(list->rowCount(), 0);
  QApplication::processEvents();
  EXPECT_FALSE(filter->isEnabled()) << "an empty list has nothing to filter";

  // A new read shows everything again.
  // The filter comes back once the engine is idle again.
  EXPECT_TRUE(ClickAndWait(read, [&] { return list->rowCount() == 8 && filter->isEnabled(); }));

  const std::string report = SaveReport(m_pEvents, "events");
  EXPECT_EQ(report.rfind("<html", 0), 0u) << report.substr(0, 200);
  EXPECT_NE(report.find("<PRE><STRONG><FONT size=3>Архив событий прибора:\r\n - МК-15-6-A\r\n"), std::string::npos);
  EXPECT_NE(report.find("  <TH>Знач.нов.</TH>\r\n"), std::string::npos);
  EXPECT_NE(report.find("  <TD>Режим выхода F1</TD>\r\n"), std::string::npos);
  EXPECT_TRUE(m_Boxes.boxes.empty());
}

TEST_F(FilePagesTest, ValueArchiveListsValidRecordsOfTheChosenFile) {
  std::vector<RecordBytes> tenRecords;
  // Records are stored in falling key order, from key 10 at 600 minutes down to key 1 at 60, so a
  // list in rising order proves the sorting. At i = 7 the key is 3 and the time 180 minutes: the
  // damaged record, and the reason "3ч:0мин" is absent below.
  for (int i = 0; i < 10; ++i) tenRecords.push_back(value(10 - i, static_cast<DWORD>(60 * (10 - i)), i == 7));
  m_Sim.SetFiles({simFile(1, {event(3, 0, 1)}), simFile(2, {value(1, 1)}), simFile(4, {event(3, 0, 2)}),
                  simFile(3, tenRecords), simFile(5, {value(1, 5)})});
  Connect();
  Select(m_pValues);
  QComboBox* combo = m_pValues->Combo();
  EXPECT_EQ(comboTexts(combo),
            (std::vector<std::string>{"2 - Файл архива (1 зап., по 64 байт)", "4 - Файл архива (10 зап., по 64 байт)",
                                      "5 - Файл архива (1 зап., по 64 байт)"}));
  m_Sim.ClearLog();
  // The items stand for files 2, 4 and 5, so position 1 must read file 4. Its text counts all 10
  // records, while the list shows the 9 valid ones.
  combo->setCurrentIndex(1);
  QTableWidget* list = m_pValues->List();
  ASSERT_TRUE(ClickAndWait(Button(m_pValues, IDC_READ_FILE), [&] { return list->rowCount() > 0; }));
  EXPECT_EQ(FilesRead(), (std::vector<WORD>{4}));
  // Ordered by the sort key; the damaged record (key 3) takes no row.
  EXPECT_EQ(column(list, 0), (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
  EXPECT_EQ(column(list, 2), (std::vector<std::string>{"1ч:0мин", "2ч:0мин", "4ч:0мин", "5ч:0мин", "6ч:0мин", "7ч:0мин",
                                                       "8ч:0мин", "9ч:0мин", "10ч:0мин"}));
  EXPECT_EQ(column(list, 8)[0], "12.500000");
  gSaveScreenshot(m_pDlg.get(), "value_archive_page");

  combo->setCurrentIndex(0);
  ASSERT_TRUE(ClickAndWait(Button(m_pValues, IDC_READ_FILE), [&] { return list->rowCount() == 1; }));
  // The record is built by the same helper as those of the kind-3 file, whose column 8 showed a
  // number. In this kind-2 file both columns show dashes.
  EXPECT_EQ(column(list, 6), (std::vector<std::string>{"---"}));
  EXPECT_EQ(column(list, 8), (std::vector<std::string>{"---"}));

  const std::string report = SaveReport(m_pValues, "values.xls");
  EXPECT_NE(report.find("Архив значений прибора:\r\n"), std::string::npos);
  EXPECT_NE(report.find("  <TH>Расход max</TH>\r\n </TR>\r\n <TR>\r\n  <TD>1</TD>\r\n"), std::string::npos);
  EXPECT_EQ(report.find("Сопр.воды"), std::string::npos);

  // Another meter with another directory: each item reads the file that its text names.
  Disconnect();
  // Position 1 meant file 4 in the old directory and means file 3 in this one, so a file number
  // kept from the earlier connection would show up in FilesRead.
  m_Sim.SetFiles({simFile(5, {value(1, 1), value(2, 2)}), simFile(1, {event(3, 0, 1)}), simFile(2, tenRecords)});
  Connect();
  EXPECT_EQ(comboTexts(combo), (std::vector<std::string>{"1 - Файл архива (2 зап., по 64 байт)",
                                                         "3 - Файл архива (10 зап., по 64 байт)"}));
  EXPECT_EQ(combo->currentIndex(), 0) << "the remembered position, 0, is still an item";
  combo->setCurrentIndex(1);
  m_Sim.ClearLog();
  // The previous read left one row, so nine rows can only come from the new read: the same ten
  // records, again without the damaged one.
  ASSERT_TRUE(ClickAndWait(Button(m_pValues, IDC_READ_FILE), [&] { return list->rowCount() == 9; }));
  EXPECT_EQ(FilesRead(), (std::vector<WORD>{3}));
  EXPECT_TRUE(m_Boxes.boxes.empty());
}

}  // namespace
