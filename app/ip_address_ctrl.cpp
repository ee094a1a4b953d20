#include "app/ip_address_ctrl.h"

#include <arpa/inet.h>

#include <algorithm>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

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
  if (i < 0 || event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  QLineEdit* field = m_pFields[i];
  const bool justEntered = m_nAutoEntered == i;
  m_nAutoEntered = -1;
  if (isFieldSeparator(key->text())) {
    // The point is never part of a number; on an empty number it does nothing, and right after a
    // full number moved on by itself it is the point the engineer types anyway.
    if (!field->text().isEmpty() && !justEntered) GoToField(i + 1, true);
    return true;
  }
  if (key->key() == Qt::Key_Backspace && field->text().isEmpty() && i > 0) {
    GoToField(i - 1, false);
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void CIpAddressCtrl::FillFrom(int i, const QString& dotted) {
  const QStringList parts = dotted.split(QLatin1Char('.'));
  for (int k = 0; k < parts.size() && i + k < kFieldCount; ++k) m_pFields[i + k]->setText(parts[k]);
}

void CIpAddressCtrl::OnFieldChanged(int i) {
  QLineEdit* field = m_pFields[i];
  const QString text = field->text();
  if (text.contains(QLatin1Char('.'))) {
    FillFrom(i, text);
    return;
  }
  const QString before = text;
  int value = 0;
  FilterIntEdit(field, value, 10, "0123456789", kFieldDigits);
  if (field->text() != before) return;  // the corrected text has been handled meanwhile
  if (gAtoi(text.toStdString()) > kFieldMax) {
    // The caret goes back to where the refused digit was typed.
    const int caret = std::clamp(field->cursorPosition() - 1, 0, static_cast<int>(m_strTaken[i].size()));
    const bool setting = m_bSetting;
    m_bSetting = true;  // the text goes back to one already taken: nothing changes
    field->setText(m_strTaken[i]);
    m_bSetting = setting;
    field->setCursorPosition(caret);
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

DWORD gDottedToHostAddress(const std::string& text) {
  in_addr a{};
  if (::inet_pton(AF_INET, text.c_str(), &a) != 1) return 0xFFFFFFFF;
  return ntohl(a.s_addr);
}
