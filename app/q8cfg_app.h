#pragma once

// The application object: records the program folder, reads the text files that lie beside the
// executable, and runs the main window until it closes. The program has no command-line options.

#include <string>

#include <QLocale>

#include "common/types.h"
#include "engine/text_config.h"

class CDlgMain;

class CQ8CfgApp {
 public:
  // Runs the program; always FALSE, as the program ends when its main window closes.
  BOOL InitInstance(const std::string& executablePath);
  // Start-up without the modal run: the folder, the profile and the text files, into dlg.
  void Prepare(const std::string& executablePath, CDlgMain& dlg);

  // Performer lists of Parameters.txt, offered by the passport printing.
  PerformerLists m_Performers;
};

extern CQ8CfgApp theApp;

// What every start of the toolkit needs, the program's and the window tests': numbers in the C
// library with "." whatever the user's locale (the toolkit took the locale from the environment),
// and the toolkit's own texts in the user's language. Call it right after creating the application.
void gPrepareApplication();
// The toolkit's own translations (file dialogs, edit menus, standard buttons) for a locale, in place
// of those loaded before; a C locale, or a language the toolkit has no texts for, leaves its own.
void gLoadToolkitTranslations(const QLocale& locale);

// The program folder of an executable path: everything before its last "/", or the whole path
// when it has none.
std::string gProgramFolderOf(const std::string& executablePath);
