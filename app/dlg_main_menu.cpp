// The main window's menu, accelerators and toolbar: their tables, how they are built, and the
// service commands removed at start.

#include <QAction>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include "app/art.h"
#include "app/dialog_units.h"
#include "app/dlg_main.h"
#include "app/menu_font.h"
#include "res/ids.h"

namespace {

using namespace ids;

// Rows go into their popup in table order, so the order here is the order on screen. Zero is taken
// as the separator mark, so a command in this table can't have the id 0.
struct MenuRow {
  int popup;  // index of the top-level popup
  int id;     // 0: separator
  const char* text;
};
// MenuRow::popup indexes this list, and HideServiceMenuItems picks the second popup by position,
// so a reordering here must be carried over to both.
const char* const kPopups[] = {"Вид", "Действия", "Параметры", "Графики", "Справка"};
// The part after the tab is only shown as a key hint and binds no key. The keys themselves come
// from kAccelerators, so a key has to be changed in both tables.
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
// F1 is not listed, because it goes to OnHelp and not through OnCommand; CreateAccelerators adds
// it separately.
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

// One width for every button of the bar, as the bar fixes it: the template's width in this font, or
// the longest text a button shows with its image (the connect button shows both of its texts).
int toolButtonWidth(const QToolBar* bar) {
  // A button that is never shown gives the size hints. It takes the bar's font, style and icon
  // size, because the hint depends on them.
  QToolButton probe;
  probe.setFont(bar->font());
  probe.setAutoRaise(true);
  probe.setToolButtonStyle(bar->toolButtonStyle());
  probe.setIconSize(bar->iconSize());
  probe.setIcon(QIcon(gToolbarImage(0)));
  QStringList texts = {QString::fromUtf8(kConnectText), QString::fromUtf8(kDisconnectText)};
  // A tool button shows the action's icon text, which Qt derives from the text without menu marks
  // such as the ellipsis when none is set, so that form is measured.
  for (const QAction* action : bar->actions())
    if (!action->isSeparator()) texts << action->iconText();
  // The template width is the lower limit: if it gives 80 and the widest hint is 93, the result is
  // 93; with hints up to 70 it stays 80.
  int width = CDialogUnits(bar).TemplatePixelsX(kToolButtonWidth);
  for (const QString& text : texts) {
    probe.setText(text);
    width = std::max(width, probe.sizeHint().width());
  }
  return width;
}

// Searches depth first and returns the first match, or null if there is none. An action that opens
// a submenu is only descended into and is not itself compared with the id.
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

// Must run before CreateToolBar, HideServiceMenuItems and Command, which use m_pMenuBar without a
// check.
void CDlgMain::CreateMenu() {
  m_pMenuBar = new QMenuBar(this);
  m_pMenuBar->setObjectName(QStringLiteral("menu"));
  // The bar has to stay a widget inside the window, since CreateToolBar reserves height for it and
  // stacks the toolbar beneath it.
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

// The shortcuts sit on actions of their own, attached to the window. Giving the same key to the
// menu action as well would make it ambiguous, and Qt then triggers neither.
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

// Looks in the menu only, so the toolbar's action with the same id is not found. The result is
// null for an id the menu does not hold.
QAction* CDlgMain::Command(int id) const { return findCommand(m_pMenuBar, id); }

// Needs the menu bar and the window's controls to exist already: it moves the present children
// down and enlarges the window by the same amount. With a menu of 22 and a bar of 46, a control at
// y 10 goes to 78 and a height of 300 becomes 368. A second call would shift everything again.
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
    // This action is separate from the menu action with the same id, so enabling or renaming one
    // leaves the other as it was.
    QAction* action = m_pToolBar->addAction(QIcon(gToolbarImage(row.image)), QString::fromUtf8(row.text));
    action->setObjectName(gIdName(row.id));
    action->setToolTip(OnToolTipText(row.id));
    const int id = row.id;
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id); });
    if (QWidget* button = m_pToolBar->widgetForAction(action))
      button->setObjectName(QStringLiteral("button%1").arg(row.id));
  }
  // Measured after the loop, because toolButtonWidth reads the texts from the bar's finished
  // actions.
  const int buttonWidth = toolButtonWidth(m_pToolBar);
  // Separators have widgets in the bar too; without the test they would be made as wide as a
  // button.
  for (QAction* action : m_pToolBar->actions())
    if (QWidget* button = m_pToolBar->widgetForAction(action); button != nullptr && !action->isSeparator())
      button->setFixedWidth(buttonWidth);
  const int menuHeight = m_pMenuBar->sizeHint().height();
  const int barHeight = m_pToolBar->sizeHint().height();
  const int shift = menuHeight + barHeight;
  for (QObject* child : children()) {
    auto* w = qobject_cast<QWidget*>(child);
    // The two bars are placed explicitly below. Child windows are skipped because their position
    // is in screen coordinates, not in this window's.
    if (w == nullptr || w == m_pMenuBar || w == m_pToolBar || w->isWindow()) continue;
    w->move(w->x(), w->y() + shift);
  }
  m_pMenuBar->setGeometry(0, 0, width(), menuHeight);
  m_pToolBar->setGeometry(0, menuHeight, width(), barHeight);
  resize(width(), height() + shift);
  return TRUE;
}

// Takes the service commands out of the menu only; the toolbar keeps its own disconnect button.
void CDlgMain::HideServiceMenuItems() {
  QMenu* actions = m_pMenuBar->actions().size() > 1 ? m_pMenuBar->actions().at(1)->menu() : nullptr;
  const UINT fromActions[] = {ID_ERASE_ARCHIVES, ID_EXTRA_SCREENS_ON, ID_EXTRA_SCREENS_OFF, ID_DISCONNECT};
  gRemoveMenuItems(actions, fromActions, static_cast<int>(std::size(fromActions)));
  // This command stands in the first popup, not in the one used above, so the whole menu bar is
  // passed.
  const UINT fromAll[] = {ID_VIEW_SET_REGISTERS};
  gRemoveMenuItems(m_pMenuBar, fromAll, 1);
}

// The limit counts characters after decoding, so a Cyrillic letter counts as one although it takes
// two bytes in the table. Separators and unknown ids give an empty string.
QString CDlgMain::OnToolTipText(int id) const {
  constexpr int kToolTipLimit = 80;
  for (const ToolRow& row : kToolBar)
    if (row.id == id && row.tip != nullptr) return QString::fromUtf8(row.tip).left(kToolTipLimit);
  return {};
}
