// The window tests' entry point: one QApplication for the whole run, the offscreen platform unless
// the caller chose another, and a profile of our own so that no test reads or writes the user's.

#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "app/q8cfg_app.h"

// With LOCPATH set, glibc's newlocale leaks the parsed copy of the path on every call (a library
// fault, not ours); the help test sets it for the Russian locale it compiles.
extern "C" const char* __lsan_default_suppressions() { return "leak:__argz_add_sep\n"; }

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QTemporaryDir profile;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());
  QApplication app(argc, argv);
  gPrepareApplication();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
