#include "app/dlg_main.h"

#include <sys/stat.h>

#include <cerrno>

#include <QAction>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QResizeEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "app/art.h"
#include "app/color_label.h"
#include "app/dialog_units.h"
#include "app/dlg_about.h"
#include "app/dlg_io_monitor.h"
#include "app/dlg_password.h"
#include "app/help_file.h"
#include "app/key_access_settings.h"
#include "app/menu_font.h"
#include "app/message_box.h"
#include "app/page_class.h"
#include "app/page_properties.h"
#include "app/profile.h"
#include "app/splitter_bar.h"
#include "app/window_placement.h"
#include "common/str_format.h"
#include "common/system.h"
#include "link/comm_port_class.h"
#include "res/ids.h"

namespace {

using namespace ids;

constexpr int kLampOffMs = 50;
constexpr int kLampOnMs = 1;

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

struct MenuRow {
  int popup;  // index of the top-level popup
  int id;     // 0: separator
  const char* text;
};
const char* const kPopups[] = {"Вид", "Действия", "Параметры", "Графики", "Справка"};
constexpr MenuRow kMenu[] = {
    {0, ID_VIEW_IO_MONITOR, "Монитор обменов...\tF11"},
    {0, ID_VIEW_SET_REGISTERS, "Установка регистров..."},
    {1, ID_CONNECT, "Установить связь\tF8"},
    {1, ID_DISCONNECT, "Разорвать связь"},
    {1, ID_STOP_PROCESS, "Остановить процесс\tF9"},
    {1, 0, nullptr},
    {1, ID_RESET_ACCESS_LEVEL, "Сбросить уровень доступа\tF10"},
    {1, ID_ERASE_ARCHIVES, "Стирание архивов"},
    {1, ID_EXTRA_SCREENS_ON, "Вкл. доп. экраны"},
    {1, ID_EXTRA_SCREENS_OFF, "Выкл. доп. экраны"},
    {1, 0, nullptr},
    {1, ID_REFRESH, "Обновить\tF5"},
    {1, ID_GRAPH_RESET, "Сброс графиков..."},
    {2, ID_DEVICE_LIST, "Список приборов...\tF2"},
    {2, 0, nullptr},
    {2, ID_SETTINGS, "Настройки...\tF3"},
    {3, ID_GRAPH_PROPERTIES, "Свойства графиков...\tF4"},
    {4, ID_HELP, "Справка"},
    {4, ID_ABOUT, "О программе..."},
};

// Accelerator table, in stored order.
struct AcceleratorRow {
  Qt::Key key;
  int id;
};
constexpr AcceleratorRow kAccelerators[] = {
    {Qt::Key_F10, ID_RESET_ACCESS_LEVEL}, {Qt::Key_F11, ID_VIEW_IO_MONITOR}, {Qt::Key_F2, ID_DEVICE_LIST},
    {Qt::Key_F3, ID_SETTINGS},           {Qt::Key_F4, ID_GRAPH_PROPERTIES}, {Qt::Key_F5, ID_REFRESH},
    {Qt::Key_F8, ID_CONNECT},            {Qt::Key_F9, ID_STOP_PROCESS},
};

struct ToolRow {
  int id;
  int image;  // separator: its width
  bool separator;
  const char* text;
  const char* tip;
};
constexpr ToolRow kToolBar[] = {
    {ID_CONNECT, 0, false, "Соединение ", "Установить/разорвать связь"},
    {ID_TOOLBAR_SEPARATOR_1, 1, true, nullptr, nullptr},
    {ID_DISCONNECT, 2, false, "Разъединить\tF9", "Разорвать связь"},
    {ID_STOP_PROCESS, 3, false, "Прервать", "Остановить процесс"},
    {ID_TOOLBAR_SEPARATOR_2, 4, true, nullptr, nullptr},
    {ID_KALIBR_ZERO, 5, false, "Нуль", "Старт установки нуля"},
    {ID_KALIBR_HIGH, 6, false, "Верх", "Старт калибровки верхней точки"},
    {ID_KALIBR_LOW, 7, false, "Низ", "Старт калибровки нижней точки"},
    {ID_KALIBR_EXECUTE, 8, false, "Выполнить", "Значения в допуске, записать в прибор"},
    {ID_GRAPH_RESET, 9, false, "Сброс", "Сброс графиков..."},
};
// In pixels of the templates' font.
constexpr int kToolButtonWidth = 80;

// The section table.
struct SectionRow {
  const char* text;
  const char* pageClass;
  int nTemplate;
  int image;
  int category;
};
constexpr SectionRow kSections[] = {
    {"Параметры", "CDlgDeviceInfo", IDD_DEVICE_INFO, 0, 0},
    {"Конфигурирование", "CDlgDeviceInfo", IDD_DEVICE_INFO, 0, 3},
    {"Текущие", "CDlgCurrent", IDD_CURRENT, 1, 0},
};

// An information row of a category other than 0 hangs under the information row before it.
bool isChildSection(const SectionRow& row) {
  return std::string(row.pageClass) == "CDlgDeviceInfo" && row.category != 0;
}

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
    if (isChildSection(row) && parent != nullptr) {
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

// One width for every button of the bar, as the bar fixes it: the template's width in this font, or
// the longest text a button shows with its image (the connect button shows both of its texts).
int toolButtonWidth(const QToolBar* bar) {
  QToolButton probe;
  probe.setFont(bar->font());
  probe.setAutoRaise(true);
  probe.setToolButtonStyle(bar->toolButtonStyle());
  probe.setIconSize(bar->iconSize());
  probe.setIcon(QIcon(gToolbarImage(0)));
  QStringList texts = {QString::fromUtf8(kConnectText), QString::fromUtf8(kDisconnectText)};
  for (const QAction* action : bar->actions())
    if (!action->isSeparator()) texts << action->iconText();
  int width = CDialogUnits(bar).TemplatePixelsX(kToolButtonWidth);
  for (const QString& text : texts) {
    probe.setText(text);
    width = std::max(width, probe.sizeHint().width());
  }
  return width;
}

// Page classes by kind, in binding order.
struct PageKindRow {
  PageKind kind;
  const char* pageClass;
};
constexpr PageKindRow kPageKinds[] = {
    {PageKind::DeviceInfo, "CDlgDeviceInfo"}, {PageKind::Current, "CDlgCurrent"}, {PageKind::Kalibr, "CDlgKalibr3"},
    {PageKind::Files, "CDlgFiles"},           {PageKind::Files2, "CDlgFiles2"},   {PageKind::Files3, "CDlgFiles3"},
    {PageKind::Debug, "CDlgDebug"},           {PageKind::GroupWrite, "CDlgGroupWrite"},
};

// The engine starts the lamp timers by these numbers.
static_assert(TIMER_DEVICE_RX_ON == kLampTimerDeviceReceive && TIMER_DEVICE_TX_ON == kLampTimerDeviceTransmit &&
              TIMER_COUNTER_RX_ON == kLampTimerCounterReceive && TIMER_COUNTER_TX_ON == kLampTimerCounterTransmit);

// Lamps: (device, kind) -> control; kind 1 receive, 2 transmit.
int lampControl(BOOL device, int kind) {
  if (kind == 1) return device ? IDC_DEVICE_RX_LAMP : IDC_COUNTER_RX_LAMP;
  if (kind == 2) return device ? IDC_DEVICE_TX_LAMP : IDC_COUNTER_TX_LAMP;
  return 0;
}

struct TimerRow {
  int onTimer;
  BOOL device;
  int kind;
};
constexpr TimerRow kLampTimers[] = {
    {TIMER_DEVICE_RX_ON, TRUE, 1},
    {TIMER_DEVICE_TX_ON, TRUE, 2},
    {TIMER_COUNTER_RX_ON, FALSE, 1},
    {TIMER_COUNTER_TX_ON, FALSE, 2},
};

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

CDlgMain::CDlgMain(QWidget* parent) : CSettingsDialog(parent), m_Bridge(this) {
  CreateControls();
  CreateMenu();
  CreateAccelerators();
  connect(&m_HelpViewer, &CHelpViewer::Failed, this,
          [this](const QString& text) { ThreadMessageBox(text.toStdString(), kCaptionInfo, MB_OK | MB_ICONINFORMATION); });
  for (const TimerRow& row : kLampTimers) {
    for (int id : {row.onTimer, row.onTimer + 1}) {
      auto* timer = new QTimer(this);
      timer->setSingleShot(true);
      connect(timer, &QTimer::timeout, this, [this, id] { OnTimer(id); });
      m_LampTimers[id] = timer;
    }
  }
}

CDlgMain::~CDlgMain() {
  if (!m_bDestroyed) OnDestroy();
}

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
  }
  auto* indicator = new QLabel(this);
  indicator->setObjectName(gIdName(IDC_ERROR_ICON));
  indicator->setPixmap(gArtPixmap(IDI_ERROR_NONE, kIndicatorSize));
  indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
  for (int id : {IDC_DEVICE_TX_LAMP, IDC_DEVICE_RX_LAMP, IDC_COUNTER_TX_LAMP, IDC_COUNTER_RX_LAMP}) {
    auto* lamp = new QLabel(this);
    lamp->setObjectName(gIdName(id));
    lamp->setPixmap(gArtPixmap(IDI_LAMP_DARK, kIndicatorSize));
    lamp->setProperty("lit", false);
    lamp->hide();
  }
}

void CDlgMain::CreateMenu() {
  m_pMenuBar = new QMenuBar(this);
  m_pMenuBar->setObjectName(QStringLiteral("menu"));
  m_pMenuBar->setNativeMenuBar(false);
  QMenu* popups[std::size(kPopups)];
  for (size_t i = 0; i < std::size(kPopups); ++i) popups[i] = m_pMenuBar->addMenu(QString::fromUtf8(kPopups[i]));
  for (const MenuRow& row : kMenu) {
    if (row.id == 0) {
      popups[row.popup]->addSeparator();
      continue;
    }
    QAction* action = popups[row.popup]->addAction(QString::fromUtf8(row.text));
    action->setObjectName(gIdName(row.id));
    const int id = row.id;
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
  }
  m_pMenuBar->setGeometry(0, 0, width(), m_pMenuBar->sizeHint().height());
}

void CDlgMain::CreateAccelerators() {
  for (const AcceleratorRow& row : kAccelerators) {
    auto* action = new QAction(this);
    action->setObjectName(QStringLiteral("accel%1").arg(row.id));
    action->setShortcut(QKeySequence(row.key));
    action->setShortcutContext(Qt::WindowShortcut);
    const int id = row.id;
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    addAction(action);
  }
  auto* help = new QAction(this);
  help->setObjectName(QStringLiteral("accelF1"));
  help->setShortcut(QKeySequence(Qt::Key_F1));
  connect(help, &QAction::triggered, this, &CDlgMain::OnHelp);
  addAction(help);
}

namespace {

QAction* findCommand(const QWidget* menu, int id) {
  for (QAction* action : menu->actions()) {
    if (const QMenu* sub = action->menu()) {
      if (QAction* found = findCommand(sub, id)) return found;
    } else if (gActionId(action) == id) {
      return action;
    }
  }
  return nullptr;
}

}  // namespace

QAction* CDlgMain::Command(int id) const { return findCommand(m_pMenuBar, id); }

BOOL CDlgMain::CreateToolBar() {
  m_pToolBar = new QToolBar(this);
  m_pToolBar->setObjectName(gIdName(ID_TOOLBAR));
  m_pToolBar->setMovable(false);
  m_pToolBar->setFloatable(false);
  m_pToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  m_pToolBar->setIconSize(QSize(30, 16));
  for (const ToolRow& row : kToolBar) {
    if (row.separator) {
      m_pToolBar->addSeparator()->setObjectName(gIdName(row.id));
      continue;
    }
    QAction* action = m_pToolBar->addAction(QIcon(gToolbarImage(row.image)), QString::fromUtf8(row.text));
    action->setObjectName(gIdName(row.id));
    action->setToolTip(OnToolTipText(row.id));
    const int id = row.id;
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    if (QWidget* button = m_pToolBar->widgetForAction(action))
      button->setObjectName(QStringLiteral("button%1").arg(row.id));
  }
  const int buttonWidth = toolButtonWidth(m_pToolBar);
  for (QAction* action : m_pToolBar->actions())
    if (QWidget* button = m_pToolBar->widgetForAction(action); button != nullptr && !action->isSeparator())
      button->setFixedWidth(buttonWidth);
  const int menuHeight = m_pMenuBar->sizeHint().height();
  const int barHeight = m_pToolBar->sizeHint().height();
  const int shift = menuHeight + barHeight;
  for (QObject* child : children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (w == nullptr || w == m_pMenuBar || w == m_pToolBar || w->isWindow()) continue;
    w->move(w->x(), w->y() + shift);
  }
  m_pMenuBar->setGeometry(0, 0, width(), menuHeight);
  m_pToolBar->setGeometry(0, menuHeight, width(), barHeight);
  resize(width(), height() + shift);
  return TRUE;
}

BOOL CDlgMain::OnInitDialog() {
  CSettingsDialog::OnInitDialog();
  setWindowTitle(QString::fromUtf8(kWindowTitle));
  std::string separator;
  m_bDecimalPoint = gReadDecimalSeparator(separator) && separator == "." ? TRUE : FALSE;
  CreateToolBar();
  InitTree();
  m_bInitialized = TRUE;
  CreateIoMonitor();
  m_bComPortPresent.fill(1);
  LoadGraphSettings();
  gLoadComPortMap();
  m_ErrorLog.m_Path = g_strAppFolder + "/Errors.log";
  if (m_ErrorLog.m_File.Create(m_ErrorLog.m_Path)) {
    CCritSectionGuard guard(m_ErrorLogLock);
    for (const std::string& refusal : m_TextFileRefusals) m_ErrorLog.m_File.WriteText(refusal + "\r\n");
  }
  LoadSettings();
  m_KeySettings = gLoadKeyAccessSettings();
  m_Q8.Init(this, 0, g_strAppFolder);
  if (CheckServiceFolder(TRUE)) LoadObjects();
  LayoutControls(TRUE);
  LayoutControls(FALSE);
  FillSectionTree();
  BindPages();
  PlaceIndicators();
  update();
  if (QAction* disconnect = m_pToolBar->findChild<QAction*>(gIdName(ID_DISCONNECT))) disconnect->setVisible(false);
  HideServiceMenuItems();
  const std::string help = g_strAppFolder + "/" + kHelpFileName;
  if (!QFileInfo::exists(QString::fromStdString(help))) ExtractResourceToFile(kHelpFileId, kHelpFileType, help);
  ConnectCommandUpdates();
  SetLeastSize();
  return TRUE;
}

void CDlgMain::SetLeastSize() {
  const QSize frame = m_Frame->size();
  QSize need = frame;
  for (const auto& [pageClass, page] : Pages()) need = need.expandedTo(page->minimumSizeHint());
  setMinimumSize(size() - frame + need);
}

int CDlgMain::DoModal() {
  OnInitDialog();
  return exec();
}

void CDlgMain::HideServiceMenuItems() {
  QMenu* actions = m_pMenuBar->actions().size() > 1 ? m_pMenuBar->actions().at(1)->menu() : nullptr;
  const UINT fromActions[] = {ID_ERASE_ARCHIVES, ID_EXTRA_SCREENS_ON, ID_EXTRA_SCREENS_OFF, ID_DISCONNECT};
  gRemoveMenuItems(actions, fromActions, static_cast<int>(std::size(fromActions)));
  const UINT fromAll[] = {ID_VIEW_SET_REGISTERS};
  gRemoveMenuItems(m_pMenuBar, fromAll, 1);
}

BOOL CDlgMain::CheckServiceFolder(BOOL quiet) {
  const std::string path = g_strAppFolder + "/Base";
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return TRUE;
  if (::mkdir(path.c_str(), 0755) == 0) return TRUE;
  const int code = errno;
  if (!quiet)
    gMessageBox(this,
                gFormat("Невозможно создать папку настроек \"%s\"!\r\n(%s)!", path.c_str(),
                        gGetSystemErrorText(static_cast<DWORD>(code)).c_str()),
                kCaptionError, MB_OK | MB_ICONERROR);
  return FALSE;
}

BOOL CDlgMain::ExtractResourceToFile(int id, const std::string& type, const std::string& path) {
  return gExtractResourceToFile(id, type, path, this);
}

void CDlgMain::ProbeComPorts() {
  m_bComPortPresent.fill(0);
  for (int n = 1; n <= kComPortCount; ++n) m_bComPortPresent[static_cast<size_t>(n - 1)] = gIsComPortPresent(n) ? 1 : 0;
}

void CDlgMain::CreateIoMonitor() {
  m_pIoMonitor = new CDlgIoMonitor(this);
  m_pIoMonitor->OnInitDialog();
  m_pIoMonitor->setVisible(CIoMonitorWindow::StoredShown());
}

void CDlgMain::FillSectionTree() {
  QTreeWidgetItem* lastInfoParent = nullptr;
  QTreeWidgetItem* firstInfoItem = nullptr;
  for (const SectionRow& row : kSections) {
    auto* item = new PageTreeItem;
    item->m_szText = row.text;
    item->m_pPageClass = gPageClass(row.pageClass);
    item->m_nTemplate = static_cast<DWORD>(row.nTemplate);
    item->m_nImage = static_cast<BYTE>(row.image);
    item->m_nCategory = row.category;
    item->m_pOwnerCell = std::make_unique<CDlgMain*>(this);
    const bool info = std::string(row.pageClass) == "CDlgDeviceInfo";
    if (isChildSection(row)) item->m_hParent = lastInfoParent;
    AddPage(item);
    if (info && row.category == 0) {
      lastInfoParent = item->m_hItem;
      if (firstInfoItem == nullptr) firstInfoItem = item->m_hItem;
    }
  }
  ExpandItem(firstInfoItem);
  m_bExpandAllowed = FALSE;
  m_Tree->setItemsExpandable(false);
}

void CDlgMain::BindPages() {
  for (const PageKindRow& row : kPageKinds)
    m_Pages[static_cast<size_t>(row.kind)] = qobject_cast<CPageProperties*>(FindPage(gPageClass(row.pageClass)));
  for (const PageKindRow& row : kPageKinds) {
    CPageProperties* page = m_Pages[static_cast<size_t>(row.kind)];
    if (page == nullptr) continue;
    if (PageTreeItem* item = FindItem(gPageClass(row.pageClass))) page->Activate(item);
  }
}

CPageProperties* CDlgMain::Page(PageKind kind) const {
  const auto i = static_cast<size_t>(kind);
  return i < m_Pages.size() ? m_Pages[i] : nullptr;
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

// Handlers of the worker messages.

int CDlgMain::OnThreadMessageBox(const std::string& text, const std::string& caption, UINT type) {
  return gMessageBox(this, text, caption, type);
}

int CDlgMain::OnThreadMonitorText(const QString& text) {
  AddMonitorText(text);
  return 0;
}

int CDlgMain::OnThreadLinkText(const QString& text) {
  SetLinkText(text);
  return 0;
}

int CDlgMain::OnThreadProcessText(const QString& text) {
  SetProcessText(text);
  return 0;
}

int CDlgMain::OnThreadAuxText(const QString& text) {
  SetAuxText(text);
  return 0;
}

int CDlgMain::OnThreadDeviceLabel(const QString& text) {
  SetDeviceLabel(text);
  return 0;
}

int CDlgMain::OnThreadErrorIcon() {
  UpdateErrorIcon();
  return 0;
}

// Status row.

QString CDlgMain::GetItemText(int id) const {
  if (const auto* label = findChild<QLabel*>(gIdName(id))) return label->text();
  return {};
}

int CDlgMain::SetItemTextIfChanged(int id, const QString& text) {
  auto* label = findChild<QLabel*>(gIdName(id));
  if (label != nullptr && label->text() != text) {
    label->setText(text);
    label->update();
  }
  return 1;
}

void CDlgMain::SetLinkText(const QString& text) { SetItemTextIfChanged(IDC_LINK_TEXT, text); }
void CDlgMain::SetProcessText(const QString& text) { SetItemTextIfChanged(IDC_PROCESS_TEXT, text); }
void CDlgMain::SetAuxText(const QString& text) { SetItemTextIfChanged(IDC_AUX_TEXT, text); }

void CDlgMain::SetDeviceLabel(const QString& text) {
  m_strDeviceLabel = text.toStdString();
  m_Label->SetText(text);
}

void CDlgMain::AddMonitorText(const QString& text) {
  if (m_pIoMonitor != nullptr) m_pIoMonitor->AppendAtEnd(text);
}

void CDlgMain::UpdateErrorIcon() {
  auto update = [this] {
    auto* indicator = findChild<QLabel*>(gIdName(IDC_ERROR_ICON));
    if (indicator == nullptr) return 0;
    const bool set = m_Q8.FirstErrorLatch().load() != 0;
    indicator->setPixmap(gArtPixmap(set ? IDI_ERROR_SET : IDI_ERROR_NONE, kIndicatorSize));
    indicator->setProperty("errorSet", set);
    PlaceIndicators();
    return 0;
  };
  // Also called by the engine on its worker thread, outside the worker messages.
  BlockingCall(update, 0);
}

void CDlgMain::OnErrorIconClick() {
  if (m_Q8.FirstErrorLatch().load() == 0) return;
  m_Q8.FirstErrorLatch() = 0;
  UpdateErrorIcon();
  if (m_pIoMonitor == nullptr) return;
  m_pIoMonitor->show();
  m_pIoMonitor->StoreShowState();
}

QLabel* CDlgMain::Lamp(int id) const { return findChild<QLabel*>(gIdName(id)); }

void CDlgMain::SetLamp(BOOL device, int kind, BOOL lit) {
  const int id = lampControl(device, kind);
  if (id == 0) return;
  QLabel* lamp = Lamp(id);
  if (lamp == nullptr) {
    ThreadMessageBox("Не могу зажечь/погасить лампочку", kCaptionError, MB_OK | MB_ICONERROR);
    return;
  }
  lamp->setPixmap(gArtPixmap(lit ? IDI_LAMP_LIT : IDI_LAMP_DARK, kIndicatorSize));
  lamp->setProperty("lit", lit != FALSE);
  PlaceIndicators();
}

void CDlgMain::OnTimer(int id) {
  for (const TimerRow& row : kLampTimers) {
    if (id == row.onTimer) {
      m_LampTimers[id]->stop();
      SetLamp(row.device, row.kind, TRUE);
      m_LampTimers[id + 1]->start(kLampOffMs);
      return;
    }
    if (id == row.onTimer + 1) {
      m_LampTimers[id]->stop();
      SetLamp(row.device, row.kind, FALSE);
      return;
    }
  }
}

void CDlgMain::PlaceIndicators() {
  if (!m_bCreated) return;
  const struct {
    int frame, rx, tx;
  } groups[] = {{IDC_DEVICE_LAMPS_FRAME, IDC_DEVICE_RX_LAMP, IDC_DEVICE_TX_LAMP},
                {IDC_COUNTER_LAMPS_FRAME, IDC_COUNTER_RX_LAMP, IDC_COUNTER_TX_LAMP}};
  for (const auto& g : groups) {
    const QWidget* frame = findChild<QWidget*>(gIdName(g.frame));
    QLabel* rx = Lamp(g.rx);
    QLabel* tx = Lamp(g.tx);
    if (frame == nullptr || rx == nullptr || tx == nullptr) continue;
    const int dy = (frame->height() - kIndicatorSize) / 2;
    rx->setGeometry(frame->x() + 10, frame->y() + dy, kIndicatorSize, kIndicatorSize);
    tx->setGeometry(frame->x() + 37, frame->y() + dy, kIndicatorSize, kIndicatorSize);
    rx->show();
    tx->show();
    rx->raise();
    tx->raise();
  }
  const QWidget* frame = findChild<QWidget*>(gIdName(IDC_ERROR_FRAME));
  QWidget* indicator = findChild<QWidget*>(gIdName(IDC_ERROR_ICON));
  if (frame == nullptr || indicator == nullptr) return;
  const int dy = (frame->height() - kIndicatorSize) / 2;
  indicator->setGeometry(frame->x() + frame->width() / 2 - kIndicatorSize / 2, frame->y() + dy, kIndicatorSize,
                         kIndicatorSize);
  indicator->raise();
  indicator->update();
}

void CDlgMain::OnRefreshCurrentPage() {
  auto* page = qobject_cast<CPageProperties*>(m_pCurPage);
  if (page == nullptr || m_pCurItem == nullptr) return;
  for (const auto& item : Items())
    if (item->m_pPageClass == m_pCurItem->m_pPageClass) page->Refresh();
}

// Commands.

void CDlgMain::OnAbout() {
  CDlgAbout about(this);
  about.DoModal();
}

void CDlgMain::OnHelp() {
  if (m_HelpViewer.IsRunning()) return;
  const int code = m_HelpViewer.Start(gHelpViewerProgram(), {g_strAppFolder + "/" + kHelpFileName});
  if (code != 0) ThreadMessageBox(gGetSystemErrorText(static_cast<DWORD>(code)), kCaptionInfo, MB_OK | MB_ICONINFORMATION);
}

QString CDlgMain::OnToolTipText(int id) const {
  constexpr int kToolTipLimit = 80;
  for (const ToolRow& row : kToolBar)
    if (row.id == id && row.tip != nullptr) return QString::fromUtf8(row.tip).left(kToolTipLimit);
  return {};
}

void CDlgMain::OnViewIoMonitor() {
  if (m_pIoMonitor == nullptr) return;
  m_pIoMonitor->setVisible(!m_pIoMonitor->isVisible());
  m_pIoMonitor->StoreShowState();
}

// Window events.

QString CDlgMain::PlacementSection() const {
  // The main window's own copy lives under "Settings\Screen\" followed by the base's whole key.
  return QStringLiteral("Settings\\Screen\\") + (m_strKey.isEmpty() ? QStringLiteral("SettingsDialog") : m_strKey);
}

void CDlgMain::SavePlacementOfMain() { SavePlacement(PlacementSection()); }

void CDlgMain::resizeEvent(QResizeEvent* event) {
  CSettingsDialog::resizeEvent(event);
  if (!m_bCreated || !m_bInitialized || !m_bPlacementRestored) return;
  if (!isMaximized() && !isMinimized()) SavePlacementOfMain();
  FollowWindowSize();
}

void CDlgMain::FollowWindowSize() {
  if (m_pMenuBar != nullptr) m_pMenuBar->setGeometry(0, 0, width(), m_pMenuBar->height());
  if (m_pToolBar != nullptr) m_pToolBar->setGeometry(0, m_pToolBar->y(), width(), m_pToolBar->height());
  LayoutControls(FALSE);
  PlaceIndicators();
  if (m_pCurPage != nullptr) {
    MovePage(m_pCurPage);
    if (auto* page = qobject_cast<CPageProperties*>(m_pCurPage); page != nullptr && m_pCurItem != nullptr)
      page->Activate(m_pCurItem);
  }
  update();
}

void CDlgMain::moveEvent(QMoveEvent* event) {
  CSettingsDialog::moveEvent(event);
  if (m_bCreated && m_bInitialized && m_bPlacementRestored) SavePlacementOfMain();
}

void CDlgMain::showEvent(QShowEvent* event) {
  if (!m_bPlacementRestored) {
    m_bPlacementRestored = TRUE;
    QByteArray stored;
    if (CProfile::GetBinary(PlacementSection(), QStringLiteral("Position"), stored))
      gApplyStoredPlacement(this, stored);
    // A size given before the first show (the least size included) was not followed yet.
    if (m_bCreated && m_bInitialized) FollowWindowSize();
  }
  PlaceIndicators();
  update();
  CSettingsDialog::showEvent(event);
}

void CDlgMain::OnDestroy() {
  if (m_bDestroyed) return;
  // Worker first: from here on its calls into the window return at once, so it can always finish.
  m_Bridge.BeginClosing();
  disconnect(m_IdleConnection);
  if (!m_bWorkerStopped) {
    m_bWorkerStopped = true;
    m_Q8.ClearProcessQueue();
    m_Q8.InterruptProcess(1);
    m_Q8.StopWorker();
    // Nothing the worker uses may be freed while it runs; its calls into the window already fail
    // fast, so only a link wait can hold it, and the interrupt ends that.
    while (!m_Q8.WorkerStopped()) m_Q8.StopWorker();
    if (CTransmitChanel* chanel = m_Q8.GetTransmitChanel()) chanel->Disconnect();
  }
  for (auto& [id, timer] : m_LampTimers) timer->stop();
  m_HelpViewer.End();
  m_Pages.fill(nullptr);
  CSettingsDialog::OnDestroy();
  delete m_pIoMonitor;
  m_pIoMonitor = nullptr;
  CCritSectionGuard guard(m_ErrorLogLock);
  if (m_ErrorLog.m_File.IsOpen()) m_ErrorLog.m_File.Close();
}

// Services the engine calls on its worker thread.

int CDlgMain::BlockingCall(std::function<int()> fn, int failResult) { return m_Bridge.Call(std::move(fn), failResult); }

bool CDlgMain::HasWindow() { return m_bInitialized && !m_Bridge.IsClosing(); }
BOOL CDlgMain::IsWndInitialized() { return m_bInitialized; }
bool CDlgMain::IsTreeCreated() { return m_bCreated != FALSE; }

int CDlgMain::SendWorkerMessage(std::function<int()> handler, int failResult) {
  // Whatever the engine changed before it sent the message, the commands show it at once.
  return BlockingCall(
      [this, handler = std::move(handler)] {
        const int result = handler();
        if (!m_Bridge.IsClosing()) UpdateCommandStates();
        return result;
      },
      failResult);
}

int CDlgMain::ThreadMessageBox(const std::string& text, const std::string& caption, UINT type) {
  return SendWorkerMessage([this, text, caption, type] { return OnThreadMessageBox(text, caption, type); }, IDCANCEL);
}

int CDlgMain::MessageBox(const std::string& text, const std::string& caption, UINT type) {
  return ThreadMessageBox(text, caption, type);
}

void CDlgMain::ThreadMonitorText(const std::string& text, int) {
  SendWorkerMessage([this, text] { return OnThreadMonitorText(qs(text)); }, 0);
}

void CDlgMain::ThreadSetLinkText(const std::string& text) {
  SendWorkerMessage([this, text] { return OnThreadLinkText(qs(text)); }, 0);
}

void CDlgMain::ThreadSetProcessText(const std::string& text) {
  SendWorkerMessage([this, text] { return OnThreadProcessText(qs(text)); }, 0);
}

void CDlgMain::ThreadSetAuxText(const std::string& text) {
  SendWorkerMessage([this, text] { return OnThreadAuxText(qs(text)); }, 0);
}

void CDlgMain::ThreadUpdateErrorIcon() {
  SendWorkerMessage([this] { return OnThreadErrorIcon(); }, 0);
}

void CDlgMain::ThreadSetDeviceLabel(const std::string& text) {
  SendWorkerMessage([this, text] { return OnThreadDeviceLabel(qs(text)); }, 0);
}

void CDlgMain::SendToPage(PageKind kind, UINT message) {
  SendWorkerMessage(
      [this, kind, message] {
        if (CPageProperties* page = Page(kind)) page->OnMessage(message, 0, 0);
        return 0;
      },
      0);
}

void CDlgMain::NotifyPages() {
  for (PageKind kind : {PageKind::DeviceInfo, PageKind::Current, PageKind::Kalibr, PageKind::Debug})
    SendToPage(kind, WM_NEW_VALUES);
}

void CDlgMain::SendKalibrStep() { SendToPage(PageKind::Kalibr, WM_KALIBR_STEP); }

void CDlgMain::KickIdle() {
  m_Bridge.Post([this] { OnKickIdle(); });
}

void CDlgMain::RefreshInfoPage() {
  BlockingCall(
      [this] {
        if (CPageProperties* page = Page(PageKind::DeviceInfo)) page->Refresh();
        return 0;
      },
      0);
}

void CDlgMain::RefreshFilePages() {
  BlockingCall(
      [this] {
        for (PageKind kind : {PageKind::Files, PageKind::Files2, PageKind::Files3})
          if (CPageProperties* page = Page(kind)) page->Refresh();
        return 0;
      },
      0);
}

// The file pages are built on top of this window, so they are reached by their invokable names.
void CDlgMain::ShowFile() {
  BlockingCall(
      [this] {
        if (CPageProperties* page = Page(PageKind::Files)) QMetaObject::invokeMethod(page, "ShowFile");
        return 0;
      },
      0);
}

void CDlgMain::ShowArchive() {
  BlockingCall(
      [this] {
        if (CPageProperties* page = Page(PageKind::Files3)) QMetaObject::invokeMethod(page, "ShowArchive");
        return 0;
      },
      0);
}

void CDlgMain::BuildEventFilter() {
  BlockingCall(
      [this] {
        if (CPageProperties* page = Page(PageKind::Files2)) QMetaObject::invokeMethod(page, "BuildEventFilter");
        return 0;
      },
      0);
}

void CDlgMain::StartLampTimer(UINT timerId) {
  const int id = static_cast<int>(timerId);
  m_Bridge.Post([this, id] {
    auto it = m_LampTimers.find(id);
    if (it != m_LampTimers.end()) it->second->start(kLampOnMs);
  });
}

int CDlgMain::RunPasswordDialog(std::string& password) {
  // The typed text travels in a cell the call owns: a caller released by the closing window must
  // not be written to afterwards.
  auto typed = std::make_shared<std::string>();
  const int r = BlockingCall(
      [this, typed] {
        CDlgPassword dlg(this);
        const int answer = dlg.DoModal();
        if (answer == IDOK) *typed = dlg.m_strPassword;
        return answer;
      },
      IDCANCEL);
  if (r == IDOK) password = *typed;
  return r;
}

bool CDlgMain::HasPage(PageKind kind) {
  return BlockingCall([this, kind] { return Page(kind) != nullptr ? 1 : 0; }, 0) != 0;
}

PageKind CDlgMain::GetPageKind(PageHandle handle) {
  const int kind = BlockingCall(
      [this, handle] {
        if (handle == nullptr) return static_cast<int>(PageKind::None);
        for (const PageKindRow& row : kPageKinds)
          if (Page(row.kind) == handle) return static_cast<int>(row.kind);
        return static_cast<int>(PageKind::Other);
      },
      static_cast<int>(PageKind::None));
  return static_cast<PageKind>(kind);
}

PageKind CDlgMain::GetCurrentPageKind() {
  const int kind = BlockingCall(
      [this] {
        if (m_pCurPage == nullptr) return static_cast<int>(PageKind::None);
        for (const PageKindRow& row : kPageKinds)
          if (Page(row.kind) == m_pCurPage) return static_cast<int>(row.kind);
        return static_cast<int>(PageKind::Other);
      },
      static_cast<int>(PageKind::None));
  return static_cast<PageKind>(kind);
}

int CDlgMain::GetInfoPageCategory() {
  return BlockingCall(
      [this] {
        CPageProperties* info = Page(PageKind::DeviceInfo);
        if (info == nullptr) return 0;
        if (m_pCurPage == info && m_pCurItem != nullptr) return m_pCurItem->m_nCategory;
        const PageTreeItem* first = FindItem(gPageClass("CDlgDeviceInfo"));
        return first != nullptr ? first->m_nCategory : 0;
      },
      0);
}

// The debug page is built on top of this window, so its record is asked for by its invokable name.
DebugPageInfo CDlgMain::GetDebugPageInfo() {
  auto info = std::make_shared<DebugPageInfo>();
  BlockingCall(
      [this, info] {
        if (CPageProperties* page = Page(PageKind::Debug))
          QMetaObject::invokeMethod(page, "GetDebugPageInfo", Qt::DirectConnection,
                                    Q_RETURN_ARG(DebugPageInfo, *info));
        return 0;
      },
      0);
  return *info;
}
KeyAccessSettings CDlgMain::GetKeyAccessSettings() { return m_KeySettings; }
std::string CDlgMain::GetConnectionName() { return m_strConnectionName; }
CLogFile* CDlgMain::GetErrorLog() { return &m_ErrorLog; }
CCritSection* CDlgMain::GetErrorLogLock() { return &m_ErrorLogLock; }
