// The debug page against the meter simulator: the list built from ParametersDev.txt, values kept
// current by the readings poll (the extra ranges included), and edits of writable entries that
// reach the meter as two-register writes.

#include "pages/dlg_debug.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "connected_main.h"
#include "common/format.h"
#include "pages/dlg_input_value.h"
#include "res/ids.h"

namespace {

constexpr const char* kDevFile =
    "PARAM=Расход ADDRESS=100 TYPE=FLOAT ACCESS=RO LOG=1\r\n"
    "PARAM=Счетчик ADDRESS=150 TYPE=ULONG\r\n"
    "PARAM=Смещение ADDRESS=1010 TYPE=SLONG\r\n"
    "PARAM=Большое ADDRESS=1020 TYPE=FLOAT\r\n"
    "PARAM=Уставка ADDRESS=1500 TYPE=SLONG ACCESS=RW\r\n"
    "PARAM=Усиление ADDRESS=700 TYPE=FLOAT ACCESS=RW LOG=1\r\n";

enum Line { kFlow, kCounter, kOffset, kBig, kSetpoint, kGain };

// Answers the entry dialog that opens while the test waits in it; a dialog with nothing queued
// is cancelled and counted.
class CEntryAnswerer {
 public:
  CEntryAnswerer() {
    m_Timer.setInterval(5);
    QObject::connect(&m_Timer, &QTimer::timeout, [this] { Tick(); });
    m_Timer.start();
  }
  std::vector<std::string> answers;
  std::vector<std::string> initialTexts;
  int unexpected = 0;

 private:
  void Tick() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dlg = qobject_cast<CDlgInputValue*>(w);
      if (dlg == nullptr || !dlg->isVisible()) continue;
      initialTexts.push_back(dlg->Edit()->text().toStdString());
      if (answers.empty()) {
        ++unexpected;
        dlg->reject();
        continue;
      }
      dlg->Edit()->clear();
      QTest::keyClicks(dlg->Edit(), QString::fromStdString(answers.front()));
      answers.erase(answers.begin());
      dlg->findChild<QPushButton*>(gIdName(ids::IDOK_BUTTON))->click();
    }
  }
  QTimer m_Timer;
};

class DebugPageTest : public ConnectedMainTest {
 protected:
  void OpenWithPage(const std::string& devFile) {
    WriteFile("ParametersDev.txt", devFile);
    Open();
    m_pPage = std::make_unique<CDlgDebug>();
    ASSERT_TRUE(m_pPage->Create(0, m_pDlg->m_Frame));
    m_pPage->resize(620, 300);
    m_pPage->show();
    m_pPage->Activate(&m_Item);
    m_pDlg->SetDebugPageInfo(m_pPage->GetDebugPageInfo());
  }
  void TearDown() override {
    if (m_pDlg) Disconnect();
    m_pPage.reset();
    ConnectedMainTest::TearDown();
  }

  std::string Cell(int line, int column) {
    const QTableWidgetItem* item = m_pPage->List()->item(line, column);
    return item != nullptr ? item->text().toStdString() : "";
  }
  void DoubleClick(int line) {
    m_pPage->List()->setCurrentCell(line, 0);
    emit m_pPage->List()->cellDoubleClicked(line, 0);
  }

  // The main window of these tests made no debug page of its own, so the test hands the page the
  // notification the readings poll sends after each pass.
  bool WaitForValue(int line, const std::string& text) {
    return gWaitFor(
        [&] {
          m_pPage->OnRefreshRequest();
          return Cell(line, 5) == text;
        },
        kConnectedLongMs);
  }

  std::unique_ptr<CDlgDebug> m_pPage;
};

}  // namespace

TEST_F(DebugPageTest, ListOfTheFileWithValuesAndRanges) {
  OpenWithPage(kDevFile);
  EXPECT_EQ(m_pPage->m_nReadCount1, 34);
  EXPECT_EQ(m_pPage->m_nReadStart2, 1010);
  EXPECT_EQ(m_pPage->m_nReadCount2, 12);
  ASSERT_EQ(m_pPage->List()->rowCount(), 6);
  EXPECT_EQ(m_pPage->List()->horizontalHeaderItem(6)->text().toStdString(), "Лог");
  const std::vector<std::string> gain = {Cell(kGain, 0), Cell(kGain, 1), Cell(kGain, 2), Cell(kGain, 3),
                                         Cell(kGain, 4), Cell(kGain, 5), Cell(kGain, 6)};
  EXPECT_EQ(gain, (std::vector<std::string>{"6", "Усиление", "700", "float", "rw", "", "да"}));
  EXPECT_EQ(Cell(kCounter, 4), "ro");
  EXPECT_EQ(Cell(kCounter, 6), "нет");

  m_Sim.SetFloat(100, 2.5f);
  m_Sim.SetDword(150, 4000000000u);
  m_Sim.SetDword(1010, static_cast<DWORD>(-7));
  m_Sim.SetFloat(1020, 2e9f);
  m_Sim.SetDword(1500, static_cast<DWORD>(-3));
  m_Sim.SetFloat(700, 1.25f);
  Connect();
  // The readings poll keeps the read-only entries current through the page's ranges.
  ASSERT_TRUE(WaitForValue(kBig, "2.000000e+09")) << Cell(kBig, 5);
  EXPECT_EQ(Cell(kFlow, 5), gFormatNumber(2.5, 7, 16, FALSE));
  EXPECT_EQ(Cell(kCounter, 5), "4000000000");
  EXPECT_EQ(Cell(kOffset, 5), "-7");
  EXPECT_EQ(Cell(kSetpoint, 5), "-3");
  EXPECT_EQ(Cell(kGain, 5), gFormatNumber(1.25, 7, 16, FALSE));
  EXPECT_GT(ReadsCovering(151), 0);
  EXPECT_GT(ReadsCovering(1021), 0);
  gSaveScreenshot(m_pPage.get(), "debug_page_connected");

  // Gone: the values keep their last texts.
  Disconnect();
  m_pPage->OnRefreshRequest();
  EXPECT_EQ(Cell(kCounter, 5), "4000000000");
}

TEST_F(DebugPageTest, WritableEntriesAreWrittenAsTwoRegisters) {
  OpenWithPage(kDevFile);
  m_Sim.SetDword(1500, static_cast<DWORD>(-3));
  m_Sim.SetFloat(700, 1.25f);
  Connect();
  ASSERT_TRUE(WaitForValue(kSetpoint, "-3"));
  CEntryAnswerer answerer;
  struct {
    int line;
    const char* typed;
    WORD reg;
  } rows[] = {{kSetpoint, "-12", 1500}, {kGain, "3.5", 700}};
  for (const auto& r : rows) {
    answerer.answers = {r.typed};
    DoubleClick(r.line);
    ASSERT_TRUE(gWaitFor([&] { return WritesAt(r.reg, 2) == 1 && Idle(); }, kConnectedLongMs)) << r.typed;
  }
  EXPECT_EQ(m_Sim.Dword(1500), static_cast<DWORD>(-12));
  EXPECT_FLOAT_EQ(m_Sim.Float(700), 3.5f);
  EXPECT_EQ(answerer.unexpected, 0);
  ASSERT_EQ(answerer.initialTexts.size(), 2u);
  EXPECT_EQ(answerer.initialTexts[0], "-3");

  // Read-only entries open no dialog and write nothing.
  DoubleClick(kCounter);
  QApplication::processEvents();
  EXPECT_EQ(answerer.initialTexts.size(), 2u);
  EXPECT_EQ(WritesAt(150, 2), 0);
}

TEST_F(DebugPageTest, DisconnectedPageOpensNoEntry) {
  OpenWithPage(kDevFile);
  CEntryAnswerer answerer;
  DoubleClick(kGain);
  QApplication::processEvents();
  EXPECT_TRUE(answerer.initialTexts.empty());
  EXPECT_EQ(Cell(kGain, 5), "");
}

TEST_F(DebugPageTest, NoFileNoLinesNoRanges) {
  OpenWithPage("");
  EXPECT_EQ(m_pPage->List()->rowCount(), 0);
  const DebugPageInfo info = m_pPage->GetDebugPageInfo();
  EXPECT_EQ(info.readCount1, 0);
  EXPECT_EQ(info.readCount2, 0);
  EXPECT_TRUE(info.writableRegisters.empty());
}
