/*
 * Shows a meter's current values as a two-column list above a graph with a row of three texts
 * beneath it. OnInitDialog builds the controls at their template places and records their margins,
 * from which LayoutControls places them again at each resize. Activate binds the page to the meter
 * behind a tree item, and Refresh then fills the list from a copy of that meter's read image. A
 * refresh request also replots the graph, but only while the meter is connected.
 */
#include "pages/dlg_current.h"

#include <algorithm>

#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

#include "app/dialog_units.h"
#include "app/dlg_main.h"
#include "app/graph_ctrl.h"
#include "app/page_tree_item.h"
#include "pages/plain/current_lines.h"
#include "pages/dlg_device_info.h"
#include "pages/list_cells.h"
#include "pages/page_graph.h"
#include "pages/two_column_list.h"
#include "res/ids.h"

namespace {

// The page is made without a parent, so whoever calls this through classCDlgCurrent has to take
// ownership of it.
QWidget* createCurrent() { return new CDlgCurrent; }

constexpr int kGraphNumber = 1;

// Template sizes in dialog units: the list across the top, the graph's frame below it and the row
// of three texts under the frame, each as wide as the template.
constexpr int kTemplateWidth = 289;
// The heights add up to this: the frame starts at 89 and is 73 high, the gap is 2 and the texts
// are 9, together 173. A change to one of them needs the others adjusted.
constexpr int kTemplateHeight = 173;
constexpr int kListHeight = 86;
constexpr int kFrameTop = 89;
constexpr int kFrameHeight = 73;
constexpr int kTextGap = 2;
constexpr int kTextHeight = 9;
constexpr int kTrendWidth = 40;
// Fills what the two trend texts leave of the template's width: 40 + 209 + 40 = 289.
constexpr int kMiddleWidth = 209;

// Offsets recorded at the first initialisation and shared by every page of this class.
struct CurrentMargins {
  // Set by the first page to initialise and not cleared afterwards, so later pages are laid out
  // with that page's margins rather than their own.
  bool recorded = false;
  int listLeft = 0, listTop = 0, listHeight = 0, listRight = 0;
  int frameLeft = 0, frameTop = 0, frameRight = 0, frameBottom = 0;
  int textGap = 0, textHeight = 0;
  int trend1Left = 0, trend1Width = 0;
  int trend2Right = 0, trend2Width = 0;
};
CurrentMargins g_CurrentMargins;

}  // namespace

const CPageClass CDlgCurrent::classCDlgCurrent = {"CDlgCurrent", &CPageProperties::classCPageProperties,
                                                  createCurrent};

CDlgCurrent::CDlgCurrent(QWidget* parent) : CPageProperties(parent) {}

BOOL CDlgCurrent::OnInitDialog() {
  const CDialogUnits units(this);
  m_List = new QTableWidget(this);
  m_List->setObjectName(gIdName(IDC_PAGE_LIST));
  gSetupTwoColumnList(m_List, kInfoColumnParams, kInfoColumnValues, 4);
  // The template's list height, or more when the font needs more for the eight lines: the page and
  // everything below the list move down by that much.
  QRect list = units.Rect(0, 0, kTemplateWidth, kListHeight);
  // If the template height comes to 172 pixels and the lines need 190, extra is 18: the list and
  // the page grow by 18, and the frame and texts move down by 18. A list that already fits gives 0
  // and never shrinks.
  const int extra = std::max(0, gTwoColumnListHeight(m_List, kCurrentLineCount) - list.height());
  list.setHeight(list.height() + extra);
  resize(units.X(kTemplateWidth), units.Y(kTemplateHeight) + extra);
  m_List->setGeometry(list);
  gSplitTwoColumns(m_List);

  m_GraphFrame = new QFrame(this);
  m_GraphFrame->setObjectName(gIdName(IDC_GRAPH_FRAME));
  m_GraphFrame->setGeometry(units.Rect(0, kFrameTop, kTemplateWidth, kFrameHeight).translated(0, extra));
  const int textTop = kFrameTop + kFrameHeight + kTextGap;
  auto textRect = [&](int x, int w) { return units.Rect(x, textTop, w, kTextHeight).translated(0, extra); };
  m_Trend1 = gCreateGraphText(this, IDC_TREND1, textRect(0, kTrendWidth), Qt::AlignLeft);
  m_TrendMiddle = gCreateGraphText(this, IDC_TREND_MIDDLE, textRect(kTrendWidth, kMiddleWidth), Qt::AlignRight);
  m_Trend2 = gCreateGraphText(this, IDC_TREND2, textRect(kTrendWidth + kMiddleWidth, kTrendWidth), Qt::AlignRight);

  m_Graph = gCreatePageGraph(this, m_GraphFrame->geometry(), m_dGraphRange, kGraphNumber);
  // Taken after the resize above so that it includes extra; minimumSizeHint uses it as the lower
  // bound.
  m_TemplateSize = size();
  // Recording has to come first, since the second call places the controls from the recorded
  // margins.
  LayoutControls(TRUE);
  LayoutControls(FALSE);
  return TRUE;
}

void CDlgCurrent::LayoutControls(BOOL record) {
  if (m_List == nullptr) return;
  CurrentMargins& m = g_CurrentMargins;
  if (record) {
    if (m.recorded) return;
    const QRect list = m_List->geometry();
    const QRect frame = m_GraphFrame->geometry();
    const QRect t1 = m_Trend1->geometry();
    const QRect t2 = m_Trend2->geometry();
    // The values must follow the declaration order of CurrentMargins. QRect's right() and bottom()
    // name the last pixel inside, hence each - 1: a list 600 wide at 0 in a page 600 wide has
    // right() 599 and a margin of 600 - 599 - 1 = 0.
    m = {true,
         list.left(), list.top(), list.height(), width() - list.right() - 1,
         frame.left(), frame.top(), width() - frame.right() - 1, height() - frame.bottom() - 1,
         t1.top() - frame.bottom() - 1, t1.height(),
         t1.left(), t1.width(),
         width() - t2.right() - 1, t2.width()};
    return;
  }
  // Only the width follows the page; the height stays as recorded. The lower limit of 0 keeps a
  // very narrow page from giving a negative width.
  m_List->setGeometry(m.listLeft, m.listTop, std::max(0, width() - m.listLeft - m.listRight), m.listHeight);
  const QRect frame(m.frameLeft, m.frameTop, std::max(0, width() - m.frameLeft - m.frameRight),
                    std::max(0, height() - m.frameTop - m.frameBottom));
  m_GraphFrame->setGeometry(frame);
  const int textTop = frame.bottom() + 1 + m.textGap;
  m_Trend1->setGeometry(m.trend1Left, textTop, m.trend1Width, m.textHeight);
  // The right text keeps its distance to the right edge and the middle one takes what is left. In
  // a page 600 wide with both outer texts 80 wide and no margins, this is 520 and the middle text
  // gets 520 - 80 = 440.
  const int trend2Left = width() - m.trend2Right - m.trend2Width;
  m_Trend2->setGeometry(trend2Left, textTop, m.trend2Width, m.textHeight);
  const int middleLeft = m.trend1Left + m.trend1Width;
  m_TrendMiddle->setGeometry(middleLeft, textTop, std::max(0, trend2Left - middleLeft), m.textHeight);
  update();
}

QSize CDlgCurrent::minimumSizeHint() const {
  if (m_List == nullptr) return CPageProperties::minimumSizeHint();
  QStringList texts;
  for (int line = 0; line < kCurrentLineCount; ++line) {
    // An empty image is enough to get sample texts for measuring, so the hint needs no meter and
    // does not change with live values.
    const CurrentLine text = gCurrentLine(line, RegisterImage{});
    texts << QString::fromStdString(text.label) << QString::fromStdString(text.value);
  }
  // The template's size holds the graph and its texts; the list may ask for more width.
  return m_TemplateSize.expandedTo(QSize(gTwoColumnListWidth(m_List, texts), 0));
}

void CDlgCurrent::resizeEvent(QResizeEvent* event) {
  CPageProperties::resizeEvent(event);
  LayoutControls(FALSE);
  // LayoutControls moves the frame but not the graph, so the graph must be fitted to the frame
  // after it.
  if (m_Graph != nullptr && m_GraphFrame != nullptr) m_Graph->setGeometry(m_GraphFrame->geometry());
}

// A null item leaves the present binding alone. The cell is held by plain pointer, so it has to be
// kept alive elsewhere; an item whose cell is empty leaves the page without an owner, and Refresh
// then changes nothing.
void CDlgCurrent::Activate(PageTreeItem* item) {
  if (item == nullptr) return;
  m_pOwnerCell = item->m_pOwnerCell.get();
  m_pOwner = m_pOwnerCell != nullptr ? *m_pOwnerCell : nullptr;
  if (m_List != nullptr) {
    gSplitTwoColumns(m_List);
  }
  if (m_pOwner != nullptr && m_Graph != nullptr) {
    gPreparePageGraph(*m_pOwner, *m_Graph);
  }
  Refresh();
}

// Only the value 1 counts as connected; any other state, non-zero ones included, makes Refresh
// empty the list.
bool CDlgCurrent::IsConnected() const { return m_pOwner != nullptr && m_pOwner->m_Q8.m_bConnected.load() == 1; }

void CDlgCurrent::Refresh() {
  if (m_pOwner == nullptr || m_List == nullptr) return;
  if (!IsConnected()) {
    m_List->setRowCount(0);
    return;
  }
  // The lines stay while the meter is connected and only the texts that changed are set, so a
  // poll repaints what it changed and a selected line stays selected.
  const RegisterImage image = m_pOwner->m_Q8.CopyReadImage();
  // Brings the rows back after a disconnected spell has removed them. All lines are made from the
  // one image copied above, so they belong to the same moment.
  m_List->setRowCount(kCurrentLineCount);
  for (int line = 0; line < kCurrentLineCount; ++line) {
    const CurrentLine text = gCurrentLine(line, image);
    gSetListCell(m_List, line, 0, QString::fromStdString(text.label));
    gSetListCell(m_List, line, 1, QString::fromStdString(text.value));
  }
  SetTrendTexts();
}

// Uses m_pOwner unchecked: the caller must have made sure there is one, as Refresh does.
void CDlgCurrent::SetTrendTexts() {
  gSetTrendTexts(*m_pOwner, m_Trend1, m_Trend2);
}

int CDlgCurrent::UpdateGraph() {
  if (m_pOwner == nullptr || m_Graph == nullptr) return 0;
  gReplotPageGraph(*m_pOwner, *m_Graph);
  return 0;
}

// Without a connection the list is emptied by Refresh while the graph is not replotted.
int CDlgCurrent::OnRefreshRequest() {
  Refresh();
  if (IsConnected()) UpdateGraph();
  return 0;
}
