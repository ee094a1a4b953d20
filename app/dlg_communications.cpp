/*
 * Shows one page of metering nodes for each channel kind and hands the chosen record back in
 * m_Result. The pages work on the caller's one object list, and the buttons under the tabs act on
 * the current page. OnInitDialog creates the pages and opens the tab stored in the profile, so it
 * must run before the dialog is used, as DoModal does. The profile also keeps the last tab chosen
 * and the window's placement.
 */
#include "app/dlg_communications.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/dlg_object_list.h"
#include "app/message_box.h"
#include "app/profile.h"
#include "app/window_placement.h"
#include "res/ids.h"

namespace {

using namespace ids;
const char* const kTabTexts[kCommunicationTabs] = {"Прямое", "Модем", "IP сеть"};
const QString kSection = QString::fromUtf8(kBaseSection);
const QString kPosition = QStringLiteral("Position");

// Gives -1 for a kind without a tab, so the result needs a range check before it is used as an
// index.
int tabOf(ChannelKind kind) {
  for (int i = 0; i < kCommunicationTabs; ++i)
    if (kCommunicationKinds[i] == kind) return i;
  return -1;
}

}  // namespace

ChannelKind gConnectTypeOf(int stored) {
  // Any stored number other than 0 or 1 becomes kIp: a 7 or a -1 left in the profile still gives a
  // valid kind.
  return stored == 0 || stored == 1 ? static_cast<ChannelKind>(stored) : ChannelKind::kIp;
}

CDlgCommunications::CDlgCommunications(QWidget* parent, CObjectList* list, const BYTE* ports, int portCount)
    : QDialog(parent), m_pObjects(list), m_pPorts(ports), m_nPortCount(portCount) {
  setWindowTitle(QStringLiteral("Список приборов"));
  m_pTabs = new QTabWidget(this);
  m_pTabs->setObjectName(gIdName(IDC_COMM_TAB));
  auto* buttons = new QHBoxLayout;
  struct ButtonRow {
    int id;
    const char* text;
    void (CDlgObjectList::*action)();
  };
  // The null action marks the properties button: OnProperties takes a row, so it does not fit the
  // member pointer type and the click handler calls it separately.
  const ButtonRow rows[] = {{IDC_COMM_ADD, "Добавить", &CDlgObjectList::OnAdd},
                            {IDC_COMM_DELETE, "Удалить", &CDlgObjectList::OnDelete},
                            {IDC_COMM_UP, "Вверх", &CDlgObjectList::OnMoveUp},
                            {IDC_COMM_DOWN, "Вниз", &CDlgObjectList::OnMoveDown},
                            {IDC_COMM_PROPERTIES, "Свойства", nullptr}};
  for (const ButtonRow& row : rows) {
    auto* button = new QPushButton(QString::fromUtf8(row.text), this);
    button->setObjectName(gIdName(row.id));
    // Keeps Enter on the OK button even while this button has the focus.
    button->setAutoDefault(false);
    buttons->addWidget(button);
    // The handler needs its own copy, since the table of rows is gone once the constructor
    // returns.
    const auto action = row.action;
    connect(button, &QPushButton::clicked, this, [this, action] {
      // Before OnInitDialog has run there is no page, and a click does nothing.
      if (m_nCurTab < 0 || m_nCurTab >= kCommunicationTabs || m_Pages[static_cast<size_t>(m_nCurTab)] == nullptr) return;
      CDlgObjectList* page = m_Pages[static_cast<size_t>(m_nCurTab)];
      if (action != nullptr)
        (page->*action)();
      else
        page->OnProperties(page->m_nCurRow);
    });
  }
  buttons->addStretch(1);
  auto* line = new QFrame(this);
  line->setObjectName(gIdName(IDC_COMM_LINE));
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(gIdName(IDOK_BUTTON));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Отмена"), this);
  cancel->setObjectName(gIdName(IDCANCEL_BUTTON));
  cancel->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, &CDlgCommunications::accept);
  connect(cancel, &QPushButton::clicked, this, &CDlgCommunications::reject);
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* column = new QVBoxLayout(this);
  column->addWidget(m_pTabs, 1);
  column->addWidget(line);
  column->addLayout(buttons);
  resize(520, 300);
}

BOOL CDlgCommunications::OnInitDialog() {
  for (int tab = 0; tab < kCommunicationTabs; ++tab) {
    const auto at = static_cast<size_t>(tab);
    auto* page = new CDlgObjectList(m_pTabs, m_pObjects, m_pPorts, m_nPortCount, kCommunicationKinds[at], m_Rows[at]);
    page->m_OnDoubleClick = [this] { DoOK(); };
    m_Pages[at] = page;
    m_pTabs->addTab(page, QString::fromUtf8(kTabTexts[at]));
  }
  m_nCurTab = tabOf(gConnectTypeOf(CProfile::GetInt(kSection, QString::fromUtf8(kConnectTypeEntry), 0)));
  ShowTab(m_nCurTab);
  // Connected only now because adding the first page already changes the current tab; an earlier
  // connection would write that tab's kind to the profile before the stored one is read.
  connect(m_pTabs, &QTabWidget::currentChanged, this, &CDlgCommunications::OnTabChanged);
  // From here on, moves and resizes may store the placement.
  m_bInitialized = true;
  return TRUE;
}

int CDlgCommunications::DoModal() {
  OnInitDialog();
  return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDlgCommunications::ShowTab(int index) {
  if (index < 0 || index >= m_pTabs->count()) return;
  m_pTabs->setCurrentIndex(index);
}

void CDlgCommunications::OnTabChanged(int index) {
  m_nCurTab = index;
  // Does nothing when the tab bar made the change, since setting the current index again emits no
  // signal; this also ends the recursion after a direct call.
  ShowTab(index);
  // The kind is stored, not the tab's position, so the tabs can be reordered without changing what
  // a stored value means.
  if (m_nCurTab >= 0 && m_nCurTab < kCommunicationTabs)
    CProfile::WriteInt(kSection, QString::fromUtf8(kConnectTypeEntry),
                       static_cast<int>(kCommunicationKinds[static_cast<size_t>(m_nCurTab)]));
}

void CDlgCommunications::accept() {
  // m_Result is first initialised for the current tab's kind; the selected record replaces it only
  // after the checks below have passed.
  if (m_nCurTab >= 0 && m_nCurTab < kCommunicationTabs)
    gInitObjectRecord(m_Result, kCommunicationKinds[static_cast<size_t>(m_nCurTab)], m_pPorts, m_nPortCount);
  // The rows of all tabs are kept before the checks, so they are up to date even when a message
  // leaves the dialog open.
  for (int i = 0; i < kCommunicationTabs; ++i)
    if (m_Pages[static_cast<size_t>(i)] != nullptr) m_Rows[static_cast<size_t>(i)] = m_Pages[static_cast<size_t>(i)]->m_nCurRow;
  CDlgObjectList* page = m_nCurTab >= 0 && m_nCurTab < kCommunicationTabs ? m_Pages[static_cast<size_t>(m_nCurTab)] : nullptr;
  if (page == nullptr || page->RowCount() == 0) {
    gMessageBox(this, "Не задан ни один узел учета!", kCaptionInfo, MB_OK | MB_ICONINFORMATION);
    return;
  }
  const int row = page->m_nCurRow;
  if (row < 0 || row >= page->RowCount()) {
    // Without a selected node there is nothing to connect to: say so and let the user pick one.
    gMessageBox(this, "Не выбран узел учета!", kCaptionInfo, MB_OK | MB_ICONINFORMATION);
    return;
  }
  // A row counts within its page, while m_Records is the list shared by all pages, so the row has
  // to be translated first.
  const int index = page->IndexOfRow(row);
  if (index < 0) {
    gMessageBox(this, "Ошибка выполнения CDlgCommunications::OnOK!", kCaptionInfo, MB_OK | MB_ICONINFORMATION);
    return;
  }
  m_Result = m_pObjects->m_Records[static_cast<size_t>(index)];
  // The base class is named because a plain accept() would call this method again.
  QDialog::accept();
}

void CDlgCommunications::SavePlacement() {
  CProfile::WriteBinary(kSection, kPosition, gPlacementToBytes(gGetWindowPlacement(this)));
}

void CDlgCommunications::showEvent(QShowEvent* event) {
  // The placement is restored on the first show only, so a dialog hidden and shown again stays
  // where the user left it. With nothing stored, the constructor's size remains.
  if (!m_bPlacementRestored) {
    m_bPlacementRestored = true;
    QByteArray stored;
    if (CProfile::GetBinary(kSection, kPosition, stored)) gApplyStoredPlacement(this, stored);
  }
  QDialog::showEvent(event);
}

void CDlgCommunications::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  // Moves before OnInitDialog are not counted, so they do not use up the one that is skipped
  // below.
  if (!m_bInitialized) return;
  // The first move is the one the restore causes.
  if (++m_nMoves > 1) SavePlacement();
}

void CDlgCommunications::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Waiting for the restore keeps early layout resizes from overwriting the stored placement
  // before it is read. A maximized or minimized size is not stored from here.
  if (m_bInitialized && m_bPlacementRestored && !isMaximized() && !isMinimized()) SavePlacement();
}
