// The main window's controls and where they stand: the template places of the status row and the
// frames, the anchoring by which each control follows the window's size, and the least size at
// which nothing is cut.

#include <QFrame>
#include <QLabel>
#include <QTreeWidget>

#include "app/art.h"
#include "app/color_label.h"
#include "app/dialog_units.h"
#include "app/dlg_main.h"
#include "app/section_table.h"
#include "app/splitter_bar.h"
#include "res/ids.h"

namespace {

using namespace ids;

// Template places of the controls, in dialog units of the client area below the toolbar. The
// indicator and the lamps are placed in their frames (PlaceIndicators).
struct ControlPlace {
  int id;
  int x, y, w, h;
};
constexpr int kClientWidth = 468;
constexpr int kClientHeight = 257;
constexpr ControlPlace kPlaces[] = {
    {IDC_DEVICE_LABEL, 5, 4, 458, 15},
    {IDC_SECTION_TREE, 5, 22, 120, 206},
    {IDC_SPLITTER, 127, 22, 3, 206},
    {IDC_PAGE_FRAME, 132, 22, 331, 206},
    {IDC_LINE_ABOVE_STATUS, 5, 232, 458, 1},
    {IDC_PROCESS_TEXT, 5, 236, 243, 14},
    {IDC_LINK_TEXT, 251, 236, 107, 14},
    {IDC_AUX_TEXT, 251, 236, 107, 14},
    {IDC_ERROR_FRAME, 361, 236, 16, 14},
    {IDC_DEVICE_LAMPS_FRAME, 380, 236, 40, 14},
    {IDC_COUNTER_LAMPS_FRAME, 423, 236, 40, 14},
    {IDC_LINE_BELOW_STATUS, 5, 253, 458, 1},
};

// How each managed control follows the window, per direction: Stretch keeps its near edge and
// its distance to the far edge, KeepSize its near edge and size, Follow its size and its distance
// to the far edge.
enum class Anchor { Stretch, KeepSize, Follow };
struct LayoutRow {
  int id;
  Anchor horizontal;
  Anchor vertical;
};
constexpr LayoutRow kLayout[] = {
    {IDC_LINE_ABOVE_STATUS, Anchor::Stretch, Anchor::Follow},
    {IDC_LINE_BELOW_STATUS, Anchor::Stretch, Anchor::Follow},
    {IDC_PROCESS_TEXT, Anchor::Stretch, Anchor::Follow},
    {IDC_SECTION_TREE, Anchor::KeepSize, Anchor::Stretch},
    {IDC_PAGE_FRAME, Anchor::Stretch, Anchor::Stretch},
    {IDC_DEVICE_LABEL, Anchor::Stretch, Anchor::KeepSize},
    {IDC_LINK_TEXT, Anchor::Follow, Anchor::Follow},
    {IDC_ERROR_FRAME, Anchor::Follow, Anchor::Follow},
    {IDC_COUNTER_LAMPS_FRAME, Anchor::Follow, Anchor::Follow},
    {IDC_DEVICE_LAMPS_FRAME, Anchor::Follow, Anchor::Follow},
};

QRect templateRect(const CDialogUnits& units, int id) {
  for (const ControlPlace& p : kPlaces)
    if (p.id == id) return units.Rect(p.x, p.y, p.w, p.h);
  return {};
}

// The width the section tree needs for the section table: its widest text with the indentation and
// image of its level, inside the tree's frame, measured on a tree filled as the window fills its own.
int sectionTreeWidth(const QTreeWidget* tree) {
  QTreeWidget probe;
  probe.setFont(tree->font());
  probe.setIconSize(tree->iconSize());
  probe.setHeaderHidden(true);
  QTreeWidgetItem* parent = nullptr;
  for (const SectionRow& row : kSections) {
    auto* item = new QTreeWidgetItem(QStringList(QString::fromUtf8(row.text)));
    item->setIcon(0, QIcon(gTreeImage(row.image)));
    if (gIsChildSection(row) && parent != nullptr) {
      parent->addChild(item);
      continue;
    }
    probe.addTopLevelItem(item);
    if (std::string(row.pageClass) == "CDlgDeviceInfo") parent = item;
  }
  probe.expandAll();
  const QAbstractItemView& view = probe;  // the tree's own override is not public
  return view.sizeHintForColumn(0) + 2 * tree->frameWidth();
}

}  // namespace

void CDlgMain::CreateControls() {
  const CDialogUnits units(this);
  const QRect tree = templateRect(units, IDC_SECTION_TREE);
  // The section texts may need a wider tree than the template's: the columns they need are put in
  // after the tree's right edge, so everything right of it moves and what spans it stretches.
  const int treeRight = tree.x() + tree.width();
  const int widen = std::max(0, sectionTreeWidth(m_Tree) - tree.width());
  resize(units.X(kClientWidth) + widen, units.Y(kClientHeight));
  auto place = [&](QWidget* w, int id) {
    const QRect r = templateRect(units, id);
    int left = r.x();
    int right = r.x() + r.width();
    if (left >= treeRight) left += widen;
    if (right >= treeRight) right += widen;
    w->setGeometry(left, r.y(), right - left, r.height());
  };
  place(m_Label, IDC_DEVICE_LABEL);
  place(m_Tree, IDC_SECTION_TREE);
  place(m_Splitter, IDC_SPLITTER);
  place(m_Frame, IDC_PAGE_FRAME);
  for (int id : {IDC_LINE_ABOVE_STATUS, IDC_LINE_BELOW_STATUS}) {
    auto* line = new QFrame(this);
    line->setObjectName(gIdName(id));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    place(line, id);
  }
  for (int id : {IDC_PROCESS_TEXT, IDC_LINK_TEXT, IDC_AUX_TEXT}) {
    auto* text = new QLabel(this);
    text->setObjectName(gIdName(id));
    text->setFrameShape(QFrame::Panel);
    text->setFrameShadow(QFrame::Sunken);
    text->setAlignment(id == IDC_LINK_TEXT ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    place(text, id);
  }
  findChild<QLabel*>(gIdName(IDC_AUX_TEXT))->hide();
  for (int id : {IDC_ERROR_FRAME, IDC_DEVICE_LAMPS_FRAME, IDC_COUNTER_LAMPS_FRAME}) {
    auto* frame = new QFrame(this);
    frame->setObjectName(gIdName(id));
    frame->setFrameShape(QFrame::Panel);
    frame->setFrameShadow(QFrame::Sunken);
    place(frame, id);
    if (id == IDC_ERROR_FRAME) frame->installEventFilter(this);
    m_Indicators[id] = frame;
  }
  auto* indicator = new QLabel(this);
  indicator->setObjectName(gIdName(IDC_ERROR_ICON));
  indicator->setPixmap(gArtPixmap(IDI_ERROR_NONE, kIndicatorSize));
  indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
  m_Indicators[IDC_ERROR_ICON] = indicator;
  for (int id : {IDC_DEVICE_TX_LAMP, IDC_DEVICE_RX_LAMP, IDC_COUNTER_TX_LAMP, IDC_COUNTER_RX_LAMP}) {
    auto* lamp = new QLabel(this);
    lamp->setObjectName(gIdName(id));
    lamp->setPixmap(gArtPixmap(IDI_LAMP_DARK, kIndicatorSize));
    lamp->setProperty("lit", false);
    lamp->hide();
    m_Indicators[id] = lamp;
  }
}

void CDlgMain::SetLeastSize() {
  const QSize frame = m_Frame->size();
  QSize need = frame;
  for (const auto& [pageClass, page] : Pages()) need = need.expandedTo(page->minimumSizeHint());
  setMinimumSize(size() - frame + need);
}

void CDlgMain::LayoutControls(BOOL record) {
  for (const LayoutRow& row : kLayout) {
    QWidget* w = findChild<QWidget*>(gIdName(row.id));
    if (w == nullptr) continue;
    if (record) {
      m_Anchors[row.id] = gRecordAnchors(this, w);
      continue;
    }
    auto it = m_Anchors.find(row.id);
    if (it == m_Anchors.end()) continue;
    const AnchorRecord& a = it->second;
    // Near and far edge of one direction.
    auto edges = [&](Anchor anchor, int vertical, int nearEdge, int size, int farMargin, int extent) {
      int lo = nearEdge, hi = 0;
      if (anchor == Anchor::KeepSize) {
        CalcAnchoredPos(this, vertical, hi, lo, row.id, kAnchorSize, size, nullptr, extent);
      } else {
        CalcAnchoredPos(this, vertical, hi, 0, row.id, kAnchorFar, farMargin, nullptr, extent);
        if (anchor == Anchor::Follow) CalcAnchoredPos(this, vertical, lo, hi, row.id, kAnchorSize, -size, nullptr, extent);
      }
      return std::pair<int, int>(lo, hi);
    };
    const auto [left, right] = edges(row.horizontal, 0, a.left, a.width, a.rightMargin, width());
    const auto [top, bottom] = edges(row.vertical, 1, a.top, a.height, a.bottomMargin, height());
    w->setGeometry(left, top, right - left, bottom - top);
  }
  if (!record) update();
}
