/*
 * Checks how CLogFile writes and counts lines, copies a full file to the archive folder and
 * reports failures, using real files in a scratch folder. The fixture leaves the log closed with
 * its path and title set, so the first write opens it; its helpers pass along the error log with
 * its lock, and read the files back from disk. Write puts a header at the start of a new file,
 * while Add takes a line alone, which an open CLogBatch may hold until a flush. The later tests
 * write from several threads and compare batched lines with single ones.
 */
#include "common/log_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <thread>
#include <vector>

#include "common/encoding.h"
#include "common/str_format.h"
#include "test_support.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::SizeIs;

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_Dir.Path().empty());
    ASSERT_TRUE(m_ErrLog.Create(m_Dir / "Errors.log"));
    m_Log.m_Title = "Журнал";
    m_Log.m_Path = m_Dir / "Q8Log.log";
  }

  // maxLines counts the header too: with 3, a file is archived once it holds the header and two
  // lines. The folder is not created here; a test that wants the copy to succeed makes it first.
  void enableRotation(int maxLines, const std::string& folder) {
    m_Log.m_bRotate = 1;
    m_Log.m_MaxLines = maxLines;
    m_Log.m_ArchiveFolder = folder;
  }

  // FALSE does not always mean that the line is lost: when the copy to the archive fails, the line
  // is already in the file and the call still returns FALSE.
  BOOL write(const std::string& header, const std::string& line) {
    return m_Log.Write(header, line, &m_ErrLog, &m_ErrLock);
  }
  BOOL add(const std::string& line) { return m_Log.Add(line, &m_ErrLog, &m_ErrLock); }

  // The file's text, decoded from Windows-1251.
  static std::string fileText(const std::string& path) {
    std::string text;
    std::string err;
    EXPECT_TRUE(gReadTxtFile(path, text, err)) << err;
    return text;
  }

  std::vector<std::string> errorLines() {
    std::vector<std::string> lines;
    const std::string text = fileText(m_Dir / "Errors.log");
    size_t start = 0;
    // Each entry keeps its closing "\r\n", which the tests match as well. When the loop ends,
    // start stands after the last terminator, so a tail without one leaves it below the size.
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
      lines.push_back(text.substr(start, end + 2 - start));
    EXPECT_EQ(start, text.size()) << "error log ends in the middle of a line";
    return lines;
  }

  // The iterator gives the names in no fixed order and throws when the folder is missing, so
  // callers use this on an existing folder that should hold one file or none.
  std::vector<std::string> archives(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    return names;
  }

  // The files' texts in the archive folder, in order of their texts: the names carry the time.
  std::vector<std::string> archiveTexts(const std::string& folder) {
    std::vector<std::string> texts;
    if (!std::filesystem::exists(folder)) return texts;
    for (const std::string& name : archives(folder)) texts.push_back(fileText(folder + "/" + name));
    std::sort(texts.begin(), texts.end());
    return texts;
  }

  // The name comes from the time kept for the current file's header, not from the moment of the
  // copy, so it must be read before the next file is begun. 5 March 2024, 7:08:09 gives
  // "05_03_2024 07_08_09.xls".
  std::string expectedArchiveName() const {
    const LocalTime& t = m_Log.m_HeaderTime;
    return gFormat("%.2d_%.2d_%.2d %.2d_%.2d_%.2d.xls", t.day, t.month, t.year, t.hour, t.minute, t.second);
  }

  q8test::ScratchDir m_Dir;
  CTextFile m_ErrLog;
  CCritSection m_ErrLock;
  CLogFile m_Log;
};

// With a limit of 3, the header and the first line make 2, and the second line reaches 3: the file
// is copied and closed, and its count goes to 0. The third line then begins a new file with a
// header of its own.
TEST_F(LogFileTest, RotatesAfterMaxLinesUnderTheHeaderStamp) {
  const std::string archive = m_Dir / "archive";
  std::filesystem::create_directory(archive);
  enableRotation(3, archive);
  const std::string header = "Время;Значение\r\n";

  ASSERT_TRUE(write(header, "первая\r\n"));
  EXPECT_EQ(m_Log.m_LinesInLog, 2);
  EXPECT_EQ(fileText(m_Log.m_Path), header + "первая\r\n");
  EXPECT_THAT(archives(archive), SizeIs(0));

  ASSERT_TRUE(write(header, "вторая\r\n"));
  EXPECT_EQ(m_Log.m_LinesInLog, 0);
  EXPECT_FALSE(m_Log.m_File.IsOpen());
  const std::string name = expectedArchiveName();
  EXPECT_THAT(name, MatchesRegex("[0-3][0-9]_[01][0-9]_[0-9]{4} [0-2][0-9]_[0-5][0-9]_[0-5][0-9]\\.xls"));
  EXPECT_THAT(archives(archive), ElementsAre(name));
  EXPECT_EQ(fileText(archive + "/" + name), header + "первая\r\nвторая\r\n");

  ASSERT_TRUE(write(header, "третья\r\n"));
  EXPECT_EQ(m_Log.m_LinesInLog, 2);
  EXPECT_EQ(fileText(m_Log.m_Path), header + "третья\r\n");
  EXPECT_THAT(errorLines(), SizeIs(0));
}

// Opened anew after some lines, as every connect opens the data log: the new file starts with the
// header, and its rotation comes after the configured count of its own lines, under its own stamp.
TEST_F(LogFileTest, ReopenedFileStartsWithTheHeaderAndRotatesAtTheCount) {
  const std::string archive = m_Dir / "archive";
  std::filesystem::create_directory(archive);
  enableRotation(4, archive);
  const std::string header = "H\r\n";
  ASSERT_TRUE(write(header, "old 1\r\n"));
  ASSERT_TRUE(write(header, "old 2\r\n"));

  // Open must set the count back to 0, though the file before had reached 3 of its 4 lines; the
  // header and three new lines then make the 4 that rotate.
  ASSERT_TRUE(m_Log.Open(&m_ErrLog, &m_ErrLock));
  ASSERT_TRUE(write(header, "new 1\r\n"));
  EXPECT_EQ(fileText(m_Log.m_Path), header + "new 1\r\n");
  const std::string name = expectedArchiveName();
  ASSERT_TRUE(write(header, "new 2\r\n"));
  EXPECT_THAT(archives(archive), SizeIs(0)) << "rotated early, counting the lines of the file before";
  ASSERT_TRUE(write(header, "new 3\r\n"));
  EXPECT_THAT(archives(archive), ElementsAre(name));
  EXPECT_EQ(fileText(archive + "/" + name), header + "new 1\r\nnew 2\r\nnew 3\r\n");
}

TEST_F(LogFileTest, LinesAreWindows1251OnDisk) {
  ASSERT_TRUE(write("", "Ошибка\r\n"));
  std::string bytes;
  int code = 0;
  ASSERT_TRUE(gReadFileBytes(m_Log.m_Path, bytes, code));
  EXPECT_EQ(bytes, "\xCE\xF8\xE8\xE1\xEA\xE0\r\n");
}

// An empty header is neither written nor counted, so a limit of 2 leaves room for two lines
// instead of one.
TEST_F(LogFileTest, EmptyHeaderWritesOnlyTheLines) {
  const std::string archive = m_Dir / "archive";
  std::filesystem::create_directory(archive);
  enableRotation(2, archive);
  ASSERT_TRUE(write("", "a\r\n"));
  EXPECT_EQ(m_Log.m_LinesInLog, 1);
  EXPECT_EQ(fileText(m_Log.m_Path), "a\r\n");
  ASSERT_TRUE(write("", "b\r\n"));
  EXPECT_EQ(m_Log.m_LinesInLog, 0);
  ASSERT_THAT(archives(archive), SizeIs(1));
  EXPECT_EQ(fileText(archive + "/" + archives(archive)[0]), "a\r\nb\r\n");
}

TEST_F(LogFileTest, WithoutRotationTheFileGrows) {
  m_Log.m_MaxLines = 2;
  m_Log.m_ArchiveFolder = m_Dir.Path();  // folder set, switch off
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(write("H\r\n", gFormat("%d\r\n", i)));
  EXPECT_EQ(fileText(m_Log.m_Path), "H\r\n0\r\n1\r\n2\r\n3\r\n4\r\n");
  EXPECT_EQ(m_Log.m_LinesInLog, 6);
}

TEST_F(LogFileTest, PathInMissingFolderGivesOneErrorLine) {
  m_Log.m_Path = m_Dir / "no/such/Q8Log.log";
  EXPECT_FALSE(write("H\r\n", "x\r\n"));
  const auto lines = errorLines();
  ASSERT_THAT(lines, SizeIs(1));
  EXPECT_THAT(lines[0], MatchesRegex("Журнал: [0-3][0-9]\\.[01][0-9]\\.[0-9]{4} [0-2][0-9]:[0-5][0-9]:[0-5][0-9]: "
                                     "m_Path=.*/no/such/Q8Log\\.log, m_LinesInLog=0 "
                                     "error=No such file or directory \\(CLogFile::Open\\)\r\n"));
  EXPECT_FALSE(m_Log.m_File.IsOpen());
}

// Both ways of having no error log are tried, a null pointer and a file never opened: the write
// must still return FALSE, and nothing may reach the fixture's own error log.
TEST_F(LogFileTest, WithoutErrorLogFailuresAreSilent) {
  m_Log.m_Path = m_Dir / "no/such/Q8Log.log";
  EXPECT_FALSE(m_Log.Write("H\r\n", "x\r\n", nullptr, nullptr));
  CTextFile closed;
  EXPECT_FALSE(m_Log.Write("H\r\n", "x\r\n", &closed, &m_ErrLock));
  EXPECT_THAT(errorLines(), SizeIs(0));
}

// A failed copy keeps the file: later lines are appended, the copy is tried again at the next
// rotation, and the archive then holds every line since the header.
TEST_F(LogFileTest, FailedRotationCopyKeepsTheLines) {
  const std::string archive = m_Dir / "archive";
  enableRotation(2, archive);
  const std::string header = "H\r\n";

  // The header and this line reach the limit of 2, but the archive folder does not exist yet, so
  // the copy fails and the call returns FALSE with the line already in the file.
  EXPECT_FALSE(write(header, "1\r\n"));
  const std::string name = expectedArchiveName();
  auto lines = errorLines();
  ASSERT_THAT(lines, SizeIs(1));
  EXPECT_THAT(lines[0], MatchesRegex("Журнал: [0-9]{2}:[0-9]{2}:[0-9]{2}: path=.*/Q8Log\\.log, "
                                     "\\(ошибка при копировании в .*/archive/" +
                                     std::regex_replace(name, std::regex("\\."), "\\.") +
                                     "\\), error=No such file or directory\r\n"));

  // Counting starts again after the failed copy, but without a second header: "2" brings the count
  // to 1 and "3" to 2, where the copy is tried again.
  EXPECT_TRUE(write(header, "2\r\n"));
  EXPECT_EQ(fileText(m_Log.m_Path), "H\r\n1\r\n2\r\n");
  EXPECT_FALSE(write(header, "3\r\n")) << "the next rotation tries again and fails again";
  EXPECT_THAT(errorLines(), SizeIs(2));
  EXPECT_EQ(fileText(m_Log.m_Path), "H\r\n1\r\n2\r\n3\r\n");

  // With the folder in place, "4" and "5" complete the next round. The archive still bears the
  // name taken after the first failure, since no new header was written in between.
  std::filesystem::create_directory(archive);
  EXPECT_TRUE(write(header, "4\r\n"));
  EXPECT_TRUE(write(header, "5\r\n"));
  EXPECT_THAT(archives(archive), ElementsAre(name));
  EXPECT_EQ(fileText(archive + "/" + name), "H\r\n1\r\n2\r\n3\r\n4\r\n5\r\n");
  EXPECT_THAT(errorLines(), SizeIs(2));

  EXPECT_TRUE(write(header, "6\r\n"));
  EXPECT_EQ(fileText(m_Log.m_Path), "H\r\n6\r\n");
}

// /dev/full opens like a file, but a write to it fails for lack of space. With a header, writing
// that header is the step that fails; with an empty one that step is skipped and the line itself
// fails.
TEST_F(LogFileTest, WriteFailuresAreReportedByStep) {
  struct {
    const char* header;
    const char* context;
  } rows[] = {
      {"H\r\n", "(ошибка при попытке записи 1)"},
      {"", "(ошибка при попытке записи 2)"},
  };
  for (const auto& r : rows) {
    CLogFile log;
    log.m_Title = "T";
    log.m_Path = "/dev/full";
    ASSERT_TRUE(m_ErrLog.Create(m_Dir / "Errors.log"));
    if (!log.Open(&m_ErrLog, &m_ErrLock)) GTEST_SKIP() << "no /dev/full";
    EXPECT_FALSE(log.Write(r.header, "x\r\n", &m_ErrLog, &m_ErrLock)) << r.context;
    EXPECT_EQ(log.m_LinesInLog, 0) << r.context;
    const auto lines = errorLines();
    ASSERT_THAT(lines, SizeIs(1)) << r.context;
    EXPECT_THAT(lines[0],
                HasSubstr(std::string("path=/dev/full, ") + r.context + ", error=No space left on device\r\n"));
  }
}

TEST_F(LogFileTest, ExplicitOpenEmptiesTheFile) {
  ASSERT_TRUE(write("", "old\r\n"));
  EXPECT_EQ(m_Log.Close(), 1);
  ASSERT_TRUE(m_Log.Open(&m_ErrLog, &m_ErrLock));
  EXPECT_EQ(fileText(m_Log.m_Path), "");
}

// Each line of text reads "thread <t> line <i> ----------", with i counting up from 0 for each
// of threads writers, every one of which wrote lines lines.
void expectWholeLinesInOrder(const std::string& text, int threads, int lines) {
  // next[t] is the number expected from thread t. A line lost, doubled or out of order breaks the
  // comparison in the loop, while lines missing at a thread's end show only in the final check. A
  // failed ASSERT leaves this function, not the test that called it.
  std::vector<int> next(static_cast<size_t>(threads), 0);
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    int t = -1;
    int i = -1;
    ASSERT_EQ(std::sscanf(text.c_str() + start, "thread %d line %d ----------", &t, &i), 2);
    ASSERT_TRUE(t >= 0 && t < threads);
    EXPECT_EQ(i, next[static_cast<size_t>(t)]++);
  }
  EXPECT_EQ(start, text.size()) << "the file ends in the middle of a line";
  for (int t = 0; t < threads; ++t) EXPECT_EQ(next[static_cast<size_t>(t)], lines);
}

std::string threadLine(int t, int i) { return gFormat("thread %d line %03d ----------\r\n", t, i); }

// Lines from several threads arrive whole and none is lost.
TEST_F(LogFileTest, ConcurrentWritersKeepLinesWhole) {
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([this, t] {
      for (int i = 0; i < kLines; ++i) write("header\r\n", threadLine(t, i));
    });
  for (auto& w : writers) w.join();

  const std::string text = fileText(m_Log.m_Path);
  EXPECT_EQ(text.rfind("header\r\n", 0), 0u);
  // Every thread passes the header, but it must stand once, at the start: its 8 bytes are cut off
  // here, and another one further down would fail to parse as a line.
  expectWholeLinesInOrder(text.substr(8), kThreads, kLines);
  EXPECT_EQ(m_Log.m_LinesInLog, 1 + kThreads * kLines);
}

// A writer that holds its lines in batches meets writers that do not: every line arrives whole,
// once, and each writer's in its order.
TEST_F(LogFileTest, BatchesAmongOtherWritersKeepEveryLine) {
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  constexpr int kBatch = 7;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([this, t] {
      // i advances inside the body. Threads 0 and 2 add lines singly; 1 and 3 open a new batch for
      // every 7 lines, so 200 lines make 28 full batches and one of 4.
      for (int i = 0; i < kLines;) {
        if (t % 2 == 0) {
          add(threadLine(t, i++));
          continue;
        }
        const CLogBatch batch(m_Log, &m_ErrLog, &m_ErrLock);
        for (int k = 0; k < kBatch && i < kLines; ++k) add(threadLine(t, i++));
      }
    });
  for (auto& w : writers) w.join();

  expectWholeLinesInOrder(fileText(m_Log.m_Path), kThreads, kLines);
  EXPECT_EQ(m_Log.m_LinesInLog, kThreads * kLines);
}

// Lines held by batches reach the file when a batch ends, or when asked, in the order they were
// given; a line written meanwhile goes after those held before it.
TEST_F(LogFileTest, BatchedLinesKeepTheirOrder) {
  {
    const CLogBatch outer(m_Log, &m_ErrLog, &m_ErrLock);
    ASSERT_TRUE(add("1\r\n"));
    {
      const CLogBatch inner(m_Log, &m_ErrLog, &m_ErrLock);
      ASSERT_TRUE(add("2\r\n"));
      ASSERT_TRUE(write("", "3\r\n"));
      EXPECT_EQ(fileText(m_Log.m_Path), "1\r\n2\r\n3\r\n");
      ASSERT_TRUE(add("4\r\n"));
    }
    EXPECT_EQ(fileText(m_Log.m_Path), "1\r\n2\r\n3\r\n4\r\n") << "the inner batch's end writes what is held";
    ASSERT_TRUE(add("Строка 5\r\n"));
    outer.Flush();
    EXPECT_EQ(fileText(m_Log.m_Path), "1\r\n2\r\n3\r\n4\r\nСтрока 5\r\n");
    ASSERT_TRUE(add("6\r\n"));
  }
  EXPECT_EQ(fileText(m_Log.m_Path), "1\r\n2\r\n3\r\n4\r\nСтрока 5\r\n6\r\n");
  EXPECT_EQ(m_Log.m_LinesInLog, 6);
  EXPECT_THAT(errorLines(), SizeIs(0));
}

// Lines given in one batch leave the files that the same lines written one by one leave: the
// rotation falls after the same line, and a copy that fails is tried again at the same line.
TEST_F(LogFileTest, BatchRotatesWhereSingleLinesWould) {
  struct {
    const char* name;
    int rotate;
    int maxLines;
    int lines;
    bool archiveExists;
  } rows[] = {
      {"no rotation", 0, 3, 5, true},
      {"rotation within the batch", 1, 3, 5, true},
      {"rotation at the batch's last line", 1, 4, 4, true},
      {"failed copies, tried again", 1, 2, 7, false},
  };
  for (const auto& r : rows) {
    std::vector<std::string> files;
    std::vector<std::vector<std::string>> archived;
    std::vector<size_t> errors;
    for (bool batched : {false, true}) {
      const std::string dir = m_Dir / (std::string(r.name) + (batched ? " batched" : " single"));
      std::filesystem::create_directories(dir);
      CTextFile errLog;
      ASSERT_TRUE(errLog.Create(dir + "/Errors.log"));
      CLogFile log;
      log.m_Path = dir + "/Q8Log.log";
      log.m_bRotate = r.rotate;
      log.m_MaxLines = r.maxLines;
      log.m_ArchiveFolder = dir + "/archive";
      if (r.archiveExists) std::filesystem::create_directory(log.m_ArchiveFolder);
      {
        // The inner scope ends the batch, which writes the held lines, before the files are read;
        // log is declared outside it and so outlives the batch.
        std::optional<CLogBatch> batch;
        if (batched) batch.emplace(log, &errLog, &m_ErrLock);
        for (int i = 1; i <= r.lines; ++i) log.Add(gFormat("%d\r\n", i), &errLog, &m_ErrLock);
      }
      files.push_back(fileText(log.m_Path));
      archived.push_back(archiveTexts(log.m_ArchiveFolder));
      const std::string errorText = fileText(dir + "/Errors.log");
      // Only the number of error lines is compared, as their texts hold the time and each run's
      // own path.
      errors.push_back(static_cast<size_t>(std::count(errorText.begin(), errorText.end(), '\n')));
    }
    EXPECT_EQ(files[1], files[0]) << r.name;
    EXPECT_EQ(archived[1], archived[0]) << r.name;
    EXPECT_EQ(errors[1], errors[0]) << r.name;
  }
}

// A batch that cannot be written costs one error line, not one a line.
TEST_F(LogFileTest, FailedBatchIsOneErrorLine) {
  m_Log.m_Path = "/dev/full";
  if (!m_Log.Open(&m_ErrLog, &m_ErrLock)) GTEST_SKIP() << "no /dev/full";
  const CLogBatch batch(m_Log, &m_ErrLog, &m_ErrLock);
  // Inside a batch Add only takes the lines and returns TRUE; the failure shows at Flush, after
  // which none of them is counted.
  for (const char* line : {"1\r\n", "2\r\n", "3\r\n"}) ASSERT_TRUE(add(line));
  EXPECT_FALSE(m_Log.Flush(&m_ErrLog, &m_ErrLock));
  EXPECT_EQ(m_Log.m_LinesInLog, 0);
  const auto lines = errorLines();
  ASSERT_THAT(lines, SizeIs(1));
  EXPECT_THAT(lines[0], HasSubstr("(ошибка при попытке записи 2), error=No space left on device\r\n"));
}

}  // namespace
