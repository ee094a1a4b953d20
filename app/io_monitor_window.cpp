/*
 * Provides the frame of the exchange monitor window: its menu, the saving of its text, and its
 * stored position and visibility. Move and resize events are left to the base class until
 * BeginPlacement sets m_bInitialized; after that they save the placement, and a resize also refits
 * the menu bar and contents. The menu commands work on whatever ShownText returns and do nothing
 * when it is null.
 */
#include "app/io_monitor_window.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QMenuBar>
#include <QPlainTextEdit>

#include "app/message_box.h"
#include "app/monitor_text.h"
#include "app/profile.h"
#include "app/window_placement.h"
#include "common/text_file.h"
#include "res/ids.h"

namespace {

const QString kPlacementSection = QStringLiteral("Settings\\Screen\\IoMonitor");
const QString kShowSection = QStringLiteral("Settings\\View\\IoMonitor");
const QString kShow = QStringLiteral("Show");
constexpr int kWsVisible = 0x10000000;
const QString kExtension = QStringLiteral(".txt");
constexpr int kFontPoints = 8;

}  // namespace

void gSetMonitorFont(QPlainTextEdit* edit) {
  // The style hint lets Qt choose another typewriter font where Courier New is not installed.
  QFont mono(QStringLiteral("Courier New"), kFontPoints);
  mono.setStyleHint(QFont::TypeWriter);
  edit->setFont(mono);
}

CIoMonitorWindow::CIoMonitorWindow(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setWindowTitle(QStringLiteral("Монитор обменов"));
  auto* menuBar = new QMenuBar(this);
  QMenu* operations = menuBar->addMenu(QStringLiteral("Операции"));
  QAction* clear = operations->addAction(QStringLiteral("Очистить содержимое"));
  clear->setObjectName(gIdName(ids::ID_MONITOR_CLEAR));
  connect(clear, &QAction::triggered, this, &CIoMonitorWindow::OnClear);
  QAction* save = operations->addAction(QStringLiteral("Сохранить содержимое как..."));
  save->setObjectName(gIdName(ids::ID_MONITOR_SAVE_AS));
  connect(save, &QAction::triggered, this, &CIoMonitorWindow::OnSaveAs);
  // The bar is placed by hand, not by a layout, so FitMenuBar has to widen it after a resize.
  menuBar->setGeometry(0, 0, 480, menuBar->sizeHint().height());
}

void CIoMonitorWindow::FitMenuBar() {
  if (auto* bar = findChild<QMenuBar*>()) bar->setGeometry(0, 0, width(), bar->height());
}

int CIoMonitorWindow::MenuHeight() const {
  const QMenuBar* bar = findChild<QMenuBar*>();
  return bar != nullptr ? bar->height() : 0;
}

void CIoMonitorWindow::BeginPlacement() {
  // Set before the stored placement is applied, so that the resize this causes already lays out
  // the menu bar and contents.
  m_bInitialized = TRUE;
  QByteArray stored;
  if (CProfile::GetBinary(kPlacementSection, QStringLiteral("Position"), stored)) gApplyStoredPlacement(this, stored);
}

void CIoMonitorWindow::OnClear() {
  if (CMonitorText* text = ShownText()) text->Clear();
}

QString CIoMonitorWindow::AskSavePath() {
  // A function set in m_fnAskSavePath replaces the file dialog; an empty path from either one
  // cancels the save.
  if (m_fnAskSavePath) return m_fnAskSavePath();
  return QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить..."), QString::fromStdString(g_strAppFolder),
                                      QStringLiteral("Текстовые файлы (*.txt)"));
}

void CIoMonitorWindow::OnSaveAs() {
  CMonitorText* shown = ShownText();
  if (shown == nullptr) return;
  const QString path = AskSavePath();
  if (path.isEmpty()) return;
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) {
    gMessageBox(this, "Ошибка выполнения!", kCaptionError, MB_OK | MB_ICONINFORMATION);
    return;
  }
  // For /a.txt the slash is at 0 and folder is empty; the slash added again below restores the
  // path.
  const QString folder = path.left(slash);
  QString name = path.mid(slash + 1);
  // The extension is removed before it is added, so both a and a.txt end up as a.txt.
  name.remove(kExtension, Qt::CaseSensitive);
  name += kExtension;
  std::string errText;
  if (!gWriteTxtFile((folder + '/' + name).toStdString(), shown->Text().toStdString(), errText))
    gMessageBox(this, errText, kCaptionError, MB_OK | MB_ICONINFORMATION);
}

void CIoMonitorWindow::SavePlacement() {
  CProfile::WriteBinary(kPlacementSection, QStringLiteral("Position"), gPlacementToBytes(gGetWindowPlacement(this)));
}

void CIoMonitorWindow::StoreShowState() { CProfile::WriteInt(kShowSection, kShow, isVisible() ? kWsVisible : 0); }

bool CIoMonitorWindow::StoredShown() { return CProfile::GetInt(kShowSection, kShow, 0) != 0; }

void CIoMonitorWindow::closeEvent(QCloseEvent* event) {
  // Hiding must come first: StoreShowState reads isVisible, so the other order would store the
  // window as shown.
  hide();
  StoreShowState();
  // Ignoring the event stops the close itself, so the window stays hidden with its contents and
  // can be shown again.
  event->ignore();
}

void CIoMonitorWindow::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (!m_bInitialized) return;
  // The size of a maximized or minimized window is not saved here, which keeps the last normal one
  // in the profile.
  if (!isMaximized() && !isMinimized()) SavePlacement();
  FitMenuBar();
  FitContents();
}

void CIoMonitorWindow::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  // Moves before BeginPlacement must not overwrite the stored position that it has yet to read.
  if (m_bInitialized) SavePlacement();
}
