#include "pages/dlg_group_write.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "app/dialog_units.h"
#include "app/dlg_main.h"
#include "app/edit_filters.h"
#include "app/message_box.h"
#include "app/page_tree_item.h"
#include "common/str_format.h"
#include "pages/passport_printer.h"
#include "pages/plain/device_info_rows.h"
#include "pages/two_column_list.h"
#include "pages/widget_box_host.h"
#include "res/ids.h"

namespace {

QWidget* createGroupWrite() { return new CDlgGroupWrite; }

constexpr const char* kDigits = "0123456789";
constexpr int kDigitCount = 10;
// A number of at most eight digits, up to 99999999, fits a 32-bit int.
constexpr int kSerialMaxChars = 8;

// The template, 359 x 187 dialog units.
constexpr int kPageWidth = 359;
constexpr int kPageHeight = 187;

QLabel* makeLabel(QWidget* parent, const char* text, const QRect& r) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setGeometry(r);
  return label;
}

}  // namespace

const CPageClass CDlgGroupWrite::classCDlgGroupWrite = {"CDlgGroupWrite", &CPageProperties::classCPageProperties,
                                                        createGroupWrite};

CDlgGroupWrite::CDlgGroupWrite(QWidget* parent) : CPageProperties(parent) {}

CDlgGroupWrite::~CDlgGroupWrite() = default;

BOOL CDlgGroupWrite::OnInitDialog() {
  const CDialogUnits units(this);
  resize(units.Size(kPageWidth, kPageHeight));
  m_SetCombo = new QComboBox(this);
  m_SetCombo->setObjectName(gIdName(IDC_GROUP_SET_COMBO));
  m_SetCombo->setGeometry(units.Rect(5, 4, 253, 15));
  m_SerialEdit = new QLineEdit(this);
  m_SerialEdit->setObjectName(gIdName(IDC_GROUP_SERIAL_EDIT));
  m_SerialEdit->setGeometry(units.Rect(5, 23, 73, 15));
  makeLabel(this, " - серийный номер", units.Rect(80, 23, 87, 15));
  m_RouteEdit = new QLineEdit(this);
  m_RouteEdit->setObjectName(gIdName(IDC_GROUP_ROUTE_EDIT));
  m_RouteEdit->setGeometry(units.Rect(173, 23, 60, 15));
  QLabel* routeLabel = makeLabel(this, " - маршрутный лист", units.Rect(235, 23, 87, 15));
  m_PrintButton = new QPushButton(QString::fromUtf8("Печать паспорта..."), this);
  m_PrintButton->setObjectName(gIdName(IDC_GROUP_PRINT_PASSPORT));
  m_PrintButton->setGeometry(units.Rect(262, 4, 93, 16));
  QLabel* channelLabel = makeLabel(this, "Тип канала:", units.Rect(5, 42, 53, 15));
  auto* channelCombo = new QComboBox(this);
  channelCombo->setObjectName(gIdName(IDC_GROUP_CHANNEL_TYPE));
  channelCombo->setGeometry(units.Rect(60, 42, 80, 15));
  QLabel* flangeLabel = makeLabel(this, "Фланец:", units.Rect(147, 42, 40, 15));
  auto* flangeCombo = new QComboBox(this);
  flangeCombo->setObjectName(gIdName(IDC_GROUP_FLANGE));
  flangeCombo->setGeometry(units.Rect(189, 42, 80, 15));
  m_List = new QTableWidget(this);
  m_List->setObjectName(gIdName(IDC_GROUP_LIST));
  m_List->setGeometry(units.Rect(5, 42, 350, 111));
  gSetupTwoColumnList(m_List, "Параметр", "Значение", 6);
  m_WriteButton = new QPushButton(QString::fromUtf8("Записать"), this);
  m_WriteButton->setObjectName(gIdName(IDC_GROUP_WRITE));
  m_WriteButton->setGeometry(units.Rect(5, 155, 350, 16));
  m_ReloadButton = new QPushButton(QString::fromUtf8("Обновить список файлов"), this);
  m_ReloadButton->setObjectName(gIdName(IDC_GROUP_RELOAD));
  m_ReloadButton->setGeometry(units.Rect(5, 172, 350, 9));
  m_ReloadButton->hide();
  FitColumns();
  // The channel and flange controls start at the same height as the list, 42 units down, so they
  // would share its space if shown. The route field is hidden with them but stays connected to its
  // filter.
  m_HiddenAtStart = {channelLabel, channelCombo, flangeLabel, flangeCombo, routeLabel, m_RouteEdit};
  for (QWidget* w : m_HiddenAtStart) w->hide();

  // An emptied combo reports index -1, which names no set.
  connect(m_SetCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0) ShowBaseParamSet(index);
  });
  connect(m_SerialEdit, &QLineEdit::textChanged, this, [this] { OnSerialChanged(m_SerialEdit); });
  connect(m_RouteEdit, &QLineEdit::textChanged, this, [this] { OnSerialChanged(m_RouteEdit); });
  connect(m_ReloadButton, &QPushButton::clicked, this, [this] { LoadBaseParamSets(); });
  connect(m_WriteButton, &QPushButton::clicked, this, [this] { OnWrite(); });
  connect(m_PrintButton, &QPushButton::clicked, this, [this] { OnPrintPassport(); });
  // The order matters: the first call records the template geometry set above, and the second does
  // nothing while no records exist.
  LayoutControls(TRUE);
  LayoutControls(FALSE);
  UpdateControls();
  return TRUE;
}

// Serves both number fields. The parsed value is dropped, as OnWrite reads the text again.
void CDlgGroupWrite::OnSerialChanged(QLineEdit* edit) {
  int value = 0;
  FilterIntEdit(edit, value, kDigitCount, kDigits, kSerialMaxChars);
}

void CDlgGroupWrite::FitColumns() {
  if (m_List == nullptr) return;
  gSplitTwoColumns(m_List);
}

// Controls are keyed by their id, read back from the object name. This relies on gIdName giving
// decimal digits: for other text toInt() returns 0, and the three stretched controls would share
// one record.
void CDlgGroupWrite::LayoutControls(BOOL record) {
  QWidget* stretched[] = {m_SetCombo, m_List, m_WriteButton};
  if (record) {
    for (QWidget* w : stretched) m_Anchors[w->objectName().toInt()] = gRecordAnchors(this, w);
    m_Anchors[IDC_GROUP_RELOAD] = gRecordAnchors(this, m_ReloadButton);
    m_Anchors[IDC_GROUP_PRINT_PASSPORT] = gRecordAnchors(this, m_PrintButton);
    return;
  }
  // A resize before the template has been recorded must not move anything; the lookups below would
  // otherwise insert empty records and shrink the controls to nothing.
  if (m_Anchors.empty()) return;
  const int w = width();
  const int h = height();
  for (QWidget* c : stretched) {
    const AnchorRecord& a = m_Anchors[c->objectName().toInt()];
    // Left, top and height stay, and the width follows the page. With margins of 8 and 8 pixels, a
    // page 500 wide gives 484. The floor of 0 covers a page narrower than its margins.
    c->setGeometry(a.left, a.top, std::max(0, w - a.left - a.rightMargin), a.height);
  }
  const AnchorRecord& reload = m_Anchors[IDC_GROUP_RELOAD];
  // Keeps its distance to the bottom edge: on a page 400 high, with a bottom margin of 10 and a
  // height of 15, its top is at 375.
  m_ReloadButton->setGeometry(reload.left, h - reload.bottomMargin - reload.height,
                              std::max(0, w - reload.left - reload.rightMargin), reload.height);
  const AnchorRecord& print = m_Anchors[IDC_GROUP_PRINT_PASSPORT];
  // Keeps its size and moves with the right edge: at a page width of 700, with a margin of 8 and a
  // width of 180, its left is at 512.
  m_PrintButton->setGeometry(w - print.rightMargin - print.width, print.top, print.width, print.height);
}

void CDlgGroupWrite::resizeEvent(QResizeEvent* event) {
  CPageProperties::resizeEvent(event);
  LayoutControls(FALSE);
  // Follows the layout, so that the columns are split over the list's new width.
  FitColumns();
}

void CDlgGroupWrite::keyPressEvent(QKeyEvent* event) {
  // Enter and Escape leave the page as it is.
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
    // Accepting the event here keeps it from reaching the base class or the parent widget.
    event->accept();
    return;
  }
  CPageProperties::keyPressEvent(event);
}

void CDlgGroupWrite::Activate(PageTreeItem* item) {
  if (item == nullptr) return;
  // The owner must be set before the sets are loaded, because ShowBaseParamSet returns early
  // without one.
  m_pOwnerCell = item->m_pOwnerCell.get();
  m_pOwner = m_pOwnerCell != nullptr ? *m_pOwnerCell : nullptr;
  if (!m_bSetsLoaded) {
    LoadBaseParamSets();
    // Set whatever the load brought, so later activations keep the sets and the user's choice in
    // the combo.
    m_bSetsLoaded = 1;
  }
  Refresh();
  UpdateControls();
}

void CDlgGroupWrite::OnKickIdle() { UpdateControls(); }

// Needs an owner, a connected flag of exactly 1 and an idle engine.
bool CDlgGroupWrite::CanWrite() const {
  if (m_pOwner == nullptr) return false;
  CQ8& q8 = m_pOwner->m_Q8;
  return q8.m_bConnected.load() == 1 && q8.m_bBusy.load() == 0;
}

void CDlgGroupWrite::UpdateControls() {
  if (m_WriteButton == nullptr) return;
  const bool enabled = CanWrite();
  m_WriteButton->setEnabled(enabled);
  m_PrintButton->setEnabled(enabled);
}

void CDlgGroupWrite::LoadBaseParamSets() {
  CWidgetBoxHost boxes(this);
  gLoadBaseParamSets(m_Sets, &boxes);
  if (m_SetCombo == nullptr) return;
  {
    // Clearing the combo and adding its first item both change the current index. Unblocked, those
    // signals would redraw the list while the combo is still being filled.
    const QSignalBlocker quiet(m_SetCombo);
    m_SetCombo->clear();
    for (const BaseParamSet& s : m_Sets) m_SetCombo->addItem(QString::fromStdString(s.name));
  }
  if (!m_Sets.empty()) {
    m_SetCombo->setCurrentIndex(0);
    // Called directly because the first item added to an empty combo is already current:
    // setCurrentIndex(0) then changes nothing and sends no signal.
    ShowBaseParamSet(0);
  }
}

void CDlgGroupWrite::ShowBaseParamSet(int index) {
  // Covers -1 from an empty combo, an index past the end and a call before the list exists.
  if (index < 0 || index >= static_cast<int>(m_Sets.size()) || m_List == nullptr) return;
  // The value names are those of the information page; without it there is nothing to name them.
  if (m_pOwner == nullptr || m_pOwner->Page(PageKind::DeviceInfo) == nullptr) return;
  const auto rows = gBaseParamSetRows(m_Sets[static_cast<size_t>(index)], m_Tables);
  m_List->clearContents();
  m_List->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    // The table takes ownership of the items and deletes them when they are replaced or cleared.
    m_List->setItem(r, 0, new QTableWidgetItem(QString::fromStdString(rows[static_cast<size_t>(r)].first)));
    m_List->setItem(r, 1, new QTableWidgetItem(QString::fromStdString(rows[static_cast<size_t>(r)].second)));
  }
  m_List->setCurrentCell(0, 0);
}

void CDlgGroupWrite::OnWrite() {
  const int index = m_SetCombo != nullptr ? m_SetCombo->currentIndex() : -1;
  if (index < 0 || index >= static_cast<int>(m_Sets.size()) || m_pOwner == nullptr) return;
  CQ8& q8 = m_pOwner->m_Q8;
  GroupWriteInput in;
  in.set = m_Sets[static_cast<size_t>(index)];
  const std::string serial = m_SerialEdit->text().toStdString();
  if (serial.empty()) {
    gMessageBox(this, kTextNoSerialNumber, kCaptionInfo, MB_OK | MB_ICONINFORMATION);
    return;
  }
  in.serial = static_cast<DWORD>(gAtoi(serial));
  in.clockPresent = gHasDeviceClock(q8.CopyReadImage());
  in.now = gGetLocalTime();
  EditValues values;
  std::vector<int> numbers = gBuildGroupWriteList(in, values.m_Image);
  q8.QueueWrite(ProcessRequest::WriteParamList(std::move(numbers), std::move(values)), this);
}

void CDlgGroupWrite::OnPrintPassport() {
  if (m_pOwner != nullptr) gPrintPassport(m_pOwner);
}
