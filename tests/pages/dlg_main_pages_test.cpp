// The main window with the real section pages in its tree: the engine finds each page by its kind,
// reads the debug page's ranges through the window, and the F10 command forgets the password.

#include <atomic>
#include <thread>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>

#include "app/dlg_password.h"
#include "app/page_class.h"
#include "app/profile.h"
#include "app/tunes_settings.h"
#include "connected_main.h"
#include "pages/dlg_debug.h"

namespace {

constexpr const char* kDevFile =
    "PARAM=Расход ADDRESS=118 TYPE=FLOAT ACCESS=RO\r\n"
    "PARAM=Смещение ADDRESS=1010 TYPE=SLONG ACCESS=RO\r\n"
    "PARAM=Уставка ADDRESS=1500 TYPE=SLONG ACCESS=RW\r\n";

class MainWindowPagesTest : public ConnectedMainTest {
 protected:
  // Adds a section of the page class to the window's tree, as a section table row naming it would.
  void AddSection(const char* pageClass, const char* text) {
    auto* item = new PageTreeItem;
    item->m_szText = text;
    item->m_pPageClass = gPageClass(pageClass);
    item->m_pOwnerCell = std::make_unique<CDlgMain*>(m_pDlg.get());
    m_pDlg->AddPage(item);
  }

  void OpenWithSections() {
    WriteFile("ParametersDev.txt", kDevFile);
    Open();
    AddSection("CDlgDebug", "Отладка");
    AddSection("CDlgGroupWrite", "Групповая запись");
    m_pDlg->BindPages();
  }

  // Selects the section of the page class in the tree, as the user's click does.
  void SelectSection(const char* pageClass) {
    PageTreeItem* item = m_pDlg->FindItem(gPageClass(pageClass));
    ASSERT_NE(item, nullptr) << pageClass;
    m_pDlg->findChild<QTreeWidget*>(gIdName(ids::IDC_SECTION_TREE))->setCurrentItem(item->m_hItem);
  }
  QAction* ToolAction(int id) { return m_pDlg->ToolBar()->findChild<QAction*>(gIdName(id)); }
  void ClickToolButton(int id) {
    QTest::mouseClick(m_pDlg->ToolBar()->widgetForAction(ToolAction(id)), Qt::LeftButton);
  }

  // Calls from a thread of its own, as the worker does, while this thread serves the window.
  template <typename Fn>
  void FromWorker(Fn fn) {
    std::atomic<bool> done{false};
    std::thread worker([&] {
      fn();
      done = true;
    });
    const bool finished = gWaitFor([&] { return done.load(); }, kConnectedLongMs);
    if (!finished) m_pDlg->close();
    worker.join();
    ASSERT_TRUE(finished);
  }
};

}  // namespace

TEST_F(MainWindowPagesTest, EveryPageKindIsFoundByTheEngine) {
  OpenWithSections();
  struct {
    PageKind kind;
    const char* pageClass;
  } rows[] = {{PageKind::Debug, "CDlgDebug"}, {PageKind::GroupWrite, "CDlgGroupWrite"}};
  for (const auto& r : rows) {
    QWidget* page = m_pDlg->FindPage(gPageClass(r.pageClass));
    ASSERT_NE(page, nullptr) << r.pageClass;
    bool has = false;
    PageKind kind = PageKind::None;
    FromWorker([&] {
      has = m_pDlg->HasPage(r.kind);
      kind = m_pDlg->GetPageKind(page);
    });
    EXPECT_TRUE(has) << r.pageClass;
    EXPECT_EQ(kind, r.kind) << r.pageClass;
  }
}

// The window's own answer, not the test window's stand-in: the ranges the debug page computed.
TEST_F(MainWindowPagesTest, DebugPageInfoIsThePagesOwn) {
  OpenWithSections();
  auto* page = qobject_cast<CDlgDebug*>(m_pDlg->FindPage(gPageClass("CDlgDebug")));
  ASSERT_NE(page, nullptr);
  const DebugPageInfo expected = page->GetDebugPageInfo();
  ASSERT_TRUE(expected.exists);
  ASSERT_GT(expected.readCount1, 0);
  ASSERT_GT(expected.readCount2, 0);
  DebugPageInfo got;
  FromWorker([&] { got = m_pDlg->CDlgMain::GetDebugPageInfo(); });
  EXPECT_TRUE(got.exists);
  EXPECT_EQ(got.writableRegisters, expected.writableRegisters);
  EXPECT_EQ(got.readCount1, expected.readCount1);
  EXPECT_EQ(got.readStart2, expected.readStart2);
  EXPECT_EQ(got.readCount2, expected.readCount2);
}

TEST_F(MainWindowPagesTest, NoDebugPageNoRanges) {
  Open();
  DebugPageInfo got;
  got.exists = true;
  FromWorker([&] { got = m_pDlg->CDlgMain::GetDebugPageInfo(); });
  EXPECT_FALSE(got.exists);
  EXPECT_EQ(got.readCount1, 0);
  EXPECT_EQ(got.readCount2, 0);
}

// F10 resets the meter's level and forgets the password, so the next protected write asks again.
TEST_F(MainWindowPagesTest, ResetAccessLevelForgetsThePassword) {
  m_Sim.SetPassword("Pw42");
  m_Sim.SetAccessLevel(0);
  Open();
  Connect();
  // The worker's prompt runs its own modal loop on this thread, so the user is played by a timer.
  int prompts = 0;
  QTimer user;
  QObject::connect(&user, &QTimer::timeout, [&] {
    auto* prompt = qobject_cast<CDlgPassword*>(QApplication::activeModalWidget());
    if (prompt == nullptr) return;
    ++prompts;
    QTest::keyClicks(prompt->findChild<QLineEdit*>(gIdName(ids::IDC_PASSWORD_EDIT)), "Pw42");
    prompt->findChild<QPushButton*>(gIdName(ids::IDOK_BUTTON))->click();
  });
  user.start(10);
  EditValues values;
  values.SetRegister(410, 7);
  m_pDlg->m_Q8.WriteParam(nullptr, 29, values);
  ASSERT_TRUE(gWaitFor([&] { return m_Sim.Register(410) == 7 && Idle(); }, kConnectedLongMs));
  ASSERT_TRUE(m_pDlg->m_Q8.HasPassword());
  ASSERT_EQ(prompts, 1);

  m_pDlg->activateWindow();
  QApplication::processEvents();
  m_pDlg->UpdateCommandStates();
  QTest::keyClick(m_pDlg.get(), Qt::Key_F10);
  EXPECT_FALSE(m_pDlg->m_Q8.HasPassword());
  ASSERT_TRUE(gWaitFor([&] { return Idle(); }, kConnectedLongMs));
  const int promptsBefore = prompts;

  m_Sim.SetAccessLevel(0);
  values.SetRegister(410, 8);
  m_pDlg->m_Q8.WriteParam(nullptr, 29, values);
  ASSERT_TRUE(gWaitFor([&] { return m_Sim.Register(410) == 8 && Idle(); }, kConnectedLongMs));
  EXPECT_EQ(prompts, promptsBefore + 1);
}

// The calibration section driven from the toolbar, as the operator does: "Нуль" starts, and
// "Выполнить" is offered as soon as the engine reports enough stable samples, so the point is
// accepted and reaches the meter.
TEST_F(MainWindowPagesTest, ToolbarAcceptsAPointOnceTheReadingsAreStable) {
  // Below the firmware from which the zero offset also needs the electronic key.
  m_Sim.SetFirmwareVersion(0x300);
  m_Sim.SetContactClosed(true);
  m_Sim.SetFloat(114, 6.0f);  // the ADC code at zero flow
  m_Sim.SetFloat(400, 1.5f);  // the old zero offset
  const QString tunes = QString::fromUtf8(kTunesSection);
  CProfile::WriteInt(tunes, QStringLiteral("KalibrGoodPointsCnt"), 5);
  CProfile::WriteInt(tunes, QStringLiteral("ReadCurrentPeriod"), 20);
  Open();
  AddSection("CDlgKalibr3", "Калибровка");
  m_pDlg->BindPages();
  Connect();
  SelectSection("CDlgKalibr3");
  QAction* zero = ToolAction(ids::ID_KALIBR_ZERO);
  QAction* execute = ToolAction(ids::ID_KALIBR_EXECUTE);
  ASSERT_TRUE(zero->isVisible());
  ASSERT_TRUE(zero->isEnabled());
  EXPECT_FALSE(execute->isEnabled());

  ClickToolButton(ids::ID_KALIBR_ZERO);
  ASSERT_TRUE(gWaitFor([&] { return execute->isEnabled(); }, kConnectedLongMs));
  EXPECT_EQ(m_pDlg->m_Q8.m_bStableEnough.load(), 1);
  EXPECT_FALSE(zero->isEnabled());
  ClickToolButton(ids::ID_KALIBR_EXECUTE);
  ASSERT_TRUE(gWaitFor([&] { return m_pDlg->m_Q8.m_bCalibrating.load() == 0 && Idle(); }, kConnectedLongMs));
  EXPECT_FLOAT_EQ(m_Sim.Float(400), 7.5f);
  EXPECT_EQ(WritesAt(400, 2), 1);
  EXPECT_TRUE(gWaitFor([&] { return zero->isEnabled() && !execute->isEnabled(); }, kConnectedLongMs));
}
