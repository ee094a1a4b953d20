#pragma once

// The group-write page prints the connected meter's passport, and passport printing is built on
// the section pages: the pages cannot name it, so the program registers the printer at start.

class CDlgMain;

using PassportPrinter = void (*)(CDlgMain* main);

void gRegisterPassportPrinter(PassportPrinter printer);
// Opens the passport printing for the meter connected in main; nothing while no printer is
// registered.
void gPrintPassport(CDlgMain* main);
