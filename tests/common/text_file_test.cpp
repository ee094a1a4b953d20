/*
 * Checks how text travels between disk and memory: whole-file reading and writing with conversion
 * between Windows-1251 and UTF-8, raw byte access, copying, and step-by-step writing through
 * CTextFile. The fixture gives a test its own scratch folder, and the raw helpers prepare or
 * inspect the exact bytes on disk, so a conversion is not checked merely against its own inverse.
 * Failures show in the returned flag together with an error text, an error code or errno.
 */
#include "common/text_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>

#include "common/system.h"
#include "test_support.h"

namespace {

using ::testing::Eq;
using ::testing::StrictMock;

class TextFileTest : public ::testing::Test {
 protected:
  // Uses EXPECT because gtest's ASSERT macros need a function returning void; after a failed read
  // the caller still gets whatever bytes holds.
  std::string rawContent(const std::string& path) {
    std::string bytes;
    int code = 0;
    EXPECT_TRUE(gReadFileBytes(path, bytes, code)) << path;
    return bytes;
  }
  void putRaw(const std::string& path, const std::string& bytes) {
    int code = 0;
    ASSERT_TRUE(gWriteFileBytes(path, bytes, code)) << path;
  }

  q8test::ScratchDir m_Dir;
};

TEST_F(TextFileTest, TextIsWindows1251OnDiskAndUtf8InMemory) {
  const std::string path = m_Dir / "Parameters.txt";
  const std::string text = "ISPOLNITEL=Иванов И.И.\r\nDU=50\r\n";
  std::string err;
  ASSERT_TRUE(gWriteTxtFile(path, text, err)) << err;
  // Each Cyrillic letter is one byte on disk, И being C8, while CR LF passes through unchanged.
  EXPECT_EQ(rawContent(path), "ISPOLNITEL=\xC8\xE2\xE0\xED\xEE\xE2 \xC8.\xC8.\r\nDU=50\r\n");

  std::string back;
  ASSERT_TRUE(gReadTxtFile(path, back, err)) << err;
  EXPECT_EQ(back, text);
}

TEST_F(TextFileTest, WriteReplacesWholeContent) {
  const std::string path = m_Dir / "f.txt";
  // Longer than the new text, so a write that did not truncate would leave a visible tail.
  putRaw(path, "a much longer old content");
  std::string err;
  ASSERT_TRUE(gWriteTxtFile(path, "new", err));
  EXPECT_EQ(rawContent(path), "new");
}

TEST_F(TextFileTest, FailuresCarrySystemTextAndPath) {
  struct {
    const char* name;
    std::string path;
    int code;
    bool write;
  } rows[] = {
      {"read of a missing file", m_Dir / "missing.txt", ENOENT, false},
      {"read from a missing folder", m_Dir / "no/such.txt", ENOENT, false},
      {"read of a folder", m_Dir.Path(), EISDIR, false},
      {"write into a missing folder", m_Dir / "no/such.txt", ENOENT, true},
  };
  for (const auto& r : rows) {
    std::string text = "untouched";
    std::string err;
    const BOOL ok = r.write ? gWriteTxtFile(r.path, "x", err) : gReadTxtFile(r.path, text, err);
    EXPECT_FALSE(ok) << r.name;
    const char* fn = r.write ? "gWriteTxtFile" : "gReadTxtFile";
    // A missing file gives the ENOENT text followed by (gReadTxtFile (1) - path).
    EXPECT_EQ(err, gGetSystemErrorText(static_cast<DWORD>(r.code)) + " (" + fn + " (1) - " + r.path + ")") << r.name;
    EXPECT_EQ(text, "untouched") << r.name;
  }
}

TEST_F(TextFileTest, ReadWithMessageShowsSystemTextOnlyOnFailure) {
  // StrictMock fails the test on a box with no expectation, so the successful read below must stay
  // silent.
  StrictMock<q8test::MockBoxHost> host;
  std::string text;
  EXPECT_CALL(host, MessageBox(Eq(gGetSystemErrorText(ENOENT)), Eq("Информация"), MB_OK | MB_ICONINFORMATION))
      .WillOnce(::testing::Return(IDOK));
  EXPECT_FALSE(gReadTxtFileWithMessage(m_Dir / "missing.txt", text, &host));

  putRaw(m_Dir / "ok.txt", "\xCE\xCA");
  EXPECT_TRUE(gReadTxtFileWithMessage(m_Dir / "ok.txt", text, &host));
  EXPECT_EQ(text, "ОК");

  EXPECT_FALSE(gReadTxtFileWithMessage(m_Dir / "missing.txt", text, nullptr));
}

TEST_F(TextFileTest, RawBytesKeepEveryByte) {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  putRaw(m_Dir / "bin", all);
  EXPECT_EQ(rawContent(m_Dir / "bin"), all);
}

TEST_F(TextFileTest, CopyOverwritesAndReportsMissingSource) {
  putRaw(m_Dir / "src", "fresh");
  putRaw(m_Dir / "dst", "stale and longer");
  int code = 0;
  ASSERT_TRUE(gCopyFile(m_Dir / "src", m_Dir / "dst", code));
  EXPECT_EQ(rawContent(m_Dir / "dst"), "fresh");

  EXPECT_FALSE(gCopyFile(m_Dir / "none", m_Dir / "dst", code));
  EXPECT_EQ(code, ENOENT);
  EXPECT_EQ(rawContent(m_Dir / "dst"), "fresh");
  EXPECT_FALSE(gCopyFile(m_Dir / "src", m_Dir / "no/dst", code));
  EXPECT_EQ(code, ENOENT);
}

TEST_F(TextFileTest, CreateEmptiesAndAppendKeeps) {
  const std::string path = m_Dir / "log";
  putRaw(path, "old\r\n");
  {
    // The block ends f before the file is read back; the appended text must arrive without an
    // explicit Close.
    CTextFile f;
    ASSERT_TRUE(f.OpenForAppend(path));
    EXPECT_TRUE(f.WriteText("ещё\r\n"));
  }
  EXPECT_EQ(rawContent(path), "old\r\n\xE5\xF9\xB8\r\n");

  CTextFile f;
  ASSERT_TRUE(f.Create(path));
  EXPECT_TRUE(f.Write("new"));
  EXPECT_TRUE(f.Close());
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(rawContent(path), "new");
}

TEST_F(TextFileTest, ClosedOrUnopenableFileRefusesWrites) {
  CTextFile f;
  EXPECT_FALSE(f.Write("x"));
  EXPECT_FALSE(f.Create(m_Dir / "no/such.log"));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_FALSE(f.WriteText("x"));
}

TEST_F(TextFileTest, WriteToFullDeviceFails) {
  CTextFile f;
  if (!f.Create("/dev/full")) GTEST_SKIP() << "no /dev/full";
  // /dev/full opens normally but rejects data, so the error has to surface from Write itself and
  // not first at Close.
  EXPECT_FALSE(f.Write("line\r\n"));
  EXPECT_EQ(errno, ENOSPC);
}

}  // namespace
