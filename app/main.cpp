// The program: a window application whose main window's modal loop runs it from start to end.

#include <QApplication>

#include "app/q8cfg_app.h"
#include "pages/section_pages.h"
#include "passport/passport_printing.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  gPrepareApplication();
  // The window library knows the pages, and the pages the passport, only through what registers
  // itself here.
  gRegisterSectionPages();
  gRegisterPassportPrinting();
  theApp.InitInstance(QCoreApplication::applicationFilePath().toStdString());
  return 0;
}
