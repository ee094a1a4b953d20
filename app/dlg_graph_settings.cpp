/*
 * Builds and runs the modal dialog that edits a copy of the settings of both graphs. The
 * constructor creates every control, and DoModal fills them from m_GraphSettings and enters the
 * modal loop. While the dialog is open, a change of scale mode runs UpdateControls, which enables
 * only the fields that mode uses. OK and Enter reach OnOK through the accept override; it reads
 * the controls back into the copy and closes the dialog only if every check passes. m_ListMap and
 * m_ListCount tie the two directions together: filling writes them and reading back relies on
 * them.
 */
#include "app/dlg_graph_settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/edit_filters.h"
#include "app/graph_ctrl.h"
#include "app/message_box.h"
#include "common/str_format.h"
#include "common/text_tables.h"
#include "res/ids.h"

namespace {

constexpr const char* kCaption = "Графики";
constexpr const char* kDigits = "0123456789";

// Kinds that measure a flow; a slave graph must show the same class of value as graph 1.
bool isFlowKind(int kind) { return kind == kGraphKindFlow || (kind >= kGraphKindRefFlow1 && kind <= kGraphKindRefFlow4); }

}  // namespace

CDlgGraphSettings::CDlgGraphSettings(QWidget* parent) : QDialog(parent) {
  setObjectName(gIdName(ids::IDD_GRAPH_SETTINGS));
  setWindowTitle(QString::fromUtf8(kCaption));
  // Only the kinds below kGraphKindFirstDebug get a name here; the names of the rest stay empty
  // until the caller sets them.
  for (int kind = 0; kind < kGraphKindFirstDebug; ++kind) m_strKindNames[kind] = gGraphKindNames[kind];

  auto* groups = new QHBoxLayout;
  for (int graph = 0; graph < kGraphCount; ++graph) groups->addWidget(CreateGraphGroup(graph));

  auto* bottom = new QFormLayout;
  m_pPoints = new QLineEdit(this);
  m_pPoints->setObjectName(gIdName(ids::IDC_GRAPH_POINTS));
  bottom->addRow(QString::fromUtf8("Кол-во отсчетов на графике:"), m_pPoints);
  m_pPeriodCheck = new QCheckBox(QString::fromUtf8("Обновлять с периодом (мс):"), this);
  m_pPeriodCheck->setObjectName(gIdName(ids::IDC_GRAPH_PERIOD_CHECK));
  bottom->addRow(m_pPeriodCheck);
  connect(m_pPoints, &QLineEdit::textChanged, this, [this] {
    int value = 0;
    FilterIntEdit(m_pPoints, value, 10, kDigits, kGraphPointsDigits);
  });

  auto* buttons = new QDialogButtonBox(Qt::Horizontal, this);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(gIdName(ids::IDOK_BUTTON));
  ok->setDefault(true);
  QPushButton* cancel = buttons->addButton(QString::fromUtf8("Отмена"), QDialogButtonBox::RejectRole);
  cancel->setObjectName(gIdName(ids::IDCANCEL_BUTTON));
  connect(buttons, &QDialogButtonBox::accepted, this, &CDlgGraphSettings::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CDlgGraphSettings::reject);

  auto* column = new QVBoxLayout(this);
  column->addLayout(groups);
  column->addLayout(bottom);
  column->addWidget(buttons);
}

QWidget* CDlgGraphSettings::CreateGraphGroup(int graph) {
  auto* group = new QGroupBox(QString::fromUtf8(graph == 0 ? "График 1" : "График 2"), this);
  // Graph 2 reuses graph 1's ids shifted by the offset, so its minimum field is 1052 + 5 = 1057.
  const int offset = graph * ids::kGraph2IdOffset;
  GraphControls& c = m_Controls[graph];
  c.type = new QComboBox(group);
  c.type->setObjectName(gIdName(ids::IDC_GRAPH1_TYPE + offset));
  c.scale = new QComboBox(group);
  c.scale->setObjectName(gIdName(ids::IDC_GRAPH1_SCALE + offset));
  c.min = new QLineEdit(group);
  c.min->setObjectName(gIdName(ids::IDC_GRAPH1_MIN + offset));
  c.max = new QLineEdit(group);
  c.max->setObjectName(gIdName(ids::IDC_GRAPH1_MAX + offset));
  c.proc = new QLineEdit(group);
  c.proc->setObjectName(gIdName(ids::IDC_GRAPH1_PROC + offset));
  auto* form = new QFormLayout(group);
  form->addRow(QString::fromUtf8("Тип графика:"), c.type);
  form->addRow(QString::fromUtf8("Масштаб:"), c.scale);
  form->addRow(QString::fromUtf8("Мин. значение:"), c.min);
  form->addRow(QString::fromUtf8("Макс. значение:"), c.max);
  form->addRow(QString::fromUtf8("Диап.отклон. (%):"), c.proc);
  // UpdateControls walks the controls of both graphs, so no scale selection may change until both
  // groups exist. The constructor only builds the groups; the lists are filled later, in
  // OnInitDialog.
  connect(c.scale, &QComboBox::currentIndexChanged, this, &CDlgGraphSettings::UpdateControls);
  for (QLineEdit* edit : {c.min, c.max, c.proc})
    connect(edit, &QLineEdit::textChanged, this, [edit] { FilterRealField(edit, kGraphRealRange); });
  return group;
}

BOOL CDlgGraphSettings::OnInitDialog() {
  for (int graph = 0; graph < kGraphCount; ++graph) FillGraphControls(graph);
  m_pPeriodCheck->hide();
  m_pPoints->setText(QString::number(m_GraphSettings.PointsCnt));
  UpdateControls();
  return TRUE;
}

int CDlgGraphSettings::DoModal() {
  OnInitDialog();
  return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Lists only the kinds offered for this graph and records which kind each entry stands for. With
// kinds 0, 1 and 3 offered, the entries 0, 1, 2 map to 0, 1, 3, and a stored type of 3 selects
// entry 2.
void CDlgGraphSettings::FillGraphControls(int graph) {
  GraphControls& c = m_Controls[graph];
  const GraphSettings& gs = m_GraphSettings;
  c.type->clear();
  m_ListCount[graph] = 0;
  int selected = -1;
  for (int kind = 0; kind < kGraphKindCount; ++kind) {
    if (gs.Offered[graph][kind] == 0) continue;
    const int entry = m_ListCount[graph]++;
    m_ListMap[graph][entry] = kind;
    const std::string& name = m_strKindNames[kind];
    c.type->addItem(QString::fromStdString(name.empty() ? kGraphErrorTitle : name));
    if (kind == gs.Type[graph]) selected = entry;
  }
  // Qt selects the first item added to an empty combo box, so the index is set even when it is -1.
  // A stored type that is not offered thus shows as no choice, and OK asks for one.
  c.type->setCurrentIndex(selected);
  c.scale->clear();
  // The entries follow the order of the mode names, so a list index is the scale mode itself and
  // needs no map.
  for (const char* name : gGraphScaleModeNames) c.scale->addItem(QString::fromUtf8(name));
  // A stored mode outside the list leaves it without a selection, which OK then refuses.
  c.scale->setCurrentIndex(gs.Scale[graph] >= 0 && gs.Scale[graph] < c.scale->count() ? gs.Scale[graph] : -1);
  c.max->setText(gRealFieldText(gs.MaxVal[graph]));
  c.min->setText(gRealFieldText(gs.MinVal[graph]));
  c.proc->setText(gRealFieldText(gs.ProcVal[graph]));
}

void CDlgGraphSettings::UpdateControls() {
  for (GraphControls& c : m_Controls) {
    bool limits = false, deviation = false;
    switch (c.scale->currentIndex()) {
      case kGraphScaleAuto:
      case kGraphScaleSlave:
        break;
      case kGraphScaleFixed:
        limits = true;
        break;
      case kGraphScaleMean:
        deviation = true;
        break;
      default:
        // Without a selection, as while the list is being refilled, this graph's fields keep their
        // state and the loop goes on to the next graph.
        continue;
    }
    c.min->setEnabled(limits);
    c.max->setEnabled(limits);
    c.proc->setEnabled(deviation);
  }
}

// Only shows the box; the dialog stays open because the callers return without accepting.
void CDlgGraphSettings::Refuse(const std::string& text) {
  gMessageBox(this, text, kCaptionInfo, MB_OK | MB_ICONINFORMATION);
}

// Writes straight into m_GraphSettings, so values taken before a refusal stay in the copy. The
// copy is known to have passed the checks only after IDOK.
bool CDlgGraphSettings::TakeGraphControls(int graph) {
  GraphControls& c = m_Controls[graph];
  GraphSettings& gs = m_GraphSettings;
  const int entry = c.type->currentIndex();
  if (entry < 0 || entry >= m_ListCount[graph]) {
    Refuse(gFormat("Не выбран тип графика %d", graph + 1));
    return false;
  }
  gs.Type[graph] = m_ListMap[graph][entry];
  if (c.scale->currentIndex() < 0) {
    Refuse(gFormat("Не выбран масштаб для графика %d", graph + 1));
    return false;
  }
  gs.Scale[graph] = c.scale->currentIndex();
  // All three numbers are read whatever the mode, so values in disabled fields are kept too.
  gs.MaxVal[graph] = gAtof(c.max->text().toStdString());
  gs.MinVal[graph] = gAtof(c.min->text().toStdString());
  gs.ProcVal[graph] = gAtof(c.proc->text().toStdString());
  return true;
}

void CDlgGraphSettings::OnOK() {
  for (int graph = 0; graph < kGraphCount; ++graph)
    if (!TakeGraphControls(graph)) return;
  GraphSettings& gs = m_GraphSettings;
  gs.PointsCnt = gAtoi(m_pPoints->text().toStdString());
  // The checks from here on compare the two graphs, so they run after both have been read.
  if (gs.Type[0] == kGraphKindNone && gs.Type[1] == kGraphKindNone) {
    Refuse("Выберите не менее одного графика");
    return;
  }
  // Kinds are sorted only into flow and not flow: kGraphKindRefFlow2 beside kGraphKindFlow passes,
  // kGraphKindNone beside kGraphKindFlow is refused. A debug kind on graph 1 skips the check.
  if (gs.Scale[1] == kGraphScaleSlave && gs.Type[0] < kGraphKindFirstDebug &&
      isFlowKind(gs.Type[0]) != isFlowKind(gs.Type[1])) {
    Refuse(gFormat("Режим \"%s\" может быть использован только при отображении одинаковых величин!",
                   gGraphScaleModeNames[kGraphScaleSlave]));
    return;
  }
  // The base class is named because a plain accept() would come back into OnOK without end.
  QDialog::accept();
}

void CDlgGraphSettings::accept() { OnOK(); }
