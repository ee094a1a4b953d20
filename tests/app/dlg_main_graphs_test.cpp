/*
 * Runs the graph side of the main window against a real CDlgMain opened in a scratch folder, with
 * message boxes recorded and the graph settings dialog answered by a hook. A stored kind travels
 * from the profile into m_GraphSettings and the engine's m_RefChannel when the window opens, and
 * SetupGraph() then carries the settings into the control. Profile values therefore have to be
 * written before Open(), and AnswerGraphDialog() needs an open window. The last test calls the
 * graph functions from worker threads while the test thread keeps serving the window.
 */
#include "app/dlg_main.h"

#include <thread>

#include <QComboBox>
#include <gtest/gtest.h>

#include "app/dlg_graph_settings.h"
#include "app/graph_ctrl.h"
#include "app/page_properties.h"
#include "app/page_tree_item.h"
#include "app/profile.h"
#include "app/q8cfg_app.h"
#include "res/ids.h"
#include "window_test_support.h"

namespace {

// A readings page as the graphs see it: a page with one graph control.
class CGraphPage : public CPageProperties {
 public:
  CGraphPage() {
    m_Graph.Create(QRect(0, 0, 400, 200), this, 1100);
  }
  void Activate(PageTreeItem*) override {}
  CGraphCtrl m_Graph;
};

QWidget* createGraphPage() { return new CGraphPage; }
QWidget* createPlainPage() { return new CPageProperties; }
const CPageClass kInfoClass = {"CDlgDeviceInfo", &CPageProperties::classCPageProperties, createPlainPage};
// Only this page class builds a graph, so Graph() has something to find under PageKind::Current;
// the information page stays plain.
const CPageClass kCurrentClass = {"CDlgCurrent", &CPageProperties::classCPageProperties, createGraphPage};

const QString kSection = QString::fromUtf8(kGraphSettingsSection);

// Answers the graph settings dialog: sets graph 1's kind and scale by their texts (empty: as
// they stand) and presses OK or Cancel; what the dialog showed is kept.
struct GraphDialogAnswer {
  const char* kind1 = "";
  const char* scale1 = "";
  int answer = IDOK;
  QString shownKind1;
  bool asked = false;
};

}  // namespace

class MainWindowGraphsTest : public ::testing::Test {
 protected:
  // Registration comes before Open(), because the window creates its pages through these classes
  // while it starts.
  void SetUp() override {
    gRegisterPageClass(&kInfoClass);
    gRegisterPageClass(&kCurrentClass);
  }
  // A test may end without a window, hence the null check. Closing precedes destruction so that
  // the window goes through its normal shutdown.
  void TearDown() override {
    if (m_pDlg) m_pDlg->close();
    m_pDlg.reset();
  }
  CDlgMain& Open() {
    m_pDlg = std::make_unique<CDlgMain>();
    theApp.Prepare(m_Folder.Path("Q8Cfg"), *m_pDlg);
    m_pDlg->OnInitDialog();
    m_pDlg->show();
    QApplication::processEvents();
    return *m_pDlg;
  }
  // The hook keeps the pointer, not a copy, so the answer must outlive the OnGraphProperties()
  // call that opens the dialog. Any other dialog is cancelled and leaves asked false.
  void AnswerGraphDialog(GraphDialogAnswer* a) {
    m_pDlg->m_ModalHook = [a](QDialog& d) {
      auto* dlg = dynamic_cast<CDlgGraphSettings*>(&d);
      if (dlg == nullptr) return IDCANCEL;
      a->asked = true;
      auto* kind = dlg->findChild<QComboBox*>(gIdName(ids::IDC_GRAPH1_TYPE));
      auto* scale = dlg->findChild<QComboBox*>(gIdName(ids::IDC_GRAPH1_SCALE));
      a->shownKind1 = kind->currentText();
      if (*a->kind1 != 0) kind->setCurrentIndex(kind->findText(QString::fromUtf8(a->kind1)));
      if (*a->scale1 != 0) scale->setCurrentIndex(scale->findText(QString::fromUtf8(a->scale1)));
      // The combo boxes are already changed here, so a Cancel answer tests that edited choices are
      // dropped.
      if (a->answer != IDOK) return a->answer;
      dlg->accept();
      // accept() may decline to close the dialog, so the answer is taken from the result it really
      // left.
      return dlg->result() == QDialog::Accepted ? IDOK : IDCANCEL;
    };
  }
  CGraphCtrl* Graph() { return m_pDlg->PageGraph(PageKind::Current); }

  // Members are destroyed in reverse order, so the folder outlasts the window that works in it.
  CScratchFolder m_Folder;
  CBoxRecorder m_Boxes;
  std::unique_ptr<CDlgMain> m_pDlg;
};

TEST_F(MainWindowGraphsTest, StartsFromTheDefaults) {
  CDlgMain& dlg = Open();
  EXPECT_EQ(dlg.m_GraphSettings.Type[0], 3);
  EXPECT_EQ(dlg.m_GraphSettings.Type[1], 1);
  EXPECT_EQ(dlg.m_GraphSettings.PointsCnt, 100);
  EXPECT_EQ(dlg.m_Q8.m_RefChannel.load(), 0);
  ASSERT_NE(Graph(), nullptr);
  dlg.SetupGraph(Graph());
  EXPECT_EQ(Graph()->GetTitleY(0), QString::fromUtf8("Расход эт.(м3/ч)"));
  EXPECT_EQ(Graph()->GetCapacity(), 100);
  EXPECT_FALSE(Graph()->IsSecondLineShown(1));
}

TEST_F(MainWindowGraphsTest, ReferenceChannelFollowsTheStoredGraph1) {
  // Kind 5 gives reference channel 2, while the default kind 3 gives channel 0: in both cases the
  // kind less 3.
  CProfile::WriteInt(kSection, "Type1", 5);
  EXPECT_EQ(Open().m_Q8.m_RefChannel.load(), 2);
}

TEST_F(MainWindowGraphsTest, NewKindIsSavedAndTheHistoryReplayed) {
  CDlgMain& dlg = Open();
  dlg.LoadGraphSettings();
  dlg.SetupGraph(Graph());
  // A planted point the engine's history does not hold: a count of 0 later proves that the graph
  // was cleared and refilled, not merely retitled.
  Graph()->AddPoint(0, 999, 999);
  ASSERT_EQ(Graph()->GetCount(0), 1);
  GraphDialogAnswer a;
  a.kind1 = "Расход эт.3";
  AnswerGraphDialog(&a);
  dlg.OnGraphProperties();
  ASSERT_TRUE(a.asked);
  EXPECT_TRUE(m_Boxes.boxes.empty());
  EXPECT_EQ(CProfile::GetInt(kSection, "Type1", 0), 5);
  EXPECT_EQ(dlg.m_Q8.m_RefChannel.load(), 2);
  EXPECT_EQ(Graph()->GetTitleY(0), QString::fromUtf8("Расход эт.доп.2(м3/ч)"));
  EXPECT_EQ(Graph()->GetCount(0), 0) << "replayed from the engine's empty history";
}

TEST_F(MainWindowGraphsTest, ScaleChangeKeepsThePlottedPoints) {
  CDlgMain& dlg = Open();
  dlg.LoadGraphSettings();
  dlg.SetupGraph(Graph());
  // The engine's history is empty, so a replay would drop this point; a count still at 1 shows
  // that a scale change does without one.
  Graph()->AddPoint(0, 50, 50);
  GraphDialogAnswer a;
  a.scale1 = "Среднее +-N%";
  AnswerGraphDialog(&a);
  dlg.OnGraphProperties();
  EXPECT_EQ(CProfile::GetInt(kSection, "Scale1", 0), kGraphScaleMean);
  EXPECT_EQ(Graph()->GetScaleMode(0), kGraphScaleMean);
  EXPECT_DOUBLE_EQ(Graph()->GetDeviation(0), 0.1);
  EXPECT_EQ(Graph()->GetCount(0), 1);
}

TEST_F(MainWindowGraphsTest, CancelChangesNothing) {
  CDlgMain& dlg = Open();
  GraphDialogAnswer a;
  a.kind1 = "Расход эт.4";
  a.answer = IDCANCEL;
  AnswerGraphDialog(&a);
  dlg.OnGraphProperties();
  ASSERT_TRUE(a.asked);
  // The key must be absent altogether: even writing back the unchanged default would fail here.
  EXPECT_FALSE(CProfile::Has(kSection, "Type1"));
  EXPECT_EQ(dlg.m_GraphSettings.Type[0], 3);
  EXPECT_EQ(dlg.m_Q8.m_RefChannel.load(), 0);
}

TEST_F(MainWindowGraphsTest, StoredKindOutsideTheTableOpensOnNone) {
  CProfile::WriteInt(kSection, "Type1", 40);
  CDlgMain& dlg = Open();
  GraphDialogAnswer a;
  a.answer = IDCANCEL;
  AnswerGraphDialog(&a);
  dlg.OnGraphProperties();
  EXPECT_EQ(a.shownKind1, QString::fromUtf8("нет")) << "no reference meters";
  // Until the dialog replaces it, the graph shows the stored kind as an error.
  dlg.SetupGraph(Graph());
  EXPECT_EQ(Graph()->GetTitleY(0), "error");
}

TEST_F(MainWindowGraphsTest, SamplesResetsAndReplaysAskedByTheWorker) {
  CDlgMain& dlg = Open();
  dlg.SetupGraph(Graph());
  SampleRecord sample;
  // Under the default kinds, 3 and 1, graph 1 plots m_RefFlow[0] and graph 2 plots m_Flow, so
  // different values reveal a mix-up.
  sample.m_RefFlow[0] = 4.5;
  sample.m_Flow = 2.5;
  dlg.AddGraphPoint(Graph(), &sample, TRUE);
  ASSERT_EQ(Graph()->GetCount(0), 1);
  EXPECT_DOUBLE_EQ(Graph()->ShownPoints(0).front().first, 4.5);
  EXPECT_DOUBLE_EQ(Graph()->ShownPoints(1).front().first, 2.5);

  std::atomic<bool> done{false};
  std::thread worker([&] {
    dlg.ResetPageGraph(PageKind::Current);
    dlg.ResetPageGraph(PageKind::Kalibr);  // no such page: nothing happens
    done = true;
  });
  // Waiting with gWaitFor() before join() lets the window thread go on serving calls; a bare
  // join() would block it while the worker may need it.
  EXPECT_TRUE(gWaitFor([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(Graph()->GetCount(0), 0);

  // Puts a point back after the reset, so that the replay has something to remove.
  dlg.AddGraphPoint(Graph(), &sample, FALSE);
  // Cleared before the second thread starts, otherwise the next wait would end at once on the
  // first worker's flag.
  done = false;
  std::thread replay([&] {
    dlg.RequestGraphReplay();
    done = true;
  });
  EXPECT_TRUE(gWaitFor([&] { return done.load(); }));
  replay.join();
  EXPECT_EQ(Graph()->GetCount(0), 0) << "the history is empty";
  gSaveScreenshot(Graph(), "main_window_graph");
}
