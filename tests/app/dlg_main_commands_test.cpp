#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "app/color_label.h"
#include "app/dlg_communications.h"
#include "app/dlg_graph_settings.h"
#include "app/dlg_io_monitor.h"
#include "app/dlg_main.h"
#include "app/dlg_object_list.h"
#include "app/dlg_object_properties.h"
#include "app/dlg_tunes.h"
#include "app/graph_ctrl.h"
#include "app/ip_address_ctrl.h"
#include "app/page_properties.h"
#include "app/profile.h"
#include "app/q8cfg_app.h"
#include "common/str_format.h"
#include "common/system.h"
#include "engine/take_gate.h"
#include "res/ids.h"
#include "tools/meter-sim/meter_sim.h"
#include "window_test_support.h"

namespace {

using namespace ids;

// Stands in for the window's real pages, so that switching sections only bumps a counter. The
// counter is static and no test resets it, so it adds up over the whole run and a test can ask
// only for a lower bound.
class CQuietPage : public CPageProperties {
 public:
  void Activate(PageTreeItem*) override { ++activations; }
  static int activations;
};
int CQuietPage::activations = 0;

QWidget* createPage() { return new CQuietPage; }
// Both classes share one factory and differ only in the name they register under. SetUp()
// registers them before a window is built.
const CPageClass kInfoClass = {"CDlgDeviceInfo", &CPageProperties::classCPageProperties, createPage};
const CPageClass kCurrentClass = {"CDlgCurrent", &CPageProperties::classCPageProperties, createPage};

const QString kBase = QString::fromUtf8(kBaseSection);
const QString kTunes = QStringLiteral("Settings\\Settings");

BYTE g_Ports[32] = {1, 1, 1, 1};

// kind: the code of a connection kind.
ObjectRecord node(int kind, const std::string& name) {
  // The record is initialised before the name is set, so the name is not lost to the defaults.
  // What a test leaves untouched, such as the timeout or the retries, keeps the value the
  // initialiser gave it.
  ObjectRecord r;
  gInitObjectRecord(r, static_cast<ChannelKind>(kind), g_Ports, 32);
  gSetObjectText(r.Name, name);
  return r;
}

// Describes a node of kind 2 on the local host, for a simulator whose port and address the caller
// passes in. Retries is 2, and the message expected after a silent meter in
// LinkThatTheProgramDropsShowsAtOnce names the same 2 attempts.
ObjectRecord tcpNode(WORD port, BYTE address) {
  ObjectRecord r = node(2, "sim");
  r.NetAddress = address;
  gSetObjectText(r.IpAddress, "127.0.0.1");
  r.IpPort = port;
  r.IpProtocol = 1;
  r.Timeout = 2;
  r.Retries = 2;
  return r;
}

std::vector<std::string> readLines(const std::string& path) {
  // Binary mode leaves the bytes as they are, so a line ended by CR LF keeps its CR. A file that
  // does not exist yields an empty list, which lets callers poll for a log not yet created, and an
  // unfinished last line counts as a line too.
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gRegisterPageClass(&kInfoClass);
    gRegisterPageClass(&kCurrentClass);
    ::mkdir(m_Folder.Path("Base").c_str(), 0755);
  }
  void TearDown() override {
    // Tests that use only the settings sheet never open a window, so the pointer may be null here.
    // The window is closed and destroyed while the fixture's members, which its hook reaches
    // through this, are still alive.
    if (m_pDlg) m_pDlg->close();
    m_pDlg.reset();
  }

  // Replaces the stored node list with the given records. ASSERT_TRUE leaves only this helper, so
  // after a failed save the test is marked as failed but its body runs on.
  void StoreNodes(const std::vector<ObjectRecord>& records) {
    CObjectList list;
    list.m_Records = records;
    ASSERT_TRUE(list.Save(m_Folder.Folder()));
  }

  // Builds the window and takes it through its start-up in a fixed order: prepare the application,
  // initialise the dialog, show it. A test that needs a second window must close and reset the
  // first, because the assignment below builds the new window before it destroys the old one.
  CDlgMain& Open() {
    m_pDlg = std::make_unique<CDlgMain>();
    theApp.Prepare(m_Folder.Path("Q8Cfg"), *m_pDlg);
    m_pDlg->OnInitDialog();
    m_pDlg->show();
    // Qt gives window-wide shortcuts only to the active window, so the window is activated and the
    // pending events are run before a test sends keys.
    m_pDlg->activateWindow();
    QApplication::processEvents();
    // Takes the place of running a dialog modally, which would block the test. It counts the
    // dialog and returns the answer of m_Answer, or IDCANCEL when the test set none, so an
    // unexpected dialog shows up as a count and not as a hang.
    m_pDlg->m_ModalHook = [this](QDialog& dlg) {
      ++m_nDialogs;
      return m_Answer ? m_Answer(dlg) : IDCANCEL;
    };
    return *m_pDlg;
  }

  // Reads the toolbar's action and not the menu command, whose text also carries a tab and the key
  // name.
  QString ConnectButtonText() { return m_pDlg->ToolBar()->findChild<QAction*>(gIdName(ID_CONNECT))->text(); }

  // A click on the toolbar button of the command, as the user gives it.
  void ClickToolButton(int id) {
    QToolBar* bar = m_pDlg->ToolBar();
    QTest::mouseClick(bar->widgetForAction(bar->findChild<QAction*>(gIdName(id))), Qt::LeftButton);
  }

  // The window with one TCP node for the simulator, polling every 20 ms, linked by a click on its
  // toolbar button.
  void OpenLinkedByTheToolbar(CMeterSim& sim) {
    ASSERT_TRUE(sim.StartTcp("127.0.0.1", 0)) << sim.LastError();
    StoreNodes({tcpNode(sim.Port(), sim.Address())});
    CProfile::WriteInt(kTunes, QStringLiteral("ReadCurrentPeriod"), 20);
    CDlgMain& dlg = Open();
    ClickToolButton(ID_CONNECT);
    ASSERT_TRUE(WaitLinked(dlg, true)) << dlg.GetItemText(IDC_PROCESS_TEXT).toStdString();
  }

  // Waits for three things at once: the link flag, an idle engine and the button's caption. The
  // caption follows the flags with a delay, so a test that looked at the flags alone could go on
  // while the toolbar still shows the old state.
  bool WaitLinked(CDlgMain& dlg, bool linked) {
    return gWaitFor(
        [&] {
          return (dlg.m_Q8.m_bConnected.load() == 1) == linked && dlg.m_Q8.m_bBusy.load() == 0 &&
                 ConnectButtonText() == QString::fromUtf8(linked ? "Разъединить" : "Соединение");
        },
        30000);
  }

  // Members are destroyed in reverse order, so the window, declared after the folder and the box
  // recorder, goes before them even if TearDown() has not released it.
  CScratchFolder m_Folder;
  CBoxRecorder m_Boxes;
  std::unique_ptr<CDlgMain> m_pDlg;
  int m_nDialogs = 0;
  std::function<int(QDialog&)> m_Answer;
};

}  // namespace

// The automatic choice takes the one record of the stored kind; anything else asks the user.
TEST_F(CommandsTest, ConnectionChoiceForEveryConnectType) {
  const int kMissing = -100;
  struct {
    int stored;
    std::vector<int> kinds;
    bool asks;
    int chosen;  // index into kinds of the record left in the current record; -1 none
  } rows[] = {
      {kMissing, {2}, false, 0},  {kMissing, {0, 1}, true, -1}, {0, {0}, false, 0},    {0, {0, 2, 0}, true, 2},
      {1, {1, 0}, false, 0},      {2, {0, 2}, false, 1},        {7, {2}, false, 0},    {-1, {1, 2}, false, 1},
      {3, {3}, true, -1},         {2, {}, true, -1},
  };
  CDlgMain& dlg = Open();
  for (const auto& r : rows) {
    std::vector<ObjectRecord> records;
    for (size_t i = 0; i < r.kinds.size(); ++i) records.push_back(node(r.kinds[i], gFormat("n%zu", i)));
    StoreNodes(records);
    if (r.stored == kMissing)
      QSettings("Norvik", "Q8Cfg").remove(QStringLiteral("Settings/Screen/Base/ConnectType"));
    else
      CProfile::WriteInt(kBase, QStringLiteral("ConnectType"), r.stored);
    m_nDialogs = 0;
    const int result = dlg.ChooseConnection(TRUE);
    const std::string label = std::to_string(r.stored) + " with " + std::to_string(r.kinds.size()) + " nodes";
    EXPECT_EQ(m_nDialogs, r.asks ? 1 : 0) << label;
    EXPECT_EQ(result, r.asks ? 0 : 1) << label;
    const std::string name = gObjectText(dlg.m_CurObject.Name);
    EXPECT_EQ(name, r.chosen >= 0 ? "n" + std::to_string(r.chosen) : std::string()) << label;
    if (!r.asks) {
      const auto chosen = static_cast<ChannelKind>(r.kinds[static_cast<size_t>(r.chosen)]);
      EXPECT_EQ(dlg.ConnectRequest(dlg.m_CurObject).args.m_Channels->meter.kind, chosen) << label;
    }
  }
}

// A connect brings both channels of the chosen node, and the name it is known by.
TEST_F(CommandsTest, ConnectRequestBringsBothChannels) {
  CDlgMain& dlg = Open();
  ObjectRecord direct = node(0, "d");
  direct.Protocol = FrameProtocol::kModbusRtu;
  direct.Flags = 1;
  direct.ComPort = 3;
  direct.BaudRate = 9600;
  direct.Parity = 2;
  direct.StopBits = 1;
  direct.Reserved2 = 11;
  direct.Reserved3 = 12;
  direct.NetAddress = 17;
  ProcessRequest request = dlg.ConnectRequest(direct);
  EXPECT_EQ(request.processType, ProcessType::kConnect);
  ASSERT_TRUE(request.args.m_Channels.has_value());
  const ConnectionChannels& c = *request.args.m_Channels;
  EXPECT_EQ(c.meter.kind, ChannelKind::kDirect);
  EXPECT_EQ(c.meter.protocol, FrameProtocol::kRtuX25);  // the USB <-> LIN adapter's framing
  EXPECT_EQ(c.meter.comPort, 3);
  EXPECT_EQ(c.meter.baudRate, 9600);
  EXPECT_EQ(c.meter.parity, 2);
  EXPECT_EQ(c.meter.stopBits, 1);
  EXPECT_EQ(c.meter.reserved1, 11);
  EXPECT_EQ(c.meter.reserved2, 12);
  EXPECT_EQ(c.meter.answerTimeout, 3);
  EXPECT_EQ(c.meter.attempts, 5);
  EXPECT_EQ(c.netAddress, 17);
  EXPECT_EQ(c.counter.kind, ChannelKind::kIp);
  EXPECT_EQ(c.counter.protocol, FrameProtocol::kPulseCounter);
  EXPECT_EQ(c.counter.ipAddress, "192.168.1.1");
  EXPECT_EQ(c.counter.port, 5000);
  EXPECT_EQ(c.counter.bTcp, 0);
  EXPECT_EQ(c.counter.answerTimeout, 3);
  EXPECT_EQ(c.counter.attempts, 5);
  EXPECT_EQ(c.counter.byteSize, 8);
  EXPECT_EQ(c.counterAddress, 128);
  EXPECT_EQ(dlg.GetConnectionName(), "d");
  const ConnectionChannels shared = *dlg.ConnectRequest(node(3, "s")).args.m_Channels;
  EXPECT_EQ(shared.meter.kind, ChannelKind::kMap);
  EXPECT_EQ(shared.meter.protocol, FrameProtocol::kModbusTcp);
  EXPECT_EQ(shared.counter.ipAddress, "127.0.0.1");
  EXPECT_EQ(shared.counter.port, 5001);
  EXPECT_EQ(shared.counter.bTcp, 1);
  ObjectRecord modem = node(1, "m");
  gSetObjectText(modem.Phone, "+7,123");
  modem.Flags = 1;  // the adapter flag means nothing off a direct line
  const ConnectionChannels dialled = *dlg.ConnectRequest(modem).args.m_Channels;
  EXPECT_EQ(dialled.meter.protocol, FrameProtocol::kModbusAscii);
  EXPECT_EQ(dialled.meter.phone, "+7,123");
}

// F2 edits and saves the list without touching the channel.
TEST_F(CommandsTest, DeviceListSavesWithoutApplying) {
  StoreNodes({node(0, "a"), node(0, "b")});
  CDlgMain& dlg = Open();
  // Sets the channel to a kind that neither stored record has. Both are of kind 0, so applying the
  // edited list to the channel would change it and fail the check below.
  const ChannelKind kindBefore = dlg.m_Q8.GetTransmitChanel()->m_Kind = ChannelKind::kIp;
  m_Answer = [](QDialog& d) {
    auto& comm = static_cast<CDlgCommunications&>(d);
    comm.Tabs()->setCurrentIndex(0);
    // Row 1 is "b"; moving it up turns the order a, b into b, a and takes the selection to row 0.
    // That is why the test later expects "b" as the current record, first in the saved file, and 0
    // as the remembered row.
    comm.Page(0)->m_nCurRow = 1;
    comm.Page(0)->OnMoveUp();
    comm.accept();
    // accept() may decline to close the dialog, so the answer is taken from the dialog's result
    // and not assumed to be IDOK.
    return comm.result() == QDialog::Accepted ? IDOK : IDCANCEL;
  };
  QTest::keyClick(&dlg, Qt::Key_F2);
  EXPECT_EQ(m_nDialogs, 1);
  EXPECT_EQ(gObjectText(dlg.m_CurObject.Name), "b");
  EXPECT_EQ(dlg.m_Q8.GetTransmitChanel()->m_Kind, kindBefore);
  CObjectList saved;
  ASSERT_TRUE(saved.Load(m_Folder.Folder()));
  ASSERT_EQ(saved.m_Records.size(), 2u);
  EXPECT_EQ(gObjectText(saved.m_Records[0].Name), "b");
  EXPECT_EQ(dlg.m_CommRows[0], 0);
}

// What a field of an open dialog shows: an edit's text or a list's entry.
std::string shownText(const QDialog& dlg, int id) {
  if (const auto* edit = dlg.findChild<QLineEdit*>(gIdName(id))) return edit->text().toStdString();
  if (const auto* list = dlg.findChild<QComboBox*>(gIdName(id))) return list->currentText().toStdString();
  return "<no field " + std::to_string(id) + ">";
}

// Values in the profile that their dialog could not show as they stand (a sign, too many digits,
// no number, no entry of a list) load as their defaults: the dialog shows what the engine and the
// graphs are given. A value within the field's range stays.
TEST_F(CommandsTest, StoredValuesADialogCannotShowLoadAsTheirDefaults) {
  const QString kGraphs = QString::fromUtf8(kGraphSettingsSection);
  // What the engine reads of a field of the settings.
  auto engine = [](auto field) {
    return [field](CDlgMain& d) { return static_cast<double>(d.GetTunesSettings().*field); };
  };
  auto capacity = [](CDlgMain& d) {
    CGraphCtrl graph;
    d.SetupGraph(&graph);
    return static_cast<double>(graph.GetCapacity());
  };
  struct {
    QString section;
    const char* entry;
    const char* stored;
    Qt::Key key;  // the command whose dialog shows the value
    int field;
    const char* shown;
    std::function<double(CDlgMain&)> given;
    double expected;
  } rows[] = {
      {kTunes, "ReadCurrentPeriod", "-250", Qt::Key_F3, IDC_TUNES_PERIOD, "500",
       engine(&TunesSnapshot::ReadCurrentPeriod), 500},
      {kTunes, "ReadCurrentPeriod", "1000000", Qt::Key_F3, IDC_TUNES_PERIOD, "500",
       engine(&TunesSnapshot::ReadCurrentPeriod), 500},
      {kTunes, "ReadCurrentPeriod", "999999", Qt::Key_F3, IDC_TUNES_PERIOD, "999999",
       engine(&TunesSnapshot::ReadCurrentPeriod), 999999},
      {kTunes, "CurrentFilterOrder", "-3", Qt::Key_F3, IDC_TUNES_FILTER_ORDER, "16",
       engine(&TunesSnapshot::CurrentFilterOrder), 16},
      {kTunes, "CurrentFilterType", "5", Qt::Key_F3, IDC_TUNES_FILTER_TYPE, "Нет",
       engine(&TunesSnapshot::CurrentFilterType), 0},
      {kTunes, "CurrentLogRecNum", "123456", Qt::Key_F3, IDC_TUNES_LOG_REC_NUM, "1",
       [](CDlgMain& d) { return d.CopyTunes().CurrentLogRecNum; }, 1},
      {kTunes, "FreqMaxAveragePointCnt", "5000", Qt::Key_F3, IDC_TUNES_MAX_AVERAGE, "100",
       engine(&TunesSnapshot::FreqMaxAveragePointCnt), 100},
      {kTunes, "FreqMaxDeviation", "-2", Qt::Key_F3, IDC_TUNES_MAX_DEVIATION, "0.5",
       engine(&TunesSnapshot::FreqMaxDeviation), 0.5},
      {kTunes, "FreqConstFlowVal_Hi", "nan", Qt::Key_F3, IDC_TUNES_FLOW_HI, "10.0",
       engine(&TunesSnapshot::FreqConstFlowVal_Hi), 10},
      {kTunes, "Freq K0", "1e300", Qt::Key_F3, IDC_TUNES_FREQ_K, "1.0",
       [](CDlgMain& d) { return d.GetTunesSettings().FreqK[0]; }, 1},
      {kGraphs, "PointsCnt", "200000000", Qt::Key_F4, IDC_GRAPH_POINTS, "100", capacity, 100},
      {kGraphs, "PointsCnt", "640", Qt::Key_F4, IDC_GRAPH_POINTS, "640", capacity, 640},
      {kGraphs, "Scale2", "9", Qt::Key_F4, IDC_GRAPH1_SCALE + kGraph2IdOffset, "Авто от min до max",
       [](CDlgMain& d) {
         CGraphCtrl graph;
         graph.SetScaleMode(1, kGraphScaleFixed);
         d.SetupGraph(&graph);
         return static_cast<double>(graph.GetScaleMode(1));
       },
       kGraphScaleAuto},
      {kGraphs, "MaxVal1", "-1e20", Qt::Key_F4, IDC_GRAPH1_MAX, "100.0",
       [](CDlgMain& d) { return d.m_GraphSettings.MaxVal[0]; }, 100},
  };
  for (const auto& r : rows) {
    const std::string name = std::string(r.entry) + "=" + r.stored;
    QSettings("Norvik", "Q8Cfg").clear();
    CProfile::WriteString(r.section, QString::fromUtf8(r.entry), QString::fromUtf8(r.stored));
    CDlgMain& dlg = Open();
    std::string shown;
    m_Answer = [&](QDialog& d) {
      if (auto* sheet = qobject_cast<CDlgTunes*>(&d)) sheet->OpenPage(1);  // the reference fields' page
      shown = shownText(d, r.field);
      return IDCANCEL;
    };
    QTest::keyClick(&dlg, r.key);
    EXPECT_EQ(shown, r.shown) << name;
    EXPECT_EQ(r.given(dlg), r.expected) << name;
    dlg.close();
    m_pDlg.reset();
  }
}

// A node whose IP port the node dialog could not show loads with the port of a new node: the
// dialog shows it, and the connection goes to it.
TEST_F(CommandsTest, StoredPortADialogCannotShowLoadsAsANewNodesPort) {
  ObjectRecord stored = tcpNode(15020, 1);
  stored.IpPort = 80557;
  StoreNodes({stored});
  CDlgMain& dlg = Open();
  std::string shown;
  m_Answer = [&](QDialog& d) {
    auto& comm = static_cast<CDlgCommunications&>(d);
    CDlgObjectList* ip = comm.Page(static_cast<int>(ChannelKind::kIp));
    ip->m_RunProperties = [&](CDlgObjectProperties& properties) {
      properties.OnInitDialog();
      shown = shownText(properties, IDC_OBJ_IP_PORT);
      return IDCANCEL;
    };
    ip->m_nCurRow = 0;
    ip->OnProperties(0);
    return IDCANCEL;
  };
  QTest::keyClick(&dlg, Qt::Key_F2);
  EXPECT_EQ(shown, "502");
  ASSERT_EQ(dlg.ChooseConnection(TRUE), 1);
  EXPECT_EQ(dlg.ConnectRequest(dlg.m_CurObject).args.m_Channels->meter.port, 502);
}

// A disabled command does nothing, from its key as well; the menu shows the rule.
TEST_F(CommandsTest, DisabledCommandsDoNothing) {
  CDlgMain& dlg = Open();
  QTest::keyClick(&dlg, Qt::Key_F10);
  QTest::keyClick(&dlg, Qt::Key_F5);
  QTest::keyClick(&dlg, Qt::Key_F9);
  // Whatever the keys had queued runs ahead of this disconnect, which asks nothing of the line,
  // and fails with a box, there being no meter.
  dlg.m_Q8.StartProcess(ProcessType::kDisconnect, nullptr);
  ASSERT_TRUE(
      gWaitFor([&] { return dlg.GetItemText(IDC_PROCESS_TEXT).startsWith(QStringLiteral("Операция")); }, 30000));
  // The text after << is evaluated only when the check fails, that is when there is a box, so
  // front() is never called on an empty list. The same form is used in other tests here.
  EXPECT_TRUE(m_Boxes.boxes.empty()) << m_Boxes.boxes.front().text;
  EXPECT_EQ(dlg.m_Q8.m_bBusy.load(), 0);
  struct {
    int connected, busy;
    std::vector<int> enabled, disabled;
  } rows[] = {
      {0, 0, {ID_CONNECT, ID_DEVICE_LIST, ID_SETTINGS, ID_HELP, ID_ABOUT, ID_GRAPH_RESET},
       {ID_STOP_PROCESS, ID_RESET_ACCESS_LEVEL, ID_REFRESH}},
      {1, 0, {ID_CONNECT, ID_RESET_ACCESS_LEVEL, ID_REFRESH}, {ID_STOP_PROCESS}},
      {1, 1, {ID_CONNECT, ID_STOP_PROCESS}, {ID_RESET_ACCESS_LEVEL, ID_REFRESH}},
      {0, 1, {ID_STOP_PROCESS}, {ID_RESET_ACCESS_LEVEL, ID_REFRESH}},
  };
  // The flags are written straight into the engine, so each combination can be checked without a
  // meter. The row for a busy engine without a link leaves ID_CONNECT out and so asserts nothing
  // about it.
  for (const auto& r : rows) {
    dlg.m_Q8.m_bConnected = r.connected;
    dlg.m_Q8.m_bBusy = r.busy;
    dlg.UpdateCommandStates();
    for (int id : r.enabled) EXPECT_TRUE(dlg.Command(id)->isEnabled()) << r.connected << r.busy << " " << id;
    for (int id : r.disabled) EXPECT_FALSE(dlg.Command(id)->isEnabled()) << r.connected << r.busy << " " << id;
    // The caption depends on the link alone: it offers to disconnect whether or not a process is
    // running.
    EXPECT_EQ(dlg.Command(ID_CONNECT)->text().toStdString(), r.connected ? "Разъединить\tF8" : "Соединение\tF8");
  }
  // Puts the engine's flags back to unlinked and idle, so that closing the window in TearDown()
  // does not meet a link that was only pretended.
  dlg.m_Q8.m_bConnected = 0;
  dlg.m_Q8.m_bBusy = 0;
}

// The code typed for "Стирание архивов" reaches the meter's command register as a number.
TEST_F(CommandsTest, ServiceCodeIsReadAsADecimalNumber) {
  struct {
    const char* typed;
    // The leading number counts and the rest is dropped: "12abc" gives 12, and "abc", with no
    // digits in front, gives 0. Leading blanks and a minus are accepted, so "  -3" arrives as the
    // unsigned 4294967293.
    DWORD written;
  } rows[] = {{"12abc", 12}, {"abc", 0}, {"  -3", static_cast<DWORD>(-3)}};
  CMeterSim sim;
  // Port 0 lets the system pick a free port, so the node must be built from sim.Port() after the
  // start.
  ASSERT_TRUE(sim.StartTcp("127.0.0.1", 0)) << sim.LastError();
  // The command register wants the key and the contact; the meter grants them already.
  sim.SetAccessLevel(AccessLevel::kPassword | AccessLevel::kKey | AccessLevel::kContact);
  // The seed makes a missing write visible. The register should go from 0x55555555 to 12, then 0,
  // then 4294967293, and as each value differs from the one before, a row cannot pass on a
  // leftover.
  sim.SetDword(690, 0x55555555);
  StoreNodes({tcpNode(sim.Port(), sim.Address())});
  CDlgMain& dlg = Open();
  QTest::keyClick(&dlg, Qt::Key_F8);
  ASSERT_TRUE(WaitLinked(dlg, true));
  for (const auto& r : rows) {
    // The lambda holds a reference to the current row, so it is valid only within this pass of the
    // loop and is replaced in the next.
    m_Answer = [&r](QDialog& d) {
      d.findChild<QLineEdit*>(gIdName(IDC_PASSWORD_EDIT))->setText(QString::fromUtf8(r.typed));
      d.accept();
      return IDOK;
    };
    // Clears the previous row's result text, which would otherwise satisfy the wait below before
    // the new command has ended.
    dlg.SetProcessText(QString());
    dlg.OnEraseArchives();
    ASSERT_TRUE(gWaitFor([&] { return !dlg.GetItemText(IDC_PROCESS_TEXT).isEmpty() && dlg.m_Q8.m_bBusy.load() == 0; },
                         30000))
        << r.typed;
    EXPECT_EQ(dlg.GetItemText(IDC_PROCESS_TEXT).toStdString(), "Операция успешно завершена!") << r.typed;
    EXPECT_EQ(sim.Dword(690), r.written) << r.typed;
  }
  // The simulator is a local of the test body and is destroyed before TearDown() closes the
  // window, so the link is taken down here while the meter still answers.
  QTest::keyClick(&dlg, Qt::Key_F8);
  ASSERT_TRUE(WaitLinked(dlg, false));
}

// The settings sheet edits a copy; OK stores it in the profile, "нет" included.
TEST_F(CommandsTest, SettingsSheetRoundTrip) {
  CDlgMain& dlg = Open();
  m_Answer = [](QDialog& d) {
    auto& sheet = static_cast<CDlgTunes&>(d);
    sheet.findChild<QLineEdit*>(gIdName(IDC_TUNES_PERIOD))->setText(QStringLiteral("250"));
    sheet.OpenPage(1);
    sheet.findChild<QTabBar*>(gIdName(IDC_TUNES_FREQ_TABS))->setCurrentIndex(1);
    sheet.findChild<CIpAddressCtrl*>(gIdName(IDC_TUNES_FREQ_IP))->SetAddress(0x0A000005);
    sheet.findChild<QComboBox*>(gIdName(IDC_TUNES_FREQ_CHANEL))->setCurrentIndex(3);
    sheet.findChild<QTabBar*>(gIdName(IDC_TUNES_FREQ_TABS))->setCurrentIndex(0);
    // Entry 16 is the "нет" choice and is stored as -1, while entry 3 on the other tab is stored
    // as 3.
    sheet.findChild<QComboBox*>(gIdName(IDC_TUNES_FREQ_CHANEL))->setCurrentIndex(16);
    sheet.show();
    gSaveScreenshot(&sheet, "settings_sheet");
    sheet.accept();
    return IDOK;
  };
  QTest::keyClick(&dlg, Qt::Key_F3);
  ASSERT_EQ(m_nDialogs, 1);
  EXPECT_EQ(CProfile::GetInt(kTunes, QStringLiteral("ReadCurrentPeriod"), 0), 250);
  EXPECT_EQ(CProfile::GetString(kTunes, QStringLiteral("Freq Ip address 1"), {}).toStdString(), "10.0.0.5");
  EXPECT_EQ(CProfile::GetInt(kTunes, QStringLiteral("FreqChanel1"), 0), 3);
  // The first tab's key has no number and the second tab's ends in 1. The fallback is 0, so
  // reading -1 proves that the key was really written.
  EXPECT_EQ(CProfile::GetInt(kTunes, QStringLiteral("FreqChanel"), 0), -1);
  EXPECT_EQ(CProfile::GetInt(kTunes, QStringLiteral("FreqChanel2"), 0), -1);  // never shown: as loaded
  EXPECT_EQ(dlg.GetTunesSettings().ReadCurrentPeriod, 250);
  EXPECT_GE(CQuietPage::activations, 1);
  // The first window is gone before the second opens, so the values checked next can have come
  // only from the profile.
  dlg.close();
  m_pDlg.reset();
  CDlgMain& again = Open();
  const TunesSettings t = again.CopyTunes();
  EXPECT_EQ(t.FreqChanel[0], -1);
  EXPECT_EQ(t.FreqChanel[1], 3);
  EXPECT_EQ(t.FreqIpAddress[1], "10.0.0.5");
  m_nDialogs = 0;
  m_Answer = [](QDialog& d) {
    d.reject();
    return IDCANCEL;
  };
  QTest::keyClick(&again, Qt::Key_F3);
  EXPECT_EQ(m_nDialogs, 1);
  EXPECT_EQ(again.CopyTunes().ReadCurrentPeriod, 250);
}

// The toolkit's own texts for one locale, given back to the test run's own at the end.
class CToolkitLocale {
 public:
  explicit CToolkitLocale(const QLocale& locale) { gLoadToolkitTranslations(locale); }
  ~CToolkitLocale() { gLoadToolkitTranslations(QLocale::system()); }
  CToolkitLocale(const CToolkitLocale&) = delete;
  CToolkitLocale& operator=(const CToolkitLocale&) = delete;
};

// The items of an edit field's menu as a right click opens it, without their shortcuts.
std::vector<std::string> fieldMenuTexts(QLineEdit* edit) {
  QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), edit->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(edit, &click);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  std::vector<std::string> texts;
  if (menu == nullptr) return texts;
  for (const QAction* a : menu->actions())
    if (!a->isSeparator()) texts.push_back(a->text().section(QLatin1Char('\t'), 0, 0).toStdString());
  menu->close();
  return texts;
}

// The labels and buttons of the folder chooser that a click on the button opens, which is then
// cancelled.
std::vector<std::string> folderChooserTexts(QPushButton* browse) {
  std::vector<std::string> texts;
  QTimer look;
  look.setInterval(10);
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (chooser == nullptr) return;
    look.stop();
    for (const char* name : {"lookInLabel", "fileNameLabel"})
      texts.push_back(chooser->findChild<QLabel*>(QString::fromLatin1(name))->text().toStdString());
    for (const QAbstractButton* b : chooser->findChild<QDialogButtonBox*>()->buttons())
      texts.push_back(b->text().toStdString());
    chooser->reject();
  });
  look.start();
  QTest::mouseClick(browse, Qt::LeftButton);
  return texts;
}

// Under a Russian locale the toolkit's own texts in the window are Russian: the menu of an edit
// field and the folder chooser behind "Обзор..." in the settings; a C locale keeps the toolkit's.
TEST_F(CommandsTest, ToolkitTextsSpeakTheLocalesLanguage) {
  struct {
    QLocale locale;
    std::vector<std::string> menu;
    std::vector<std::string> chooser;
  } rows[] = {
      {QLocale(QLocale::Russian, QLocale::Russia),
       {"&Отменить действие", "&Повторить действие", "&Вырезать", "&Копировать", "В&ставить", "Удалить",
        "Выделить всё"},
       {"Перейти к:", "Каталог:", "&Выбрать", "Отмена"}},
      {QLocale::c(),
       {"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"},
       {"Look in:", "Directory:", "&Choose", "Cancel"}},
  };
  for (const auto& r : rows) {
    const CToolkitLocale toolkit(r.locale);
    CDlgMain& dlg = Open();
    std::vector<std::string> menu;
    std::vector<std::string> chooser;
    m_Answer = [&](QDialog& d) {
      d.show();
      auto* field = d.findChild<QLineEdit*>(gIdName(IDC_TUNES_PERIOD));
      field->setText(QStringLiteral("250"));
      menu = fieldMenuTexts(field);
      d.findChild<QCheckBox*>(gIdName(IDC_TUNES_USE_LOG))->click();
      chooser = folderChooserTexts(d.findChild<QPushButton*>(gIdName(IDC_TUNES_BROWSE)));
      d.reject();
      return IDCANCEL;
    };
    QTest::keyClick(&dlg, Qt::Key_F3);
    EXPECT_EQ(menu, r.menu) << r.locale.name().toStdString();
    EXPECT_EQ(chooser, r.chooser) << r.locale.name().toStdString();
    dlg.close();
    m_pDlg.reset();
  }
}

// The record number is corrected only when the log is on: "0" then becomes 1 with one message box.
// With the log off the 0 is kept silently, and "4" passes unchanged.
TEST_F(CommandsTest, LogOnWithEveryZeroethRecordIsCorrected) {
  TunesSettings t;
  t.CurrentLogFolder = "/tmp";
  struct {
    bool useLog;
    const char* recNum;
    int stored;
    size_t boxes;
  } rows[] = {{true, "0", 1, 1}, {false, "0", 0, 0}, {true, "4", 4, 0}};
  for (const auto& r : rows) {
    // A recorder for each row starts the count at zero, so a box from one row is not counted in
    // the next.
    CBoxRecorder boxes;
    CDlgTunes sheet;
    sheet.m_Settings = t;
    sheet.m_Settings.CurrentUseLog = r.useLog ? 1 : 0;
    sheet.OpenPage(0);
    sheet.findChild<QLineEdit*>(gIdName(IDC_TUNES_LOG_REC_NUM))->setText(QString::fromUtf8(r.recNum));
    sheet.accept();
    EXPECT_EQ(sheet.m_Settings.CurrentLogRecNum, r.stored) << r.useLog << r.recNum;
    ASSERT_EQ(boxes.boxes.size(), r.boxes);
    if (r.boxes) {
      EXPECT_EQ(boxes.boxes[0].text, "Недопустимое значение в поле \"Добавлять в лог каждую N-ю запись\"");
    }
  }
}

// With the link up, the log switch and folder are locked while other settings stay open to
// editing. The log is switched on first, so the disabled folder field cannot be put down to the
// log being off.
TEST_F(CommandsTest, LinkedMeterLocksTheLogSwitch) {
  CDlgTunes sheet;
  sheet.m_Settings.CurrentUseLog = 1;
  // The link flag has to be set before the page opens, as this test relies on opening to apply the
  // lock.
  sheet.m_PageCommon.m_bLinkUp = TRUE;
  sheet.OpenPage(0);
  EXPECT_FALSE(sheet.findChild<QWidget*>(gIdName(IDC_TUNES_USE_LOG))->isEnabled());
  EXPECT_FALSE(sheet.findChild<QWidget*>(gIdName(IDC_TUNES_LOG_FOLDER))->isEnabled());
  EXPECT_TRUE(sheet.findChild<QWidget*>(gIdName(IDC_TUNES_PERIOD))->isEnabled());
  auto* filter = sheet.findChild<QComboBox*>(gIdName(IDC_TUNES_FILTER_TYPE));
  // The filter's order field follows the chosen type even while linked: index 2 disables it and
  // index 1 enables it again.
  filter->setCurrentIndex(2);
  EXPECT_FALSE(sheet.findChild<QWidget*>(gIdName(IDC_TUNES_FILTER_ORDER))->isEnabled());
  filter->setCurrentIndex(1);
  EXPECT_TRUE(sheet.findChild<QWidget*>(gIdName(IDC_TUNES_FILTER_ORDER))->isEnabled());
  sheet.OpenPage(1);
  QLineEdit* k = sheet.findChild<QLineEdit*>(gIdName(IDC_TUNES_FREQ_K));
  // QLineEdit::setText() does not consult a validator, so the minus must be removed by other
  // means. The averaging field below keeps the first three characters of "12345".
  k->setText(QStringLiteral("-1.5"));
  EXPECT_EQ(k->text().toStdString(), "1.5");
  QLineEdit* average = sheet.findChild<QLineEdit*>(gIdName(IDC_TUNES_MAX_AVERAGE));
  average->setText(QStringLiteral("12345"));
  EXPECT_EQ(average->text().toStdString(), "123");
}

// F8 with one TCP node connects, the monitor shows the exchange, F9 stops, F8 disconnects.
TEST_F(CommandsTest, F8ConnectsToTheSimulatorOverTcp) {
  CMeterSim sim;
  ASSERT_TRUE(sim.StartTcp("127.0.0.1", 0)) << sim.LastError();
  StoreNodes({tcpNode(sim.Port(), sim.Address())});
  CDlgMain& dlg = Open();
  // The caption set at start-up ends in a space, while the one after a disconnect does not, so
  // WaitLinked(dlg, false) would not succeed on a window that has never connected.
  EXPECT_EQ(ConnectButtonText().toStdString(), "Соединение ");
  QTest::keyClick(&dlg, Qt::Key_F8);
  ASSERT_TRUE(gWaitFor([&] { return dlg.GetItemText(IDC_LINK_TEXT) == QStringLiteral("Связь установлена"); }, 30000))
      << dlg.GetItemText(IDC_PROCESS_TEXT).toStdString();
  // The link text can appear while the connect process is still finishing, so the test also waits
  // for an idle engine.
  ASSERT_TRUE(WaitLinked(dlg, true));
  // No connect type is stored and there is one node of kind 2, so the choice is automatic and no
  // dialog opens.
  EXPECT_EQ(m_nDialogs, 0);
  EXPECT_EQ(dlg.Command(ID_CONNECT)->text().toStdString(), "Разъединить\tF8");
  EXPECT_GT(sim.Log().size(), 0u);
  EXPECT_GT(dlg.IoMonitor()->Text().size(), 0);
  EXPECT_EQ(dlg.GetConnectionName(), "sim");
  dlg.IoMonitor()->show();
  gSaveScreenshot(&dlg, "f8_connected_tcp");
  gSaveScreenshot(dlg.IoMonitor(), "f8_monitor_tcp");
  // F9 ends what runs; the link stays.
  dlg.m_Q8.StartProcess(ProcessType::kReadInfo, dlg.Page(PageKind::DeviceInfo));
  QTest::keyClick(&dlg, Qt::Key_F9);
  // The read may be running or already over when F9 arrives; in both cases the engine must come to
  // rest with the link up.
  EXPECT_TRUE(gWaitFor([&] { return dlg.m_Q8.m_bBusy.load() == 0; }, 30000));
  EXPECT_EQ(dlg.m_Q8.m_bConnected.load(), 1);
  QTest::keyClick(&dlg, Qt::Key_F8);
  ASSERT_TRUE(WaitLinked(dlg, false));
  EXPECT_EQ(dlg.Command(ID_CONNECT)->text().toStdString(), "Соединение\tF8");
  EXPECT_TRUE(m_Boxes.boxes.empty()) << m_Boxes.boxes.front().text;
}

// The same over a direct node whose COM port the profile maps to the simulator's terminal.
TEST_F(CommandsTest, F8ConnectsOverASerialNode) {
  CMeterSim sim;
  ASSERT_TRUE(sim.StartSerial()) << sim.LastError();
  // Maps the port name COM2 to the simulator's terminal device; the 2 matches the record's ComPort
  // below.
  CProfile::WriteString(QStringLiteral("Settings\\Ports"), QStringLiteral("COM2"), QString::fromStdString(sim.DevicePath()));
  CProfile::WriteInt(kBase, QStringLiteral("ConnectType"), 0);
  ObjectRecord serial = node(0, "serial");
  serial.NetAddress = sim.Address();
  serial.Protocol = FrameProtocol::kModbusRtu;
  serial.ComPort = 2;
  serial.Timeout = 2;
  // The second node is a decoy. Without the stored connect type 0 the automatic choice would take
  // this node of kind 2 instead of the serial one.
  StoreNodes({serial, tcpNode(1, 1)});
  CDlgMain& dlg = Open();
  QTest::keyClick(&dlg, Qt::Key_F8);
  ASSERT_TRUE(gWaitFor([&] { return dlg.GetItemText(IDC_LINK_TEXT) == QStringLiteral("Связь установлена"); }, 30000))
      << dlg.GetItemText(IDC_PROCESS_TEXT).toStdString();
  ASSERT_TRUE(WaitLinked(dlg, true));
  EXPECT_EQ(dlg.m_Q8.GetTransmitChanel()->m_ComPort, 2);
  EXPECT_GT(dlg.IoMonitor()->Text().size(), 0);
  gSaveScreenshot(&dlg, "f8_connected_serial");
  QTest::keyClick(&dlg, Qt::Key_F8);
  ASSERT_TRUE(WaitLinked(dlg, false));
  EXPECT_TRUE(m_Boxes.boxes.empty()) << m_Boxes.boxes.front().text;
}

// With the log on, every connect starts DataLog.xls anew and every N-th sample is a line.
TEST_F(CommandsTest, ReadingsLandInTheDataLog) {
  CMeterSim sim;
  ASSERT_TRUE(sim.StartTcp("127.0.0.1", 0)) << sim.LastError();
  sim.SetReadingsFrozen(true);
  sim.SetFloat(100, 12.5f);
  StoreNodes({tcpNode(sim.Port(), sim.Address())});
  CProfile::WriteInt(kTunes, QStringLiteral("CurrentUseLog"), 1);
  CProfile::WriteInt(kTunes, QStringLiteral("CurrentLogRecNum"), 2);
  CProfile::WriteInt(kTunes, QStringLiteral("ReadCurrentPeriod"), 20);
  const std::string path = m_Folder.Path("DataLog.xls");
  std::ofstream(path) << "old\r\n";
  CDlgMain& dlg = Open();
  QTest::keyClick(&dlg, Qt::Key_F8);
  ASSERT_TRUE(WaitLinked(dlg, true));
  dlg.m_Q8.StartProcess(ProcessType::kCurrent, dlg.Page(PageKind::Current));
  ASSERT_TRUE(gWaitFor([&] { return readLines(path).size() >= 4; }, 30000));
  dlg.m_Q8.ClearProcessQueue();
  dlg.m_Q8.InterruptProcess(InterruptType::kUser);
  ASSERT_TRUE(gWaitFor([&] { return dlg.m_Q8.m_bBusy.load() == 0; }, 30000));
  const std::vector<std::string> lines = readLines(path);
  // The log writes the user's decimal comma where the locale has one.
  const std::string value = dlg.m_bDecimalPoint ? "\t12.500000\t" : "\t12,500000\t";
  EXPECT_EQ(lines[0].rfind("\xC4\xE0\xF2\xE0\t", 0), 0u);  // "Дата" in Windows-1251: the header first
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), '\t'), 8 + 48 + 2) << i;
    EXPECT_NE(lines[i].find(value), std::string::npos) << lines[i];
  }
  QTest::keyClick(&dlg, Qt::Key_F8);
  ASSERT_TRUE(WaitLinked(dlg, false));
}

// A second connect in the same run starts DataLog.xls anew, and the new file too begins with the
// header.
TEST_F(CommandsTest, EveryConnectStartsTheDataLogWithItsHeader) {
  CMeterSim sim;
  ASSERT_TRUE(sim.StartTcp("127.0.0.1", 0)) << sim.LastError();
  sim.SetReadingsFrozen(true);
  StoreNodes({tcpNode(sim.Port(), sim.Address())});
  CProfile::WriteInt(kTunes, QStringLiteral("CurrentUseLog"), 1);
  CProfile::WriteInt(kTunes, QStringLiteral("ReadCurrentPeriod"), 20);
  const std::string path = m_Folder.Path("DataLog.xls");
  CDlgMain& dlg = Open();
  // The second pass finds the first pass's file in place, so a header that is written only once
  // per run would fail there.
  for (int connect = 1; connect <= 2; ++connect) {
    QTest::keyClick(&dlg, Qt::Key_F8);
    ASSERT_TRUE(WaitLinked(dlg, true)) << connect;
    dlg.m_Q8.StartProcess(ProcessType::kCurrent, dlg.Page(PageKind::Current));
    ASSERT_TRUE(gWaitFor([&] { return readLines(path).size() >= 3; }, 30000)) << connect;
    // Disconnects while the readings poll may still be running; WaitLinked() returns only once the
    // engine is idle, so the file no longer grows when it is compared.
    QTest::keyClick(&dlg, Qt::Key_F8);
    ASSERT_TRUE(WaitLinked(dlg, false)) << connect;
    const std::vector<std::string> lines = readLines(path);
    EXPECT_EQ(lines[0].rfind("\xC4\xE0\xF2\xE0\t", 0), 0u) << "connect " << connect << ": " << lines[0];
    for (size_t i = 1; i < lines.size(); ++i)
      EXPECT_NE(lines[i].rfind("\xC4\xE0\xF2\xE0\t", 0), 0u) << "connect " << connect << ": a second header";
    // The window's line counter includes the header and must restart with the file: a header and
    // two samples make 3.
    EXPECT_EQ(dlg.m_DataLog.m_LinesInLog, static_cast<int>(lines.size())) << connect;
  }
}

// Leaving a page pre-empts its running work, except a connect; F5 queues the page's read.
TEST_F(CommandsTest, PageSwitchPreemptsAllButAConnect) {
  CMeterSim sim;
  ASSERT_TRUE(sim.StartTcp("127.0.0.1", 0)) << sim.LastError();
  StoreNodes({tcpNode(sim.Port(), sim.Address())});
  CProfile::WriteInt(kTunes, QStringLiteral("ReadCurrentPeriod"), 20);
  CDlgMain& dlg = Open();
  auto* tree = dlg.findChild<QTreeWidget*>(gIdName(IDC_SECTION_TREE));
  QTreeWidgetItem* info = tree->topLevelItem(0);
  QTreeWidgetItem* current = tree->topLevelItem(1);
  tree->setCurrentItem(info);
  QTest::keyClick(&dlg, Qt::Key_F8);
  tree->setCurrentItem(current);  // queued or running, the connect goes on
  ASSERT_TRUE(WaitLinked(dlg, true)) << dlg.GetItemText(IDC_PROCESS_TEXT).toStdString();
  auto* reset = dlg.ToolBar()->findChild<QAction*>(gIdName(ID_GRAPH_RESET));
  auto* zero = dlg.ToolBar()->findChild<QAction*>(gIdName(ID_KALIBR_ZERO));
  // The toolbar follows the page: the graph reset button shows for this page and the zero
  // calibration button does not.
  EXPECT_TRUE(reset->isVisible());
  EXPECT_FALSE(zero->isVisible());
  QTest::keyClick(&dlg, Qt::Key_F5);  // the readings poll runs until something stops it
  ASSERT_TRUE(gWaitFor([&] { return dlg.m_Q8.m_ProcessType.load() == ProcessType::kCurrent && dlg.m_Q8.m_bBusy.load() != 0; }, 30000));
  // The window keeps serving the poll's calls while it waits.
  const size_t seen = sim.Log().size();
  // Three more log entries show that the poll is really exchanging data and not merely marked as
  // busy when the page is left.
  ASSERT_TRUE(gWaitFor([&] { return sim.Log().size() >= seen + 3; }, 30000));
  tree->setCurrentItem(info);
  EXPECT_FALSE(reset->isVisible());
  EXPECT_TRUE(gWaitFor([&] { return dlg.m_Q8.m_bBusy.load() == 0; }, 30000));
  EXPECT_EQ(dlg.m_Q8.m_bConnected.load(), 1);
  QTest::keyClick(&dlg, Qt::Key_F8);
  ASSERT_TRUE(WaitLinked(dlg, false));
}

// A connect the worker has taken is in progress from the take on: a page switch while the worker
// is held there, before it begins the connect, leaves it alone, and it ends as a success.
TEST_F(CommandsTest, PageSwitchAsTheWorkerTakesAConnect) {
  CMeterSim sim;
  ASSERT_TRUE(sim.StartTcp("127.0.0.1", 0)) << sim.LastError();
  StoreNodes({tcpNode(sim.Port(), sim.Address())});
  CDlgMain& dlg = Open();
  auto* tree = dlg.findChild<QTreeWidget*>(gIdName(IDC_SECTION_TREE));
  tree->setCurrentItem(tree->topLevelItem(0));
  auto gate = std::make_shared<CTakeGate>(ProcessType::kConnect);
  CTakeGateOpener opener{gate};
  dlg.m_Q8.SetProcessTakenHook(gate->Hook());
  QTest::keyClick(&dlg, Qt::Key_F8);
  ASSERT_TRUE(gWaitFor([&] { return gate->Taken() == 1; }, 30000));
  tree->setCurrentItem(tree->topLevelItem(1));
  gate->Open();
  ASSERT_TRUE(WaitLinked(dlg, true)) << dlg.GetItemText(IDC_PROCESS_TEXT).toStdString();
  EXPECT_TRUE(gWaitFor([&] { return dlg.GetItemText(IDC_PROCESS_TEXT) == QString::fromUtf8("Операция успешно завершена!"); },
                       30000))
      << dlg.GetItemText(IDC_PROCESS_TEXT).toStdString();
  dlg.m_Q8.SetProcessTakenHook(nullptr);
  QTest::keyClick(&dlg, Qt::Key_F8);
  ASSERT_TRUE(WaitLinked(dlg, false));
}

// A meter that falls silent on an IP link: the program breaks the link itself, and the toolbar
// says so without a key or a click; its button then connects anew.
TEST_F(CommandsTest, LinkThatTheProgramDropsShowsAtOnce) {
  CMeterSim sim;
  ASSERT_NO_FATAL_FAILURE(OpenLinkedByTheToolbar(sim));
  CDlgMain& dlg = *m_pDlg;
  sim.AddFault({SimFaultKind::NoAnswer, -1});
  ASSERT_TRUE(gWaitFor([&] { return dlg.m_Q8.m_bConnected.load() == 0; }, 30000));
  EXPECT_TRUE(gWaitFor([&] { return ConnectButtonText() == QString::fromUtf8("Соединение"); }, 30000))
      << ConnectButtonText().toStdString();
  ASSERT_FALSE(m_Boxes.boxes.empty());
  EXPECT_EQ(m_Boxes.boxes.front().text, "Прибор не отвечает на запросы. Выполнено 2 попыток!");

  sim.ClearFaults();
  ClickToolButton(ID_CONNECT);
  ASSERT_TRUE(WaitLinked(dlg, true)) << dlg.GetItemText(IDC_PROCESS_TEXT).toStdString();
  EXPECT_EQ(m_nDialogs, 0);
  ClickToolButton(ID_CONNECT);
  ASSERT_TRUE(WaitLinked(dlg, false));
}

// The meter goes away while linked: the program's reconnect is refused, and the box that says so
// stands over a window that already shows the link down, in the toolbar, the menu, the commands
// that need a meter, the status row and the header.
TEST_F(CommandsTest, DroppedLinkShowsDownUnderItsBox) {
  CMeterSim sim;
  ASSERT_NO_FATAL_FAILURE(OpenLinkedByTheToolbar(sim));
  CDlgMain& dlg = *m_pDlg;
  ASSERT_TRUE(dlg.Command(ID_RESET_ACCESS_LEVEL)->isEnabled());
  struct AtBox {
    std::string text, button, menu, link, header;
    bool resetEnabled;
  };
  std::vector<AtBox> seen;
  // Sees the window as it stands when the box comes; taken away again when the test ends.
  struct HookReset {
    ~HookReset() { gSetMessageBoxHook({}); }
  } hookReset;
  gSetMessageBoxHook([&](const std::string& text, const std::string&, UINT) {
    seen.push_back({text, ConnectButtonText().toStdString(), dlg.Command(ID_CONNECT)->text().toStdString(),
                    dlg.GetItemText(IDC_LINK_TEXT).toStdString(), dlg.m_Label->GetText().toStdString(),
                    dlg.Command(ID_RESET_ACCESS_LEVEL)->isEnabled()});
    return IDOK;
  });
  sim.Stop();
  ASSERT_TRUE(gWaitFor([&] { return !seen.empty(); }, 30000));
  const AtBox& box = seen.front();
  EXPECT_EQ(box.text, gGetSystemErrorText(ECONNREFUSED));
  EXPECT_EQ(box.button, "Соединение");
  EXPECT_EQ(box.menu, "Соединение\tF8");
  EXPECT_FALSE(box.resetEnabled);
  EXPECT_EQ(box.link, "");
  EXPECT_EQ(box.header, "");
  ASSERT_TRUE(WaitLinked(dlg, false));
  EXPECT_EQ(seen.size(), 1u) << "the link that went down is not tried again";
}

// The window's own event loop: whenever it has nothing left to do, the commands catch up with
// the engine's flags, with no worker message and no user input.
TEST_F(CommandsTest, IdleLoopCatchesUpWithTheEngine) {
  CDlgMain& dlg = Open();
  QAction* stop = dlg.ToolBar()->findChild<QAction*>(gIdName(ID_STOP_PROCESS));
  ASSERT_FALSE(stop->isEnabled());
  // Raises the flag and then clears it, so both directions are checked and the engine is left idle
  // for TearDown().
  for (int busy : {1, 0}) {
    dlg.m_Q8.m_bBusy = busy;
    QEventLoop loop;
    QTimer check;
    // The timer only looks at the button and does not refresh it. Its ticks also wake the loop,
    // which then runs out of work again, the moment at which the window is expected to update its
    // commands.
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
      if (stop->isEnabled() == (busy != 0)) loop.quit();
    });
    check.start(10);
    // Ends the loop if the button never changes, leaving the check below to report it. The loop is
    // the timer's receiver, so a shot still pending is dropped when the loop is destroyed.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(stop->isEnabled(), busy != 0) << busy;
  }
}
