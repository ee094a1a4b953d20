/*
 * Builds the settings dialog: pages of controls that all work on one settings record owned by the
 * sheet. A page copies the record into its controls the first time it is opened and copies them
 * back when the dialog is accepted, so the record must be filled before the dialog runs. Opening
 * goes through the sheet's OpenPage, which the tab signal and DoModal share, and accepting visits
 * just the pages that were opened. Checkbox clicks write the record at once, because the enabling
 * rules read the record and not the checkbox.
 */
#include "app/dlg_tunes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/edit_filters.h"
#include "app/ip_address_ctrl.h"
#include "app/message_box.h"
#include "common/str_format.h"
#include "common/text_tables.h"
#include "res/ids.h"

namespace {

using namespace ids;
constexpr const char* kDigits = "0123456789";
// Index in the filter type list at which the number of points can be edited; with any other index
// that field is disabled.
constexpr int kAveragingFilter = 1;
// Fields that are never shown.
constexpr int kHiddenPortDigits = 5;
constexpr int kHiddenPeriodDigits = 6;

// The object name derived from the id is also a lookup key: the calibration page finds its edits
// again with findChild and the same gIdName, so an edit created without it would be skipped on
// load and save.
template <class T>
T* named(T* w, int id) {
  w->setObjectName(gIdName(id));
  return w;
}

// The parsed number is dropped here: the handler only keeps the text to digits and maxDigits.
// Values are taken from the text later, through intOf. The count 10 is the length of kDigits and
// must follow it.
QLineEdit* intEdit(QWidget* parent, int id, int maxDigits) {
  auto* e = named(new QLineEdit(parent), id);
  QObject::connect(e, &QLineEdit::textChanged, e, [e, maxDigits] {
    int v = 0;
    FilterIntEdit(e, v, 10, kDigits, maxDigits);
  });
  return e;
}

QLineEdit* realEdit(QWidget* parent, int id) {
  auto* e = named(new QLineEdit(parent), id);
  QObject::connect(e, &QLineEdit::textChanged, e, [e] { FilterRealField(e, kTunesRealRange); });
  return e;
}

int intOf(const QLineEdit* e) { return gAtoi(e->text().toStdString()); }
double realOf(const QLineEdit* e) { return gAtof(e->text().toStdString()); }

}  // namespace

// "Общие".

CDlgTunesCommon::CDlgTunesCommon(QWidget* parent) : CDlgTunesPage(parent) {
  m_BrowseFolder = [](QWidget* owner) {
    return QFileDialog::getExistingDirectory(owner, QStringLiteral("Выбор каталога для хранения служебной информции"));
  };
  auto* log = new QGroupBox(QStringLiteral("Логирование значений:"), this);
  m_pUseLog = named(new QCheckBox(QStringLiteral("Вести лог текущих показаний в каталог:"), log), IDC_TUNES_USE_LOG);
  m_pFolder = named(new QLineEdit(log), IDC_TUNES_LOG_FOLDER);
  m_pBrowse = named(new QPushButton(QStringLiteral("Обзор..."), log), IDC_TUNES_BROWSE);
  m_pRecNum = intEdit(log, IDC_TUNES_LOG_REC_NUM, kLogRecNumDigits);
  auto* overwrite = named(new QCheckBox(QStringLiteral("Переписывать лог файл"), log), IDC_TUNES_OVERWRITE_LOG);
  overwrite->hide();
  auto* logLayout = new QVBoxLayout(log);
  logLayout->addWidget(m_pUseLog);
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(m_pFolder, 1);
  folderRow->addWidget(m_pBrowse);
  logLayout->addLayout(folderRow);
  auto* recRow = new QHBoxLayout;
  recRow->addWidget(new QLabel(QStringLiteral("Добавлять в лог каждую "), log));
  recRow->addWidget(m_pRecNum);
  recRow->addWidget(new QLabel(QStringLiteral("-ю запись"), log));
  logLayout->addLayout(recRow);

  auto* filter = new QGroupBox(QStringLiteral("Фильтрация показаний расходомера Гидрамис МК:"), this);
  m_pFilterType = named(new QComboBox(filter), IDC_TUNES_FILTER_TYPE);
  m_pFilterOrder = intEdit(filter, IDC_TUNES_FILTER_ORDER, kFilterOrderDigits);
  auto* filterForm = new QFormLayout(filter);
  filterForm->addRow(QStringLiteral("Тип фильтра:"), m_pFilterType);
  filterForm->addRow(QStringLiteral("Кол-во точек:"), m_pFilterOrder);

  auto* poll = new QGroupBox(QStringLiteral("Считывание показаний:"), this);
  m_pPeriod = intEdit(poll, IDC_TUNES_PERIOD, kReadPeriodDigits);
  auto* pollRow = new QHBoxLayout(poll);
  pollRow->addWidget(m_pPeriod);
  pollRow->addWidget(new QLabel(QStringLiteral("- период считывания (мс)"), poll));

  auto* column = new QVBoxLayout(this);
  column->addWidget(log);
  column->addWidget(filter);
  column->addWidget(poll);
  column->addStretch(1);

  // clicked fires for the user's clicks but not for setChecked, so loading the page does not write
  // half-filled controls back. Read has to come first, since UpdateEnabling looks at CurrentUseLog
  // in the record. It stores the whole page, not only the checkbox.
  connect(m_pUseLog, &QCheckBox::clicked, this, [this] {
    Read();
    UpdateEnabling();
  });
  connect(m_pFilterType, &QComboBox::currentIndexChanged, this,
          [this](int i) { m_pFilterOrder->setEnabled(i == kAveragingFilter); });
  connect(m_pBrowse, &QPushButton::clicked, this, &CDlgTunesCommon::OnBrowse);
}

BOOL CDlgTunesCommon::OnInitDialog() {
  m_bOpened = true;
  // Emptying the list first lets the page be initialised again without doubling the filter names.
  m_pFilterType->clear();
  for (const char* name : gFilterTypeNames) m_pFilterType->addItem(QString::fromUtf8(name));
  const TunesSettings& s = *m_pSettings;
  m_pUseLog->setChecked(s.CurrentUseLog != 0);
  m_pFolder->setText(QString::fromStdString(s.CurrentLogFolder));
  m_pFilterType->setCurrentIndex(s.CurrentFilterType);
  m_pFilterOrder->setText(QString::number(s.CurrentFilterOrder));
  m_pRecNum->setText(QString::number(s.CurrentLogRecNum));
  m_pPeriod->setText(QString::number(s.ReadCurrentPeriod));
  // Sets the state directly instead of relying on currentIndexChanged, which stays silent when the
  // index does not change.
  m_pFilterOrder->setEnabled(m_pFilterType->currentIndex() == kAveragingFilter);
  UpdateEnabling();
  return TRUE;
}

void CDlgTunesCommon::UpdateEnabling() {
  m_pUseLog->setEnabled(!m_bLinkUp);
  // The folder can be changed only while logging is on and the link is down. The checkbox itself
  // depends on the link alone, so that logging can be switched on again.
  const bool folder = m_pSettings->CurrentUseLog != 0 && !m_bLinkUp;
  m_pFolder->setEnabled(folder);
  m_pBrowse->setEnabled(folder);
}

void CDlgTunesCommon::Read() {
  TunesSettings& s = *m_pSettings;
  s.CurrentUseLog = m_pUseLog->isChecked() ? 1 : 0;
  s.CurrentLogFolder = m_pFolder->text().toStdString();
  s.CurrentLogRecNum = intOf(m_pRecNum);
  // A combo box without a selection reports -1, which is stored as type 0.
  s.CurrentFilterType = std::max(m_pFilterType->currentIndex(), 0);
  s.CurrentFilterOrder = intOf(m_pFilterOrder);
  s.ReadCurrentPeriod = intOf(m_pPeriod);
}

// A zero record step is refused only while logging is on. The user is told, the record gets 1, and
// the dialog still closes, because CDlgTunes::accept carries on after this call. With logging off
// a zero is stored as it is.
void CDlgTunesCommon::OnOK() {
  Read();
  if (m_pSettings->CurrentUseLog != 0 && m_pSettings->CurrentLogRecNum == 0) {
    gMessageBox(this, "Недопустимое значение в поле \"Добавлять в лог каждую N-ю запись\"", kCaptionInfo,
                MB_OK | MB_ICONINFORMATION);
    m_pSettings->CurrentLogRecNum = 1;
  }
}

void CDlgTunesCommon::OnBrowse() {
  const QString folder = m_BrowseFolder(this);
  // Only the edit changes here; the record receives the folder at the next Read. An empty answer
  // means the choice was cancelled and keeps the old folder.
  if (!folder.isEmpty()) m_pFolder->setText(folder);
}

// "Эталонный расход".

CDlgTunesFrequencymeter::CDlgTunesFrequencymeter(QWidget* parent) : CDlgTunesPage(parent) {
  m_pPresent = named(new QCheckBox(QStringLiteral("Наличие эталонного расхода:"), this), IDC_TUNES_FREQ_PRESENT);
  m_pTabs = named(new QTabBar(this), IDC_TUNES_FREQ_TABS);
  for (int i = 0; i < 4; ++i) m_pTabs->addTab(QStringLiteral("Эталон %1").arg(i + 1));
  m_pAddress = named(new CIpAddressCtrl(this), IDC_TUNES_FREQ_IP);
  m_pK = realEdit(this, IDC_TUNES_FREQ_K);
  m_pCounter = named(new QComboBox(this), IDC_TUNES_FREQ_CHANEL);
  m_pPort = intEdit(this, IDC_TUNES_FREQ_PORT, kHiddenPortDigits);
  m_pProtocol = named(new QComboBox(this), IDC_TUNES_FREQ_PROTOCOL);
  m_pProtocol->addItems({QStringLiteral("UDP"), QStringLiteral("TCP")});
  // Port and protocol stay hidden and are not filled from the record. Their values travel through
  // m_Channels from OnInitDialog to Read unchanged.
  m_pPort->hide();
  m_pProtocol->hide();
  auto* channel = new QFormLayout;
  channel->addRow(QStringLiteral("IP адрес частотомера:"), m_pAddress);
  channel->addRow(QStringLiteral("Вес имп. (л/имп.):"), m_pK);
  channel->addRow(QStringLiteral("№ канала:"), m_pCounter);

  auto* calc = new QGroupBox(QStringLiteral("Расчет эталонного расхода:"), this);
  m_pMaxDeviation = realEdit(calc, IDC_TUNES_MAX_DEVIATION);
  m_pMaxAverage = intEdit(calc, IDC_TUNES_MAX_AVERAGE, kMaxAveragePointDigits);
  auto* calcForm = new QFormLayout(calc);
  calcForm->addRow(QStringLiteral(" - максимальная погрешность расчета (%)"), m_pMaxDeviation);
  calcForm->addRow(QStringLiteral(" - максимальное кол-во отчетов при усреднении"), m_pMaxAverage);

  auto* flows = new QGroupBox(QStringLiteral("Значения расхода при калибровке и отсутствии эталонного расходомера:"), this);
  m_pFlowLo = realEdit(flows, IDC_TUNES_FLOW_LO);
  m_pFlowHi = realEdit(flows, IDC_TUNES_FLOW_HI);
  auto* flowForm = new QFormLayout(flows);
  flowForm->addRow(QStringLiteral("В нижней точке (м3/ч):"), m_pFlowLo);
  flowForm->addRow(QStringLiteral("В верхней точке (м3/ч):"), m_pFlowHi);

  auto* column = new QVBoxLayout(this);
  column->addWidget(m_pPresent);
  column->addWidget(m_pTabs);
  column->addLayout(channel);
  column->addWidget(calc);
  column->addWidget(flows);
  column->addStretch(1);

  connect(m_pPresent, &QCheckBox::clicked, this, [this] {
    Read();
    UpdateEnabling();
  });
  connect(m_pTabs, &QTabBar::currentChanged, this, [this](int i) {
    // Skipping the channel already shown avoids loading it twice when the tab is set from code
    // after m_nShown.
    if (i >= 0 && i != m_nShown) ShowChannel(i);
  });
  // This handler and the next two store each edit in the shown channel immediately, so changing
  // tabs needs no saving step. m_bShowing keeps them quiet while ShowChannel fills the controls.
  connect(m_pCounter, &QComboBox::currentIndexChanged, this, [this](int i) {
    if (!m_bShowing && i >= 0) m_Channels[m_nShown].counter = i;
  });
  connect(m_pAddress, &CIpAddressCtrl::addressChanged, this, [this] {
    if (!m_bShowing) m_Channels[m_nShown].address = m_pAddress->GetDottedText();
  });
  // Connected after the filter handler of realEdit, so it runs after it: when the filter has
  // removed a character, the text parsed here is already the corrected one.
  connect(m_pK, &QLineEdit::textChanged, this, [this] {
    if (!m_bShowing) m_Channels[m_nShown].k = realOf(m_pK);
  });
}

BOOL CDlgTunesFrequencymeter::OnInitDialog() {
  m_bOpened = true;
  const TunesSettings& s = *m_pSettings;
  m_pPresent->setChecked(s.FreqPresent != 0);
  m_pMaxDeviation->setText(gRealFieldText(s.FreqMaxDeviation));
  m_pFlowLo->setText(gRealFieldText(s.FreqConstFlowVal_Lo));
  m_pFlowHi->setText(gRealFieldText(s.FreqConstFlowVal_Hi));
  m_pMaxAverage->setText(QString::number(s.FreqMaxAveragePointCnt));
  // The list must be rebuilt before m_Channels is loaded. Adding the first item selects index 0,
  // and the handler then writes counter 0 into the shown channel; the loop below overwrites that
  // with the stored value.
  m_pCounter->clear();
  // Indexes are zero-based and labels one-based: index 0 reads "1", index 15 reads "16", and index
  // 16, kNoCounterIndex, is "нет".
  for (int i = 1; i <= kNoCounterIndex; ++i) m_pCounter->addItem(QString::number(i));
  m_pCounter->addItem(QStringLiteral("нет"));
  for (int i = 0; i < 4; ++i) {
    // The address is cut to its first 31 characters; the other values are copied as stored.
    m_Channels[i] = {s.FreqK[i], s.FreqChanel[i], s.FreqIpAddress[i].substr(0, 31), s.FreqIpPort[i], s.FreqIsTcp[i]};
  }
  m_nShown = 0;
  m_pTabs->setCurrentIndex(0);
  ShowChannel(0);
  UpdateEnabling();
  return TRUE;
}

// Loads channel j, 0 to 3, into the shared controls. m_nShown moves first, so later edits land in
// the new channel. While m_bShowing is set, the formatted text of k is not parsed back, so merely
// looking at a channel keeps its k as loaded.
void CDlgTunesFrequencymeter::ShowChannel(int j) {
  m_nShown = j;
  Channel& c = m_Channels[j];
  m_bShowing = true;
  m_pK->setText(gRealFieldText(c.k));
  // A counter outside the valid range, such as a stored "no counter", becomes the index of "нет";
  // Read turns it back when saving.
  if (c.counter < 0 || c.counter > kLastCounter) c.counter = kNoCounterIndex;
  m_pCounter->setCurrentIndex(c.counter);
  m_pAddress->SetAddress(gDottedToHostAddress(c.address));
  m_bShowing = false;
}

// The address and counter need a reference flow and a closed link, while the weight and the
// calculation limits stay editable with the link up. The two constant flow fields are left out, as
// they serve the case without a reference meter.
void CDlgTunesFrequencymeter::UpdateEnabling() {
  const bool present = m_pSettings->FreqPresent != 0;
  for (QWidget* w : std::initializer_list<QWidget*>{m_pAddress, m_pCounter, m_pPort, m_pProtocol})
    w->setEnabled(present && !m_bLinkUp);
  for (QWidget* w : std::initializer_list<QWidget*>{m_pK, m_pMaxDeviation, m_pMaxAverage}) w->setEnabled(present);
  m_pPresent->setEnabled(!m_bLinkUp);
}

void CDlgTunesFrequencymeter::Read() {
  TunesSettings& s = *m_pSettings;
  s.FreqPresent = m_pPresent->isChecked() ? 1 : 0;
  s.FreqMaxAveragePointCnt = intOf(m_pMaxAverage);
  s.FreqMaxDeviation = static_cast<float>(realOf(m_pMaxDeviation));
  // The controls show one channel of four, so the channel values come from m_Channels and not from
  // the widgets.
  for (int i = 0; i < 4; ++i) {
    const Channel& c = m_Channels[i];
    s.FreqIpAddress[i] = c.address;
    s.FreqK[i] = c.k;
    // "нет" is stored as no counter, so that it loads as such again.
    s.FreqChanel[i] = c.counter >= 0 && c.counter <= kLastCounter ? c.counter : kNoCounter;
    s.FreqIpPort[i] = c.port;
    s.FreqIsTcp[i] = c.tcp;
  }
  s.FreqConstFlowVal_Lo = static_cast<float>(realOf(m_pFlowLo));
  s.FreqConstFlowVal_Hi = static_cast<float>(realOf(m_pFlowHi));
}

void CDlgTunesFrequencymeter::OnOK() { Read(); }

// "Калибровки".

namespace {
// One row ties an edit's id to the int member it edits and to its digit limit. The constructor,
// the load and the save all walk this table, so a further criterion needs just a new row here.
struct KalibrField {
  int id;
  int TunesSettings::*field;
  int maxDigits;
};
constexpr KalibrField kKalibrFields[] = {
    {IDC_TUNES_ADC_ZERO, &TunesSettings::KalibrAdcZero, kKalibrAdcZeroDigits},
    {IDC_TUNES_CRIT_ZERO, &TunesSettings::KalibrCriterionZero, kKalibrCriterionDigits},
    {IDC_TUNES_ADC_LO, &TunesSettings::KalibrAdcLo, kKalibrAdcDigits},
    {IDC_TUNES_CRIT_LO, &TunesSettings::KalibrCriterionLo, kKalibrCriterionDigits},
    {IDC_TUNES_ADC_HI, &TunesSettings::KalibrAdcHi, kKalibrAdcDigits},
    {IDC_TUNES_CRIT_HI, &TunesSettings::KalibrCriterionHi, kKalibrCriterionDigits},
    {IDC_TUNES_GOOD_POINTS, &TunesSettings::KalibrGoodPointsCnt, kKalibrGoodPointsDigits},
};
}  // namespace

CDlgTunesKalibr::CDlgTunesKalibr(QWidget* parent) : CDlgTunesPage(parent) {
  auto* group = new QGroupBox(QStringLiteral("Критерии разрешения калибровок:"), this);
  auto* form = new QFormLayout(group);
  for (const KalibrField& f : kKalibrFields) form->addRow(QString(), intEdit(group, f.id, f.maxDigits));
  auto* average = named(new QComboBox(group), IDC_TUNES_AVERAGE_TYPE);
  average->addItems({QStringLiteral("Среднее арифм."), QStringLiteral("Отношения Q/U")});
  average->hide();
  intEdit(group, IDC_TUNES_KALIBR_PERIOD, kHiddenPeriodDigits)->hide();
  auto* column = new QVBoxLayout(this);
  column->addWidget(group);
}

BOOL CDlgTunesKalibr::OnInitDialog() {
  m_bOpened = true;
  // The sheet hands its record only to the two pages it adds as tabs. This page's pointer stays
  // null unless someone sets it, so both loading and saving check it first.
  if (m_pSettings == nullptr) return TRUE;
  for (const KalibrField& f : kKalibrFields)
    if (auto* e = findChild<QLineEdit*>(gIdName(f.id))) e->setText(QString::number(m_pSettings->*f.field));
  if (auto* average = findChild<QComboBox*>(gIdName(IDC_TUNES_AVERAGE_TYPE)))
    average->setCurrentIndex(m_pSettings->KalibrAverageType);
  return TRUE;
}

void CDlgTunesKalibr::OnOK() {
  if (m_pSettings == nullptr) return;
  for (const KalibrField& f : kKalibrFields)
    if (auto* e = findChild<QLineEdit*>(gIdName(f.id))) m_pSettings->*f.field = intOf(e);
  // The averaging type is saved as 0 whatever was loaded; its combo box is hidden, so the user
  // cannot choose another.
  m_pSettings->KalibrAverageType = 0;
}

// "Расчеты".

CDlgTunesCalc::CDlgTunesCalc(QWidget* parent) : CDlgTunesPage(parent) { setWindowTitle(QStringLiteral("Расчеты")); }

BOOL CDlgTunesCalc::OnInitDialog() {
  m_bOpened = true;
  return TRUE;
}

// The sheet.

CDlgTunes::CDlgTunes(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Настройки"));
  m_pTabs = new QTabWidget(this);
  m_PageCommon.m_pSettings = &m_Settings;
  m_PageFrequencymeter.m_pSettings = &m_Settings;
  // addTab reparents the pages, although they are value members of the sheet. Members are
  // destroyed before the QDialog base deletes its children, and a destroyed widget leaves its
  // parent, so the tab widget does not delete them a second time.
  m_pTabs->addTab(&m_PageCommon, QStringLiteral("Общие"));
  m_pTabs->addTab(&m_PageFrequencymeter, QStringLiteral("Эталонный расход"));
  auto* buttons = new QDialogButtonBox(this);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(gIdName(IDOK_BUTTON));
  ok->setDefault(true);
  buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole)->setObjectName(gIdName(IDCANCEL_BUTTON));
  connect(buttons, &QDialogButtonBox::accepted, this, &CDlgTunes::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CDlgTunes::reject);
  auto* column = new QVBoxLayout(this);
  column->addWidget(m_pTabs);
  column->addWidget(buttons);
  // Connected last on purpose of order: adding the first tab already emits currentChanged, and an
  // earlier connection would load that page before the caller has filled m_Settings.
  connect(m_pTabs, &QTabWidget::currentChanged, this, &CDlgTunes::OpenPage);
}

// An index without a page is ignored. When the tab has to change, setCurrentIndex emits
// currentChanged and re-enters this method; the inner call loads the page and the outer one then
// finds m_bOpened set. A page loads once, so later changes to m_Settings do not reach its
// controls.
void CDlgTunes::OpenPage(int index) {
  auto* page = qobject_cast<CDlgTunesPage*>(m_pTabs->widget(index));
  if (page == nullptr) return;
  if (m_pTabs->currentIndex() != index) m_pTabs->setCurrentIndex(index);
  if (!page->m_bOpened) page->OnInitDialog();
}

int CDlgTunes::DoModal() {
  // Tab 0 is current from construction, so no signal would open it. m_Settings and the pages'
  // m_bLinkUp must be set before this call, which reads them.
  OpenPage(0);
  return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDlgTunes::accept() {
  // The controls of an unopened page were never loaded, so its OnOK would overwrite the settings
  // with blanks and defaults.
  for (CDlgTunesPage* page : std::initializer_list<CDlgTunesPage*>{&m_PageCommon, &m_PageFrequencymeter})
    if (page->m_bOpened) page->OnOK();
  QDialog::accept();
}
