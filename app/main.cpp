// The program: a window application whose main window's modal loop runs it from start to end.

#include <clocale>

#include <QApplication>

#include "app/q8cfg_app.h"
#ifdef Q8_HAS_SECTION_PAGES
#include "pages/section_pages.h"
#endif

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // The toolkit took the user's locale; numbers in files and on the wire need "." whatever it is.
  std::setlocale(LC_NUMERIC, "C");
#ifdef Q8_HAS_SECTION_PAGES
  gRegisterSectionPages();
#endif
  theApp.InitInstance(QCoreApplication::applicationFilePath().toStdString());
  return 0;
}
