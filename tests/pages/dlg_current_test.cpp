// The readings page in the main window, connected to the meter simulator: the eight lines from the
// meter's registers, each poll changing only what changed, the graph that grows with every poll,
// the graph settings it takes at activation, and what a disconnect leaves.

#include "pages/dlg_current.h"

#include <functional>
#include <set>
#include <utility>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QSettings>
#include <QTableWidget>
#include <QTreeWidget>

#include "app/dlg_graph_settings.h"
#include "app/graph_ctrl.h"
#include "common/format.h"
#include "connected_main.h"

namespace {

// Adds to the connected fixture the two steps these tests share: bringing the page up through the
// section tree, and reading its list as text.
class CurrentPageTest : public ConnectedMainTest {
 protected:
  // Goes through the tree, so the page is activated as it would be for a user. ASSERT macros
  // cannot be used in a function that returns a value, so a missing page gives nullptr and each
  // caller must check it. Call it again after the window is replaced, since each call opens a new
  // one.
  CDlgCurrent* OpenAndSelect() {
    Open();
    auto* page = qobject_cast<CDlgCurrent*>(m_pDlg->Page(PageKind::Current));
    EXPECT_NE(page, nullptr) << "the main window made no readings page";
    if (page == nullptr) return nullptr;
    for (const auto& item : m_pDlg->Items())
      if (item->m_pPageClass == &CDlgCurrent::classCDlgCurrent) m_pDlg->m_Tree->setCurrentItem(item->m_hItem);
    QApplication::processEvents();
    return page;
  }
  // Keys the values by label, so checks do not depend on line order. A line lacking either cell is
  // left out, and at() then throws for its label.
  static std::map<std::string, std::string> Lines(CDlgCurrent* page) {
    std::map<std::string, std::string> out;
    QTableWidget* list = page->List();
    for (int i = 0; i < list->rowCount(); ++i)
      if (list->item(i, 0) && list->item(i, 1))
        out[list->item(i, 0)->text().toStdString()] = list->item(i, 1)->text().toStdString();
    return out;
  }
};

}  // namespace

TEST_F(CurrentPageTest, LinesAndGraphFollowThePoll) {
  // The values are set before Connect, so the first poll already finds them. A float or dword
  // fills two 16-bit registers and a double four, so 104 to 107 and 108 to 111 hold the integrals
  // and 112 starts the next value.
  m_Sim.SetFloat(100, 12.5f);
  m_Sim.SetFloat(114, 3000.0f);
  m_Sim.SetDouble(104, 2.5e9);
  m_Sim.SetDouble(108, 1e9);
  // The operating times count minutes: 125 is 2 h 5 min, and 61 is 1 h 1 min.
  m_Sim.SetDword(112, 125);
  m_Sim.SetDword(116, 61);
  m_Sim.SetRegister(6, 0);  // no clock worth reading
  CDlgCurrent* page = OpenAndSelect();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->List()->rowCount(), 0);
  Connect();
  // Two points mean that at least two polls were plotted, so the trend text checked below has had
  // a pair of equal readings to compare.
  ASSERT_TRUE(gWaitFor([&] { return page->List()->rowCount() == 8 && page->Graph()->GetCount(0) >= 2; },
                       kConnectedLongMs));
  const std::map<std::string, std::string> lines = Lines(page);
  EXPECT_EQ(lines.at("Расход (м3/ч)"), gFormatNumber(12.5, 7, 16, FALSE));
  EXPECT_EQ(lines.at("Код АЦП"), gFormatNumber(3000, 7, 16, FALSE));
  EXPECT_EQ(lines.at("Интеграл + (м3)"), "2.500000e+09");
  EXPECT_EQ(lines.at("Интеграл - (м3)"), gFormatNumber(1e9, 7, 16, FALSE));
  EXPECT_EQ(lines.at("Дата/Время"), "---");
  EXPECT_EQ(lines.at("Время наработки (ч.:мин.)"), "2ч:5мин");
  EXPECT_EQ(lines.at("Время наработки при ошибке (ч.:мин.)"), "1ч:1мин");
  EXPECT_EQ(lines.count("Код ошибки"), 1u);
  // Frozen readings neither rise nor fall.
  EXPECT_EQ(page->Trend1()->text().toStdString(), "+0   -0");
  // Graph 2 plots the flow by default.
  const std::vector<GraphPoint> flow = page->Graph()->ShownPoints(1);
  // back() on an empty vector is undefined, so the test must stop here if nothing was plotted.
  ASSERT_FALSE(flow.empty());
  EXPECT_DOUBLE_EQ(flow.back().first, 12.5);
  gSaveScreenshot(m_pDlg.get(), "readings_page_connected");

  // Gone: the next notification empties the list, keeps the counters and plots nothing.
  Disconnect();
  // A text the frozen meter could not have produced: if the refresh reset or rewrote the counters,
  // it would be lost.
  page->Trend1()->setText(QStringLiteral("+3   -0"));
  const int points = page->Graph()->GetCount(0);
  page->OnRefreshRequest();
  EXPECT_EQ(page->List()->rowCount(), 0);
  EXPECT_EQ(page->Trend1()->text().toStdString(), "+3   -0");
  EXPECT_EQ(page->Graph()->GetCount(0), points);
}

// Each poll shows a value that changed and leaves the other cells alone: the model reports a change
// of that one cell only, no line is taken away or put back, and the line the user chose stays chosen.
TEST_F(CurrentPageTest, PollShowsWhatChangedAndLeavesTheRestAlone) {
  m_Sim.SetFloat(100, 12.5f);
  m_Sim.SetDouble(104, 1000.0);
  m_Sim.SetDword(112, 125);
  m_Sim.SetRegister(6, 0);  // no clock: the date line stays "---"
  CDlgCurrent* page = OpenAndSelect();
  ASSERT_NE(page, nullptr);
  Connect();
  QTableWidget* list = page->List();
  ASSERT_TRUE(gWaitFor([&] { return list->rowCount() == 8 && page->Graph()->GetCount(1) >= 2; }, kConnectedLongMs));
  list->setCurrentCell(3, 0);

  // Cells as (row, column). Being a set, it tells which cells were reported, not how often.
  std::set<std::pair<int, int>> changed;
  int linesMoved = 0;
  QAbstractItemModel* model = list->model();
  auto count = [&] { ++linesMoved; };
  // The signal gives the two corners of a block, both inclusive, so every cell between them is
  // recorded. The watching starts after the first fill, which would otherwise count as changes.
  QObject::connect(model, &QAbstractItemModel::dataChanged, page, [&](const QModelIndex& from, const QModelIndex& to) {
    for (int row = from.row(); row <= to.row(); ++row)
      for (int column = from.column(); column <= to.column(); ++column) changed.insert({row, column});
  });
  QObject::connect(model, &QAbstractItemModel::rowsRemoved, page, count);
  QObject::connect(model, &QAbstractItemModel::rowsInserted, page, count);
  QObject::connect(model, &QAbstractItemModel::modelReset, page, count);
  // Polls seen by the page: each adds a point to its graph after the list is refreshed.
  auto waitForPolls = [&](int polls) {
    // The target is relative to the present count: with 2 points plotted, waiting for 3 polls ends
    // at 5.
    const int until = page->Graph()->GetCount(1) + polls;
    return gWaitFor([&] { return page->Graph()->GetCount(1) >= until; }, kConnectedLongMs);
  };

  ASSERT_TRUE(waitForPolls(3));
  EXPECT_TRUE(changed.empty()) << changed.size() << " cells set again by polls that changed nothing";

  struct {
    const char* name;
    std::function<void(CMeterSim&)> change;
    int line;
    std::string shown;
  } rows[] = {
      {"flow", [](CMeterSim& sim) { sim.SetFloat(100, 20.25f); }, 0, gFormatNumber(20.25, 7, 16, FALSE)},
      {"integral +", [](CMeterSim& sim) { sim.SetDouble(104, 2.5e9); }, 2, "2.500000e+09"},
      {"operating time", [](CMeterSim& sim) { sim.SetDword(112, 61); }, 5, "1ч:1мин"},
  };
  for (const auto& r : rows) {
    // Changes of earlier rows stay in the meter, so the set is emptied to leave only what this row
    // causes.
    changed.clear();
    r.change(m_Sim);
    ASSERT_TRUE(gWaitFor([&] { return list->item(r.line, 1)->text().toStdString() == r.shown; }, kConnectedLongMs))
        << r.name << ": " << list->item(r.line, 1)->text().toStdString();
    // Two further polls give a late or needless change to another cell time to show up before the
    // set is compared.
    ASSERT_TRUE(waitForPolls(2)) << r.name;
    EXPECT_EQ(changed, (std::set<std::pair<int, int>>{{r.line, 1}})) << r.name;
  }
  EXPECT_EQ(linesMoved, 0);
  EXPECT_EQ(list->currentRow(), 3);
}

TEST_F(CurrentPageTest, ActivationTakesTheStoredGraphSettings) {
  struct {
    const char* name;
    int type1;  // -1: nothing stored
    const char* title1;
    int refChannel;
  } rows[] = {
      {"defaults", -1, "Расход эт.(м3/ч)", 0},
      {"reference flow 3", 5, "Расход эт.доп.2(м3/ч)", 2},
      {"coil current", 7, "Ток индуктора(мА)", 0},
  };
  for (const auto& r : rows) {
    QSettings profile("Norvik", "Q8Cfg");
    // Removing the whole group also drops what an earlier case or test stored for graph 2, whose
    // default title is checked below.
    profile.remove("Settings/CurrentGraph2");
    if (r.type1 >= 0) profile.setValue("Settings/CurrentGraph2/Type1", r.type1);
    // Written out before the window opens, because the page takes the settings when it is
    // activated.
    profile.sync();
    CDlgCurrent* page = OpenAndSelect();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Graph()->GetTitleY(0).toStdString(), r.title1) << r.name;
    EXPECT_EQ(page->Graph()->GetTitleY(1).toStdString(), "Расход (м3/ч)") << r.name;
    EXPECT_EQ(page->Graph()->GetCapacity() > 0, true) << r.name;
    // The kind chosen for graph 1 also selects the engine's reference channel: kind 5 gives
    // channel 2, while the default and kind 7 give 0.
    EXPECT_EQ(m_pDlg->m_Q8.m_RefChannel.load(), r.refChannel) << r.name;
    m_pDlg->close();
    // Without this, Open() would construct the next window while the old one still existed.
    m_pDlg.reset();
  }
}

TEST_F(CurrentPageTest, ListKeepsItsHeightAndTheGraphTakesTheRest) {
  CDlgCurrent* page = OpenAndSelect();
  ASSERT_NE(page, nullptr);
  auto* frame = page->findChild<QFrame*>(gIdName(IDC_GRAPH_FRAME));
  ASSERT_NE(frame, nullptr);
  const QRect list = page->List()->geometry();
  const QRect before = frame->geometry();
  // The distances are measured rather than written as numbers, so the test holds for any initial
  // layout.
  const int gap = page->Trend1()->geometry().top() - before.bottom();
  const int rightMargin = page->width() - page->Trend2()->geometry().right();
  page->resize(page->width() + 80, page->height() + 60);
  QApplication::processEvents();
  // adjusted() moves the left, top, right and bottom edges in turn. The list's right edge moves by
  // 80 and its height stays, while the frame below takes both the 80 and the 60.
  EXPECT_EQ(page->List()->geometry(), list.adjusted(0, 0, 80, 0));
  EXPECT_EQ(frame->geometry(), before.adjusted(0, 0, 80, 60));
  EXPECT_EQ(page->Graph()->geometry(), frame->geometry());
  EXPECT_EQ(page->Trend1()->geometry().top() - frame->geometry().bottom(), gap);
  EXPECT_EQ(page->width() - page->Trend2()->geometry().right(), rightMargin);
}

// A kind chosen with the graph settings command while the page is shown is plotted from the next
// poll on.
TEST_F(CurrentPageTest, NewGraphKindIsPlottedWithoutLeavingThePage) {
  m_Sim.SetFloat(100, 12.5f);
  m_Sim.SetFloat(114, 3000.0f);
  CDlgCurrent* page = OpenAndSelect();
  ASSERT_NE(page, nullptr);
  Connect();
  ASSERT_TRUE(gWaitFor([&] { return page->Graph()->GetCount(1) >= 1; }, kConnectedLongMs));
  bool asked = false;
  // Stands in for the user in the modal dialog. A dialog without the kind box of graph 2 is
  // cancelled and leaves asked false, which fails the test.
  m_pDlg->m_ModalHook = [&](QDialog& d) {
    // Controls of graph 2 carry the ids of graph 1 plus a fixed offset.
    auto* kind = d.findChild<QComboBox*>(gIdName(ids::IDC_GRAPH1_TYPE + ids::kGraph2IdOffset));
    if (kind == nullptr) return IDCANCEL;
    asked = true;
    kind->setCurrentIndex(kind->findText(QString::fromUtf8("АЦП")));
    d.accept();
    // The answer follows the dialog's own result, so if accept() did not end in Accepted, this
    // counts as a cancel.
    return d.result() == QDialog::Accepted ? IDOK : IDCANCEL;
  };
  m_pDlg->Command(ids::ID_GRAPH_PROPERTIES)->trigger();
  ASSERT_TRUE(asked);
  // Points plotted before the change hold the flow, 12.5, so only the newest one is compared. A
  // float holds 3000 exactly, which makes the equality test sound.
  ASSERT_TRUE(gWaitFor(
      [&] {
        const std::vector<GraphPoint> points = page->Graph()->ShownPoints(1);
        return !points.empty() && points.back().first == 3000.0;
      },
      kConnectedLongMs));
  EXPECT_EQ(page->Graph()->GetTitleY(1).toStdString(), "Код АЦП");
  // The choice must also reach the stored settings, from which a later activation takes it.
  EXPECT_EQ(QSettings("Norvik", "Q8Cfg").value("Settings/CurrentGraph2/Type2").toInt(), 2);
}
