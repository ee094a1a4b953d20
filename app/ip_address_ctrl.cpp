#include "app/ip_address_ctrl.h"

#include <arpa/inet.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "app/edit_filters.h"
#include "common/str_format.h"

namespace {
constexpr int kFieldMax = 255;
}

CIpAddressCtrl::CIpAddressCtrl(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(1);
  for (int i = 0; i < 4; ++i) {
    if (i > 0) row->addWidget(new QLabel(QStringLiteral("."), this));
    m_pFields[i] = new QLineEdit(this);
    m_pFields[i]->setObjectName(QStringLiteral("field%1").arg(i));
    m_pFields[i]->setAlignment(Qt::AlignCenter);
    m_pFields[i]->setMaximumWidth(40);
    row->addWidget(m_pFields[i]);
  }
  row->addStretch(1);
  for (int i = 0; i < 4; ++i)
    connect(m_pFields[i], &QLineEdit::textChanged, this, [this, i] { OnFieldChanged(i); });
}

void CIpAddressCtrl::OnFieldChanged(int i) {
  int value = 0;
  FilterIntEdit(m_pFields[i], value, 10, "0123456789", 3);
  if (gAtoi(m_pFields[i]->text().toStdString()) > kFieldMax) m_pFields[i]->setText(QString::number(kFieldMax));
  if (!m_bSetting) emit addressChanged();
}

void CIpAddressCtrl::SetAddress(DWORD address) {
  m_bSetting = true;
  for (int i = 0; i < 4; ++i) m_pFields[i]->setText(QString::number((address >> (24 - 8 * i)) & 0xFF));
  m_bSetting = false;
  emit addressChanged();
}

DWORD CIpAddressCtrl::GetAddress() const {
  DWORD a = 0;
  for (int i = 0; i < 4; ++i) a = (a << 8) | static_cast<DWORD>(gAtoi(m_pFields[i]->text().toStdString()) & 0xFF);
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
