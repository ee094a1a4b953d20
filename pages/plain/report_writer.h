#pragma once

// Reports of the archive pages: an HTML page in the spreadsheet program's HTML dialect, saved with
// the extension ".xls" in Windows-1251, so that the spreadsheet opens it as a workbook. Nothing
// that goes into the report is escaped: cell texts stand as the lists show them.

#include <string>
#include <vector>

#include "common/local_time.h"
#include "common/types.h"
#include "engine/device_data.h"

// What a list shows: its column headings and its rows of cell texts.
struct ReportTable {
  std::vector<std::string> m_Columns;
  std::vector<std::vector<std::string>> m_Rows;
};

inline constexpr const char* kReportEventsTitle = "Архив событий прибора";
inline constexpr const char* kReportValuesTitle = "Архив значений прибора";
inline constexpr const char* kReportScale = "100";
inline constexpr const char* kReportExtension = ".xls";
inline constexpr const char* kTextExecutionError = "Ошибка выполнения!";

// The lines above the table; now: the computer's local time of the report.
void gMakeReportHeader(std::string& out, const DeviceData& dev, const std::string& title, const LocalTime& now);
void gMakeReportHeader(std::string& out, const DeviceData& dev, const std::string& title);
// The title block with the header text, then the table of the list.
void gListCtrlToHtmlTable(std::string& out, const ReportTable& list, const std::string& title);
// The whole report around body.
void gWrapExcelHtml(const std::string& body, std::string& out, BOOL landscape, const std::string& scale);

// The name a chosen file is saved under: every ".xls" taken out, one put at the end.
std::string gReportFileName(const std::string& chosen);
// Writes the report to the chosen path with its name made a report name. The file is written
// under a temporary name beside it and then renamed, so a failed write leaves an existing report
// as it was. FALSE with errText set: "Ошибка выполнения!" for a path without a folder, else the
// system's text.
BOOL gWriteReportFile(const std::string& chosenPath, const std::string& report, std::string& errText);
