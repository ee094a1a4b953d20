// The calibration page against the meter simulator: which commands it offers in which state, a
// zero setting accepted by the operator and written to the meter, and the texts it shows on the
// way. The main window's section table makes no calibration page, so the test makes one and the
// window of the test hands it the worker's notifications.

#include "pages/dlg_kalibr3.h"

#include <QLabel>

#include "app/color_label.h"
#include "app/graph_ctrl.h"
#include "connected_main.h"
#include "engine/calibration_math.h"
#include "res/ids.h"

namespace {

constexpr int kGoodPoints = 5;

class KalibrPageTest : public ConnectedMainTest {
 protected:
  void OpenWithPage() {
    // Below the firmware from which the zero offset also needs the electronic key.
    m_Sim.SetFirmwareVersion(0x300);
    Open();
    TunesSnapshot tunes;
    tunes.KalibrGoodPointsCnt = kGoodPoints;
    tunes.ReadCurrentPeriod = 20;
    m_pDlg->SetTunes(tunes);
    m_pPage = std::make_unique<CDlgKalibr3>();
    ASSERT_TRUE(m_pPage->Create(0, m_pDlg->m_Frame));
    m_pPage->show();
    m_pPage->Activate(&m_Item);
    m_pDlg->SetExtraPage(m_pPage.get());
  }
  void TearDown() override {
    if (m_pDlg) {
      m_pDlg->m_Q8.InterruptProcess(InterruptType::kUser);
      Disconnect();
      m_pDlg->SetExtraPage(nullptr);
    }
    m_pPage.reset();
    ConnectedMainTest::TearDown();
  }

  struct Offered {
    BOOL zero, high, low, execute;
    bool operator==(const Offered&) const = default;
  };
  Offered Commands() {
    return {m_pPage->IsCommandEnabled(ids::ID_KALIBR_ZERO), m_pPage->IsCommandEnabled(ids::ID_KALIBR_HIGH),
            m_pPage->IsCommandEnabled(ids::ID_KALIBR_LOW), m_pPage->IsCommandEnabled(ids::ID_KALIBR_EXECUTE)};
  }
  std::string Status() { return m_pPage->StatusLabel()->GetText().toStdString(); }

  std::unique_ptr<CDlgKalibr3> m_pPage;
};

}  // namespace

TEST_F(KalibrPageTest, DisconnectedOffersNothingAndStartsNothing) {
  OpenWithPage();
  EXPECT_EQ(Commands(), (Offered{FALSE, FALSE, FALSE, FALSE}));
  EXPECT_FALSE(m_pPage->IsCommandEnabled(IDC_KALIBR_AUTO));
  m_pPage->OnCommand(ids::ID_KALIBR_ZERO);
  m_pPage->OnAuto();
  QApplication::processEvents();
  EXPECT_EQ(m_pDlg->m_Q8.m_bCalibrating.load(), 0);
  EXPECT_TRUE(Idle());
  // The mode is taken even by a refused start.
  EXPECT_EQ(m_pPage->m_bAutoKalibr, 1);
  EXPECT_TRUE(m_pPage->CanLeave());
}

TEST_F(KalibrPageTest, PointsOfferedByTheMetersRecord) {
  OpenWithPage();
  Connect();
  EXPECT_EQ(Commands(), (Offered{TRUE, TRUE, TRUE, FALSE}));
  EXPECT_TRUE(m_pPage->IsCommandEnabled(IDC_KALIBR_AUTO));
  m_pDlg->m_Q8.SetCalibPointsAllowed(1, 0);
  EXPECT_EQ(Commands(), (Offered{TRUE, TRUE, FALSE, FALSE}));
  m_pDlg->m_Q8.SetCalibPointsAllowed(0, 1);
  EXPECT_EQ(Commands(), (Offered{TRUE, FALSE, TRUE, FALSE}));
  // The page's own hidden buttons follow the same states.
  m_pPage->UpdateCommandUI();
  EXPECT_FALSE(m_pPage->findChild<QWidget*>(gIdName(IDC_KALIBR_HIGH))->isEnabledTo(m_pPage.get()));
  EXPECT_TRUE(m_pPage->findChild<QWidget*>(gIdName(IDC_KALIBR_LOW))->isEnabledTo(m_pPage.get()));
  EXPECT_TRUE(m_pPage->StatusLabel()->GetText().isEmpty());
}

TEST_F(KalibrPageTest, ZeroSettingAcceptedByTheOperatorReachesTheMeter) {
  OpenWithPage();
  m_Sim.SetContactClosed(true);
  m_Sim.SetFloat(114, 6.0f);  // the ADC code at zero flow
  m_Sim.SetFloat(400, 1.5f);  // the old zero offset
  Connect();
  m_pPage->OnCommand(ids::ID_KALIBR_ZERO);
  ASSERT_TRUE(gWaitFor([&] { return m_pDlg->m_Q8.m_bCalibrating.load() == 1; }, kConnectedLongMs));
  EXPECT_FALSE(m_pPage->CanLeave());
  // Enough stable samples: the tolerance count is full and the step the engine sets is shown.
  ASSERT_TRUE(gWaitFor(
      [&] { return m_pPage->ToleranceText()->text().toStdString() == "В допуске 5 из 5 точек"; }, kConnectedLongMs))
      << m_pPage->ToleranceText()->text().toStdString();
  EXPECT_EQ(Status(), "ВСЕ ЗНАЧЕНИЯ В ДОПУСКЕ");
  EXPECT_EQ(Commands(), (Offered{FALSE, FALSE, FALSE, TRUE}));
  EXPECT_GT(m_pPage->Graph()->GetCount(0), 0);
  gSaveScreenshot(m_pPage.get(), "calibration_page_collecting");

  m_pPage->OnCommand(ids::ID_KALIBR_EXECUTE);
  ASSERT_TRUE(gWaitFor([&] { return m_pDlg->m_Q8.m_bCalibrating.load() == 0 && Idle(); }, kConnectedLongMs));
  EXPECT_FLOAT_EQ(m_Sim.Float(400), 7.5f);
  EXPECT_EQ(WritesAt(400, 2), 1);
  ASSERT_FALSE(m_Boxes.boxes.empty());
  EXPECT_EQ(m_Boxes.boxes.front().caption, "Информация");
  EXPECT_TRUE(m_pPage->CanLeave());
  // Outside a calibration the step and the count are gone with the next poll.
  ASSERT_TRUE(gWaitFor([&] { return Status().empty() && m_pPage->ToleranceText()->text().isEmpty(); },
                       kConnectedLongMs))
      << Status();
}

TEST_F(KalibrPageTest, AutomaticModeNeverOffersExecute) {
  OpenWithPage();
  m_Sim.SetContactClosed(false);
  m_Sim.SetFloat(114, 6.0f);
  Connect();
  m_pPage->OnCommand(IDC_KALIBR_AUTO);
  // The contact is open: the engine asks for it and the page shows that step.
  ASSERT_TRUE(gWaitFor([&] { return Status() == "Не нажата кнопка ДОСТУП"; }, kConnectedLongMs)) << Status();
  m_Sim.SetContactClosed(true);
  ASSERT_TRUE(gWaitFor([&] { return m_pDlg->m_Q8.m_bStableEnough.load() == 1; }, kConnectedLongMs));
  EXPECT_FALSE(m_pPage->IsCommandEnabled(ids::ID_KALIBR_EXECUTE));
}

TEST_F(KalibrPageTest, StepTextsAndControlTexts) {
  OpenWithPage();
  CQ8& q8 = m_pDlg->m_Q8;
  struct {
    int calibrating;
    int step;
    const char* text;
  } rows[] = {{1, 5, "Установите расход для калибровки верхней точки"}, {1, 14, ""}, {0, 5, ""}};
  for (const auto& r : rows) {
    q8.m_bCalibrating.store(r.calibrating);
    q8.m_KalibrStep.store(r.step);
    m_pPage->OnKalibrStep();
    EXPECT_EQ(Status(), r.text) << r.step;
  }
  q8.m_bCalibrating.store(0);
  m_pPage->OnSetControlText(IDC_KALIBR_STATUS, "Проверка");
  EXPECT_EQ(Status(), "Проверка");
  m_pPage->OnSetControlText(IDC_TREND1, "+1   -0");
  EXPECT_EQ(m_pPage->Trend1()->text().toStdString(), "+1   -0");
  m_pPage->OnSetControlText(4242, "x");
}
