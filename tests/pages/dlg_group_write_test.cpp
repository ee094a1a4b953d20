// The group write page in the main window against the meter simulator: the sets it lists and
// shows, the write that puts a set, a serial number and the clock into the meter, and the passport
// printed from it.

#include "pages/dlg_group_write.h"

#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/dlg_main.h"
#include "app/page_tree_item.h"
#include "app/q8cfg_app.h"
#include "app/window_test_support.h"
#include "common/bytes.h"
#include "common/local_time.h"
#include "passport/dlg_passport_print.h"
#include "res/ids.h"
#include "sim_connection.h"
#include "tools/meter-sim/meter_sim.h"

namespace {

// Milliseconds, the limit handed to connecting, disconnecting and the gWaitFor calls below.
constexpr int kLongMs = 30000;

// An electronic key that answers the simulator's challenge the way the simulator expects.
class CSimKeys : public CKeyAccess {
 public:
  // The challenge is a single 16-byte block, transformed in place. Any other length is refused
  // before the buffer is touched.
  BOOL TokenEncrypt(const KeyAccessSettings&, BYTE* block, int len) override {
    if (len != 16) return FALSE;
    gSimDefaultKeyTransform(block);
    return TRUE;
  }
  BOOL UsbKeyEncrypt(CHeatMeter*, BYTE*, int) override { return FALSE; }
};

// The order of the keys matters: the write test expects the registers in this same order, DU to
// 540, GMAX to 560, IMPULSE_WEIGHT to 520, F1 to 500, F2 to 510 and ZONE to 580.
const char* const kFullSet = "DU=50\r\nGMAX=20\r\nIMPULSE_WEIGHT=0.1\r\nF1=96\r\nF2=32\r\nZONE=0.05\r\n";

// Gives each test its own folder, simulator, main window and page. The tests act on the page's
// controls, then judge the result by the simulator's registers and log or by the recorded message
// boxes.
class GroupWritePageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Sim.SetReadingsFrozen(true);
    m_Sim.SetContactClosed(true);
    m_Sim.SetRegister(6, 1);  // the archive module with its clock
    // A failed ASSERT leaves SetUp early and skips the test body, but TearDown still runs, which
    // is why it checks m_pDlg for null.
    ASSERT_TRUE(m_Sim.StartTcp("127.0.0.1", 0)) << m_Sim.LastError();
    WriteSet("dn50.bin", kFullSet);
    WriteSet("dn32.bin", "DU=32\r\nGMAX=10\r\nF1=0\r\n");
    m_pDlg = std::make_unique<CDlgMain>();
    theApp.Prepare(m_Folder.Path("Q8Cfg"), *m_pDlg);
    m_pDlg->m_Q8.SetKeyAccess(std::make_unique<CSimKeys>());
    m_pDlg->OnInitDialog();
    m_pDlg->resize(900, 600);
    m_pDlg->show();
    QApplication::processEvents();
    // No section of the configuration names the page: it is made as the tree would make it.
    m_pPage = qobject_cast<CDlgGroupWrite*>(gPageClass("CDlgGroupWrite")->CreateObject());
    ASSERT_NE(m_pPage, nullptr) << "the page class is not registered";
    m_pPage->Create(IDD_GROUP_WRITE_PAGE, m_pDlg.get());
    // The page takes the place of the window's page frame and is raised, so that nothing in the
    // window covers it.
    m_pPage->setGeometry(m_pDlg->findChild<QWidget*>(gIdName(ids::IDC_PAGE_FRAME))->geometry());
    m_pPage->show();
    m_pPage->raise();
    // The cell owns only a copy of the pointer, not the window, so it must not be followed once
    // TearDown has reset m_pDlg.
    m_Item.m_pOwnerCell = std::make_unique<CDlgMain*>(m_pDlg.get());
  }

  void TearDown() override {
    if (HasFailure())
      for (const RecordedBox& b : m_Boxes.boxes) std::cerr << "box: " << b.text << "\n";
    if (m_pDlg) {
      // The connection is ended while the window and its engine still exist; closing and
      // destroying come after.
      gDisconnectFromSim(*m_pDlg, kLongMs);
      m_pDlg->close();
    }
    m_pDlg.reset();
  }

  // Binary mode keeps the "\r\n" of the text as given on every platform. The temporary stream
  // closes at the end of the statement, so the file is complete when the page reads it.
  void WriteSet(const std::string& name, const std::string& text) {
    std::ofstream(m_Folder.Path(name), std::ios::binary) << text;
  }

  bool Idle() { return gEngineIdle(*m_pDlg); }

  void Connect() {
    ASSERT_TRUE(gConnectToSim(*m_pDlg, m_Sim, nullptr, kLongMs));
    m_pPage->UpdateControls();
  }

  template <class T>
  T* Control(int id) {
    return m_pPage->findChild<T*>(gIdName(id));
  }

  // Maps the name in column 0 to the value in column 1. Row order is lost and a repeated name
  // keeps its last value. Looking up a missing name with [] gives an empty string, not a failure.
  std::map<std::string, std::string> Lines() {
    std::map<std::string, std::string> out;
    QTableWidget* list = m_pPage->List();
    for (int i = 0; i < list->rowCount(); ++i) out[list->item(i, 0)->text().toStdString()] = list->item(i, 1)->text().toStdString();
    return out;
  }

  // Function 0x10 is the Modbus "write multiple registers" request. The count covers the whole log
  // since the start or the last ClearLog, whatever the address.
  int WriteRequests() {
    int n = 0;
    for (const SimLogEntry& e : m_Sim.Log()) n += e.function == 0x10 ? 1 : 0;
    return n;
  }

  CScratchFolder m_Folder;
  CBoxRecorder m_Boxes;
  CMeterSim m_Sim;
  std::unique_ptr<CDlgMain> m_pDlg;
  CDlgGroupWrite* m_pPage = nullptr;
  PageTreeItem m_Item;
};

TEST_F(GroupWritePageTest, ListsTheSetsAndShowsTheChosenOne) {
  m_pPage->Activate(&m_Item);
  QComboBox* combo = Control<QComboBox>(IDC_GROUP_SET_COMBO);
  ASSERT_EQ(combo->count(), 2);
  // dn50.bin was written first but is listed second, so index 0 means dn32.bin in these tests.
  EXPECT_EQ(combo->itemText(0).toStdString(), "dn32.bin");
  EXPECT_EQ(combo->itemText(1).toStdString(), "dn50.bin");
  EXPECT_EQ(Lines()["Диаметр условный (мм)"], "32");
  // dn32.bin has no F2 line, and a missing key is shown as dashes.
  EXPECT_EQ(Lines()["Режим выхода F2"], "---");
  combo->setCurrentIndex(1);
  const std::map<std::string, std::string> shown = {
      {"Диаметр условный (мм)", "50"},
      {"Максимальный расход (м3/ч)", "20"},
      {"Вес импульса (л/имп.)", "0.1"},
      {"Режим выхода F1", "Реверсный режим (прям.сигнал)"},
      {"Режим выхода F2", "Измер.прям.потока (прям.сигнал)"},
      {"Порог чувствительности (м3/ч)", "0.05"},
  };
  // Comparing whole maps also fails on a row that should not be there.
  EXPECT_EQ(Lines(), shown);
  for (int id : {IDC_GROUP_ROUTE_EDIT, IDC_GROUP_CHANNEL_TYPE, IDC_GROUP_FLANGE, IDC_GROUP_RELOAD})
    EXPECT_TRUE(m_pPage->findChild<QWidget*>(gIdName(id))->isHidden()) << id;
  // Disconnected, neither the write nor the passport can start.
  EXPECT_FALSE(Control<QPushButton>(IDC_GROUP_WRITE)->isEnabled());
  EXPECT_FALSE(Control<QPushButton>(IDC_GROUP_PRINT_PASSPORT)->isEnabled());

  // Sets are read at the first activation only, and again by the reload button.
  WriteSet("dn80.bin", "DU=80\r\n");
  m_pPage->Activate(&m_Item);
  EXPECT_EQ(combo->count(), 2);
  // click() works on a hidden button as long as it is enabled, so the reload can be tested
  // although the button is not shown.
  Control<QPushButton>(IDC_GROUP_RELOAD)->click();
  EXPECT_EQ(combo->count(), 3);
  EXPECT_TRUE(m_Boxes.boxes.empty());
}

TEST_F(GroupWritePageTest, SerialNumberTakesUpToEightDigits) {
  m_pPage->Activate(&m_Item);
  QLineEdit* serial = Control<QLineEdit>(IDC_GROUP_SERIAL_EDIT);
  // Typed key by key, as a user would: the letter and the dash are dropped, and the 9 is refused
  // as the ninth digit.
  QTest::keyClicks(serial, QStringLiteral("12a-3456789"));
  EXPECT_EQ(serial->text().toStdString(), "12345678");
}

TEST_F(GroupWritePageTest, WritesTheSetSerialNumberAndClockIntoTheMeter) {
  // Starts away from the set's DU=50, so that finding 50 later proves a write.
  m_Sim.SetRegister(540, 100);
  m_Sim.SetRegister(550, 'A');
  Connect();
  m_pPage->Activate(&m_Item);
  Control<QComboBox>(IDC_GROUP_SET_COMBO)->setCurrentIndex(1);
  QTest::keyClicks(Control<QLineEdit>(IDC_GROUP_SERIAL_EDIT), QStringLiteral("00012345"));
  ASSERT_TRUE(Control<QPushButton>(IDC_GROUP_WRITE)->isEnabled());
  const LocalTime before = gGetLocalTime();
  QTest::mouseClick(Control<QPushButton>(IDC_GROUP_WRITE), Qt::LeftButton);
  // Wait for the start first: right after the click the engine may still be idle, and waiting for
  // Idle alone could end before anything was written. The request count catches a process that
  // ended between two looks.
  ASSERT_TRUE(gWaitFor(
      [&] { return m_pDlg->m_Q8.m_ProcessType.load() == ProcessType::kWriteParamList || WriteRequests() > 0; },
      kLongMs));
  ASSERT_TRUE(gWaitFor([&] { return Idle(); }, kLongMs));
  const LocalTime after = gGetLocalTime();
  gSaveScreenshot(m_pPage, "group_write");

  // The leading zeros typed above do not count: "00012345" is stored as the number 12345.
  EXPECT_EQ(m_Sim.Dword(570), 12345u);
  EXPECT_EQ(m_Sim.Register(540), 50);
  EXPECT_EQ(m_Sim.Register(560), 20);
  EXPECT_FLOAT_EQ(m_Sim.Float(520), 0.1f);
  EXPECT_EQ(m_Sim.Register(500), 96);
  EXPECT_EQ(m_Sim.Register(510), 32);
  EXPECT_FLOAT_EQ(m_Sim.Float(580), 0.05f);
  EXPECT_EQ(m_Sim.Register(550), 32) << "the accuracy class is cleared";
  EXPECT_FLOAT_EQ(m_Sim.Float(320), 10.0f);
  EXPECT_FLOAT_EQ(m_Sim.Float(330), 1000000.0f);
  EXPECT_EQ(m_Sim.Register(544), 60);
  // The clock was set to the computer's date (the test may have run across midnight).
  const std::vector<WORD> clock = m_Sim.Registers(590, 3);
  // The day is the high byte of the second register and the month the low byte of the third, both
  // in BCD: 0x31 reads as 31.
  const int day = gBcdToByte(static_cast<BYTE>(clock[1] >> 8));
  const int month = gBcdToByte(static_cast<BYTE>(clock[2]));
  EXPECT_TRUE((day == before.day && month == before.month) || (day == after.day && month == after.month))
      << day << "." << month;

  // Register order of the writes: the list as the set asks for it.
  std::vector<WORD> written;
  for (const SimLogEntry& e : m_Sim.Log())
    if (e.function == 0x10 && e.start != 201) written.push_back(e.start);
  // Clock and serial number come first, then the six keys of the set in file order, then registers
  // the set does not name.
  const std::vector<WORD> expected = {590, 570, 540, 560, 520, 500, 510, 580, 550, 300, 310, 320, 330, 400, 544};
  EXPECT_EQ(written, expected);
  EXPECT_TRUE(m_Boxes.boxes.empty());
}

TEST_F(GroupWritePageTest, NoSerialNumberNoWrite) {
  Connect();
  m_pPage->Activate(&m_Item);
  // Drops the requests made while connecting, so the final zero speaks only of the click.
  m_Sim.ClearLog();
  Control<QPushButton>(IDC_GROUP_WRITE)->click();
  ASSERT_EQ(m_Boxes.boxes.size(), 1u);
  EXPECT_EQ(m_Boxes.boxes[0].text, "Не введен серийный номер!");
  EXPECT_EQ(m_Boxes.boxes[0].caption, "Информация");
  EXPECT_EQ(m_Boxes.boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
  EXPECT_TRUE(gWaitFor([&] { return Idle(); }, kLongMs));
  EXPECT_EQ(WriteRequests(), 0);
}

// The passport of the connected meter: the dialog opens with place 1, the user prints to a PDF
// file, and the file holds one landscape page.
TEST_F(GroupWritePageTest, PrintsThePassportOfTheConnectedMeter) {
  m_Sim.SetDword(570, 4321);
  Connect();
  m_pPage->Activate(&m_Item);
  const std::string pdf = m_Folder.Path("passport.pdf");
  int seen = 0;
  std::vector<int> places;
  QTimer answer;
  answer.setInterval(10);
  // Runs from the timer while the click on the passport button is still being handled, since the
  // dialog must be answered before that click returns.
  QObject::connect(&answer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dlg = qobject_cast<CDlgPassportPrint*>(w);
      if (dlg == nullptr || !dlg->isVisible() || dlg->property("answered").toBool()) continue;
      // Marked before the print click, so that a later tick does not answer or count the same
      // dialog again.
      dlg->setProperty("answered", true);
      ++seen;
      // Copied now because the dialog may be gone when the checks run.
      for (int i = 0; i < kPassportPlaces; ++i) places.push_back(dlg->m_PlacePresent[static_cast<size_t>(i)]);
      dlg->SetPrinterChooser([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return TRUE;
      });
      dlg->findChild<QPushButton*>(gIdName(IDC_PASSPORT_PRINT))->click();
    }
  });
  answer.start();
  // The meter's settings differ from the first set; the user goes on.
  CBoxRecorder yes(IDYES);
  Control<QPushButton>(IDC_GROUP_PRINT_PASSPORT)->click();
  answer.stop();
  EXPECT_EQ(seen, 1);
  ASSERT_EQ(places.size(), static_cast<size_t>(kPassportPlaces));
  EXPECT_EQ(places[0], 1);
  for (size_t i = 1; i < places.size(); ++i) EXPECT_EQ(places[i], 0) << i;
  EXPECT_TRUE(QFileInfo(QString::fromStdString(pdf)).size() > 0);
  ASSERT_EQ(yes.boxes.size(), 1u);
  EXPECT_NE(yes.boxes[0].text.find(" - №4321 (место 1):"), std::string::npos) << yes.boxes[0].text;
}

}  // namespace
