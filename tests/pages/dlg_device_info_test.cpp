// The information page in the main window, connected to the meter simulator: what both sections
// show, which lines open an entry, and edits that reach the meter through its access levels.

#include "pages/dlg_device_info.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "app/dlg_main.h"
#include "app/dlg_password.h"
#include "app/page_tree_item.h"
#include "app/q8cfg_app.h"
#include "app/window_test_support.h"
#include "common/bytes.h"
#include "common/format.h"
#include "engine/take_gate.h"
#include "local_clock.h"
#include "pages/plain/device_info_rows.h"
#include "pages/dlg_input_value.h"
#include "res/ids.h"
#include "sim_connection.h"
#include "tools/meter-sim/meter_sim.h"

namespace {

constexpr const char* kCancel = "<cancel>";
constexpr const char* kAsShown = "<ok as shown>";
constexpr int kLongMs = 30000;

// No electronic key is attached: the meter's password is the only way up.
class CNoKeys : public CKeyAccess {
 public:
  BOOL TokenEncrypt(const KeyAccessSettings&, BYTE*, int) override { return FALSE; }
  BOOL UsbKeyEncrypt(CHeatMeter*, BYTE*, int) override { return FALSE; }
};

// Answers the entry dialogs and password prompts that open while the test waits in them, the way
// a user types: the next text queued for that kind of dialog, or a cancel. A dialog that opens
// with nothing queued for it is counted and cancelled, so a test never hangs in one.
class CDialogAnswerer {
 public:
  CDialogAnswerer() {
    m_Timer.setInterval(5);
    QObject::connect(&m_Timer, &QTimer::timeout, [this] { Tick(); });
    m_Timer.start();
  }

  std::deque<std::string> inputs;
  std::deque<std::string> passwords;
  // Asked before a prompt is answered; the prompt waits while it says false.
  std::function<bool()> passwordGate;
  int unexpected = 0;
  std::vector<std::string> inputLabels;
  std::vector<std::string> inputInitialTexts;

 private:
  void Tick() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible()) continue;
      if (auto* input = qobject_cast<CDlgInputValue*>(w)) AnswerInput(input);
      else if (auto* prompt = qobject_cast<CDlgPassword*>(w)) AnswerPassword(prompt);
    }
  }

  void AnswerInput(CDlgInputValue* dlg) {
    // Dialogs of one kind often reuse one address, so each is marked when first seen.
    if (!dlg->property("answered").toBool()) {
      dlg->setProperty("answered", true);
      inputLabels.push_back(dlg->m_strLabel);
      inputInitialTexts.push_back(dlg->Edit()->text().toStdString());
    }
    if (inputs.empty()) {
      ++unexpected;
      dlg->reject();
      return;
    }
    const std::string text = inputs.front();
    inputs.pop_front();
    if (text == kCancel) {
      dlg->reject();
      return;
    }
    if (text != kAsShown) {
      dlg->Edit()->clear();
      QTest::keyClicks(dlg->Edit(), QString::fromStdString(text));
    }
    dlg->findChild<QPushButton*>(gIdName(ids::IDOK_BUTTON))->click();
  }
  void AnswerPassword(CDlgPassword* dlg) {
    if (passwordGate && !passwordGate()) return;
    if (passwords.empty()) {
      ++unexpected;
      dlg->reject();
      return;
    }
    const std::string text = passwords.front();
    passwords.pop_front();
    QTest::keyClicks(dlg->findChild<QLineEdit*>(gIdName(ids::IDC_PASSWORD_EDIT)), QString::fromStdString(text));
    dlg->findChild<QPushButton*>(gIdName(ids::IDOK_BUTTON))->click();
  }

  QTimer m_Timer;
};

class DeviceInfoPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A frozen meter keeps its clock where the test put it.
    m_Sim.SetReadingsFrozen(true);
    ASSERT_TRUE(m_Sim.StartTcp("127.0.0.1", 0)) << m_Sim.LastError();
    m_pDlg = std::make_unique<CDlgMain>();
    theApp.Prepare(m_Folder.Path("Q8Cfg"), *m_pDlg);
    m_pDlg->m_Q8.SetKeyAccess(std::make_unique<CNoKeys>());
    m_pDlg->OnInitDialog();
    m_pDlg->resize(900, 600);
    m_pDlg->show();
    QApplication::processEvents();
    m_pPage = qobject_cast<CDlgDeviceInfo*>(m_pDlg->Page(PageKind::DeviceInfo));
    ASSERT_NE(m_pPage, nullptr) << "the main window made no information page";
  }

  void TearDown() override {
    if (HasFailure())
      for (const RecordedBox& b : m_Boxes.boxes) std::cerr << "box: " << b.text << "\n";
    if (m_pDlg) {
      gDisconnectFromSim(*m_pDlg, kLongMs);
      m_pDlg->close();
    }
    m_pDlg.reset();
  }

  bool Idle() { return gEngineIdle(*m_pDlg); }

  void Connect() {
    ASSERT_TRUE(gConnectToSim(*m_pDlg, m_Sim, m_pPage, kLongMs));
  }

  void Select(int category) {
    for (const auto& item : m_pDlg->Items()) {
      if (std::string(item->m_pPageClass->m_lpszClassName) != "CDlgDeviceInfo" || item->m_nCategory != category)
        continue;
      m_pDlg->m_Tree->setCurrentItem(item->m_hItem);
      QApplication::processEvents();
      return;
    }
    FAIL() << "no section of category " << category;
  }

  // label -> value of every list line, and the line of a label.
  std::map<std::string, std::string> Lines() {
    std::map<std::string, std::string> out;
    QTableWidget* list = m_pPage->List();
    for (int i = 0; i < list->rowCount(); ++i) {
      const QTableWidgetItem* label = list->item(i, 0);
      const QTableWidgetItem* value = list->item(i, 1);
      out[label ? label->text().toStdString() : ""] = value ? value->text().toStdString() : "";
    }
    return out;
  }
  int LineOf(const std::string& label) {
    QTableWidget* list = m_pPage->List();
    for (int i = 0; i < list->rowCount(); ++i)
      if (list->item(i, 0) && list->item(i, 0)->text().toStdString().rfind(label, 0) == 0) return i;
    return -1;
  }

  // Waits until the queued writes have run and the page has been refreshed by them.
  bool WaitForWrite(const std::function<bool()>& done) {
    return gWaitFor([&] { return done() && Idle(); }, kLongMs);
  }

  std::vector<SimLogEntry> WritesCovering(WORD reg) {
    std::vector<SimLogEntry> out;
    for (const SimLogEntry& e : m_Sim.Log())
      if (e.function == 0x10 && e.start <= reg && reg < e.start + e.quantity) out.push_back(e);
    return out;
  }

  void SetSimClock(int year, int month, int day, int hour, int minute, int second) {
    const BYTE bcd[6] = {gByteToBcd(static_cast<BYTE>(second)), gByteToBcd(static_cast<BYTE>(minute)),
                         gByteToBcd(static_cast<BYTE>(hour)),   gByteToBcd(static_cast<BYTE>(day)),
                         gByteToBcd(static_cast<BYTE>(month)),  gByteToBcd(static_cast<BYTE>(year - 2000))};
    m_Sim.SetRegisters(ParamRegister::kClock, {gGetLe16(bcd), gGetLe16(bcd + 2), gGetLe16(bcd + 4)});
  }

  CScratchFolder m_Folder;
  CBoxRecorder m_Boxes;
  CMeterSim m_Sim;
  std::unique_ptr<CDlgMain> m_pDlg;
  CDlgDeviceInfo* m_pPage = nullptr;
};

TEST_F(DeviceInfoPageTest, BothSectionsShowTheSimulatorsMeter) {
  SetSimClock(2026, 12, 18, 10, 20, 30);
  m_pPage->SetTimeSource([] { return gMakeLocalTime(2026, 12, 18, 10, 20, 30) + 30; });
  Connect();
  Select(ParamCategory::kParameters);
  const std::map<std::string, std::string> params = {
      {"Контрольная сумма программы", "0x5A3C"},
      {"Версия ПО", "03.12"},
      {"Серийный номер", "123456"},
      {"Уровень доступа", "нет"},
      {"Диаметр условный (мм)", "50"},
      {"Максимальный расход (м3/ч)", "120"},
      // The simulator derives its coefficients from its calibration points.
      {"Калибр. коэф. A", gFloatToText5(m_Sim.Float(7))},
      {"Калибр. коэф. B", gFloatToTextAuto(m_Sim.Float(9))},
      {"ID платы", "12648430"},
  };
  EXPECT_EQ(Lines(), params);
  gSaveScreenshot(m_pDlg.get(), "device_info_parameters");

  Select(ParamCategory::kConfiguring);
  const std::map<std::string, std::string> config = {
      {"Сетевой адрес", "1"},
      {"Вес импульса (л/имп.)", "1.0000"},
      {"Режим выхода F1", "Компаратор (прямой)"},
      {"Режим выхода F2", "Флаг ошибки измерений"},
      {"Порог чувствительности (м3/ч)", "0.01"},
      {"Порог компаратора F1 (м3/ч)", "0.5"},
      {"Порог компаратора F2 (м3/ч)", "0.5"},
      {"Дата/время", "18.12.2026 10:20:30"},
      {"Коррекция часов (+-60 сек.)", "30"},
      {"Класс", "A"},
  };
  EXPECT_EQ(Lines(), config);
  EXPECT_EQ(m_pPage->ClockDiff(), 30);
  gSaveScreenshot(m_pDlg.get(), "device_info_configuring");
  EXPECT_TRUE(m_Boxes.boxes.empty());
}

TEST_F(DeviceInfoPageTest, CategoriesRebuildTheLinesOnlyWhenTheyChange) {
  Select(ParamCategory::kParameters);
  EXPECT_EQ(m_pPage->List()->rowCount(), 9);
  Select(ParamCategory::kConfiguring);
  EXPECT_EQ(m_pPage->List()->rowCount(), 10);
  m_pPage->List()->item(0, 0)->setText(QStringLiteral("mark"));
  PageTreeItem again;
  again.m_nCategory = ParamCategory::kConfiguring;
  again.m_pOwnerCell = std::make_unique<CDlgMain*>(m_pDlg.get());
  m_pPage->Activate(&again);
  EXPECT_EQ(m_pPage->List()->item(0, 0)->text(), QStringLiteral("mark")) << "the same category keeps its lines";
  for (int category : {1, 7, -3}) {
    PageTreeItem other;
    other.m_nCategory = category;
    other.m_pOwnerCell = std::make_unique<CDlgMain*>(m_pDlg.get());
    m_pPage->Activate(&other);
    EXPECT_EQ(m_pPage->List()->rowCount(), 0) << category;
  }
}

TEST_F(DeviceInfoPageTest, DisconnectedTheLastValuesStayAndNothingOpens) {
  // The computer's clock stands still, so that only a refresh from the meter could change a line.
  const std::time_t now = std::time(nullptr);
  m_pPage->SetTimeSource([now] { return now; });
  Connect();
  Select(ParamCategory::kConfiguring);
  const auto connected = Lines();
  m_pDlg->m_Q8.StartProcess(ProcessType::kDisconnect, nullptr);
  ASSERT_TRUE(gWaitFor([&] { return m_pDlg->m_Q8.m_bConnected.load() == 0 && Idle(); }, kLongMs));
  m_pPage->Refresh();
  EXPECT_EQ(Lines(), connected);
  CDialogAnswerer answerer;
  EXPECT_EQ(m_pPage->EditParameter(LineOf("Сетевой адрес")), FALSE);
  EXPECT_EQ(answerer.unexpected, 0);
  EXPECT_TRUE(answerer.inputLabels.empty());
}

TEST_F(DeviceInfoPageTest, OnlyTheFourEditableLinesOpenAnEntry) {
  Connect();
  CDialogAnswerer answerer;
  Select(ParamCategory::kParameters);
  EXPECT_EQ(m_pPage->EditParameter(LineOf("Серийный номер")), TRUE);
  Select(ParamCategory::kConfiguring);
  for (const char* label : {"Режим выхода F1", "Дата/время", "Класс", "Вес импульса"})
    EXPECT_EQ(m_pPage->EditParameter(LineOf(label)), TRUE) << label;
  EXPECT_EQ(m_pPage->EditParameter(-1), TRUE);
  EXPECT_EQ(m_pPage->EditParameter(25), TRUE);
  EXPECT_EQ(answerer.unexpected, 0) << "a line that is not editable opened a dialog";
  answerer.inputs = {kCancel, kCancel, kCancel, kCancel};
  for (const char* label : {"Сетевой адрес", "Порог компаратора F1", "Порог компаратора F2", "Коррекция часов"})
    m_pPage->EditParameter(LineOf(label));
  EXPECT_EQ(answerer.inputLabels,
            (std::vector<std::string>{"Сетевой адрес", "Порог компаратора F1", "Порог компаратора F2", "Величина коррекции"}));
}

// The user double-clicks the address, types a value out of range, then a good one, and answers
// the meter's password prompt; the meter holds the new address and the page shows it.
TEST_F(DeviceInfoPageTest, NetworkAddressByDoubleClickWithThePassword) {
  Connect();
  Select(ParamCategory::kConfiguring);
  CDialogAnswerer answerer;
  answerer.inputs = {"256", "17"};
  answerer.passwords = {"12345"};
  QTableWidget* list = m_pPage->List();
  const QRect cell = list->visualItemRect(list->item(LineOf("Сетевой адрес"), 1));
  // The list takes a double click on the line its press selected.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, cell.center());
  ASSERT_TRUE(WaitForWrite(
      [&] { return m_Sim.Register(ParamRegister::kNetAddress) == 17 && Lines()["Сетевой адрес"] == "17"; }))
      << answerer.inputLabels.size() << " entries, visible " << list->isVisible() << " cell " << cell.x() << ","
      << cell.y() << " " << cell.width() << "x" << cell.height();
  EXPECT_EQ(answerer.inputInitialTexts, std::vector<std::string>{"1"});
  ASSERT_EQ(m_Boxes.boxes.size(), 1u);
  EXPECT_EQ(m_Boxes.boxes[0].text, "Значение параметра выходит за пределы разрешенного диапазона (0 - 255)");
  EXPECT_EQ(m_Boxes.boxes[0].caption, "Информация");
  EXPECT_TRUE(answerer.passwords.empty()) << "the password was never asked";
  EXPECT_EQ(answerer.unexpected, 0);
  EXPECT_EQ(m_Sim.Address(), 1) << "the simulator answers at its own address";
}

// Enter on the selected line edits it. The second threshold is edited while the first one's
// write waits in the meter's password prompt, and the meter ends with both.
TEST_F(DeviceInfoPageTest, ThresholdEditedWhileAnotherWriteRuns) {
  Connect();
  Select(ParamCategory::kConfiguring);
  CDialogAnswerer answerer;
  answerer.inputs = {"1.25", "-2.5"};
  answerer.passwords = {"12345"};
  bool secondScheduled = false;
  bool secondQueued = false;
  answerer.passwordGate = [&] {
    if (!secondScheduled) {
      secondScheduled = true;
      QTimer::singleShot(0, [&] {
        EXPECT_EQ(m_pDlg->m_Q8.m_ProcessType.load(), ProcessType::kWriteParam) << "the first write is running";
        m_pPage->OnDblClk(LineOf("Порог компаратора F2"));
        secondQueued = true;
      });
    }
    return secondQueued;
  };
  QTableWidget* list = m_pPage->List();
  list->setFocus();
  list->setCurrentCell(LineOf("Порог компаратора F1"), 0);
  QTest::keyClick(list, Qt::Key_Return);
  ASSERT_TRUE(WaitForWrite([&] {
    return secondQueued && m_Sim.Float(ParamRegister::kComparatorF1) == 1.25f &&
           m_Sim.Float(ParamRegister::kComparatorF2) == -2.5f && Lines()["Порог компаратора F2 (м3/ч)"] == "-2.5";
  })) << m_Sim.Float(ParamRegister::kComparatorF1) << " " << m_Sim.Float(ParamRegister::kComparatorF2);
  EXPECT_EQ(Lines()["Порог компаратора F1 (м3/ч)"], "1.25");
  EXPECT_EQ(answerer.inputInitialTexts, (std::vector<std::string>{"0.5", "0.5"}));
  EXPECT_EQ(answerer.unexpected, 0);
  for (const SimLogEntry& e : WritesCovering(ParamRegister::kComparatorF2))
    EXPECT_EQ(e.start, ParamRegister::kComparatorF2) << "a threshold write covered more than its parameter";
  EXPECT_TRUE(m_Boxes.boxes.empty()) << m_Boxes.boxes.front().text;
}

// Two edits back to back, the worker taking the first write between them and held there before
// it begins it: the second queues behind the first instead of cutting it short. The meter
// receives both values, and each write ends with its own result.
TEST_F(DeviceInfoPageTest, SecondEditWhileTheWorkerTakesTheFirst) {
  Connect();
  Select(ParamCategory::kConfiguring);
  CDialogAnswerer answerer;
  answerer.inputs = {"1.25", "-2.5"};
  answerer.passwords = {"12345"};
  auto gate = std::make_shared<CTakeGate>(ProcessType::kWriteParam);
  CTakeGateOpener opener{gate};
  m_pDlg->m_Q8.SetProcessTakenHook(gate->Hook());
  m_Sim.ClearLog();
  m_pPage->EditParameter(LineOf("Порог компаратора F1"));
  ASSERT_TRUE(gWaitFor([&] { return gate->Taken() == 1; }, kLongMs));
  m_pPage->EditParameter(LineOf("Порог компаратора F2"));
  gate->LetOneGo();
  // Held at the second take, the worker has had the window show every text of the first write.
  ASSERT_TRUE(gWaitFor([&] { return gate->Taken() == 2; }, kLongMs));
  EXPECT_EQ(m_pDlg->GetItemText(ids::IDC_PROCESS_TEXT).toStdString(), "Операция успешно завершена!");
  EXPECT_EQ(m_Sim.Float(ParamRegister::kComparatorF1), 1.25f);
  EXPECT_TRUE(WritesCovering(ParamRegister::kComparatorF2).empty());
  gate->LetOneGo();
  ASSERT_TRUE(WaitForWrite([&] {
    return m_Sim.Float(ParamRegister::kComparatorF2) == -2.5f && Lines()["Порог компаратора F2 (м3/ч)"] == "-2.5";
  }));
  m_pDlg->m_Q8.SetProcessTakenHook(nullptr);
  EXPECT_TRUE(gWaitFor(
      [&] { return m_pDlg->GetItemText(ids::IDC_PROCESS_TEXT).toStdString() == "Операция успешно завершена!"; },
      kLongMs))
      << m_pDlg->GetItemText(ids::IDC_PROCESS_TEXT).toStdString();
  EXPECT_EQ(Lines()["Порог компаратора F1 (м3/ч)"], "1.25");
  const float sent[] = {1.25f, -2.5f};
  const WORD regs[] = {ParamRegister::kComparatorF1, ParamRegister::kComparatorF2};
  for (int i = 0; i < 2; ++i) {
    const std::vector<SimLogEntry> writes = WritesCovering(regs[i]);
    ASSERT_EQ(writes.size(), 1u) << regs[i];
    DWORD bits = 0;
    std::memcpy(&bits, &sent[i], sizeof bits);
    EXPECT_EQ(writes[0].values, (std::vector<WORD>{static_cast<WORD>(bits), static_cast<WORD>(bits >> 16)})) << regs[i];
  }
  EXPECT_EQ(answerer.unexpected, 0);
  EXPECT_TRUE(m_Boxes.boxes.empty()) << m_Boxes.boxes.front().text;
}

// Enter edits only from the list; on a line that is not editable, or with the focus elsewhere, it
// does nothing, and neither Enter nor Escape closes the window.
// A threshold opens in the entry as the page shows it, or whole where the page's rendering cuts or
// rounds it, so OK without typing writes to the meter exactly the float it holds.
TEST_F(DeviceInfoPageTest, UntouchedThresholdIsWrittenAsItWas) {
  struct {
    float stored;
    const char* opened;
  } rows[] = {{1e20f, "100000000000000000000"}, {3e-8f, "0.00000003"}, {0.012345678f, "0.012345678"},
              {-1.1f, "-1.1"}, {1234.5677f, "1234.567749"}};
  Connect();
  Select(ParamCategory::kConfiguring);
  CDialogAnswerer answerer;
  answerer.passwords = {"12345"};
  for (const auto& r : rows) {
    m_Sim.SetFloat(ParamRegister::kComparatorF1, r.stored);
    const std::vector<WORD> held = {m_Sim.Register(ParamRegister::kComparatorF1),
                                    m_Sim.Register(ParamRegister::kComparatorF1 + 1)};
    m_pDlg->m_Q8.StartProcess(ProcessType::kReadInfo, m_pPage);
    const std::string shown = gFormatNumber(r.stored, 7, 16, FALSE);
    ASSERT_TRUE(WaitForWrite([&] { return Lines()["Порог компаратора F1 (м3/ч)"] == shown; })) << shown;
    m_Sim.ClearLog();
    answerer.inputs = {kAsShown};
    m_pPage->OnDblClk(LineOf("Порог компаратора F1"));
    ASSERT_TRUE(WaitForWrite([&] { return !WritesCovering(ParamRegister::kComparatorF1).empty(); })) << r.opened;
    EXPECT_EQ(answerer.inputInitialTexts.back(), r.opened);
    const std::vector<SimLogEntry> writes = WritesCovering(ParamRegister::kComparatorF1);
    ASSERT_EQ(writes.size(), 1u) << r.opened;
    EXPECT_EQ(writes[0].values, held) << r.opened << " came back as " << m_Sim.Float(ParamRegister::kComparatorF1);
  }
  EXPECT_EQ(answerer.unexpected, 0);
  EXPECT_TRUE(m_Boxes.boxes.empty()) << m_Boxes.boxes.front().text;
}

TEST_F(DeviceInfoPageTest, EnterAndEscapeOnThePage) {
  Connect();
  Select(ParamCategory::kConfiguring);
  CDialogAnswerer answerer;
  QTableWidget* list = m_pPage->List();
  list->setFocus();
  list->setCurrentCell(LineOf("Режим выхода F1"), 0);
  QTest::keyClick(list, Qt::Key_Return);
  list->setCurrentCell(LineOf("Сетевой адрес"), 0);
  m_pDlg->m_Tree->setFocus();
  m_pPage->OnOK();
  QTest::keyClick(m_pPage, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(answerer.unexpected, 0);
  EXPECT_TRUE(m_pDlg->isVisible());
  EXPECT_TRUE(m_pPage->isVisible());
}

TEST_F(DeviceInfoPageTest, ClockCorrectionWithinTheMetersLimit) {
  SetSimClock(2026, 12, 18, 10, 20, 30);
  const std::time_t device = gMakeLocalTime(2026, 12, 18, 10, 20, 30);
  m_pPage->SetTimeSource([device] { return device + 250; });
  Connect();
  Select(ParamCategory::kConfiguring);
  EXPECT_EQ(Lines()["Коррекция часов (+-60 сек.)"], "250");
  CDialogAnswerer answerer;
  answerer.inputs = {"-61", "-60"};
  answerer.passwords = {"12345"};
  m_pPage->EditParameter(LineOf("Коррекция часов"));
  ASSERT_TRUE(WaitForWrite([&] { return m_Sim.Register(ParamRegister::kClockCorrection) == 0xFFC4; }));
  EXPECT_EQ(answerer.inputInitialTexts, std::vector<std::string>{"60"});
  ASSERT_FALSE(m_Boxes.boxes.empty());
  EXPECT_EQ(m_Boxes.boxes[0].text, "Значение параметра выходит за пределы разрешенного диапазона (-60 - 60)");
}

// The meter goes away: under the box that reports it the clock correction no longer counts on
// against the meter's last reading, whatever redraws the page meanwhile.
TEST_F(DeviceInfoPageTest, DroppedLinkStopsTheClockCorrectionUnderItsBox) {
  SetSimClock(2026, 12, 18, 10, 20, 30);
  const std::time_t device = gMakeLocalTime(2026, 12, 18, 10, 20, 30);
  // Shared, not borrowed from this frame: the page still asks for the time after the body.
  auto now = std::make_shared<std::time_t>(device + 30);
  m_pPage->SetTimeSource([now] { return *now; });
  Connect();
  Select(ParamCategory::kConfiguring);
  ASSERT_EQ(Lines()["Коррекция часов (+-60 сек.)"], "30");
  std::vector<std::string> atBox;
  struct HookReset {
    ~HookReset() { gSetMessageBoxHook({}); }
  } hookReset;
  gSetMessageBoxHook([&](const std::string&, const std::string&, UINT) {
    *now += 100;
    m_pPage->Refresh();
    atBox.push_back(Lines()["Коррекция часов (+-60 сек.)"]);
    return IDOK;
  });
  m_Sim.Stop();
  ASSERT_TRUE(gWaitFor([&] { return !atBox.empty(); }, kLongMs));
  EXPECT_EQ(atBox.front(), "30");
}

TEST_F(DeviceInfoPageTest, InvalidClockOffersNoCorrection) {
  m_Sim.SetRegisters(ParamRegister::kClock, {0x5959, 0x3223, 0x2613});  // hour 23, day 32, month 13
  Connect();
  Select(ParamCategory::kConfiguring);
  EXPECT_EQ(Lines()["Дата/время"], "---");
  EXPECT_EQ(Lines()["Коррекция часов (+-60 сек.)"], "---");
  CDialogAnswerer answerer;
  m_pPage->EditParameter(LineOf("Коррекция часов"));
  EXPECT_EQ(answerer.unexpected, 0);
}

TEST_F(DeviceInfoPageTest, WrongPasswordIsRefusedAndTheMeterKeepsItsValue) {
  Connect();
  Select(ParamCategory::kConfiguring);
  CDialogAnswerer answerer;
  answerer.inputs = {"42"};
  answerer.passwords = {"99999"};
  m_pPage->EditParameter(LineOf("Сетевой адрес"));
  ASSERT_TRUE(WaitForWrite([&] { return answerer.passwords.empty() && !m_Boxes.boxes.empty(); }));
  EXPECT_EQ(m_Sim.Register(ParamRegister::kNetAddress), 1);
  EXPECT_EQ(Lines()["Сетевой адрес"], "1");
  ASSERT_EQ(m_Boxes.boxes.size(), 1u);
  EXPECT_EQ(m_Boxes.boxes[0].text, "Доступ запрещен!");
  EXPECT_EQ(m_pDlg->GetItemText(ids::IDC_PROCESS_TEXT).toStdString(), "Операция завершена НЕ успешно!");
  EXPECT_TRUE(WritesCovering(ParamRegister::kNetAddress).empty());
}

TEST_F(DeviceInfoPageTest, CancelWritesNothing) {
  Connect();
  Select(ParamCategory::kConfiguring);
  CDialogAnswerer answerer;
  answerer.inputs = {kCancel, "9"};
  answerer.passwords = {"12345"};
  m_pPage->EditParameter(LineOf("Порог компаратора F1"));
  m_pPage->EditParameter(LineOf("Сетевой адрес"));
  // The address write runs after anything the cancelled edit could have queued.
  ASSERT_TRUE(WaitForWrite([&] { return m_Sim.Register(ParamRegister::kNetAddress) == 9; }));
  EXPECT_TRUE(WritesCovering(ParamRegister::kComparatorF1).empty());
}

TEST_F(DeviceInfoPageTest, ReadingsRequestsRefreshAtMostOncePerSecond) {
  SetSimClock(2026, 12, 18, 10, 20, 30);
  const std::time_t device = gMakeLocalTime(2026, 12, 18, 10, 20, 30);
  Connect();
  Select(ParamCategory::kConfiguring);
  // Shared, not borrowed from this frame: the page still asks for the time while the fixture
  // disconnects after the test body has returned.
  auto tick = std::make_shared<DWORD>(0xFFFFFE00u);  // the count wraps on the way
  auto now = std::make_shared<std::time_t>(device);
  m_pPage->SetTickSource([tick] { return *tick; });
  m_pPage->SetTimeSource([now] { return *now; });
  struct Step {
    DWORD advanceMs;
    int secondsAhead;
    int diffShown;
  } steps[] = {
      {400, 10, 0},    // 400 ms after the start: too soon
      {600, 20, 20},   // 1000 ms: refreshes
      {999, 30, 20},   // 999 ms after that refresh: too soon
      {1, 40, 40},
      {5000, 50, 50},
  };
  m_pPage->Refresh();
  ASSERT_EQ(m_pPage->ClockDiff(), 0);
  for (const Step& s : steps) {
    *tick += s.advanceMs;
    *now = device + s.secondsAhead;
    m_pPage->OnRefreshRequest();
    EXPECT_EQ(m_pPage->ClockDiff(), s.diffShown) << "after " << s.advanceMs << " ms";
  }
}

}  // namespace
