#include "passport/passport_printing.h"

#include "app/dlg_main.h"
#include "pages/passport_printer.h"
#include "passport/dlg_passport_print.h"

namespace {

// The connected meter's passport, its read image in place 1.
void printConnectedMeter(CDlgMain* main) {
  CDlgPassportPrint dlg(nullptr);
  dlg.m_pMain = main;
  dlg.SetPlace(1, main->m_Q8.CopyReadImage(), &main->m_Q8);
  dlg.DoModal();
}

}  // namespace

void gRegisterPassportPrinting() { gRegisterPassportPrinter(printConnectedMeter); }
