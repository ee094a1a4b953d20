// The user help as a user meets it: the help file the program writes beside itself, read back by a
// CHM reader we did not write, and F1 with viewers that cannot start or give up at once.

#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

#include "app/dlg_main.h"
#include "app/help_file.h"
#include "app/q8cfg_app.h"
#include "common/encoding.h"
#include "common/system.h"
#include "common/test_support.h"
#include "window_test_support.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class HelpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_strBin = m_Folder.Path("bin");
    ASSERT_EQ(::mkdir(m_strBin.c_str(), 0755), 0);
  }

  CDlgMain& Open() {
    m_pDlg = std::make_unique<CDlgMain>();
    theApp.Prepare(m_Folder.Path("Q8Cfg"), *m_pDlg);
    m_pDlg->OnInitDialog();
    m_pDlg->show();
    QApplication::processEvents();
    return *m_pDlg;
  }

  void TearDown() override {
    if (m_pDlg) m_pDlg->close();
    m_pDlg.reset();
  }

  // A stand-in viewer in the test's own bin folder, which is all of PATH: no real viewer is found.
  void Viewer(const std::string& name, const std::string& script) {
    const std::string path = m_strBin + "/" + name;
    std::ofstream(path) << "#!/bin/sh\n" << script;
    ::chmod(path.c_str(), 0755);
  }

  CScratchFolder m_Folder;
  CBoxRecorder m_Boxes;
  std::string m_strBin;
  // Each test may point PATH at its bin folder; the old one comes back after it.
  q8test::ScopedEnv m_Path{"PATH", std::string(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "")};
  std::unique_ptr<CDlgMain> m_pDlg;
};

// The contents list, the index, the title and the pages are stored in the code page of the file's
// declared language (Russian, Windows-1251), so a viewer shows the Russian texts as they are.
TEST_F(HelpTest, HelpFileTextsAreInTheCodePageOfItsLanguage) {
  Open();
  const QString reader = QStandardPaths::findExecutable(QStringLiteral("extract_chmLib"));
  ASSERT_FALSE(reader.isEmpty()) << "extract_chmLib (libchm-bin) reads the help file back";
  const std::string out = m_Folder.Path("extracted");
  QProcess extract;
  extract.start(reader, {QString::fromStdString(m_Folder.Path(kHelpFileName)), QString::fromStdString(out)});
  ASSERT_TRUE(extract.waitForFinished(60000));
  ASSERT_EQ(extract.exitCode(), 0) << extract.readAllStandardError().toStdString();
  struct Case {
    const char* file;
    const char* text;
  };
  const Case cases[] = {
      {"/toc.hhc", "Начало работы"},       {"/toc.hhc", "Монитор обменов"}, {"/index.hhk", "Связь с прибором"},
      {"/index.hhk", "Пароль"},            {"/#SYSTEM", "Гидрамис Конфигуратор"}, {"/start.html", "<h1>Начало работы</h1>"},
  };
  for (const Case& c : cases) {
    const std::string bytes = readFile(out + c.file);
    ASSERT_FALSE(bytes.empty()) << c.file;
    EXPECT_NE(bytes.find(gUtf8ToCp1251(c.text)), std::string::npos) << c.file << ": " << c.text;
    EXPECT_EQ(bytes.find(c.text), std::string::npos) << c.file << " holds UTF-8: " << c.text;
  }
  // The lists and pages say which code page they are in.
  for (const char* file : {"/toc.hhc", "/index.hhk", "/start.html"})
    EXPECT_NE(readFile(out + file).find("charset=windows-1251"), std::string::npos) << file;
}

// Whatever keeps the viewer from showing the help is said in a box, with the system's words or the
// viewer's own; never nothing.
TEST_F(HelpTest, ViewerThatCannotStartOrGivesUpIsReported) {
  struct Case {
    const char* name;
    const char* viewer;  // nullptr: none at all
    const char* script;
    std::string text;
  };
  const Case cases[] = {
      {"no viewer at all", nullptr, "", gGetSystemErrorText(ENOENT)},
      {"the desktop has no program for the file", "xdg-open",
       "echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n",
       "xdg-open: no method available for opening '" + m_Folder.Path(kHelpFileName) + "'"},
      {"the viewer fails without a word", "xchm", "exit 2\n", "Программа просмотра справки завершилась с кодом 2."},
  };
  Open();
  for (const Case& c : cases) {
    for (const char* name : {"xchm", "xdg-open"}) ::unlink((m_strBin + "/" + name).c_str());
    if (c.viewer != nullptr) Viewer(c.viewer, c.script);
    setenv("PATH", m_strBin.c_str(), 1);
    m_Boxes.boxes.clear();
    QTest::keyClick(m_pDlg.get(), Qt::Key_F1);
    ASSERT_TRUE(gWaitFor([&] { return !m_Boxes.boxes.empty(); })) << c.name;
    EXPECT_EQ(m_Boxes.boxes[0].text, c.text) << c.name;
    EXPECT_EQ(m_Boxes.boxes[0].caption, "Информация") << c.name;
    EXPECT_EQ(m_Boxes.boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONINFORMATION)) << c.name;
  }
}

// A viewer that the user closed leaves no box, and the next F1 opens a new one.
TEST_F(HelpTest, ClosedViewerIsOpenedAgain) {
  const std::string started = m_Folder.Path("started");
  Viewer("xchm", "echo \"$1\" >> '" + started + "'\n");
  setenv("PATH", m_strBin.c_str(), 1);
  CDlgMain& dlg = Open();
  const std::string line = m_Folder.Path(kHelpFileName) + "\n";
  dlg.OnHelp();
  ASSERT_TRUE(gWaitFor([&] { return readFile(started) == line; }));
  // Until the window has heard of the exit a press does nothing; afterwards it starts another.
  ASSERT_TRUE(gWaitFor([&] {
    dlg.OnHelp();
    return readFile(started).size() >= 2 * line.size();
  }));
  const std::string all = readFile(started);
  for (size_t at = 0; at < all.size(); at += line.size()) EXPECT_EQ(all.substr(at, line.size()), line);
  EXPECT_TRUE(m_Boxes.boxes.empty());
}

// The system's words come in the user's language where the system has them.
TEST_F(HelpTest, NoViewerIsReportedInTheUsersLanguage) {
  const std::string& name = q8test::CommaLocale::Get().Name();
  if (name.rfind("ru_RU", 0) != 0) GTEST_SKIP() << "no Russian locale to be had";
  q8test::ScopedEnv language("LANGUAGE", std::nullopt);
  // The window thread's own locale, as the user's session gives it: Russian messages in UTF-8.
  const locale_t russian = newlocale(LC_MESSAGES_MASK | LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(nullptr));
  ASSERT_NE(russian, static_cast<locale_t>(nullptr));
  const locale_t old = uselocale(russian);
  setenv("PATH", m_strBin.c_str(), 1);
  CDlgMain& dlg = Open();
  dlg.OnHelp();
  uselocale(old);
  freelocale(russian);
  ASSERT_EQ(m_Boxes.boxes.size(), 1u);
  EXPECT_EQ(m_Boxes.boxes[0].text, "Нет такого файла или каталога");
}

}  // namespace
