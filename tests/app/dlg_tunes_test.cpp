#include "app/dlg_tunes.h"

#include <QTabWidget>
#include <gtest/gtest.h>

#include "window_test_support.h"

namespace {

// "Расчеты" has nothing to edit: a sheet that offers it shows an empty page under its title, and
// OK after opening it hands back the record as it was.
TEST(DlgTunesCalc, EmptyPageLeavesTheRecordAsItWas) {
  CDlgTunes sheet;
  sheet.m_Settings.ReadCurrentPeriod = 321;
  sheet.m_Settings.FreqIpAddress[2] = "10.1.2.3";
  const TunesSettings before = sheet.m_Settings;
  CDlgTunesCalc calc;
  calc.m_pSettings = &sheet.m_Settings;
  const int index = sheet.Tabs()->addTab(&calc, calc.windowTitle());
  EXPECT_EQ(sheet.Tabs()->tabText(index).toStdString(), "Расчеты");
  sheet.show();
  sheet.OpenPage(index);
  EXPECT_TRUE(calc.m_bOpened);
  EXPECT_TRUE(calc.findChildren<QWidget*>().isEmpty());
  gSaveScreenshot(&sheet, "settings_sheet_calculations");
  sheet.accept();
  EXPECT_EQ(sheet.m_Settings.ReadCurrentPeriod, before.ReadCurrentPeriod);
  EXPECT_EQ(sheet.m_Settings.FreqIpAddress[2], before.FreqIpAddress[2]);
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
}

}  // namespace
