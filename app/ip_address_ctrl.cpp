#include "app/ip_address_ctrl.h"

#include <algorithm>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>

#include "app/dialog_units.h"
#include "app/edit_filters.h"
#include "common/str_format.h"

namespace {

constexpr int kFieldCount = 4;
constexpr int kFieldMax = 255;
constexpr int kFieldDigits = 3;
// A number's width, in pixels of the templates' font: room for three digits.
constexpr int kFieldWidth = 40;

// A numeric keypad under a decimal-comma layout gives "," for its point key.
bool isFieldSeparator(const QString& text) { return text == QStringLiteral(".") || text == QStringLiteral(","); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// What one field holds: one to three digits of at most 255.
bool isFieldNumber(const QString& text) {
  if (text.isEmpty() || text.size() > kFieldDigits) return false;
  for (const QChar c : text)
    if (c.unicode() > 0x7F || !isDigit(static_cast<char>(c.unicode()))) return false;
  return gAtoi(text.toStdString()) <= kFieldMax;
}

}  // namespace

CIpAddressCtrl::CIpAddressCtrl(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(1);
  for (int i = 0; i < kFieldCount; ++i) {
    if (i > 0) row->addWidget(new QLabel(QStringLiteral("."), this));
    m_pFields[i] = new QLineEdit(this);
    m_pFields[i]->setObjectName(QStringLiteral("field%1").arg(i));
    m_pFields[i]->setAlignment(Qt::AlignCenter);
    m_pFields[i]->setMaximumWidth(CDialogUnits(this).TemplatePixelsX(kFieldWidth));
    m_pFields[i]->installEventFilter(this);
    row->addWidget(m_pFields[i]);
  }
  row->addStretch(1);
  for (int i = 0; i < kFieldCount; ++i)
    connect(m_pFields[i], &QLineEdit::textChanged, this, [this, i] { OnFieldChanged(i); });
}

int CIpAddressCtrl::FieldIndex(const QObject* o) const {
  for (int i = 0; i < kFieldCount; ++i)
    if (m_pFields[i] == o) return i;
  return -1;
}

void CIpAddressCtrl::GoToField(int i, bool selectAll) {
  if (i < 0 || i >= kFieldCount) return;
  QLineEdit* field = m_pFields[i];
  field->setFocus(Qt::OtherFocusReason);
  if (selectAll)
    field->selectAll();
  else
    field->setCursorPosition(static_cast<int>(field->text().size()));
}

bool CIpAddressCtrl::eventFilter(QObject* watched, QEvent* event) {
  const int i = FieldIndex(watched);
  if (i < 0) return QWidget::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::KeyPress:
      if (OnFieldKey(i, *static_cast<const QKeyEvent*>(event))) return true;
      break;
    case QEvent::ContextMenu:
      ShowFieldMenu(i, static_cast<const QContextMenuEvent*>(event)->globalPos());
      return true;
    case QEvent::MouseButtonRelease: {
      // The X selection pasted with the middle button, at the caret the press put there.
      const auto* mouse = static_cast<const QMouseEvent*>(event);
      if (mouse->button() != Qt::MiddleButton || !QGuiApplication::clipboard()->supportsSelection()) break;
      m_pFields[i]->deselect();
      PasteInto(i, QGuiApplication::clipboard()->text(QClipboard::Selection));
      return true;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

bool CIpAddressCtrl::OnFieldKey(int i, const QKeyEvent& key) {
  QLineEdit* field = m_pFields[i];
  const bool justEntered = m_nAutoEntered == i;
  m_nAutoEntered = -1;
  if (key.matches(QKeySequence::Paste)) {
    PasteInto(i, QGuiApplication::clipboard()->text());
    return true;
  }
  if (isFieldSeparator(key.text())) {
    // The point is never part of a number; on an empty number it does nothing, and right after a
    // full number moved on by itself it is the point the engineer types anyway.
    if (!field->text().isEmpty() && !justEntered) GoToField(i + 1, true);
    return true;
  }
  if (key.key() == Qt::Key_Backspace && field->text().isEmpty() && i > 0) {
    GoToField(i - 1, false);
    return true;
  }
  return false;
}

void CIpAddressCtrl::ShowFieldMenu(int i, const QPoint& globalPos) {
  QLineEdit* field = m_pFields[i];
  QMenu* menu = field->createStandardContextMenu();
  // The menu's own texts carry the shortcut after a tab; its "Paste" is known by the toolkit's word.
  const QString paste = QLineEdit::tr("&Paste");
  for (QAction* action : menu->actions()) {
    if (action->isSeparator() || !action->text().startsWith(paste)) continue;
    disconnect(action, &QAction::triggered, field, nullptr);
    connect(action, &QAction::triggered, this, [this, i] { PasteInto(i, QGuiApplication::clipboard()->text()); });
  }
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(globalPos);
}

void CIpAddressCtrl::PasteInto(int i, const QString& pasted) {
  const QString text = pasted.trimmed();
  if (text.isEmpty()) return;
  DWORD address = 0;
  if (gParseDottedAddress(text.toStdString(), &address)) {
    SetAddress(address);
    return;
  }
  QLineEdit* field = m_pFields[i];
  QString after = field->text();
  if (field->hasSelectedText())
    after.replace(field->selectionStart(), static_cast<int>(field->selectedText().size()), text);
  else
    after.insert(field->cursorPosition(), text);
  if (!isFieldNumber(after)) return;
  field->insert(text);  // goes through the typing rules, so a full number moves on
}

void CIpAddressCtrl::Refuse(int i, int caret) {
  QLineEdit* field = m_pFields[i];
  const bool setting = m_bSetting;
  m_bSetting = true;  // the text goes back to one already taken: nothing changes
  field->setText(m_strTaken[i]);
  m_bSetting = setting;
  field->setCursorPosition(std::clamp(caret, 0, static_cast<int>(m_strTaken[i].size())));
}

void CIpAddressCtrl::OnFieldChanged(int i) {
  QLineEdit* field = m_pFields[i];
  const QString text = field->text();
  if (text.contains(QLatin1Char('.'))) {
    // A paste is judged whole before it reaches the field; a point that comes another way (a
    // dropped text) is refused with all that came with it.
    Refuse(i, static_cast<int>(m_strTaken[i].size()));
    return;
  }
  const QString before = text;
  int value = 0;
  FilterIntEdit(field, value, 10, "0123456789", kFieldDigits);
  if (field->text() != before) return;  // the corrected text has been handled meanwhile
  if (gAtoi(text.toStdString()) > kFieldMax) {
    // The caret goes back to where the refused digit was typed.
    Refuse(i, field->cursorPosition() - 1);
    return;
  }
  m_strTaken[i] = text;
  if (m_bSetting) return;
  emit addressChanged();
  const bool full = text.size() == kFieldDigits && field->cursorPosition() == kFieldDigits;
  if (full && field->hasFocus() && i + 1 < kFieldCount) {
    GoToField(i + 1, true);
    m_nAutoEntered = i + 1;
  }
}

void CIpAddressCtrl::SetAddress(DWORD address) {
  m_bSetting = true;
  for (int i = 0; i < kFieldCount; ++i) m_pFields[i]->setText(QString::number((address >> (24 - 8 * i)) & 0xFF));
  m_bSetting = false;
  emit addressChanged();
}

DWORD CIpAddressCtrl::GetAddress() const {
  DWORD a = 0;
  for (int i = 0; i < kFieldCount; ++i)
    a = (a << 8) | static_cast<DWORD>(gAtoi(m_pFields[i]->text().toStdString()) & 0xFF);
  return a;
}

std::string CIpAddressCtrl::GetDottedText() const {
  const DWORD a = GetAddress();
  return gFormat("%u.%u.%u.%u", (a >> 24) & 0xFF, (a >> 16) & 0xFF, (a >> 8) & 0xFF, a & 0xFF);
}

BOOL gParseDottedAddress(const std::string& text, DWORD* address) {
  DWORD a = 0;
  int numbers = 0;
  size_t at = 0;
  while (numbers < kFieldCount) {
    size_t end = at;
    while (end < text.size() && end - at < kFieldDigits && isDigit(text[end])) ++end;
    if (end == at) return FALSE;
    const int value = gAtoi(text.substr(at, end - at));
    if (value > kFieldMax) return FALSE;
    a = (a << 8) | static_cast<DWORD>(value);
    ++numbers;
    at = end;
    if (numbers < kFieldCount) {
      if (at >= text.size() || text[at] != '.') return FALSE;
      ++at;
    }
  }
  if (at != text.size()) return FALSE;
  *address = a;
  return TRUE;
}

DWORD gDottedToHostAddress(const std::string& text) {
  DWORD a = 0;
  return gParseDottedAddress(text, &a) ? a : 0xFFFFFFFF;
}
