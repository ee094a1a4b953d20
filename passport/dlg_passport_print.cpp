#include "passport/dlg_passport_print.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

#include "app/dlg_main.h"
#include "app/message_box.h"
#include "app/profile.h"
#include "app/q8cfg_app.h"
#include "common/str_format.h"
#include "engine/param_descriptors.h"
#include "pages/widget_box_host.h"
#include "passport/passport_form.h"
#include "res/ids.h"

namespace {

// The four people of the form, each with a name list, a date and their profile values.
struct RoleRow {
  const char* label;
  // A pointer to member, so one loop can fill all four combos from different lists of the same
  // PerformerLists object.
  std::vector<std::string> PerformerLists::*names;
  int nameId;
  // This profile entry holds the index of the chosen name, not the name itself, so reordering a
  // name list changes what the saved value selects.
  const char* nameEntry;
  int dateId;
  const char* dateEntry;
  int todayId;
};
const RoleRow kRoles[4] = {
    {"Инженер ОТК:", &PerformerLists::m_IngeneerOtk, IDC_PASSPORT_QC_NAME, "MpFio", IDC_PASSPORT_QC_DATE, "MpDate",
     IDC_PASSPORT_QC_TODAY},
    {"Исполнитель:", &PerformerLists::m_Ispolnitel, IDC_PASSPORT_EXECUTOR_NAME, "IspFio", IDC_PASSPORT_EXECUTOR_DATE,
     "IspDate", IDC_PASSPORT_EXECUTOR_TODAY},
    {"Поверитель:", &PerformerLists::m_Poveritel, IDC_PASSPORT_VERIFIER_NAME, "PovFio",
     IDC_PASSPORT_VERIFICATION_DATE, "PovDate", IDC_PASSPORT_VERIFIER_TODAY},
    {"Упаковщик:", &PerformerLists::m_Upakovka, IDC_PASSPORT_PACKER_NAME, "UpFio", IDC_PASSPORT_PACKING_DATE,
     "UpDate", IDC_PASSPORT_PACKER_TODAY},
};
// Must follow the order of the rows in kRoles: People uses these indexes to put each name and date
// into the right field.
constexpr int kRowQc = 0, kRowExecutor = 1, kRowVerifier = 2, kRowPacker = 3;
constexpr const char* kEntryDevType = "DevType";
constexpr int kTwoDigitYearCentury = 2000;

QString section() { return QString::fromUtf8(kPassportSection); }

// The printer of the last passport print, for the next one in this run of the program.
QString& lastPrinterName() {
  static QString name;
  return name;
}

// Printing to a PDF file stays offered: on a machine without a print spooler it is the only way
// to get the passport out.
BOOL askForPrinter(QPrinter& printer, QWidget* parent) {
  QPrintDialog dlg(&printer, parent);
  // Selection, page range and current page are taken off the dialog because PrintPlaces prints all
  // chosen places and looks at none of these settings.
  dlg.setOption(QAbstractPrintDialog::PrintSelection, false);
  dlg.setOption(QAbstractPrintDialog::PrintPageRange, false);
  dlg.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
  return dlg.exec() == QDialog::Accepted ? TRUE : FALSE;
}

QLabel* makeLabel(QWidget* parent, const char* text, int x, int y, int w) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setGeometry(x, y, w, 24);
  return label;
}

}  // namespace

void gGetLandscapePrinterDefaults(QPrinter& printer) {
  // The name is empty until a printer has been accepted once in this run; the QPrinter then keeps
  // the printer it was constructed with.
  if (!lastPrinterName().isEmpty()) printer.setPrinterName(lastPrinterName());
  printer.setPageOrientation(QPageLayout::Landscape);
}

CDlgPassportPrint::CDlgPassportPrint(QWidget* parent)
    : QDialog(parent), m_PrinterChooser(askForPrinter), m_Clock(gGetLocalTime) {
  setObjectName(QString::number(IDD_PASSPORT_PRINT));
  setWindowTitle(QString::fromUtf8("Печать паспортов"));
  CreateControls();
}

CDlgPassportPrint::~CDlgPassportPrint() = default;

// Builds the controls at fixed pixel positions and leaves them empty; OnInitDialog fills them.
// Each control has the dialog or the group box as its parent, which deletes it.
void CDlgPassportPrint::CreateControls() {
  resize(420, 400);
  makeLabel(this, "Тип приборов:", 10, 10, 110);
  m_SetCombo = new QComboBox(this);
  m_SetCombo->setObjectName(gIdName(IDC_PASSPORT_SET_COMBO));
  m_SetCombo->setEditable(true);
  // Typed text must not become a new entry: the combo's rows have to match m_Sets one to one,
  // because ChosenSet's row number is used as an index into it.
  m_SetCombo->setInsertPolicy(QComboBox::NoInsert);
  m_SetCombo->setGeometry(125, 10, 285, 24);

  auto* places = new QGroupBox(QString::fromUtf8("Печать отчетов для:"), this);
  places->setGeometry(10, 42, 400, 82);
  for (int i = 0; i < kPassportPlaces; ++i) {
    auto* box = new QCheckBox(places);
    // Needs the place ids to be consecutive from IDC_PASSPORT_PLACE_FIRST.
    box->setObjectName(gIdName(IDC_PASSPORT_PLACE_FIRST + i));
    // Ten boxes to a row: i = 13 is column 3 of row 1, at x = 10 + 3 * 38 = 124 and y = 22 + 28 =
    // 50.
    box->setGeometry(10 + (i % 10) * 38, 22 + (i / 10) * 28, 38, 24);
    m_PlaceChecks[static_cast<size_t>(i)] = box;
  }

  for (int r = 0; r < 4; ++r) {
    const RoleRow& role = kRoles[r];
    const int y = 136 + r * 34;
    makeLabel(this, role.label, 10, y, 100);
    auto* names = new QComboBox(this);
    names->setObjectName(gIdName(role.nameId));
    names->setGeometry(112, y, 150, 24);
    makeLabel(this, "Дата:", 270, y, 40);
    auto* date = new QLineEdit(this);
    date->setObjectName(gIdName(role.dateId));
    date->setGeometry(310, y, 72, 24);
    auto* today = new QPushButton(QStringLiteral("+"), this);
    today->setObjectName(gIdName(role.todayId));
    today->setGeometry(386, y, 24, 24);
    // The row is captured by value, since the loop variable is gone by the time the button is
    // clicked.
    connect(today, &QPushButton::clicked, this, [this, r] { SetToday(r); });
    m_NameCombos[static_cast<size_t>(r)] = names;
    m_DateEdits[static_cast<size_t>(r)] = date;
  }

  QLabel* statusLabel = makeLabel(this, "Установить в БД статус:", 10, 280, 170);
  statusLabel->setObjectName(gIdName(IDC_PASSPORT_DB_STATUS_LABEL));
  auto* status = new QComboBox(this);
  status->setObjectName(gIdName(IDC_PASSPORT_DB_STATUS));
  status->setGeometry(185, 280, 225, 24);
  QLabel* protocolLabel = makeLabel(this, "Протокол поверки:", 10, 312, 170);
  protocolLabel->setObjectName(gIdName(IDC_PASSPORT_PROTOCOL_LABEL));
  auto* protocol = new QLineEdit(this);
  protocol->setObjectName(gIdName(IDC_PASSPORT_PROTOCOL));
  protocol->setGeometry(185, 312, 225, 24);
  m_HiddenAtStart = {statusLabel, status, protocolLabel, protocol};

  auto* print = new QPushButton(QString::fromUtf8("Печать"), this);
  print->setObjectName(gIdName(IDC_PASSPORT_PRINT));
  print->setGeometry(310, 360, 100, 28);
  print->setDefault(true);
  connect(print, &QPushButton::clicked, this, [this] { OnOK(); });
}

// Takes a place number from 1 and ignores one out of range. The image is copied, so the caller's
// may change or go afterwards. Call it before DoModal, because OnInitDialog is what enables and
// ticks the boxes of present places.
void CDlgPassportPrint::SetPlace(int place, const RegisterImage& image, CQ8* device) {
  if (place < 1 || place > kPassportPlaces) return;
  const size_t i = static_cast<size_t>(place - 1);
  m_PlaceImages[i] = std::make_unique<RegisterImage>(image);
  m_PlaceDevices[i] = device;
  m_PlacePresent[i] = 1;
}

BOOL CDlgPassportPrint::OnInitDialog() {
  CWidgetBoxHost boxes(this);
  // The sets are loaded before the combo is filled from them; the box host gives the loader this
  // dialog as the owner of its messages.
  gLoadBaseParamSets(m_Sets, &boxes);
  m_SetCombo->clear();
  for (const BaseParamSet& s : m_Sets) m_SetCombo->addItem(QString::fromStdString(s.name));
  const int devType = CProfile::GetInt(section(), kEntryDevType, 0);
  // The saved index may be -1, after a typed text that named no set, or too large for the sets
  // loaded now; both fall back to the first set.
  if (!m_Sets.empty()) m_SetCombo->setCurrentIndex(devType >= 0 && devType < static_cast<int>(m_Sets.size()) ? devType : 0);

  for (int r = 0; r < 4; ++r)
    m_DateEdits[static_cast<size_t>(r)]->setText(CProfile::GetString(section(), kRoles[r].dateEntry, QString()));

  for (int i = 0; i < kPassportPlaces; ++i) {
    QCheckBox* box = m_PlaceChecks[static_cast<size_t>(i)];
    if (box == nullptr) continue;
    const bool present = m_PlacePresent[static_cast<size_t>(i)] == 1;
    box->setEnabled(present);
    // Present places start out ticked, so printing all of them needs no further click.
    if (present) box->setChecked(true);
    box->setText(QString::fromStdString(gFormat("%d", i + 1)));
  }

  for (int r = 0; r < 4; ++r) {
    QComboBox* combo = m_NameCombos[static_cast<size_t>(r)];
    combo->clear();
    for (const std::string& name : theApp.m_Performers.*kRoles[r].names) combo->addItem(QString::fromStdString(name));
    int chosen = CProfile::GetInt(section(), kRoles[r].nameEntry, 0);
    // A name list that has become shorter since the last save can leave the index past its end;
    // the first name is then taken.
    if (chosen < 0 || chosen >= combo->count()) chosen = 0;
    combo->setCurrentIndex(combo->count() > 0 ? chosen : -1);
  }
  for (QWidget* w : m_HiddenAtStart) w->hide();
  return TRUE;
}

// Fills the controls itself before the event loop starts; calling exec directly would show the
// dialog with empty lists.
int CDlgPassportPrint::DoModal() {
  OnInitDialog();
  return exec();
}

void CDlgPassportPrint::SetToday(int n) {
  if (n < 0 || n >= 4) return;
  const LocalTime now = m_Clock();
  // Day and month are padded to two digits, so 5 March starts "05.03."; the year is written with
  // all the digits that LocalTime holds.
  m_DateEdits[static_cast<size_t>(n)]->setText(
      QString::fromStdString(gFormat("%.2d.%.2d.%.2d", now.day, now.month, now.year)));
}

// Gives the index into m_Sets, or -1 when the text matches no entry; SaveChoices stores the -1
// too, and CheckDeviceSettings takes it as nothing to compare.
int CDlgPassportPrint::ChosenSet() const {
  // The typed text of the combo may name no set: then there is none to compare with.
  return m_SetCombo->findText(m_SetCombo->currentText(), Qt::MatchExactly);
}

void CDlgPassportPrint::SaveChoices() {
  CProfile::WriteInt(section(), kEntryDevType, ChosenSet());
  for (int r = 0; r < 4; ++r) {
    CProfile::WriteString(section(), kRoles[r].dateEntry, m_DateEdits[static_cast<size_t>(r)]->text());
    CProfile::WriteInt(section(), kRoles[r].nameEntry, m_NameCombos[static_cast<size_t>(r)]->currentIndex());
  }
}

// The index counts from 0 and is not checked here; callers keep it below kPassportPlaces. The
// image test lets them dereference m_PlaceImages without a check of their own.
bool CDlgPassportPrint::PlaceChosen(int i) const {
  const size_t k = static_cast<size_t>(i);
  const QCheckBox* box = m_PlaceChecks[k];
  return m_PlacePresent[k] == 1 && box != nullptr && box->isChecked() && m_PlaceImages[k] != nullptr;
}

// TRUE means no mismatch, which includes having no set or no image to compare; out is empty in
// those cases. Otherwise the comparison with the set decides and fills out, using the current time
// from m_Clock.
BOOL CDlgPassportPrint::CheckDeviceSettings(int set, const RegisterImage* image, std::string& out) {
  out.clear();
  if (set < 0 || set >= static_cast<int>(m_Sets.size()) || image == nullptr) return TRUE;
  return gCheckDeviceSettings(m_Sets[static_cast<size_t>(set)], *image, m_Clock(), out);
}

std::string CDlgPassportPrint::GetOutputModeName(int code) { return gOutputModeName(code); }

// Collects one entry for each chosen place whose settings differ, headed by the serial number and
// the place counted from 1. An empty result tells OnOK that there is nothing to ask about.
std::string CDlgPassportPrint::MismatchReport() {
  std::string report;
  const int set = ChosenSet();
  for (int i = 0; i < kPassportPlaces; ++i) {
    if (!PlaceChosen(i)) continue;
    const RegisterImage* image = m_PlaceImages[static_cast<size_t>(i)].get();
    std::string out;
    if (!CheckDeviceSettings(set, image, out))
      report += gFormat(" - №%u (место %d):\r\n   - %s\r\n", image->GetU32(ParamRegister::kSerial), i + 1, out.c_str());
  }
  return report;
}

std::string CDlgPassportPrint::NextVerificationDate(const std::string& date, const QLocale& locale) {
  const QString text = QString::fromStdString(date).trimmed();
  if (text.isEmpty()) return {};
  // The user's own way of writing dates first, then the day-first forms that "+" and people write.
  const QString formats[] = {locale.dateFormat(QLocale::ShortFormat), locale.dateFormat(QLocale::LongFormat),
                             QStringLiteral("d.M.yyyy"), QStringLiteral("d.M.yy")};
  for (const QString& format : formats) {
    QDate d = locale.toDate(text, format);
    if (!d.isValid()) d = QDate::fromString(text, format);
    if (!d.isValid()) continue;
    // The toolkit puts a two-digit year in the 1900s; a verification date is of this century.
    const bool twoDigitYear = format.contains(QStringLiteral("yy")) && !format.contains(QStringLiteral("yyyy"));
    const int year = twoDigitYear ? kTwoDigitYearCentury + d.year() % 100 : d.year();
    return gNextVerificationText(d.day(), d.month(), year);
  }
  return {};
}

PassportPeople CDlgPassportPrint::People() const {
  auto name = [this](int r) { return m_NameCombos[static_cast<size_t>(r)]->currentText().toStdString(); };
  auto date = [this](int r) { return m_DateEdits[static_cast<size_t>(r)]->text().toStdString(); };
  PassportPeople p;
  p.qcName = name(kRowQc);
  p.qcDate = date(kRowQc);
  p.executorName = name(kRowExecutor);
  p.executorDate = date(kRowExecutor);
  p.verifierName = name(kRowVerifier);
  p.verificationDate = date(kRowVerifier);
  p.packerName = name(kRowPacker);
  p.packingDate = date(kRowPacker);
  // Derived from the verifier's date, so it has to follow the line that fills verificationDate.
  p.nextVerificationDate = NextVerificationDate(p.verificationDate);
  return p;
}

// Each check that fails returns without accept, so the dialog stays open for a correction. The
// choices are saved before the checks and therefore survive a print that is given up.
void CDlgPassportPrint::OnOK() {
  SaveChoices();
  int chosen = 0;
  for (QCheckBox* box : m_PlaceChecks)
    if (box != nullptr && box->isChecked()) ++chosen;
  if (chosen == 0) {
    gMessageBox(this, kTextNoPlaceChosen, kCaptionInfo, MB_OK | MB_ICONINFORMATION);
    return;
  }
  const std::string report = MismatchReport();
  if (!report.empty()) {
    const std::string text = "Следующие приборы имеют настройки, отличные от настроек по умолчанию:\r\n" + report +
                             "\r\n\r\nПродолжить выполнение?";
    // Any answer other than yes, closing the box included, goes back to the dialog.
    if (gMessageBox(this, text, kCaptionInfo, MB_YESNO | MB_ICONINFORMATION) != IDYES) return;
  }
  QPrinter printer(QPrinter::HighResolution);
  // Preset before the chooser runs, so that its dialog opens with the last printer and landscape
  // pages.
  gGetLandscapePrinterDefaults(printer);
  printer.setDocName(QString::fromUtf8(kPassportDocumentName));
  if (m_PrinterChooser(printer, this)) {
    // Remembered just after the chooser has accepted; a cancelled choice keeps the earlier name.
    lastPrinterName() = printer.printerName();
    PrintPlaces(printer);
  }
  accept();
}

void CDlgPassportPrint::PrintPlaces(QPrinter& printer) {
  // Holds the field texts of this run alone, in the order of the printed sheets; it stays empty if
  // the job does not start.
  m_Printed.clear();
  // The form is a whole A4 sheet: it is drawn over the paper, not inside the printer's margins.
  printer.setFullPage(true);
  QPainter painter;
  if (!painter.begin(&printer)) {
    // Nothing can be drawn on a job that did not start.
    gMessageBox(this, "Error StartDoc", kWindowTitle, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  // Read once, so all sheets of the job carry the same names and dates.
  const PassportPeople people = People();
  bool first = true;
  for (int i = 0; i < kPassportPlaces; ++i) {
    if (!PlaceChosen(i)) continue;
    const RegisterImage& image = *m_PlaceImages[static_cast<size_t>(i)];
    // Beginning the painter already opens the first page. Three chosen places therefore need two
    // calls, and a call before the first sheet would put out a blank one.
    if (!first) printer.newPage();
    first = false;
    // A new form for each place, so no text or picture of the previous device carries over.
    CPassportForm form;
    const auto texts = gPassportFieldTexts(image, people);
    // Relies on the texts coming in the same order as the form's fields.
    for (int f = 0; f < kPassportFieldCount; ++f) form.m_Fields[f].text = texts[static_cast<size_t>(f)];
    const WORD modes[kPassportPictureCount] = {image.GetU16(ParamRegister::kOutputF1),
                                               image.GetU16(ParamRegister::kOutputF2)};
    for (int p = 0; p < kPassportPictureCount; ++p) {
      const int bitmap = gOutputModeBitmap(modes[p]);
      form.m_Pictures[p].visible = bitmap != 0 ? 1 : 0;
      // A mode without a picture gives 0; the picture is then hidden and its bitmap id left as the
      // form set it.
      if (bitmap != 0) form.m_Pictures[p].bitmapId = bitmap;
    }
    form.PrintPage(&painter);
    m_Printed.push_back(texts);
  }
  if (!painter.end()) gMessageBox(this, "Error EndDoc", kWindowTitle, MB_OK | MB_ICONEXCLAMATION);
}

void CDlgPassportPrint::OnCancel() { QDialog::reject(); }

// Qt calls this for Escape and for closing the window, so both end up in OnCancel. OnCancel must
// name QDialog::reject in full: a plain reject would come back here and recurse without end.
void CDlgPassportPrint::reject() { OnCancel(); }
