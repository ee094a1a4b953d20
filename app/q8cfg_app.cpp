/*
 * Starts the program and chooses its language and folder. gPrepareApplication fixes the number
 * format and loads the toolkit's texts; InitInstance then creates the main window, lets Prepare
 * fill it from the text files, and blocks in its modal loop. The folder recorded on the way serves
 * those files and, later, the settings' default log folder.
 */
#include "app/q8cfg_app.h"

#include <clocale>

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "app/dlg_main.h"
#include "common/text_file.h"

CQ8CfgApp theApp;

namespace {

// Every toolkit text lives in the catalogue of the toolkit's base modules (widgets, print support).
constexpr const char* kToolkitCatalogue = "qtbase";
// The translators this program installed, found again by their name when the locale changes.
constexpr const char* kToolkitTranslatorName = "q8-toolkit-translation";

}  // namespace

void gLoadToolkitTranslations(const QLocale& locale) {
  // The application object must exist by now: it is used unchecked and becomes the translators'
  // parent.
  QCoreApplication* app = QCoreApplication::instance();
  for (QTranslator* old : app->findChildren<QTranslator*>(QString::fromLatin1(kToolkitTranslatorName),
                                                         Qt::FindDirectChildrenOnly)) {
    QCoreApplication::removeTranslator(old);
    delete old;
  }
  // Tested after the removal, so a change to the C locale also drops the previous catalogue.
  if (locale.language() == QLocale::C) return;
  auto* translator = new QTranslator(app);
  translator->setObjectName(QString::fromLatin1(kToolkitTranslatorName));
  // For a Russian locale this finds a file such as "qtbase_ru.qm".
  if (translator->load(locale, QString::fromLatin1(kToolkitCatalogue), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(translator);
  else
    delete translator;
}

void gPrepareApplication() {
  std::setlocale(LC_NUMERIC, "C");
  gLoadToolkitTranslations(QLocale::system());
}

std::string gProgramFolderOf(const std::string& executablePath) {
  // "/opt/q8/q8cfg" gives "/opt/q8"; "/q8cfg" gives an empty string.
  const size_t slash = executablePath.rfind('/');
  return slash == std::string::npos ? executablePath : executablePath.substr(0, slash);
}

void CQ8CfgApp::Prepare(const std::string& executablePath, CDlgMain& dlg) {
  // Must come first, as the three readers below are given this folder.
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
