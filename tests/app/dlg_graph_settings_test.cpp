/*
 * Checks the dialog that sets what two graphs show and how each is scaled. The settings and the
 * names of the kinds must be in place before OnInitDialog, which builds the lists and fills the
 * fields from them. OK then either reports a refusal in a message box and leaves the dialog open,
 * or closes it with the entries written back to m_GraphSettings. The tests read the controls, the
 * recorded boxes and those settings.
 */
#include "app/dlg_graph_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "app/graph_ctrl.h"
#include "app/window_test_support.h"
#include "res/ids.h"

namespace {

// Expected when graph 2 is to follow the scale of graph 1 but the two do not show matching
// quantities.
constexpr const char* kSlaveText =
    "Режим \"Ведомый\" может быть использован только при отображении одинаковых величин!";

}  // namespace

// Holds a prepared dialog that is not yet filled, so a test can still change the settings or names
// before it calls Open.
class DlgGraphSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GraphSettings& gs = dlg.m_GraphSettings;
    // Types are codes of kinds, not positions in a box: 3 is the first numbered flow, which is
    // entry 1 in the list of graph 1.
    gs.Type[0] = 3;
    gs.Type[1] = 1;
    gs.MinVal[0] = gs.MinVal[1] = 1.0;
    gs.MaxVal[0] = gs.MaxVal[1] = 100.0;
    gs.ProcVal[0] = gs.ProcVal[1] = 10.0;
    gs.PointsCnt = 100;
    // Fills the kind names in the dialog. The one temperature passed here becomes kind 8, the last
    // entry in the box of graph 1.
    gPrepareGraphDialog(gs, dlg.m_strKindNames, {{"Темп.", 200, 0}}, TRUE);
  }
  void Open() {
    dlg.OnInitDialog();
    dlg.show();
  }
  template <class T>
  T* Control(int id) {
    T* w = dlg.findChild<T*>(gIdName(id));
    EXPECT_NE(w, nullptr) << id;
    return w;
  }
  // A control of graph 2 has the id of its twin in graph 1 plus a fixed offset, so graph is 0 or 1
  // in these helpers.
  QComboBox* Type(int graph) { return Control<QComboBox>(ids::IDC_GRAPH1_TYPE + graph * ids::kGraph2IdOffset); }
  QComboBox* Scale(int graph) { return Control<QComboBox>(ids::IDC_GRAPH1_SCALE + graph * ids::kGraph2IdOffset); }
  QLineEdit* Edit(int graph1Id, int graph) { return Control<QLineEdit>(graph1Id + graph * ids::kGraph2IdOffset); }
  void Choose(QComboBox* box, const char* text) {
    const int i = box->findText(QString::fromUtf8(text));
    // A failed ASSERT leaves this helper but not the test that called it, which goes on with the
    // box unchanged.
    ASSERT_GE(i, 0) << text;
    box->setCurrentIndex(i);
  }
  // OK as the user presses it: true when the dialog closed.
  bool PressOk() {
    QTest::mouseClick(Control<QPushButton>(ids::IDOK_BUTTON), Qt::LeftButton);
    return dlg.result() == QDialog::Accepted && !dlg.isVisible();
  }

  // The dialog is declared last and so destroyed first, while the folder and the recorder still
  // exist.
  CScratchFolder folder;
  CBoxRecorder boxes;
  CDlgGraphSettings dlg;
};

TEST_F(DlgGraphSettingsTest, OpensOnTheStoredChoices) {
  Open();
  gSaveScreenshot(&dlg, "dlg_graph_settings");
  QStringList graph1;
  for (int i = 0; i < Type(0)->count(); ++i) graph1 << Type(0)->itemText(i);
  EXPECT_EQ(graph1.join("|"), QString::fromUtf8("нет|Расход эт.1|Расход эт.2|Расход эт.3|Расход эт.4|Ток индуктора|Темп."));
  EXPECT_EQ(Type(0)->currentText(), QString::fromUtf8("Расход эт.1"));
  EXPECT_EQ(Type(1)->currentText(), QString::fromUtf8("Расход"));
  EXPECT_EQ(Scale(1)->count(), 4);
  EXPECT_EQ(Scale(0)->currentText(), QString::fromUtf8("Авто от min до max"));
  EXPECT_EQ(Edit(ids::IDC_GRAPH1_MAX, 0)->text(), "100.0");
  EXPECT_EQ(Edit(ids::IDC_GRAPH1_MIN, 1)->text(), "1.0");
  EXPECT_EQ(Control<QLineEdit>(ids::IDC_GRAPH_POINTS)->text(), "100");
  EXPECT_FALSE(Control<QCheckBox>(ids::IDC_GRAPH_PERIOD_CHECK)->isVisible());
  EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("Графики"));
}

TEST_F(DlgGraphSettingsTest, ScaleModeEnablesItsFields) {
  Open();
  // Fixed limits need the minimum and maximum, the mean needs the percentage, and the other two
  // modes need none of them. The rows run on the same open dialog, so they also show that a mode
  // switches off the fields of the one before it.
  struct { const char* mode; bool limits, deviation; } rows[] = {
      {"Заданные пределы", true, false},
      {"Среднее +-N%", false, true},
      {"Ведомый", false, false},
      {"Авто от min до max", false, false},
  };
  for (const auto& r : rows) {
    for (int graph = 0; graph < 2; ++graph) {
      Choose(Scale(graph), r.mode);
      EXPECT_EQ(Edit(ids::IDC_GRAPH1_MIN, graph)->isEnabled(), r.limits) << r.mode << graph;
      EXPECT_EQ(Edit(ids::IDC_GRAPH1_MAX, graph)->isEnabled(), r.limits) << r.mode << graph;
      EXPECT_EQ(Edit(ids::IDC_GRAPH1_PROC, graph)->isEnabled(), r.deviation) << r.mode << graph;
    }
  }
}

TEST_F(DlgGraphSettingsTest, ChecksOfOk) {
  // Quantities match by group, not by name: a numbered flow or the temperature goes with the flow,
  // and the inductor current goes with the ADC. No graph at all in place of graph 1 does not
  // match. The last row pairs a flow with the ADC and still closes, because there graph 1 is the
  // follower.
  struct Row {
    const char* kind1;
    const char* scale1;
    const char* kind2;
    const char* scale2;
    const char* refusal;  // null: the dialog closes
  } rows[] = {
      {"нет", "Авто от min до max", "нет", "Авто от min до max", "Выберите не менее одного графика"},
      {"Расход эт.1", "Авто от min до max", "АЦП", "Ведомый", kSlaveText},
      {"нет", "Авто от min до max", "Расход", "Ведомый", kSlaveText},
      {"Расход эт.1", "Авто от min до max", "Расход", "Ведомый", nullptr},
      {"Ток индуктора", "Авто от min до max", "АЦП", "Ведомый", nullptr},
      {"Темп.", "Авто от min до max", "Расход", "Ведомый", nullptr},
      {"Расход эт.2", "Ведомый", "АЦП", "Авто от min до max", nullptr},
  };
  for (const Row& r : rows) {
    // A new dialog for each row, so that no choice or result is carried over from the row before.
    CDlgGraphSettings one;
    one.m_GraphSettings = dlg.m_GraphSettings;
    for (int k = 0; k < kGraphKindCount; ++k) one.m_strKindNames[k] = dlg.m_strKindNames[k];
    one.OnInitDialog();
    one.show();
    auto choose = [&](int id, const char* text) {
      auto* box = one.findChild<QComboBox*>(gIdName(id));
      // A text that is not in the box gives -1, which clears the choice and is caught by the check
      // below.
      box->setCurrentIndex(box->findText(QString::fromUtf8(text)));
      ASSERT_GE(box->currentIndex(), 0) << text;
    };
    choose(ids::IDC_GRAPH1_TYPE, r.kind1);
    choose(ids::IDC_GRAPH1_SCALE, r.scale1);
    choose(ids::IDC_GRAPH1_TYPE + ids::kGraph2IdOffset, r.kind2);
    choose(ids::IDC_GRAPH1_SCALE + ids::kGraph2IdOffset, r.scale2);
    // Leaves only the boxes of this row to be counted.
    boxes.boxes.clear();
    one.accept();
    const std::string row = std::string(r.kind1) + " / " + r.kind2 + " " + r.scale2;
    if (r.refusal == nullptr) {
      EXPECT_TRUE(boxes.boxes.empty()) << row;
      EXPECT_EQ(one.result(), QDialog::Accepted) << row;
      continue;
    }
    ASSERT_EQ(boxes.boxes.size(), 1u) << row;
    EXPECT_EQ(boxes.boxes[0].text, r.refusal) << row;
    EXPECT_EQ(boxes.boxes[0].caption, "Информация");
    EXPECT_EQ(boxes.boxes[0].type, MB_OK | MB_ICONINFORMATION);
    EXPECT_TRUE(one.isVisible()) << row << ": the dialog stays open";
  }
}

TEST_F(DlgGraphSettingsTest, KindNotOfferedOpensWithoutAChoice) {
  dlg.m_GraphSettings.Type[1] = 3;  // graph 2 does not offer reference flow 1
  Open();
  // A stored kind that the box lacks shows as no choice, and OK asks for one instead of falling
  // back to some entry. The same dialog closes once a kind is chosen.
  EXPECT_EQ(Type(1)->currentIndex(), -1);
  EXPECT_FALSE(PressOk());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Не выбран тип графика 2");
  Choose(Type(1), "Расход");
  EXPECT_TRUE(PressOk());
}

TEST_F(DlgGraphSettingsTest, ScaleOutsideTheListMustBeChosen) {
  // The box has four modes, so 9 matches none and the user has to pick one.
  dlg.m_GraphSettings.Scale[0] = 9;
  Open();
  EXPECT_EQ(Scale(0)->currentIndex(), -1);
  EXPECT_FALSE(PressOk());
  ASSERT_EQ(boxes.boxes.size(), 1u);
  EXPECT_EQ(boxes.boxes[0].text, "Не выбран масштаб для графика 1");
}

TEST_F(DlgGraphSettingsTest, OkHandsBackWhatWasEntered) {
  Open();
  Choose(Type(0), "Темп.");
  Choose(Type(1), "АЦП");
  Choose(Scale(0), "Заданные пределы");
  Choose(Scale(1), "Среднее +-N%");
  Edit(ids::IDC_GRAPH1_MIN, 0)->setText("-3.5");
  Edit(ids::IDC_GRAPH1_MAX, 0)->setText("250.25");
  Edit(ids::IDC_GRAPH1_PROC, 1)->setText("7.5");
  Control<QLineEdit>(ids::IDC_GRAPH_POINTS)->setText("250");
  ASSERT_TRUE(PressOk());
  const GraphSettings& gs = dlg.m_GraphSettings;
  // The temperature is entry 6 in the box but is stored under its code, 8.
  EXPECT_EQ(gs.Type[0], 8);
  EXPECT_EQ(gs.Type[1], 2);
  EXPECT_EQ(gs.Scale[0], kGraphScaleFixed);
  EXPECT_EQ(gs.Scale[1], kGraphScaleMean);
  EXPECT_DOUBLE_EQ(gs.MinVal[0], -3.5);
  EXPECT_DOUBLE_EQ(gs.MaxVal[0], 250.25);
  EXPECT_DOUBLE_EQ(gs.ProcVal[1], 7.5);
  EXPECT_EQ(gs.PointsCnt, 250);
}

TEST_F(DlgGraphSettingsTest, FieldsKeepOnlyWhatTheyAccept) {
  Open();
  // Wrong keys are skipped and typing goes on. In "3x-4." the minus is refused because it does not
  // come first, while the point at the end stays. The number of points drops the z and then stops
  // at six digits.
  struct { int id; const char* typed; const char* kept; } rows[] = {
      {ids::IDC_GRAPH1_MIN, "-1a2.5b", "-12.5"},
      {ids::IDC_GRAPH1_MAX + ids::kGraph2IdOffset, "3x-4.", "34."},
      {ids::IDC_GRAPH_POINTS, "12z3456789", "123456"},
  };
  for (const auto& r : rows) {
    QLineEdit* edit = Control<QLineEdit>(r.id);
    // Under the automatic scale the limit fields are disabled, and a disabled field takes no keys.
    edit->setEnabled(true);
    edit->clear();
    QTest::keyClicks(edit, r.typed);
    EXPECT_EQ(edit->text(), r.kept) << r.typed;
  }
}

TEST_F(DlgGraphSettingsTest, NamelessKindIsListedAsError) {
  // Kind 8 is the temperature named in SetUp. With its name gone the entry is still listed in the
  // same last place, under a substitute text.
  dlg.m_strKindNames[8].clear();
  Open();
  EXPECT_EQ(Type(0)->itemText(Type(0)->count() - 1), "error");
}
