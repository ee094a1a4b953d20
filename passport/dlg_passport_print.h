#pragma once

// The passport print dialog: collects the people and dates, checks each chosen meter against a
// base-parameter set and the computer's clock, asks for a printer and prints one passport page
// per meter. It serves up to 20 meters ("places"); the group write page opens it with one.

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QLocale>

#include "common/local_time.h"
#include "common/types.h"
#include "engine/device_data.h"
#include "pages/plain/base_param_set.h"
#include "passport/passport_fields.h"
#include "passport/passport_ids.h"

class CDlgMain;
class CQ8;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPrinter;

inline constexpr int kPassportPlaces = 20;
inline constexpr const char* kPassportSection = "Settings\\Pass";
inline constexpr const char* kPassportDocumentName = "ZI Davuvuza";
inline constexpr const char* kTextNoPlaceChosen = "Ни одного прибора не выбрано!";

// Makes printer start as the passport wants it: landscape, on the printer chosen last time.
void gGetLandscapePrinterDefaults(QPrinter& printer);

class CDlgPassportPrint : public QDialog {
  Q_OBJECT

 public:
  // Asks for the printer: TRUE when the user chose one (printer then set up), FALSE to cancel.
  using PrinterChooser = std::function<BOOL(QPrinter& printer, QWidget* parent)>;

  explicit CDlgPassportPrint(QWidget* parent = nullptr);
  ~CDlgPassportPrint() override;

  // place: 1 to 20.
  void SetPlace(int place, const RegisterImage& image, CQ8* device);
  BOOL OnInitDialog();
  // OnInitDialog, then the modal run.
  int DoModal();
  void OnOK();
  void OnCancel();
  // n: 0 QC, 1 executor, 2 verifier, 3 packer.
  void SetToday(int n);
  BOOL CheckDeviceSettings(int set, const RegisterImage* image, std::string& out);
  static std::string GetOutputModeName(int code);

  // Tests choose the printer and set the clock; the program asks the user and reads the clock.
  void SetPrinterChooser(PrinterChooser chooser) { m_PrinterChooser = std::move(chooser); }
  void SetClock(std::function<LocalTime()> clock) { m_Clock = std::move(clock); }
  // The printed pages' field texts of the last print, for tests and logs.
  const std::vector<std::array<std::string, kPassportFieldCount>>& PrintedFields() const { return m_Printed; }
  // Four years on from a verification date in the locale's way of writing dates or day first; a
  // two-digit year is of this century, as the meters are verified in it. Empty when the date
  // cannot be read.
  static std::string NextVerificationDate(const std::string& date, const QLocale& locale = QLocale::system());

  std::array<QCheckBox*, kPassportPlaces> m_PlaceChecks{};
  std::array<std::unique_ptr<RegisterImage>, kPassportPlaces> m_PlaceImages;
  std::array<int, kPassportPlaces> m_PlacePresent{};
  std::array<CQ8*, kPassportPlaces> m_PlaceDevices{};
  CDlgMain* m_pMain = nullptr;
  std::vector<BaseParamSet> m_Sets;

 protected:
  void reject() override;

 private:
  void CreateControls();
  int ChosenSet() const;
  void SaveChoices();
  bool PlaceChosen(int i) const;
  std::string MismatchReport();
  PassportPeople People() const;
  void PrintPlaces(QPrinter& printer);

  QComboBox* m_SetCombo = nullptr;
  std::array<QComboBox*, 4> m_NameCombos{};
  std::array<QLineEdit*, 4> m_DateEdits{};
  std::vector<QWidget*> m_HiddenAtStart;
  PrinterChooser m_PrinterChooser;
  std::function<LocalTime()> m_Clock;
  std::vector<std::array<std::string, kPassportFieldCount>> m_Printed;
};
