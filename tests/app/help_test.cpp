// The user help as a user meets it: the help file the program writes beside itself, read back by a
// CHM reader we did not write.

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

}  // namespace
