#include "app/dlg_object_properties.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/edit_filters.h"
#include "app/ip_address_ctrl.h"
#include "common/str_format.h"
#include "common/text_tables.h"
#include "res/ids.h"

namespace {

using namespace ids;
constexpr const char* kDigits = "0123456789";
constexpr int kTextChars = kObjectTextSize - 1;

bool isDialChar(QChar c) { return c.isDigit() || c == ',' || c == 'W' || c == 'w' || c == '+'; }

// Which of the kind-dependent controls each connection kind shows.
struct KindControls {
  ChannelKind kind;
  std::vector<int> shown;
};
const KindControls kShownByKind[] = {
    {ChannelKind::kDirect, {IDC_OBJ_COM_LABEL, IDC_OBJ_COM_PORT, IDC_OBJ_BAUD_LABEL, IDC_OBJ_BAUD, IDC_OBJ_USB_LIN}},
    {ChannelKind::kModem,
     {IDC_OBJ_COM_LABEL, IDC_OBJ_COM_PORT, IDC_OBJ_BAUD_LABEL, IDC_OBJ_BAUD, IDC_OBJ_PHONE_LABEL, IDC_OBJ_PHONE}},
    {ChannelKind::kIp,
     {IDC_OBJ_IP_LABEL, IDC_OBJ_IP_ADDRESS, IDC_OBJ_IP_PORT_LABEL, IDC_OBJ_IP_PORT, IDC_OBJ_IP_PROTOCOL_LABEL,
      IDC_OBJ_IP_PROTOCOL}},
};
// The union of the lists above. ShowByConnectionType walks this one, so an id added to a kind's
// list but not here would stay visible for the other kinds.
constexpr int kKindControls[] = {IDC_OBJ_COM_LABEL,     IDC_OBJ_COM_PORT,          IDC_OBJ_BAUD_LABEL, IDC_OBJ_BAUD,
                                 IDC_OBJ_PHONE_LABEL,   IDC_OBJ_PHONE,             IDC_OBJ_IP_LABEL,   IDC_OBJ_IP_ADDRESS,
                                 IDC_OBJ_IP_PORT_LABEL, IDC_OBJ_IP_PORT,           IDC_OBJ_USB_LIN,
                                 IDC_OBJ_IP_PROTOCOL_LABEL, IDC_OBJ_IP_PROTOCOL};

// The protocol list holds the framings a user can choose, in the order of their codes.
int protocolRow(FrameProtocol protocol) {
  // A code is its own row, provided gProtocolNames has a name for it. Other codes give -1, no
  // selection, which the list's handler ignores, so the record keeps a code the list cannot show.
  const int code = static_cast<int>(protocol);
  return code >= 0 && code < static_cast<int>(std::size(gProtocolNames)) ? code : -1;
}

FrameProtocol protocolOfRow(int row) { return static_cast<FrameProtocol>(row); }

// Gives the child its parent and the object name made from its resource id. ShowByConnectionType
// finds the controls by that name.
template <class T>
T* named(QWidget* w, T* child, int id) {
  child->setParent(w);
  child->setObjectName(gIdName(id));
  return child;
}

}  // namespace

// The port flags are not copied: the array behind ports has to live until OnInitDialog has read
// it. A null pointer is allowed there and leaves the port list empty.
CDlgObjectProperties::CDlgObjectProperties(QWidget* parent, const BYTE* ports, int portCount)
    : QDialog(parent), m_pPorts(ports), m_nPortCount(portCount) {
  setWindowTitle(QStringLiteral("Свойства"));
  CreateControls();
}

void CDlgObjectProperties::CreateControls() {
  auto* common = new QGroupBox(QStringLiteral("Общие:"), this);
  auto* commonForm = new QFormLayout(common);
  m_pName = named(common, new QLineEdit, IDC_OBJ_NAME);
  m_pNetAddress = named(common, new QLineEdit, IDC_OBJ_NET_ADDRESS);
  m_pNote = named(common, new QLineEdit, IDC_OBJ_NOTE);
  m_pProtocol = named(common, new QComboBox, IDC_OBJ_PROTOCOL);
  m_pAddress = named(common, new QLineEdit, IDC_OBJ_ADDRESS);
  commonForm->addRow(QStringLiteral("Название:"), m_pName);
  commonForm->addRow(QStringLiteral("Сетевой адрес:"), m_pNetAddress);
  commonForm->addRow(QStringLiteral("Примечание:"), m_pNote);
  // Neither the protocol nor the free address is offered: the record keeps what it holds.
  m_pProtocol->hide();
  m_pAddress->hide();

  auto* link = named(this, new QGroupBox(QStringLiteral("Соединение:")), IDC_OBJ_LINK_GROUP);
  auto* grid = new QGridLayout(link);
  auto label = [&](int id, const char* text) { return named(link, new QLabel(QString::fromUtf8(text)), id); };
  m_pComPort = named(link, new QComboBox, IDC_OBJ_COM_PORT);
  m_pBaud = named(link, new QComboBox, IDC_OBJ_BAUD);
  m_pUsbLin = named(link, new QCheckBox(QStringLiteral("USB <-> LIN")), IDC_OBJ_USB_LIN);
  m_pPhone = named(link, new QLineEdit, IDC_OBJ_PHONE);
  m_pIpAddress = named(link, new CIpAddressCtrl, IDC_OBJ_IP_ADDRESS);
  m_pIpPort = named(link, new QLineEdit, IDC_OBJ_IP_PORT);
  m_pIpProtocol = named(link, new QComboBox, IDC_OBJ_IP_PROTOCOL);
  // The IP rows share the grid rows of the serial ones, so an IP node shows them in their place.
  grid->addWidget(label(IDC_OBJ_COM_LABEL, "СОМ-порт:"), 0, 0);
  grid->addWidget(m_pComPort, 0, 1);
  grid->addWidget(label(IDC_OBJ_BAUD_LABEL, "Скорость:"), 1, 0);
  grid->addWidget(m_pBaud, 1, 1);
  grid->addWidget(m_pUsbLin, 2, 1);
  grid->addWidget(label(IDC_OBJ_PHONE_LABEL, "Телефон:"), 3, 0);
  grid->addWidget(m_pPhone, 3, 1);
  grid->addWidget(label(IDC_OBJ_IP_LABEL, "IP адрес:"), 0, 0);
  grid->addWidget(m_pIpAddress, 0, 1);
  grid->addWidget(label(IDC_OBJ_IP_PORT_LABEL, "IP порт:"), 1, 0);
  grid->addWidget(m_pIpPort, 1, 1);
  grid->addWidget(label(IDC_OBJ_IP_PROTOCOL_LABEL, "Протокол:"), 2, 0);
  grid->addWidget(m_pIpProtocol, 2, 1);

  auto* poll = named(this, new QGroupBox(QStringLiteral("Опрос:")), IDC_OBJ_POLL_GROUP);
  auto* pollForm = new QFormLayout(poll);
  m_pTimeout = named(poll, new QLineEdit, IDC_OBJ_TIMEOUT);
  m_pRetries = named(poll, new QLineEdit, IDC_OBJ_RETRIES);
  pollForm->addRow(QStringLiteral("Тайм-аут на повтор (сек.):"), m_pTimeout);
  pollForm->addRow(QStringLiteral("Кол-во повторов:"), m_pRetries);

  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(gIdName(IDOK_BUTTON));
  ok->setDefault(true);
  buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)->setObjectName(gIdName(IDCANCEL_BUTTON));
  connect(buttons, &QDialogButtonBox::accepted, this, &CDlgObjectProperties::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CDlgObjectProperties::reject);

  auto* column = new QVBoxLayout(this);
  column->addWidget(common);
  column->addWidget(link);
  column->addWidget(poll);
  column->addWidget(buttons);
  column->setSizeConstraint(QLayout::SetFixedSize);

  connect(m_pName, &QLineEdit::textChanged, this, [this] { OnTextField(m_pName, m_Record.Name); });
  connect(m_pAddress, &QLineEdit::textChanged, this, [this] { OnTextField(m_pAddress, m_Record.Address); });
  connect(m_pNote, &QLineEdit::textChanged, this, [this] { OnTextField(m_pNote, m_Record.Note); });
  connect(m_pNetAddress, &QLineEdit::textChanged, this, [this] {
    int v = 0;
    if (OnNumberField(m_pNetAddress, kObjectByteRange, v)) m_Record.NetAddress = static_cast<BYTE>(v);
  });
  connect(m_pTimeout, &QLineEdit::textChanged, this, [this] {
    int v = 0;
    if (OnNumberField(m_pTimeout, kObjectByteRange, v)) m_Record.Timeout = static_cast<BYTE>(v);
  });
  connect(m_pRetries, &QLineEdit::textChanged, this, [this] {
    int v = 0;
    if (OnNumberField(m_pRetries, kObjectByteRange, v)) m_Record.Retries = static_cast<BYTE>(v);
  });
  connect(m_pIpPort, &QLineEdit::textChanged, this, [this] {
    int v = 0;
    if (OnNumberField(m_pIpPort, kObjectIpPortRange, v)) m_Record.IpPort = static_cast<DWORD>(v);
  });
  connect(m_pPhone, &QLineEdit::textChanged, this, &CDlgObjectProperties::OnPhone);
  connect(m_pProtocol, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (i >= 0) m_Record.Protocol = protocolOfRow(i);
  });
  connect(m_pComPort, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (i >= 0 && i < static_cast<int>(m_PortMap.size())) m_Record.ComPort = m_PortMap[i];
  });
  connect(m_pBaud, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (i >= 0 && i < static_cast<int>(std::size(kBaudRates))) m_Record.BaudRate = static_cast<DWORD>(kBaudRates[i]);
  });
  connect(m_pIpProtocol, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (i >= 0) m_Record.IpProtocol = static_cast<DWORD>(i);
  });
  connect(m_pIpAddress, &CIpAddressCtrl::addressChanged, this,
          [this] { gSetObjectText(m_Record.IpAddress, m_pIpAddress->GetDottedText()); });
}

// Stores the field's text, at most kTextChars characters. A longer text is cut by setText, which
// fires textChanged and enters this method again with a text that fits; that nested call does the
// storing, so the outer one returns.
void CDlgObjectProperties::OnTextField(QLineEdit* edit, ObjectText& field) {
  const QString text = edit->text();
  if (text.size() > kTextChars) {
    edit->setText(text.left(kTextChars));  // changes the text again, which stores it
    return;
  }
  gSetObjectText(field, text.toStdString());
}

bool CDlgObjectProperties::OnNumberField(QLineEdit* edit, const IntRange& range, int& value) {
  const QString before = edit->text();
  FilterIntEdit(edit, value, 10, kDigits, gDigitsOf(range));
  if (edit->text() != before) return false;  // the corrected text has been handled meanwhile
  value = gAtoi(before.toStdString());
  if (value <= range.max) return true;
  // The field's record holds no larger value: the digit that made it too large goes.
  edit->setText(before.left(before.size() - 1));
  return false;
}

// Removes one unfit character per call: setText fires textChanged, so nested calls remove the
// rest, and the call that finds the text clean stores it.
void CDlgObjectProperties::OnPhone() {
  const QString text = m_pPhone->text();
  if (text.size() > kTextChars) {
    m_pPhone->setText(text.left(kTextChars));
    return;
  }
  // Every character is checked, not only the one typed last, so a pasted text is cleaned too.
  for (int i = 0; i < text.size(); ++i) {
    if (isDialChar(text[i])) continue;
    // setText moves the caret to the end, so its place is saved first and restored after. For 12a3
    // with the caret behind the a, i is 2 and the caret 3; the text becomes 123 and the caret goes
    // to 2, before the 3.
    const int caret = m_pPhone->cursorPosition();
    m_pPhone->setText(QString(text).remove(i, 1));
    m_pPhone->setCursorPosition(caret > i ? caret - 1 : caret);
    return;
  }
  gSetObjectText(m_Record.Phone, text.toStdString());
}

BOOL CDlgObjectProperties::OnInitDialog() {
  // Filling a list selects its first entry; that is no choice of the user's and must not reach
  // the record.
  QSignalBlocker blockProtocol(m_pProtocol);
  QSignalBlocker blockPort(m_pComPort);
  QSignalBlocker blockBaud(m_pBaud);
  QSignalBlocker blockIp(m_pIpProtocol);
  m_pProtocol->clear();
  for (const char* name : gProtocolNames) m_pProtocol->addItem(QString::fromUtf8(name));
  m_pComPort->clear();
  m_PortMap.clear();
  // n is the COM number, counted from 1, while the flags are counted from 0. With flags set for
  // ports 1 and 3, the list shows COM1 and COM3 and m_PortMap becomes {1, 3}, so row 1 stands for
  // port 3.
  for (int n = 1; n <= m_nPortCount; ++n) {
    if (m_pPorts == nullptr || m_pPorts[n - 1] == 0) continue;
    m_pComPort->addItem(QStringLiteral("COM%1").arg(n));
    m_PortMap.push_back(n);
  }
  m_pBaud->clear();
  for (int rate : kBaudRates) m_pBaud->addItem(QString::number(rate));
  m_pIpProtocol->clear();
  m_pIpProtocol->addItem(QStringLiteral("UDP"));
  m_pIpProtocol->addItem(QStringLiteral("TCP"));
  for (QComboBox* list : {m_pProtocol, m_pComPort, m_pBaud, m_pIpProtocol}) list->setCurrentIndex(-1);
  blockProtocol.unblock();
  blockPort.unblock();
  blockBaud.unblock();
  blockIp.unblock();
  FillControls();
  ShowByConnectionType();
  return TRUE;
}

int CDlgObjectProperties::DoModal() {
  OnInitDialog();
  return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDlgObjectProperties::FillControls() {
  // Filling fires the change handlers, which store the same values again.
  const ObjectRecord r = m_Record;
  m_pName->setText(QString::fromStdString(gObjectText(r.Name)));
  m_pAddress->setText(QString::fromStdString(gObjectText(r.Address)));
  m_pNote->setText(QString::fromStdString(gObjectText(r.Note)));
  m_pNetAddress->setText(QString::number(r.NetAddress));
  m_pProtocol->setCurrentIndex(protocolRow(r.Protocol));
  m_pTimeout->setText(QString::number(r.Timeout));
  m_pRetries->setText(QString::number(r.Retries));
  if (r.ConnectionType == ChannelKind::kDirect || r.ConnectionType == ChannelKind::kModem) {
    int port = -1;
    for (size_t i = 0; i < m_PortMap.size(); ++i)
      if (m_PortMap[i] == r.ComPort) port = static_cast<int>(i);
    m_pComPort->setCurrentIndex(port);
    int baud = -1;
    for (size_t i = 0; i < std::size(kBaudRates); ++i)
      if (static_cast<DWORD>(kBaudRates[i]) == r.BaudRate) baud = static_cast<int>(i);
    m_pBaud->setCurrentIndex(baud);
    if (r.ConnectionType == ChannelKind::kModem) m_pPhone->setText(QString::fromStdString(gObjectText(r.Phone)));
    if (r.ConnectionType == ChannelKind::kDirect) m_pUsbLin->setChecked((r.Flags & kObjectFlagUsbLin) != 0);
  } else if (r.ConnectionType == ChannelKind::kIp) {
    m_pIpAddress->SetAddress(gDottedToHostAddress(gObjectText(r.IpAddress)));
    m_pIpPort->setText(QString::number(r.IpPort));
    m_pIpProtocol->setCurrentIndex(kObjectIpProtocolRange.Holds(r.IpProtocol) ? static_cast<int>(r.IpProtocol) : -1);
  }
}

// A kind without an entry in kShownByKind leaves shown null, and then the whole kind-dependent set
// is hidden. Labels are listed beside their controls, as the grid cells are shared and a leftover
// label would overlap another.
void CDlgObjectProperties::ShowByConnectionType() {
  const std::vector<int>* shown = nullptr;
  for (const KindControls& k : kShownByKind)
    if (k.kind == m_Record.ConnectionType) shown = &k.shown;
  for (int id : kKindControls) {
    const bool visible = shown != nullptr && std::find(shown->begin(), shown->end(), id) != shown->end();
    if (QWidget* w = findChild<QWidget*>(gIdName(id))) w->setVisible(visible);
  }
}

// The check box has no change handler, so its state is taken here, before the base class closes
// the dialog. The masks touch this one bit and keep the others; for a modem or IP node Flags stay
// as they were.
void CDlgObjectProperties::accept() {
  if (m_Record.ConnectionType == ChannelKind::kDirect) {
    if (m_pUsbLin->isChecked())
      m_Record.Flags |= kObjectFlagUsbLin;
    else
      m_Record.Flags &= ~kObjectFlagUsbLin;
  }
  QDialog::accept();
}
