#include "pages/passport_printer.h"

namespace {
// Set once at start, before the window opens, and only read afterwards.
PassportPrinter g_Printer = nullptr;
}  // namespace

void gRegisterPassportPrinter(PassportPrinter printer) { g_Printer = printer; }

void gPrintPassport(CDlgMain* main) {
  if (g_Printer != nullptr) g_Printer(main);
}
