// The register-setting window against the meter simulator: the constant of the selected preset,
// the slider's value written once after the releases, and the cases that write nothing. The list
// dialog remembers its changed line and follows its size.

#include "pages/dlg_set_registers.h"

#include <functional>

#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTableWidget>
#include <QTest>

#include "connected_main.h"
#include "pages/dlg_refresh_list.h"
#include "pages/plain/preset_write.h"
#include "res/ids.h"

namespace {

constexpr const char* kPresetFile =
    "PARAM=Усиление ADDRESS=710 HEXREGISTERS=1234 MIN=0 MAX=1000\r\n"
    "PARAM=Пара ADDRESS=700 HEXREGISTERS=0000ABCD MIN=-10 MAX=10\r\n";

class SetRegistersTest : public ConnectedMainTest {
 protected:
  void OpenWindow() {
    WriteFile("SetRegistersMap.txt", kPresetFile);
    Open();
    m_pWnd = std::make_unique<CDlgSetRegisters>(m_pDlg.get());
    m_pWnd->OnInitDialog();
    m_pWnd->show();
    QApplication::processEvents();
  }
  void TearDown() override {
    if (m_pDlg) Disconnect();
    m_pWnd.reset();
    ConnectedMainTest::TearDown();
  }
  QString Text(int id) { return m_pWnd->findChild<QLabel*>(gIdName(id))->text(); }
  void Release(int position) {
    m_pWnd->Slider()->setValue(position);
    emit m_pWnd->Slider()->sliderReleased();
  }
  bool WaitForWrite(WORD reg, WORD count, int n) {
    return gWaitFor([&] { return WritesAt(reg, count) == n && Idle(); }, kConnectedLongMs);
  }

  std::string Log() {
    std::string out;
    for (const SimLogEntry& e : m_Sim.Log())
      if (e.function == 0x10) out += std::to_string(e.start) + "/" + std::to_string(e.quantity) + " ";
    for (const RecordedBox& b : m_Boxes.boxes) out += b.text + "; ";
    return out;
  }

  std::unique_ptr<CDlgSetRegisters> m_pWnd;
};

}  // namespace

TEST_F(SetRegistersTest, ConstantOfTheSelectedPresetReachesTheMeter) {
  OpenWindow();
  Connect();
  QPushButton* write = m_pWnd->findChild<QPushButton*>(gIdName(IDC_WRITE_CONSTANT));
  // No line chosen yet: nothing is written.
  write->click();
  QApplication::processEvents();
  EXPECT_TRUE(Idle());
  EXPECT_EQ(WritesAt(710, 1), 0);

  m_pWnd->List()->setCurrentCell(1, 0);
  EXPECT_EQ(Text(IDC_PRESET_MIN), "-10");
  EXPECT_EQ(Text(IDC_PRESET_MAX), "10");
  EXPECT_EQ(Text(IDC_PRESET_VALUE), "0");
  EXPECT_EQ(m_pWnd->Slider()->minimum(), -10);
  EXPECT_EQ(m_pWnd->Slider()->value(), 0);
  write->click();
  ASSERT_TRUE(WaitForWrite(700, 2, 1));
  EXPECT_EQ(m_Sim.Register(700), 0xABCD);
  EXPECT_EQ(m_Sim.Register(701), 0x0000);
  gSaveScreenshot(m_pWnd.get(), "set_registers_window");
}

// The list takes the focus when the window opens; that chooses no line, so a write asked for before
// the user chose one writes nothing.
TEST_F(SetRegistersTest, FocusChoosesNoLine) {
  OpenWindow();
  m_pWnd->activateWindow();
  m_pWnd->List()->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  ASSERT_TRUE(m_pWnd->List()->hasFocus());
  EXPECT_EQ(m_pWnd->List()->currentRow(), -1);
  EXPECT_TRUE(Text(IDC_PRESET_MIN).isEmpty());
}

TEST_F(SetRegistersTest, SliderValueIsWrittenOnceAfterTheLastRelease) {
  OpenWindow();
  Connect();
  m_pWnd->List()->setCurrentCell(0, 0);
  EXPECT_EQ(Text(IDC_PRESET_VALUE), "500");
  Release(300);
  EXPECT_TRUE(m_pWnd->IsWriteTimerRunning());
  Release(255);
  EXPECT_EQ(Text(IDC_PRESET_VALUE), "255");
  // The table holds the new value at once, the meter only once the timer has run.
  EXPECT_EQ(m_pDlg->m_RegistersPresets[0].middle, 255);
  EXPECT_EQ(WritesAt(710, 1), 0);
  ASSERT_TRUE(WaitForWrite(710, 1, 1));
  EXPECT_EQ(m_Sim.Register(710), 0x00FF);
  EXPECT_FALSE(m_pWnd->IsWriteTimerRunning());
  EXPECT_TRUE(m_Boxes.boxes.empty()) << m_Boxes.boxes.front().text;

  // Released where it stands: no timer, no write.
  Release(255);
  EXPECT_FALSE(m_pWnd->IsWriteTimerRunning());
  // Another line stops a pending write.
  Release(10);
  m_pWnd->List()->setCurrentCell(1, 0);
  EXPECT_FALSE(m_pWnd->IsWriteTimerRunning());
  m_pWnd->OnTimer(kPresetTimerId + 1);
  QApplication::processEvents();
  EXPECT_TRUE(Idle());
  EXPECT_EQ(WritesAt(710, 1), 1);
  EXPECT_EQ(WritesAt(700, 2), 0);
}

// The user's own ways of moving the slider: a key, a drag, a click on the groove. Each change is
// written once, in the preset's two registers, a negative value in two's complement.
TEST_F(SetRegistersTest, EveryWayOfMovingTheSliderWritesOnce) {
  OpenWindow();
  Connect();
  m_pWnd->List()->setCurrentCell(1, 0);  // "Пара": -10 to 10 at 700, two registers
  QSlider* slider = m_pWnd->Slider();
  slider->setFocus();
  auto handleCentre = [slider] {
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider).center();
  };
  struct {
    const char* name;
    std::function<void()> move;
  } rows[] = {
      {"key", [&] { QTest::keyClick(slider, Qt::Key_Home); }},
      {"drag",
       [&] {
         QTest::mousePress(slider, Qt::LeftButton, {}, handleCentre());
         slider->setSliderPosition(-3);
         QTest::mouseRelease(slider, Qt::LeftButton, {}, handleCentre());
       }},
      {"groove", [&] { QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(slider->width() - 2, slider->height() / 2)); }},
  };
  int writes = 0;
  int before = slider->value();
  for (const auto& r : rows) {
    r.move();
    const int value = slider->value();
    EXPECT_NE(value, before) << r.name << ": the slider did not move";
    before = value;
    EXPECT_EQ(Text(IDC_PRESET_VALUE), QString::number(value)) << r.name;
    ASSERT_TRUE(WaitForWrite(700, 2, ++writes)) << r.name << ": " << Log();
    EXPECT_EQ(m_Sim.Register(700), static_cast<WORD>(value)) << r.name;
    EXPECT_EQ(m_Sim.Register(701), value < 0 ? 0xFFFF : 0x0000) << r.name;
    EXPECT_FALSE(m_pWnd->IsWriteTimerRunning()) << r.name;
  }
  EXPECT_EQ(m_Sim.Register(700), static_cast<WORD>(slider->value()));
  for (const SimLogEntry& e : m_Sim.Log()) {
    if (e.function != 0x10) continue;
    EXPECT_EQ(e.start + e.quantity, 702) << "the register after the preset was written";
  }
  EXPECT_TRUE(m_Boxes.boxes.empty()) << m_Boxes.boxes.front().text;
}

TEST_F(SetRegistersTest, NoMainWindowOrNoPresetWritesNothing) {
  CDlgSetRegisters alone(nullptr);
  alone.OnInitDialog();
  EXPECT_EQ(alone.OnPresetChanged(0), 0);
  alone.OnWriteConstant();
  alone.OnTimer(kPresetTimerId);
  EXPECT_EQ(alone.LastSelected(), -1);

  OpenWindow();
  Connect();
  // A line beyond the table (the list may hold more than the table after a change).
  m_pWnd->OnPresetChanged(5);
  m_pWnd->OnWriteConstant();
  m_pWnd->OnTimer(kPresetTimerId);
  QApplication::processEvents();
  EXPECT_TRUE(Idle());
  EXPECT_EQ(WritesAt(710, 1) + WritesAt(700, 2), 0);
}

TEST(RefreshList, RemembersChangedLineUnlessLocked) {
  CDlgRefreshList dlg;
  dlg.OnInitDialog();
  struct {
    int locked;
    int item;
    int remembered;
  } rows[] = {{0, 3, 3}, {1, 5, 3}, {0, -1, 0}, {0, 2, 2}};
  for (const auto& r : rows) {
    dlg.m_bLocked = r.locked;
    dlg.OnItemChanged(r.item);
    EXPECT_EQ(dlg.m_nLastChanged, r.remembered) << r.item;
  }
}

TEST(RefreshList, ListFollowsTheSizeAndTheButtonItsRightEdge) {
  CDlgRefreshList dlg;
  dlg.OnInitDialog();
  dlg.show();
  QApplication::processEvents();
  const QRect list = dlg.List()->geometry();
  const QRect button = dlg.RefreshButton()->geometry();
  const int grow = 100;
  dlg.resize(dlg.width() + grow, dlg.height() + grow / 2);
  QApplication::processEvents();
  EXPECT_EQ(dlg.List()->geometry(), list.adjusted(0, 0, grow, grow / 2));
  EXPECT_EQ(dlg.RefreshButton()->geometry(), button.translated(grow, 0));
  EXPECT_GE(dlg.m_nShowCount, 1);
  gSaveScreenshot(&dlg, "refresh_list_dialog");
}
