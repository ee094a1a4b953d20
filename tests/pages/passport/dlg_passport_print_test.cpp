// The passport print dialog: its lists and remembered choices, the settings check against a set
// and the clock, and printing to a PDF file that programs we did not write turn into a picture and
// read back.

#include "passport/dlg_passport_print.h"

#include <algorithm>
#include <fstream>
#include <memory>
#include <regex>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "app/profile.h"
#include "app/q8cfg_app.h"
#include "app/window_test_support.h"
#include "common/bytes.h"
#include "passport/passport_layout.h"
#include "res/ids.h"

namespace {

// A fixed moment handed to the dialog as its clock, so today's date and the clock comparison do
// not depend on the machine running the test.
const LocalTime kNow = {2026, 12, 18, 14, 30, 0, 0};

// The meter of a place, set up as the set "b.bin" says and with its clock at kNow.
RegisterImage goodMeter(DWORD serial) {
  // Register 6 says whether the meter has a clock; with 0 there the clock is not compared. The
  // tests change single registers of this image to produce one difference at a time, so a new
  // value here must still agree with "b.bin".
  RegisterImage image;
  image.SetU16(6, 1);
  image.SetU16(540, 50);
  image.SetU16(560, 20);
  image.SetU16(550, 'A');
  image.SetU32(570, serial);
  image.SetFloat(520, 0.1f);
  image.SetFloat(580, 0.05f);
  // Hexadecimal here, decimal in the set: 0x60 is F1=96 and 0x20 is F2=32.
  image.SetU16(500, 0x60);
  image.SetU16(510, 0x20);
  // These two floats reach the printed form only, as 1.25000 and -0.50000. A float fills two
  // 16-bit registers, so the second starts at 9.
  image.SetFloat(7, 1.25f);
  image.SetFloat(9, -0.5f);
  // Seconds first, then minutes, hours, day, month and the year after 2000. Each is stored as BCD,
  // so day 18 becomes the byte 0x18. Tests that shift the clock rely on this order: index 2 is the
  // hour, index 3 the day.
  const int clock[6] = {0, 30, 14, 18, 12, 26};
  for (int i = 0; i < 6; ++i) image.At(590)[i] = gByteToBcd(static_cast<BYTE>(clock[i]));
  return image;
}

// Gives each test three set files, known performer names, a message recorder and a printer choice
// without a dialog. A test writes the remembered choices to the profile first and opens the dialog
// afterwards, because the dialog reads them while it initialises.
class PassportDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // theApp is shared by the tests of the whole program, so its names are kept here and put back
    // in TearDown.
    m_OldPerformers = theApp.m_Performers;
    // In the order quality control, executor, verifier, packer. The lists differ in length, and
    // the empty last one covers a combo box with nothing to choose.
    theApp.m_Performers = {{"Иванов", "Петров"}, {"Сидоров"}, {"Кузнецов", "Попов", "Орлов"}, {}};
    WriteSet("a.bin", "DU=32\r\n");
    // The set goodMeter agrees with. It is the second file, so a test selects it with DevType 1;
    // a.bin and c.bin carry only DU and would report differences.
    WriteSet("b.bin", "DU=50\r\nGMAX=20\r\nIMPULSE_WEIGHT=0.1\r\nF1=96\r\nF2=32\r\nZONE=0.05\r\n");
    WriteSet("c.bin", "DU=80\r\n");
  }
  void TearDown() override { theApp.m_Performers = m_OldPerformers; }

  void WriteSet(const std::string& name, const std::string& text) {
    // Binary mode keeps the line ends exactly as the strings give them.
    std::ofstream(m_Folder.Path(name), std::ios::binary) << text;
  }

  // Places are filled from 1 with serials 101, 102 and so on; the rest get no meter and show
  // disabled boxes. Meters, clock and chooser are all handed over before OnInitDialog.
  std::unique_ptr<CDlgPassportPrint> Open(int places = 1) {
    auto dlg = std::make_unique<CDlgPassportPrint>();
    for (int i = 1; i <= places; ++i) dlg->SetPlace(i, goodMeter(100 + i), nullptr);
    dlg->SetClock([] { return kNow; });
    // Stands in for the printer dialog. An empty m_strPdf acts as the user's cancel; otherwise the
    // job goes to that PDF file. The lambda keeps a pointer to the fixture, so the dialog must not
    // outlive the test.
    dlg->SetPrinterChooser([this](QPrinter& printer, QWidget*) {
      ++m_nChooserCalls;
      if (m_strPdf.empty()) return FALSE;
      printer.setOutputFormat(QPrinter::PdfFormat);
      printer.setOutputFileName(QString::fromStdString(m_strPdf));
      // With a resolution given, the paper is fixed to A4 as well, so that positions on the
      // printed page can be computed.
      if (m_nDpi != 0) {
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setResolution(m_nDpi);
      }
      return TRUE;
    });
    dlg->OnInitDialog();
    dlg->show();
    return dlg;
  }

  // Finds a control by the name made from its resource id. findChild gives null if the id or the
  // widget type does not match, so a wrong T fails like a missing control.
  template <class T>
  static T* Control(QWidget* dlg, int id) {
    return dlg->findChild<T*>(gIdName(id));
  }

  static QString Section() { return QString::fromUtf8(kPassportSection); }

  CScratchFolder m_Folder;
  // Questions are answered with No, so a reported settings difference ends the print attempt.
  CBoxRecorder m_Boxes{IDNO};
  PerformerLists m_OldPerformers;
  int m_nChooserCalls = 0;
  std::string m_strPdf;
  int m_nDpi = 0;  // 0: the printer's own
};

// Runs a program we did not write on a file of the test; its standard output, empty on failure.
std::string runTool(const char* tool, const QStringList& args) {
  // EXPECT is used throughout because a gtest ASSERT cannot stand in a function that returns a
  // value. Hence the separate return when the program is not installed.
  const QString path = QStandardPaths::findExecutable(QString::fromUtf8(tool));
  EXPECT_FALSE(path.isEmpty()) << tool << " is needed to look at the printed passport";
  if (path.isEmpty()) return {};
  QProcess run;
  run.start(path, args);
  // Two minutes, since turning a full sheet into a picture at high resolution can be slow.
  EXPECT_TRUE(run.waitForFinished(120000)) << tool;
  EXPECT_EQ(run.exitCode(), 0) << tool << ": " << run.readAllStandardError().toStdString();
  return run.readAllStandardOutput().toStdString();
}

// Below middle grey counts as dark, so the faint rim of smoothed letters does not.
bool darkAt(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; }

// The longest run of dark pixels along a row (or a column) of box.
int longestRun(const QImage& img, const QRect& box, int at, bool alongRow) {
  // The argument at is the fixed coordinate: y when scanning along a row, x when scanning down a
  // column. A light pixel resets the run, so dark, dark, light, dark gives 2.
  int best = 0, run = 0;
  const int from = alongRow ? box.left() : box.top();
  const int to = alongRow ? box.right() : box.bottom();
  // QRect's right() and bottom() are the last pixels inside, hence the inclusive end.
  for (int i = from; i <= to; ++i) {
    run = (alongRow ? darkAt(img, i, at) : darkAt(img, at, i)) ? run + 1 : 0;
    best = std::max(best, run);
  }
  return best;
}

TEST_F(PassportDialogTest, ListsAndRememberedChoices) {
  // One index that fits and two that do not. 1 picks the second quality control name; 5 is past
  // the executor's single name and -1 is below the range, and both fall back to the first name.
  CProfile::WriteInt(Section(), "MpFio", 1);
  CProfile::WriteInt(Section(), "IspFio", 5);
  CProfile::WriteInt(Section(), "PovFio", -1);
  CProfile::WriteString(Section(), "PovDate", "21.05.2012");
  struct Case {
    int devType;
    int selected;
  };
  // The same rule for the sets: 2 is the last of three, while 7 and -1 fall back to the first.
  for (const Case c : {Case{2, 2}, Case{7, 0}, Case{-1, 0}}) {
    CProfile::WriteInt(Section(), "DevType", c.devType);
    auto dlg = Open();
    QComboBox* sets = Control<QComboBox>(dlg.get(), IDC_PASSPORT_SET_COMBO);
    ASSERT_EQ(sets->count(), 3);
    EXPECT_EQ(sets->itemText(0).toStdString(), "a.bin");
    EXPECT_EQ(sets->currentIndex(), c.selected) << c.devType;
  }
  auto dlg = Open();
  struct Names {
    int id;
    int count;
    std::string chosen;
  };
  for (const Names& n : {Names{IDC_PASSPORT_QC_NAME, 2, "Петров"}, Names{IDC_PASSPORT_EXECUTOR_NAME, 1, "Сидоров"},
                         Names{IDC_PASSPORT_VERIFIER_NAME, 3, "Кузнецов"}, Names{IDC_PASSPORT_PACKER_NAME, 0, ""}}) {
    QComboBox* combo = Control<QComboBox>(dlg.get(), n.id);
    EXPECT_EQ(combo->count(), n.count) << n.id;
    EXPECT_EQ(combo->currentText().toStdString(), n.chosen) << n.id;
  }
  EXPECT_EQ(Control<QLineEdit>(dlg.get(), IDC_PASSPORT_VERIFICATION_DATE)->text().toStdString(), "21.05.2012");
  EXPECT_EQ(Control<QLineEdit>(dlg.get(), IDC_PASSPORT_QC_DATE)->text().toStdString(), "");
  // The boxes have consecutive ids, so place 1 is at offset 0. Only place 1 has a meter here; it
  // comes up enabled and already checked.
  for (int place = 1; place <= kPassportPlaces; ++place) {
    QCheckBox* box = Control<QCheckBox>(dlg.get(), IDC_PASSPORT_PLACE_FIRST + place - 1);
    ASSERT_NE(box, nullptr) << place;
    EXPECT_EQ(box->text().toStdString(), std::to_string(place));
    EXPECT_EQ(box->isEnabled(), place == 1) << place;
    EXPECT_EQ(box->isChecked(), place == 1) << place;
  }
  for (int id : {IDC_PASSPORT_DB_STATUS_LABEL, IDC_PASSPORT_DB_STATUS, IDC_PASSPORT_PROTOCOL_LABEL, IDC_PASSPORT_PROTOCOL})
    EXPECT_TRUE(dlg->findChild<QWidget*>(gIdName(id))->isHidden()) << id;
  gSaveScreenshot(dlg.get(), "passport_dialog");
}

TEST_F(PassportDialogTest, TodayFillsOnlyItsOwnRow) {
  auto dlg = Open();
  Control<QPushButton>(dlg.get(), IDC_PASSPORT_PACKER_TODAY)->click();
  // The date of kNow, which shows that the button asks the dialog's clock and not the system's.
  EXPECT_EQ(Control<QLineEdit>(dlg.get(), IDC_PASSPORT_PACKING_DATE)->text().toStdString(), "18.12.2026");
  for (int id : {IDC_PASSPORT_QC_DATE, IDC_PASSPORT_EXECUTOR_DATE, IDC_PASSPORT_VERIFICATION_DATE})
    EXPECT_EQ(Control<QLineEdit>(dlg.get(), id)->text().toStdString(), "") << id;
}

TEST_F(PassportDialogTest, NoPlaceChosenKeepsTheDialogOpen) {
  auto dlg = Open();
  Control<QCheckBox>(dlg.get(), IDC_PASSPORT_PLACE_FIRST)->setChecked(false);
  Control<QPushButton>(dlg.get(), IDC_PASSPORT_PRINT)->click();
  ASSERT_EQ(m_Boxes.boxes.size(), 1u);
  EXPECT_EQ(m_Boxes.boxes[0].text, "Ни одного прибора не выбрано!");
  EXPECT_EQ(m_Boxes.boxes[0].caption, "Информация");
  EXPECT_EQ(m_Boxes.boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONINFORMATION));
  EXPECT_TRUE(dlg->isVisible());
  // The places are checked before a printer is asked for.
  EXPECT_EQ(m_nChooserCalls, 0);
}

TEST_F(PassportDialogTest, MeterThatDiffersIsNamedAndNoKeepsTheDialog) {
  CProfile::WriteInt(Section(), "DevType", 1);
  auto dlg = std::make_unique<CDlgPassportPrint>();
  RegisterImage image = goodMeter(4711);
  // Two differences at once: the bore is 32 where the set has 50, and the hour is 13 where the
  // clock says 14. The meter is placed by hand because Open fills places with goodMeter only.
  image.SetU16(540, 32);
  image.At(590)[2] = gByteToBcd(13);  // an hour behind
  dlg->SetPlace(1, image, nullptr);
  dlg->SetClock([] { return kNow; });
  dlg->SetPrinterChooser([this](QPrinter&, QWidget*) {
    ++m_nChooserCalls;
    return FALSE;
  });
  dlg->OnInitDialog();
  dlg->show();
  dlg->OnOK();
  ASSERT_EQ(m_Boxes.boxes.size(), 1u);
  EXPECT_EQ(m_Boxes.boxes[0].text,
            "Следующие приборы имеют настройки, отличные от настроек по умолчанию:\r\n"
            " - №4711 (место 1):\r\n"
            "   - ДУ 32: (д.б. 50), Дата/время: \"18.12.26 13\" (д.б. \"18.12.26 14\")\r\n"
            "\r\n\r\nПродолжить выполнение?");
  EXPECT_EQ(m_Boxes.boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONINFORMATION));
  EXPECT_TRUE(dlg->isVisible());
  // The question comes before the printer choice, so No leaves nothing to undo.
  EXPECT_EQ(m_nChooserCalls, 0);
}

TEST_F(PassportDialogTest, TypedTypeThatNamesNoSetIsNotChecked) {
  auto dlg = std::make_unique<CDlgPassportPrint>();
  RegisterImage image = goodMeter(4711);
  // A real difference from "b.bin", so the silence below comes from the missing set and not from a
  // matching meter.
  image.SetU16(540, 32);
  dlg->SetPlace(1, image, nullptr);
  dlg->SetClock([] { return kNow; });
  dlg->SetPrinterChooser([this](QPrinter&, QWidget*) {
    ++m_nChooserCalls;
    return FALSE;
  });
  dlg->OnInitDialog();
  dlg->show();
  Control<QComboBox>(dlg.get(), IDC_PASSPORT_SET_COMBO)->setEditText(QStringLiteral("x.bin"));
  dlg->OnOK();
  EXPECT_TRUE(m_Boxes.boxes.empty()) << "there is no set to compare the meter with";
  EXPECT_EQ(m_nChooserCalls, 1);
  // Typed text has no index, so -1 is remembered. The default passed here is 0, which proves that
  // -1 was really written. On the next opening it selects the first set.
  EXPECT_EQ(CProfile::GetInt(Section(), "DevType", 0), -1);
}

// The result is Accepted although nothing was printed. PrintedFields is what tells a printed
// passport from a cancelled one, here and when the job fails to start.
TEST_F(PassportDialogTest, CancelledPrinterClosesWithoutPrinting) {
  CProfile::WriteInt(Section(), "DevType", 1);
  auto dlg = Open();
  dlg->OnOK();
  EXPECT_EQ(m_nChooserCalls, 1);
  EXPECT_TRUE(m_Boxes.boxes.empty());
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_TRUE(dlg->PrintedFields().empty());
}

TEST_F(PassportDialogTest, PrintJobThatCannotStartIsReported) {
  CProfile::WriteInt(Section(), "DevType", 1);
  // The folder does not exist, so the printer cannot create its output file.
  m_strPdf = m_Folder.Path("no-such-folder/passport.pdf");
  auto dlg = Open();
  dlg->OnOK();
  ASSERT_EQ(m_Boxes.boxes.size(), 1u);
  EXPECT_EQ(m_Boxes.boxes[0].text, "Error StartDoc");
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  EXPECT_TRUE(dlg->PrintedFields().empty());
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(m_strPdf)));
}

TEST_F(PassportDialogTest, PrintsOnePagePerChosenMeterToPdf) {
  CProfile::WriteInt(Section(), "DevType", 1);
  CProfile::WriteString(Section(), "PovDate", "21.05.2012");
  m_strPdf = m_Folder.Path("passports.pdf");
  auto dlg = Open(3);
  // Offset 1 is place 2, so the meters with serials 102 drops out and 101 and 103 remain.
  Control<QCheckBox>(dlg.get(), IDC_PASSPORT_PLACE_FIRST + 1)->setChecked(false);
  Control<QPushButton>(dlg.get(), IDC_PASSPORT_QC_TODAY)->click();
  Control<QComboBox>(dlg.get(), IDC_PASSPORT_VERIFIER_NAME)->setCurrentIndex(2);
  dlg->OnOK();
  EXPECT_TRUE(m_Boxes.boxes.empty()) << m_Boxes.boxes[0].text;
  EXPECT_EQ(dlg->result(), QDialog::Accepted);
  ASSERT_EQ(dlg->PrintedFields().size(), 2u);
  // The printed formats show here: the serial is padded to six digits, the pulse weight has four
  // decimals and the two floats from registers 7 and 9 have five. The packer's list is empty and
  // its date was not filled, so those texts stay blank.
  const std::array<std::string, kPassportFieldCount> first = {
      "50", "20", "A", "1", "000101", "Иванов", "18.12.2026", "", "0.1000", "1.25000", "-0.50000",
      "Сидоров", "21.05.2012", "годен", "21.05.2016", "Орлов", "", ""};
  EXPECT_EQ(dlg->PrintedFields()[0], first);
  // PrintedFields follows the printed pages, not the places: entry 1 is the meter at place 3.
  EXPECT_EQ(dlg->PrintedFields()[1][kPassportSerialField], "000103");
  // The choices are remembered for the next time.
  EXPECT_EQ(CProfile::GetInt(Section(), "PovFio", -5), 2);
  EXPECT_EQ(CProfile::GetString(Section(), "MpDate", "").toStdString(), "18.12.2026");
  EXPECT_EQ(CProfile::GetInt(Section(), "DevType", -5), 1);
  // -1 is what an empty list stores. The default of -5 is no index the dialog would save, so a
  // value that was never written would show.
  EXPECT_EQ(CProfile::GetInt(Section(), "UpFio", -5), -1);

  const QString pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
  ASSERT_FALSE(pdftoppm.isEmpty()) << "pdftoppm (poppler-utils) is needed to look at the printed passport";
  const QString folder = QDir(QStringLiteral(Q8_TEST_BINARY_DIR)).absoluteFilePath(QStringLiteral("../screenshots"));
  QDir().mkpath(folder);
  // The name has no extension: -singlefile makes pdftoppm add only .png, without a page number,
  // and the picture is loaded under that name below.
  const QString base = QDir(folder).filePath(QStringLiteral("passport_page"));
  QProcess convert;
  convert.start(pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-f"),
                           QStringLiteral("1"), QStringLiteral("-singlefile"), QString::fromStdString(m_strPdf), base});
  ASSERT_TRUE(convert.waitForFinished(120000));
  ASSERT_EQ(convert.exitCode(), 0) << convert.readAllStandardError().toStdString();
  QProcess info;
  info.start(QStandardPaths::findExecutable(QStringLiteral("pdfinfo")), {QString::fromStdString(m_strPdf)});
  ASSERT_TRUE(info.waitForFinished(120000));
  const std::string facts = info.readAllStandardOutput().toStdString();
  EXPECT_NE(facts.find("ZI Davuvuza"), std::string::npos) << "the print job's name\n" << facts;
  // The newline after the 2 keeps counts such as 20 from matching.
  EXPECT_TRUE(std::regex_search(facts, std::regex("\nPages: +2\n"))) << "one page per chosen meter\n" << facts;
  const QImage png(base + QStringLiteral(".png"));
  ASSERT_FALSE(png.isNull());
  EXPECT_GT(png.width(), png.height()) << "the passport is printed in landscape";
}

// Printed at 300 and at 600 dots per inch and read back as a picture by programs we did not write:
// each text stands whole inside its box, no line of the form runs through a box, and the barcode
// reads as the serial number.
TEST_F(PassportDialogTest, PrintedTextsSitInTheirBoxesAndTheBarcodeReads) {
  // Every box must contain ink further down, so no text may be empty. Each list has a name, and
  // the remembered verification date plus the three Today buttons fill the four dates.
  theApp.m_Performers = {{"Иванов И.И."}, {"Сидоров С.С."}, {"Кузнецов К.К."}, {"Попова П.П."}};
  CProfile::WriteInt(Section(), "DevType", 1);
  CProfile::WriteString(Section(), "PovDate", "21.05.12");
  for (const int dpi : {300, 600}) {
    m_nDpi = dpi;
    m_strPdf = m_Folder.Path("passport-" + std::to_string(dpi) + ".pdf");
    auto dlg = Open();
    for (int id : {IDC_PASSPORT_QC_TODAY, IDC_PASSPORT_EXECUTOR_TODAY, IDC_PASSPORT_PACKER_TODAY})
      Control<QPushButton>(dlg.get(), id)->click();
    dlg->OnOK();
    ASSERT_EQ(dlg->PrintedFields().size(), 1u) << dpi;
    const auto& texts = dlg->PrintedFields()[0];
    EXPECT_EQ(texts[14], "21.05.2016") << "a two-digit verification year is of this century";

    const std::string picture = m_Folder.Path("passport-" + std::to_string(dpi));
    // The sheet is drawn at the resolution it was printed at, so a printed dot matches a pixel.
    // The grey .pgm picture serves both the pixel checks and the barcode reader.
    runTool("pdftoppm", {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"), QStringLiteral("-singlefile"),
                         QString::fromStdString(m_strPdf), QString::fromStdString(picture)});
    // A sheet at 600 dots per inch is larger than the toolkit reads by default.
    QImageReader::setAllocationLimit(512);
    const QImage page(QString::fromStdString(picture + ".pgm"));
    ASSERT_FALSE(page.isNull()) << dpi;
    // The long side of A4, 297 mm, is 3508 dots at 300 dots per inch and 7016 at 600. The
    // tolerance covers rounding.
    EXPECT_NEAR(page.width(), 3508 * dpi / 300, 2) << "the form fills the sheet";

    // Field and barcode positions are given in dots at 300 per inch, so the factor is 1 there and
    // 2 at 600.
    const double s = dpi / 300.0;
    // Six digits with a start and a stop character make eight characters of 32 dots each, 256 wide
    // and 75 high at 300 dots per inch. A serial of another length would need another width here.
    const QRect barcode(QPoint(static_cast<int>(kBarcodeX * s), static_cast<int>(kBarcodeY * s)),
                        QPoint(static_cast<int>((kBarcodeX + 256) * s), static_cast<int>((kBarcodeY + 75) * s)));
    for (int f = 0; f < kPassportFieldCount; ++f) {
      const PassportFieldPlace& place = kPassportFieldPlaces[f];
      // A QRect built from two corners includes the second one, so one is taken off for the last
      // pixel inside the box.
      const QRect box(QPoint(static_cast<int>(place.left * s), static_cast<int>(place.top * s)),
                      QPoint(static_cast<int>(place.right * s) - 1, static_cast<int>(place.bottom * s) - 1));
      const std::string what = std::to_string(dpi) + " dpi, field " + std::to_string(f) + " \"" + texts[f] + "\"";
      // A line of the form spans its box; no letter does.
      for (int y = box.top(); y <= box.bottom(); ++y)
        ASSERT_LT(longestRun(page, box, y, true), box.width() * 3 / 4) << what << ": a line along row " << y;
      // Columns get the looser limit, since an upright stroke may take up much of a low box. Only
      // a line running through it reaches the full height.
      for (int x = box.left(); x <= box.right(); ++x)
        ASSERT_LT(longestRun(page, box, x, false), box.height()) << what << ": a line down column " << x;
      // The text's ink, the barcode's bars aside, is there and keeps off the box's edges: it is whole.
      QRect ink;
      // Joining one-pixel rectangles grows ink into the bounding box of the text; it starts as a
      // null rectangle, which adds nothing to a union. Barcode pixels are skipped so that bars
      // reaching into a box are not taken for its text.
      for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
          if (darkAt(page, x, y) && !barcode.contains(x, y)) ink |= QRect(x, y, 1, 1);
      ASSERT_FALSE(ink.isEmpty()) << what << ": no text in its box";
      // One free pixel is required on each side, because a letter clipped by its box would leave
      // ink on the outermost row or column.
      EXPECT_TRUE(box.adjusted(1, 1, -1, -1).contains(ink)) << what << ": cut at its box";
    }
    // The order of the switches matters: the first turns every kind of code off, the second turns
    // Code 39 back on. With --raw the output is the bare text and a line end, so the comparison
    // also fails if a second code is found on the page.
    const std::string read = runTool("zbarimg", {QStringLiteral("-q"), QStringLiteral("--raw"), QStringLiteral("-Sdisable"),
                                                  QStringLiteral("-Scode39.enable"), QString::fromStdString(picture + ".pgm")});
    EXPECT_EQ(read, texts[kPassportSerialField] + "\n") << dpi << " dpi";
  }
}

// The next verification is four years after the verification date, read in the user's way of
// writing dates or day first. The meters are verified in this century, so a two-digit year is
// 20yy at both ends of the range, not the toolkit's 19yy.
TEST(PassportDates, NextVerificationIsFourYearsOn) {
  const QLocale ru(QLocale::Russian, QLocale::Russia);
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  const QLocale de(QLocale::German, QLocale::Germany);
  struct Case {
    QLocale locale;
    const char* date;
    const char* next;
  };
  // The user's own date form is tried along with day first: 5/21/95 reads under the American
  // locale, and so does 21.05.95. 31.12.99 is 2099 and gives 2103. Spaces around the date are
  // ignored, while an impossible day, a word or a one-digit year gives an empty text.
  const Case cases[] = {
      {ru, "21.05.2012", "21.05.2016"}, {ru, "21.05.12", "21.05.2016"}, {ru, "21.05.95", "21.05.2099"},
      {ru, "21.05.00", "21.05.2004"},   {ru, "21.05.29", "21.05.2033"}, {ru, "21.05.30", "21.05.2034"},
      {ru, "31.12.99", "31.12.2103"},   {ru, "1.5.12", "01.05.2016"},   {ru, " 29.02.2016 ", "29.02.2020"},
      {us, "5/21/95", "21.05.2099"},    {us, "21.05.95", "21.05.2099"}, {de, "21.05.95", "21.05.2099"},
      {de, "21.05.2012", "21.05.2016"}, {QLocale::c(), "21.05.30", "21.05.2034"},
      {ru, "", ""},                     {ru, "вчера", ""},              {ru, "32.01.2012", ""},
      {ru, "21.05.5", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CDlgPassportPrint::NextVerificationDate(c.date, c.locale), c.next)
        << c.date << " under " << c.locale.name().toStdString();
}

TEST(PassportCheck, EachDifferenceInItsOrder) {
  BaseParamSet set;
  gParseBaseParamSet("DU=50\r\nGMAX=20\r\nIMPULSE_WEIGHT=0.1\r\nF1=96\r\nF2=32\r\nZONE=0.05\r\n", set);
  struct Case {
    const char* name;
    // Alters a meter that otherwise agrees with the set, so the expected text holds just the
    // differences made here.
    std::function<void(RegisterImage&)> change;
    std::string out;
  };
  const Case cases[] = {
      {"agrees", [](RegisterImage&) {}, ""},
      {"maximum flow", [](RegisterImage& i) { i.SetU16(560, 25); }, "Макс.расход 25: (д.б. 20)"},
      {"pulse weight", [](RegisterImage& i) { i.SetFloat(520, 1.0f); }, "Вес импульса 1.000000: (д.б. 0.100000)"},
      {"threshold", [](RegisterImage& i) { i.SetFloat(580, 0.5f); }, "Порог чувств.: 0.500000 (д.б. 0.050000)"},
      {"output F1", [](RegisterImage& i) { i.SetU16(500, 0x81); },
       "Режим выхода F1: \"Компаратор (инверсный)\" (д.б. \"Реверсный режим (прям.сигнал)\")"},
      {"output F2 unknown", [](RegisterImage& i) { i.SetU16(510, 0x33); },
       "Режим выхода F2: \"unknown value\" (д.б. \"Измер.прям.потока (прям.сигнал)\")"},
      {"no class", [](RegisterImage& i) { i.SetU16(550, ' '); }, "Не задан класс точности"},
      {"unknown class", [](RegisterImage& i) { i.SetU16(550, 'Z'); }, "Не задан класс точности"},
      {"another day", [](RegisterImage& i) { i.At(590)[3] = 0x17; },
       "Дата/время: \"17.12.26 14\" (д.б. \"18.12.26 14\")"},
      {"no clock, no clock check", [](RegisterImage& i) {
         // The day is wrong as well, so an empty result shows that register 6 alone switched the
         // comparison off.
         i.SetU16(6, 0);
         i.At(590)[3] = 0x17;
       }, ""},
      {"minutes do not count", [](RegisterImage& i) { i.At(590)[1] = 0x59; }, ""},
      {"two at once", [](RegisterImage& i) {
         // The class is changed as well as the bore. The differences come in a fixed order, joined
         // by a comma and a space.
         i.SetU16(540, 32);
         i.SetU16(550, 0);
       },
       "ДУ 32: (д.б. 50), Не задан класс точности"},
  };
  for (const Case& c : cases) {
    RegisterImage image = goodMeter(1);
    c.change(image);
    // The text must be replaced even when nothing differs, so it starts out filled.
    std::string out = "stale";
    EXPECT_EQ(gCheckDeviceSettings(set, image, kNow, out), c.out.empty() ? TRUE : FALSE) << c.name;
    EXPECT_EQ(out, c.out) << c.name;
  }
  // A key the set lacks compares as 0.
  BaseParamSet bare;
  std::string out;
  gCheckDeviceSettings(bare, goodMeter(1), kNow, out);
  // rfind from position 0 can match only at the very start, so this compares a prefix and leaves
  // the remaining differences open.
  EXPECT_EQ(out.rfind("ДУ 50: (д.б. 0), Макс.расход 20: (д.б. 0)", 0), 0u) << out;
}

TEST(PassportPictures, OutputModesPickTheirPictogram) {
  struct Case {
    WORD mode;
    int bitmap;
  };
  // The pictogram depends on the whole word: 0x60 has one, 0x160 gives 0, which means none. The
  // name looks at the low byte alone, so 0x160 is named like 0x60.
  for (const Case& c : {Case{0x60, 141}, Case{0xE0, 142}, Case{0xA0, 144}, Case{2, 149}, Case{0x160, 0}, Case{0, 0}})
    EXPECT_EQ(gOutputModeBitmap(c.mode), c.bitmap) << c.mode;
  EXPECT_EQ(CDlgPassportPrint::GetOutputModeName(0x160), "Реверсный режим (прям.сигнал)") << "the low byte names it";
  EXPECT_EQ(CDlgPassportPrint::GetOutputModeName(0x33), "unknown value");
}

}  // namespace
