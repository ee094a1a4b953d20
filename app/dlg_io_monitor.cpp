#include "app/dlg_io_monitor.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>

#include "app/message_box.h"
#include "app/profile.h"
#include "app/window_placement.h"
#include "common/text_file.h"
#include "res/ids.h"

namespace {

const QString kPlacementSection = QStringLiteral("Settings\\Screen\\IoMonitor");
const QString kShowSection = QStringLiteral("Settings\\View\\IoMonitor");
const QString kExtension = QStringLiteral(".txt");
constexpr int kEditMargin = 2;
constexpr int kFontPoints = 8;

}  // namespace

CDlgIoMonitor::CDlgIoMonitor(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setWindowTitle(QStringLiteral("Монитор обменов"));
  auto* menuBar = new QMenuBar(this);
  QMenu* operations = menuBar->addMenu(QStringLiteral("Операции"));
  QAction* clear = operations->addAction(QStringLiteral("Очистить содержимое"));
  clear->setObjectName(gIdName(ids::ID_MONITOR_CLEAR));
  connect(clear, &QAction::triggered, this, &CDlgIoMonitor::OnClear);
  QAction* save = operations->addAction(QStringLiteral("Сохранить содержимое как..."));
  save->setObjectName(gIdName(ids::ID_MONITOR_SAVE_AS));
  connect(save, &QAction::triggered, this, &CDlgIoMonitor::OnSaveAs);
  menuBar->setGeometry(0, 0, 480, menuBar->sizeHint().height());
  m_pEdit = new QPlainTextEdit(this);
  m_pEdit->setObjectName(gIdName(ids::IDC_MONITOR_EDIT));
  m_pEdit->setReadOnly(true);
  m_pEdit->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_pEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  resize(480, 320);
}

BOOL CDlgIoMonitor::OnInitDialog() {
  m_bInitialized = TRUE;
  QFont mono(QStringLiteral("Courier New"), kFontPoints);
  mono.setStyleHint(QFont::TypeWriter);
  m_pEdit->setFont(mono);
  FitEdit();
  QByteArray stored;
  if (CProfile::GetBinary(kPlacementSection, QStringLiteral("Position"), stored)) gApplyStoredPlacement(this, stored);
  return TRUE;
}

void CDlgIoMonitor::FitEdit() {
  QWidget* bar = findChild<QMenuBar*>();
  const int top = bar != nullptr ? bar->height() : 0;
  if (bar != nullptr) bar->setGeometry(0, 0, width(), bar->height());
  m_pEdit->setGeometry(kEditMargin, top + kEditMargin, width() - 2 * kEditMargin, height() - top - 2 * kEditMargin);
}

int CDlgIoMonitor::LineCount() const { return m_pEdit->document()->blockCount(); }

void CDlgIoMonitor::RemoveFirstLine() {
  QTextCursor cursor(m_pEdit->document());
  cursor.movePosition(QTextCursor::Start);
  cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
}

void CDlgIoMonitor::AppendAtEnd(const QString& text) {
  QString plain = text;
  plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QTextCursor cursor(m_pEdit->document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(plain);
}

void CDlgIoMonitor::ScrollDown(int lines) {
  QScrollBar* bar = m_pEdit->verticalScrollBar();
  bar->setValue(std::min(bar->maximum(), bar->value() + lines));
}

QString CDlgIoMonitor::Text() const {
  QString text = m_pEdit->toPlainText();
  text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return text;
}

void CDlgIoMonitor::SetText(const QString& text) {
  QString plain = text;
  plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  m_pEdit->setPlainText(plain);
}

void CDlgIoMonitor::OnClear() { m_pEdit->clear(); }

QString CDlgIoMonitor::AskSavePath() {
  if (m_fnAskSavePath) return m_fnAskSavePath();
  return QFileDialog::getSaveFileName(this, QStringLiteral("Сохранить..."), QString::fromStdString(g_strAppFolder),
                                      QStringLiteral("Текстовые файлы (*.txt)"));
}

void CDlgIoMonitor::OnSaveAs() {
  const QString path = AskSavePath();
  if (path.isEmpty()) return;
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) {
    gMessageBox(this, "Ошибка выполнения!", kCaptionError, MB_OK | MB_ICONINFORMATION);
    return;
  }
  const QString folder = path.left(slash);
  QString name = path.mid(slash + 1);
  name.remove(kExtension, Qt::CaseSensitive);
  name += kExtension;
  std::string errText;
  if (!gWriteTxtFile((folder + '/' + name).toStdString(), Text().toStdString(), errText))
    gMessageBox(this, errText, kCaptionError, MB_OK | MB_ICONINFORMATION);
}

void CDlgIoMonitor::closeEvent(QCloseEvent* event) {
  CProfile::WriteInt(kShowSection, QStringLiteral("Show"), 0);
  hide();
  event->ignore();
}

void CDlgIoMonitor::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  if (!m_bInitialized) return;
  if (!isMaximized() && !isMinimized())
    CProfile::WriteBinary(kPlacementSection, QStringLiteral("Position"), gPlacementToBytes(gGetWindowPlacement(this)));
  FitEdit();
}

void CDlgIoMonitor::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  if (m_bInitialized)
    CProfile::WriteBinary(kPlacementSection, QStringLiteral("Position"), gPlacementToBytes(gGetWindowPlacement(this)));
}
