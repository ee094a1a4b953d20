/*
 * Starts the program: the folder is worked out from the executable path, the text files are read
 * into the application and window objects, and then the window runs modally. Prepare comes before
 * DoModal, so the tables are filled when the window opens.
 */
#include "app/q8cfg_app.h"

#include <QCoreApplication>

#include "app/dlg_main.h"
#include "common/text_file.h"

CQ8CfgApp theApp;

std::string gProgramFolderOf(const std::string& executablePath) {
  // "/opt/q8/Q8Cfg" gives "/opt/q8", and "/Q8Cfg" gives an empty string.
  const size_t slash = executablePath.rfind('/');
  return slash == std::string::npos ? executablePath : executablePath.substr(0, slash);
}

void CQ8CfgApp::Prepare(const std::string& executablePath, CDlgMain& dlg) {
  g_strAppFolder = gProgramFolderOf(executablePath);
  QCoreApplication::setOrganizationName(QStringLiteral("Norvik"));
  QCoreApplication::setApplicationName(QStringLiteral("Q8Cfg"));
  m_Performers = PerformerLists{};
  gReadParametersFile(g_strAppFolder, m_Performers);
  gReadParametersDevFile(g_strAppFolder, dlg.m_DevParams, dlg.m_TextFileRefusals);
  gReadSetRegistersMapFile(g_strAppFolder, dlg.m_RegistersPresets, dlg.m_TextFileRefusals);
}

BOOL CQ8CfgApp::InitInstance(const std::string& executablePath) {
  CDlgMain dlg;
  Prepare(executablePath, dlg);
  dlg.DoModal();
  return FALSE;
}
