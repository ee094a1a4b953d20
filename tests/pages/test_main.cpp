// The page tests' entry point: one QApplication for the whole run on the offscreen platform unless
// the caller chose another, the section pages and the passport printing registered, and a profile
// of our own.

#include <cstdlib>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/q8cfg_app.h"
#include "pages/section_pages.h"
#include "passport/passport_printing.h"

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QTemporaryDir profile;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());
  QApplication app(argc, argv);
  gPrepareApplication();
  gRegisterSectionPages();
  gRegisterPassportPrinting();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
