// The spreadsheet report: its header, table and page, and the file it is saved to.

#include "pages/plain/report_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "common/encoding.h"
#include "common/text_file.h"

namespace {

DeviceData meter(WORD du, WORD maxFlow, char accuracy) {
  DeviceData dev;
  dev.m_Image.SetU16(540, du);
  dev.m_Image.SetU16(560, maxFlow);
  dev.m_Image.SetU16(550, static_cast<WORD>(accuracy));
  return dev;
}

TEST(Report, DeviceDesignation) {
  struct {
    WORD du, maxFlow;
    char accuracy;
    const char* text;
  } rows[] = {{15, 6, 'A', "МК-15-6-A"}, {5, 0, 'C', "МК-05-0-C"}, {150, 630, ' ', "МК-150-630- "}};
  for (const auto& r : rows) EXPECT_EQ(gMakeDeviceDesignation(meter(r.du, r.maxFlow, r.accuracy)), r.text);
}

TEST(Report, HeaderLines) {
  DeviceData dev = meter(32, 25, 'B');
  dev.m_Image.SetU32(570, 3000000001u);
  dev.m_Image.SetU16(2, 0x0203);
  dev.m_Image.SetU16(1, 0x030C);
  dev.m_Image.SetU16(4, 0xBEEF);
  LocalTime now;
  now.year = 2026;
  now.month = 1;
  now.day = 2;
  now.hour = 3;
  now.minute = 4;
  now.second = 5;
  std::string header;
  gMakeReportHeader(header, dev, kReportEventsTitle, now);
  EXPECT_EQ(header,
            "Архив событий прибора:\r\n"
            " - МК-32-25-B\r\n"
            " - Серийный № 3000000001\r\n"
            " - АВ 2.3\r\n"
            " - ПВ 3.12\r\n"
            " - КС = 0xBEEF\r\n"
            " - Отчет создан 02.01.2026 03:04:05\r\n");
}

TEST(Report, TableOfTheListWithCellsAsTheyStand) {
  ReportTable list{{"№", "Событие"}, {{"1", "a<b & c"}, {"2", "x"}}};
  std::string body;
  gListCtrlToHtmlTable(body, list, "T:\r\n");
  EXPECT_EQ(body,
            "<PRE><STRONG><FONT size=3>T:\r\n</FONT></STRONG></PRE>\r\n"
            "<TABLE border=1 cellspacing=0 cellpadding=0 style=\"FONT-SIZE: 8pt; FONT-FAMILY: Courier New CYR\">\r\n"
            " <TR>\r\n  <TH>№</TH>\r\n  <TH>Событие</TH>\r\n </TR>\r\n"
            " <TR>\r\n  <TD>1</TD>\r\n  <TD>a<b & c</TD>\r\n </TR>\r\n"
            " <TR>\r\n  <TD>2</TD>\r\n  <TD>x</TD>\r\n </TR>\r\n"
            "</TABLE>\r\n");

  ReportTable empty{{"№"}, {}};
  gListCtrlToHtmlTable(body, empty, "T");
  EXPECT_NE(body.find("<TH>№</TH>"), std::string::npos);
  EXPECT_EQ(body.find("<TD>"), std::string::npos);

  // A heading is cut at 255 characters, never inside one.
  auto repeated = [](const std::string& c, int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += c;
    return t;
  };
  for (const char* c : {"x", "ж"}) {
    gListCtrlToHtmlTable(body, ReportTable{{repeated(c, 300)}, {}}, "T");
    EXPECT_NE(body.find("<TH>" + repeated(c, 255) + "</TH>"), std::string::npos) << c;
  }
}

TEST(Report, PageAroundTheBody) {
  struct {
    BOOL landscape;
    const char* pageLine;
  } rows[] = {{FALSE, "\r\n\t}\r\n"}, {TRUE, "\r\n\tmso-page-orientation:landscape;}\r\n"}};
  for (const auto& r : rows) {
    std::string report;
    gWrapExcelHtml("<BODYTEXT>", report, r.landscape, "85");
    EXPECT_NE(report.find(std::string("\tmso-footer-margin:.5in;") + r.pageLine), std::string::npos) << r.landscape;
    EXPECT_EQ(report.find("##"), std::string::npos);
    EXPECT_NE(report.find("<x:Scale>85</x:Scale>"), std::string::npos);
    EXPECT_EQ(report.rfind("<html", 0), 0u);
    EXPECT_NE(report.find("charset=windows-1251"), std::string::npos);
    const std::string end = "<BODY>\r\n\r\n\r\n<BODYTEXT>\r\n</BODY>\r\n</HTML>";
    ASSERT_GE(report.size(), end.size());
    EXPECT_EQ(report.substr(report.size() - end.size()), end);
    // Every line ends in CR LF.
    for (size_t i = report.find('\n'); i != std::string::npos; i = report.find('\n', i + 1))
      EXPECT_EQ(report[i - 1], '\r') << i;
  }
}

TEST(ReportFile, NameGetsExactlyOneExtension) {
  struct {
    const char* chosen;
    const char* saved;
  } rows[] = {{"report.xls", "report.xls"}, {"report", "report.xls"}, {"report.XLS", "report.XLS.xls"},
              {"a.xls.b", "a.b.xls"},       {"x.xls.xls", "x.xls"},   {"отчёт 1", "отчёт 1.xls"}};
  for (const auto& r : rows) EXPECT_EQ(gReportFileName(r.chosen), r.saved) << r.chosen;
}

TEST(ReportFile, WrittenInWindows1251AndReplacedWhole) {
  QTemporaryDir dir;
  const std::string folder = dir.path().toStdString();
  std::string err;
  ASSERT_TRUE(gWriteReportFile(folder + "/r", "<TITLE>Отчет</TITLE> long text", err)) << err;
  ASSERT_TRUE(gWriteReportFile(folder + "/r.xls", "Отчет", err)) << err;
  std::string bytes;
  int code = 0;
  ASSERT_TRUE(gReadFileBytes(folder + "/r.xls", bytes, code));
  EXPECT_EQ(bytes, gUtf8ToCp1251("Отчет"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"r.xls"}) << "no temporary file stays";
}

TEST(ReportFile, Failures) {
  std::string err;
  EXPECT_FALSE(gWriteReportFile("report.xls", "x", err));
  EXPECT_EQ(err, kTextExecutionError);

  QTemporaryDir dir;
  const std::string missing = dir.path().toStdString() + "/no such folder/r";
  err.clear();
  EXPECT_FALSE(gWriteReportFile(missing, "x", err));
  EXPECT_FALSE(err.empty());

  // A folder that cannot be written keeps the report that is there.
  const std::string locked = dir.path().toStdString() + "/locked";
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(locked)));
  ASSERT_TRUE(gWriteReportFile(locked + "/r.xls", "old", err)) << err;
  chmod(locked.c_str(), 0500);
  if (access((locked + "/probe").c_str(), F_OK) != 0 && geteuid() != 0) {
    EXPECT_FALSE(gWriteReportFile(locked + "/r.xls", "new", err));
    std::string bytes;
    int code = 0;
    ASSERT_TRUE(gReadFileBytes(locked + "/r.xls", bytes, code));
    EXPECT_EQ(bytes, "old");
  }
  chmod(locked.c_str(), 0700);
}

}  // namespace
