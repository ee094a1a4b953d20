#include "pages/dlg_kalibr3.h"

#include <algorithm>

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "app/dialog_units.h"
#include "app/color_label.h"
#include "app/dlg_main.h"
#include "app/graph_ctrl.h"
#include "app/icon_button.h"
#include "app/page_tree_item.h"
#include "engine/calibration_math.h"
#include "pages/plain/current_lines.h"
#include "pages/page_graph.h"
#include "res/ids.h"

namespace {

// Made without a parent, so ownership falls to the caller.
QWidget* createKalibr3() { return new CDlgKalibr3; }

constexpr int kGraphNumber = 2;
constexpr int kIconSize = 32;
constexpr int kMarkSize = 12;
constexpr int kMarkTop = 2;
// Pixel offsets from the left edge of the marks' frame, unlike the dialog units below. With a size
// of 12 the marks cover 10 to 21, 30 to 41 and 50 to 61, so they don't overlap.
constexpr int kMarkLefts[3] = {10, 30, 50};
// The template in dialog units: the graph's frame over the upper part, the status label across
// the width below it, and the bottom row: a trend text, the frame of the marks, the tolerance text
// and the other trend text.
constexpr int kPageWidth = 295;
// The heights must add up to this: the frame ends at 148, the status label runs from 149 to 162,
// and the bottom row starts at 163 and ends at 173.
constexpr int kPageHeight = 173;
constexpr int kFrameHeight = 148;
constexpr int kStatusTop = 149;
constexpr int kStatusHeight = 13;
constexpr int kRowTop = 163;
constexpr int kRowHeight = 10;
constexpr int kTrendWidth = 40;
constexpr int kMarksWidth = 48;
// Fills the row exactly: 40 + 48 + 167 = 255, which is also where the second trend text starts
// (295 - 40).
constexpr int kToleranceWidth = 167;

enum class Command { Auto, Zero, High, Low, Execute };

// Each command by its page control and, except "Автомат.", by the toolbar's command.
struct CommandRow {
  int control;
  // 0 in this column means that the toolbar has no such command.
  int toolbar;
  Command command;
};
constexpr CommandRow kCommands[] = {
    {IDC_KALIBR_AUTO, 0, Command::Auto},
    {IDC_KALIBR_ZERO, ids::ID_KALIBR_ZERO, Command::Zero},
    {IDC_KALIBR_HIGH, ids::ID_KALIBR_HIGH, Command::High},
    {IDC_KALIBR_LOW, ids::ID_KALIBR_LOW, Command::Low},
    {IDC_KALIBR_EXECUTE, ids::ID_KALIBR_EXECUTE, Command::Execute},
};

// Looks an id up in both columns, so a page control and its toolbar command give the same row. The
// pointer leads into a constant table and stays valid; nullptr means an unknown id.
const CommandRow* commandOf(int id) {
  // Without this test an id of 0 would match the empty toolbar column of the Auto row and start a
  // calibration.
  if (id == 0) return nullptr;
  for (const CommandRow& row : kCommands)
    if (row.control == id || row.toolbar == id) return &row;
  return nullptr;
}

struct ButtonRow {
  int id;
  const char* text;
  const char* tip;
  int icon;
};
// OnInitDialog pairs these rows by position with its array of button members, so the order zero,
// high, low, execute has to be the same in both places.
constexpr ButtonRow kButtons[] = {
    {IDC_KALIBR_ZERO, "Нуль", "Старт установки нуля", 153},
    {IDC_KALIBR_HIGH, "Верх", "Старт калибровки верхней точки", 154},
    {IDC_KALIBR_LOW, "Низ", "Старт калибровки нижней точки", 155},
    {IDC_KALIBR_EXECUTE, "Выполнить", "Значения в допуске, записать в прибор", 152},
};
constexpr const char* kAutoText = "Автомат.";
constexpr const char* kAutoTip = "Старт калибровки";

// Distances of the controls from the page's edges, plus the sizes that stay fixed when the page is
// resized.
struct Margins {
  bool recorded = false;
  int frameLeft = 0, frameTop = 0, frameRight = 0, frameBottom = 0;
  int statusLeft = 0, statusRight = 0, statusBottom = 0, statusHeight = 0;
  int rowBottom = 0, rowHeight = 0, iconFrameBottom = 0, iconFrameHeight = 0;
  int trend1Left = 0, trend1Width = 0, trend2Right = 0, trend2Width = 0, iconFrameWidth = 0, iconFrameGap = 0;
};
// The first page to record fills it; pages created later are laid out from the same numbers.
Margins g_KalibrMargins;

}  // namespace

const CPageClass CDlgKalibr3::classCDlgKalibr3 = {"CDlgKalibr3", &CPageProperties::classCPageProperties,
                                                  createKalibr3};

CDlgKalibr3::CDlgKalibr3(QWidget* parent) : CPageProperties(parent) {}

// Creates the controls at their template positions, then the graph over its frame, and only then
// records the margins, which are measured from those positions.
BOOL CDlgKalibr3::OnInitDialog() {
  m_bInitDone = 1;
  const CDialogUnits units(this);
  resize(units.Size(kPageWidth, kPageHeight));
  m_GraphFrame = new QFrame(this);
  m_GraphFrame->setObjectName(gIdName(IDC_GRAPH_FRAME));
  m_GraphFrame->setGeometry(units.Rect(0, 0, kPageWidth, kFrameHeight));

  m_StatusLabel = new CColorLabel(this);
  m_StatusLabel->setObjectName(gIdName(IDC_KALIBR_STATUS));
  m_StatusLabel->setGeometry(units.Rect(0, kStatusTop, kPageWidth, kStatusHeight));
  m_StatusLabel->SetTextColor(QColor(150, 30, 30), FALSE);
  m_StatusLabel->SetBkColor(QColor(255, 255, 255), FALSE);
  m_StatusLabel->SetBold(TRUE, FALSE);
  m_StatusLabel->SetFontName("Courier New", 11, TRUE);

  auto rowRect = [&](int x, int w) { return units.Rect(x, kRowTop, w, kRowHeight); };
  m_Trend1 = gCreateGraphText(this, IDC_TREND1, rowRect(0, kTrendWidth), Qt::AlignLeft);
  m_IconFrame = new QFrame(this);
  m_IconFrame->setObjectName(gIdName(IDC_KALIBR_ICON_FRAME));
  m_IconFrame->setGeometry(rowRect(kTrendWidth, kMarksWidth));
  m_Tolerance =
      gCreateGraphText(this, IDC_TREND_MIDDLE, rowRect(kTrendWidth + kMarksWidth, kToleranceWidth), Qt::AlignHCenter);
  m_Trend2 = gCreateGraphText(this, IDC_TREND2, rowRect(kPageWidth - kTrendWidth, kTrendWidth), Qt::AlignRight);
  const int marks[3] = {IDC_KALIBR_ICON1, IDC_KALIBR_ICON2, IDC_KALIBR_ICON3};
  for (int i = 0; i < 3; ++i) {
    m_Icons[i] = gCreateGraphText(this, marks[i], QRect(0, 0, kMarkSize, kMarkSize), Qt::AlignLeft);
    m_Icons[i]->hide();
  }

  // Addresses of the members, so that the loop can store each new button in its own one.
  CIconButton** buttons[4] = {&m_btnZero, &m_btnHigh, &m_btnLow, &m_btnExecute};
  for (int i = 0; i < 4; ++i) {
    auto* b = new CIconButton(this);
    b->setObjectName(gIdName(kButtons[i].id));
    b->setText(QString::fromUtf8(kButtons[i].text));
    b->setToolTip(QString::fromUtf8(kButtons[i].tip));
    // Left edges come out at 4, 48, 92 and 136: buttons 40 wide with gaps of 4.
    b->setGeometry(4 + 44 * i, 4, 40, 40);
    b->SetIcon(kButtons[i].icon);
    b->SetIconSize(kIconSize, kIconSize);
    b->SetIconMargins(0, 0);
    b->hide();
    // Copied for the lambda, which runs long after the loop counter is gone.
    const int id = kButtons[i].id;
    connect(b, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
    *buttons[i] = b;
  }
  m_btnAuto = new QPushButton(QString::fromUtf8(kAutoText), this);
  m_btnAuto->setObjectName(gIdName(IDC_KALIBR_AUTO));
  m_btnAuto->setToolTip(QString::fromUtf8(kAutoTip));
  m_btnAuto->setGeometry(units.Rect(121, 68, 54, 15));
  m_btnAuto->hide();
  connect(m_btnAuto, &QPushButton::clicked, this, [this] { OnCommand(IDC_KALIBR_AUTO); });

  m_Graph = gCreatePageGraph(this, m_GraphFrame->geometry(), m_dGraphRange, kGraphNumber);
  PlaceIcons();
  // The first call measures the margins, the second applies them. If an earlier page has already
  // recorded, the first does nothing and the second lays this page out by the shared margins.
  LayoutControls(TRUE);
  LayoutControls(FALSE);
  return TRUE;
}

// With TRUE stores the distances of the controls from the page's edges; with FALSE recomputes the
// geometry from them and the current size. The graph's frame stretches both ways, the status label
// only in width, and the bottom row stays at the bottom edge.
void CDlgKalibr3::LayoutControls(BOOL record) {
  // A resize can arrive before OnInitDialog has made the controls.
  if (m_GraphFrame == nullptr) return;
  Margins& m = g_KalibrMargins;
  if (record) {
    // Only the first recording counts: a later one could measure a page that has already been
    // resized and would change the margins of the others.
    if (m.recorded) return;
    const QRect f = m_GraphFrame->geometry();
    const QRect s = m_StatusLabel->geometry();
    const QRect t1 = m_Trend1->geometry();
    const QRect t2 = m_Trend2->geometry();
    const QRect icons = m_IconFrame->geometry();
    m.recorded = true;
    m.frameLeft = f.left();
    m.frameTop = f.top();
    // QRect::right() is left + width - 1, hence the extra 1. On a page 600 wide, a frame at 0 with
    // a width of 580 has right() 579, and the margin is 600 - 579 - 1 = 20.
    m.frameRight = width() - f.right() - 1;
    m.frameBottom = height() - f.bottom() - 1;
    m.statusLeft = s.left();
    m.statusRight = width() - s.right() - 1;
    m.statusBottom = height() - s.bottom() - 1;
    m.statusHeight = s.height();
    m.rowBottom = height() - t1.bottom() - 1;
    m.rowHeight = t1.height();
    m.iconFrameBottom = height() - icons.bottom() - 1;
    m.iconFrameHeight = icons.height();
    m.trend1Left = t1.left();
    m.trend1Width = t1.width();
    m.trend2Right = width() - t2.right() - 1;
    m.trend2Width = t2.width();
    m.iconFrameWidth = icons.width();
    // Zero when the marks' frame begins right where the first trend text ends: a text at 0 with a
    // width of 60 has right() 59, and 60 - 59 - 1 = 0.
    m.iconFrameGap = icons.left() - t1.right() - 1;
    return;
  }
  // A page smaller than its margins would give a negative size; it is held at zero.
  m_GraphFrame->setGeometry(m.frameLeft, m.frameTop, std::max(0, width() - m.frameLeft - m.frameRight),
                            std::max(0, height() - m.frameTop - m.frameBottom));
  m_StatusLabel->setGeometry(m.statusLeft, height() - m.statusBottom - m.statusHeight,
                             std::max(0, width() - m.statusLeft - m.statusRight), m.statusHeight);
  // Counted from the bottom: with a height of 300, a margin of 2 and a row height of 16 the row
  // starts at 282.
  const int rowTop = height() - m.rowBottom - m.rowHeight;
  m_Trend1->setGeometry(m.trend1Left, rowTop, m.trend1Width, m.rowHeight);
  const int iconLeft = m.trend1Left + m.trend1Width + m.iconFrameGap;
  m_IconFrame->setGeometry(iconLeft, height() - m.iconFrameBottom - m.iconFrameHeight, m.iconFrameWidth,
                           m.iconFrameHeight);
  const int trend2Left = width() - m.trend2Right - m.trend2Width;
  m_Trend2->setGeometry(trend2Left, rowTop, m.trend2Width, m.rowHeight);
  const int middleLeft = iconLeft + m.iconFrameWidth;
  // The tolerance text takes what is left between the marks' frame and the second trend text, down
  // to nothing on a narrow page.
  m_Tolerance->setGeometry(middleLeft, rowTop, std::max(0, trend2Left - middleLeft), m.rowHeight);
  update();
}

// The order matters: the graph and the marks take their places from frames that LayoutControls has
// just moved.
void CDlgKalibr3::resizeEvent(QResizeEvent* event) {
  CPageProperties::resizeEvent(event);
  LayoutControls(FALSE);
  if (m_Graph != nullptr && m_GraphFrame != nullptr) m_Graph->setGeometry(m_GraphFrame->geometry());
  PlaceIcons();
}

// Positions the marks inside their frame and hides them, so a call also undoes an earlier show().
void CDlgKalibr3::PlaceIcons() {
  if (!m_bInitDone || m_IconFrame == nullptr) return;
  const QRect frame = m_IconFrame->geometry();
  for (int i = 0; i < 3; ++i) {
    m_Icons[i]->setGeometry(frame.left() + kMarkLefts[i], frame.top() + kMarkTop, kMarkSize, kMarkSize);
    m_Icons[i]->hide();
  }
}

void CDlgKalibr3::Activate(PageTreeItem* item) {
  if (item == nullptr) return;
  m_pOwnerCell = item->m_pOwnerCell.get();
  m_pOwner = m_pOwnerCell != nullptr ? *m_pOwnerCell : nullptr;
  if (m_pOwner == nullptr || m_Graph == nullptr) return;
  gPreparePageGraph(*m_pOwner, *m_Graph);
}

// A missing owner counts as not connected, so after a true result callers use m_pOwner without
// testing it.
bool CDlgKalibr3::IsConnected() const { return m_pOwner != nullptr && m_pOwner->m_Q8.m_bConnected.load() == 1; }

// The page holds the user only while a calibration runs on a live connection. Once the connection
// is gone, a calibrating flag that is still set doesn't block leaving.
BOOL CDlgKalibr3::CanLeave() {
  if (IsConnected() && m_pOwner->m_Q8.m_bCalibrating.load() != 0) return FALSE;
  return TRUE;
}

// Works on a copy of the record. Either output may be null when the caller doesn't need it, and
// both stay untouched when the result is false.
bool CDlgKalibr3::HasCalibRecord(int* upperAllowed, int* lowerAllowed) const {
  DeviceCalibRecord record;
  if (m_pOwner == nullptr || !m_pOwner->m_Q8.CopyCalibRecord(&record)) return false;
  if (upperAllowed != nullptr) *upperAllowed = record.upperAllowed;
  if (lowerAllowed != nullptr) *lowerAllowed = record.lowerAllowed;
  return true;
}

// The common condition of the start commands: connected, neither calibrating nor busy, and a
// calibration record available.
bool CDlgKalibr3::CanStart() const {
  if (!IsConnected()) return false;
  const CQ8& q8 = m_pOwner->m_Q8;
  return q8.m_bCalibrating.load() == 0 && q8.m_bBusy.load() == 0 && HasCalibRecord(nullptr, nullptr);
}

BOOL CDlgKalibr3::OnUpdateZero() { return CanStart() ? TRUE : FALSE; }

BOOL CDlgKalibr3::OnUpdateHigh() {
  int upper = 0;
  // The record is copied a second time, because CanStart only asks whether there is one. That copy
  // can fail too, so its result is tested before the flag counts.
  return CanStart() && HasCalibRecord(&upper, nullptr) && upper != 0 ? TRUE : FALSE;
}

BOOL CDlgKalibr3::OnUpdateLow() {
  int lower = 0;
  return CanStart() && HasCalibRecord(nullptr, &lower) && lower != 0 ? TRUE : FALSE;
}

// The reverse of the start commands: a calibration must be running, with enough stable samples. In
// automatic mode the command stays disabled, as no point waits for the operator.
BOOL CDlgKalibr3::OnUpdateExecute() {
  if (!IsConnected() || !HasCalibRecord(nullptr, nullptr)) return FALSE;
  const CQ8& q8 = m_pOwner->m_Q8;
  return q8.m_bCalibrating.load() != 0 && q8.m_bStableEnough.load() != 0 && m_bAutoKalibr == 0 ? TRUE : FALSE;
}

BOOL CDlgKalibr3::IsCommandEnabled(int id) {
  const CommandRow* row = commandOf(id);
  if (row == nullptr) return FALSE;
  switch (row->command) {
    // Auto and Zero both begin at the zero point, so they share one condition.
    case Command::Auto:
    case Command::Zero: return OnUpdateZero();
    case Command::High: return OnUpdateHigh();
    case Command::Low: return OnUpdateLow();
    case Command::Execute: return OnUpdateExecute();
  }
  return FALSE;
}

void CDlgKalibr3::UpdateCommandUI() {
  QPushButton* buttons[] = {m_btnAuto, m_btnZero, m_btnHigh, m_btnLow, m_btnExecute};
  // The command is found from the object name, so gIdName has to write the id as a plain decimal
  // number. toInt() gives 0 for other text, which commandOf rejects, and the button would stay
  // disabled.
  for (QPushButton* b : buttons)
    if (b != nullptr) b->setEnabled(IsCommandEnabled(b->objectName().toInt()));
}

void CDlgKalibr3::OnKickIdle() { UpdateCommandUI(); }

// Page buttons and toolbar both end here. The enabled state isn't asked again; StartCalibration
// tests the connection and the busy flag itself.
void CDlgKalibr3::OnCommand(int id) {
  const CommandRow* row = commandOf(id);
  if (row == nullptr) return;
  switch (row->command) {
    case Command::Auto: OnAuto(); break;
    case Command::Zero: OnZero(); break;
    case Command::High: OnHigh(); break;
    case Command::Low: OnLow(); break;
    case Command::Execute: OnExecute(); break;
  }
}

// The mode changes before anything is checked, so a refused start still leaves it changed.
void CDlgKalibr3::OnAuto() {
  if (m_pOwner == nullptr) return;
  m_bAutoKalibr = 1;
  StartCalibration(KalibrPoint::kZero);
}

// Starts at the same point as OnAuto; only the mode differs.
void CDlgKalibr3::OnZero() {
  if (m_pOwner == nullptr) return;
  m_bAutoKalibr = 0;
  StartCalibration(KalibrPoint::kZero);
}

void CDlgKalibr3::OnHigh() {
  if (m_pOwner == nullptr) return;
  m_bAutoKalibr = 0;
  StartCalibration(KalibrPoint::kUpper);
}

void CDlgKalibr3::OnLow() {
  if (m_pOwner == nullptr) return;
  m_bAutoKalibr = 0;
  StartCalibration(KalibrPoint::kLower);
}

// Only raises a flag in m_Q8; the page neither waits for the point to be taken nor changes its
// texts here.
void CDlgKalibr3::OnExecute() {
  if (m_pOwner != nullptr) m_pOwner->m_Q8.m_bAcceptPoint.store(1);
}

// Expects m_bAutoKalibr to be set already, since the request carries the mode along with the
// point.
void CDlgKalibr3::StartCalibration(int point) {
  if (!IsConnected() || m_pOwner->m_Q8.m_bBusy.load() != 0) return;
  CQ8& q8 = m_pOwner->m_Q8;
  // Cleared before the start: a value left by the previous run would enable OnExecute before the
  // new run has collected its samples.
  q8.m_bStableEnough.store(0);
  q8.StartProcess(ProcessRequest::Kalibr(point, m_bAutoKalibr), this);
}

// The graph is redrawn only while a source is connected, the meter or the frequency meter;
// otherwise the last curve and texts stay.
int CDlgKalibr3::OnRefreshRequest() {
  Refresh();
  if (m_pOwner != nullptr && (IsConnected() || m_pOwner->m_Q8.IsFrequencymeterConnected())) RedrawGraph();
  return 0;
}

void CDlgKalibr3::ShowStepText() {
  if (m_pOwner == nullptr) return;
  const CQ8& q8 = m_pOwner->m_Q8;
  SetStatusText(QString::fromStdString(gKalibrStepText(q8.m_KalibrStep.load(), q8.m_bCalibrating.load() != 0)));
}

// Updates the status line alone, so a change of step doesn't cost a redraw of the graph.
int CDlgKalibr3::OnKalibrStep() {
  ShowStepText();
  return 0;
}

// Finds the control by its object name; an id without a control on this page is ignored.
int CDlgKalibr3::OnSetControlText(int id, const std::string& text) {
  QWidget* control = findChild<QWidget*>(gIdName(id));
  if (control == nullptr) return 0;
  const QString value = QString::fromStdString(text);
  // Tested first, because the status label has its own text functions, reached through
  // SetStatusText.
  if (control == m_StatusLabel) {
    SetStatusText(value);
    return 0;
  }
  if (auto* label = qobject_cast<QLabel*>(control)) {
    if (label->text() != value) label->setText(value);
  } else if (auto* button = qobject_cast<QPushButton*>(control)) {
    if (button->text() != value) button->setText(value);
  }
  control->update();
  return 0;
}

void CDlgKalibr3::SetStatusText(const QString& text) {
  // The step text is set again on every redraw; leaving early when it is unchanged avoids needless
  // repainting.
  if (m_StatusLabel == nullptr || m_StatusLabel->GetText() == text) return;
  m_StatusLabel->SetText(text);
  m_StatusLabel->update();
}

void CDlgKalibr3::RedrawGraph() {
  if (m_pOwner == nullptr || m_Graph == nullptr) return;
  gReplotPageGraph(*m_pOwner, *m_Graph);
  UpdateTexts();
  ShowStepText();
}

void CDlgKalibr3::UpdateTexts() {
  if (m_pOwner == nullptr || m_Tolerance == nullptr) return;
  CQ8& q8 = m_pOwner->m_Q8;
  const bool calibrating = q8.m_bCalibrating.load() != 0;
  const int goodPoints = calibrating ? m_pOwner->GetTunesSettings().KalibrGoodPointsCnt : 0;
  m_Tolerance->setText(QString::fromStdString(gToleranceText(q8.m_StableCount.load(), goodPoints, calibrating)));
  PlaceIcons();
  gSetTrendTexts(*m_pOwner, m_Trend1, m_Trend2);
}
