// The program: a window application whose main window's modal loop runs it from start to end.

#include <QApplication>

#include "app/q8cfg_app.h"
#ifdef Q8_HAS_SECTION_PAGES
#include "pages/section_pages.h"
#endif

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  gPrepareApplication();
#ifdef Q8_HAS_SECTION_PAGES
  gRegisterSectionPages();
#endif
  theApp.InitInstance(QCoreApplication::applicationFilePath().toStdString());
  return 0;
}
