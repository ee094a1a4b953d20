#include "pages/plain/report_writer.h"

#include <cerrno>
#include <cstdio>

#include "common/str_format.h"
#include "common/system.h"
#include "common/text_file.h"
#include "engine/param_descriptors.h"

namespace {

constexpr int kTableFontPt = 8;
constexpr const char* kTableFont = "Courier New CYR";
constexpr size_t kHeadingLimit = 255;  // characters of a column heading
constexpr const char* kOrientationMark = "##ORIENTATION##";
constexpr const char* kScaleMark = "##SCALE##";
constexpr const char* kLandscape = "mso-page-orientation:landscape;";

// The spreadsheet program reads its page set-up and sheet options from these lines.
constexpr const char* kTemplateLines[] = {
    "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"",
    "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"",
    "xmlns=\"http://www.w3.org/TR/REC-html40\">",
    "",
    "<HEAD>",
    "<meta http-equiv=Content-Type content=\"text/html; charset=windows-1251\">",
    "<meta name=ProgId content=Excel.Sheet>",
    "<meta name=Generator content=\"Microsoft Excel 9\">",
    "<TITLE>Отчет</TITLE>",
    "",
    "<style>",
    "<!--",
    "table",
    "\t{mso-displayed-decimal-separator:\"\\.\";",
    "\tmso-displayed-thousand-separator:\"\";}",
    "@page",
    "\t{margin:.98in .79in .98in .79in;",
    "\tmso-header-margin:.5in;",
    "\tmso-footer-margin:.5in;",
    "\t##ORIENTATION##}",
    "-->",
    "</style>",
    "<!--[if gte mso 9]><xml>",
    " <x:ExcelWorkbook>",
    "  <x:ExcelWorksheets>",
    "   <x:ExcelWorksheet>",
    "    <x:Name>xls</x:Name>",
    "    <x:WorksheetOptions>",
    "     <x:Print>",
    "      <x:ValidPrinterInfo/>",
    "      <x:PaperSizeIndex>9</x:PaperSizeIndex>",
    "      <x:Scale>##SCALE##</x:Scale>",
    "      <x:HorizontalResolution>1200</x:HorizontalResolution>",
    "      <x:VerticalResolution>1200</x:VerticalResolution>",
    "     </x:Print>",
    "     <x:PageBreakZoom>60</x:PageBreakZoom>",
    "     <x:Selected/>",
    "     <x:DoNotDisplayGridlines/>",
    "     <x:Panes>",
    "      <x:Pane>",
    "       <x:Number>3</x:Number>",
    "       <x:ActiveRow>30</x:ActiveRow>",
    "       <x:ActiveCol>4</x:ActiveCol>",
    "      </x:Pane>",
    "     </x:Panes>",
    "     <x:ProtectContents>False</x:ProtectContents>",
    "     <x:ProtectObjects>False</x:ProtectObjects>",
    "     <x:ProtectScenarios>False</x:ProtectScenarios>",
    "    </x:WorksheetOptions>",
    "   </x:ExcelWorksheet>",
    "  </x:ExcelWorksheets>",
    "  <x:WindowHeight>8835</x:WindowHeight>",
    "  <x:WindowWidth>15180</x:WindowWidth>",
    "  <x:WindowTopX>120</x:WindowTopX>",
    "  <x:WindowTopY>105</x:WindowTopY>",
    "  <x:ProtectStructure>False</x:ProtectStructure>",
    "  <x:ProtectWindows>False</x:ProtectWindows>",
    " </x:ExcelWorkbook>",
    "</xml><![endif]-->",
    "</HEAD>",
    "",
    "<BODY>",
    "",
    "",
};

std::string pageTemplate() {
  std::string t;
  for (const char* line : kTemplateLines) t += std::string(line) + "\r\n";
  return t;
}

void replaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
}

// Cuts a UTF-8 text after limit characters, never inside one.
std::string firstCharacters(const std::string& text, size_t limit) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars++ == limit) return text.substr(0, i);
  }
  return text;
}

}  // namespace

void gMakeReportHeader(std::string& out, const DeviceData& dev, const std::string& title, const LocalTime& now) {
  const RegisterImage& img = dev.m_Image;
  const WORD hardware = img.GetU16(ParamRegister::kHardware);
  const WORD firmware = img.GetU16(ParamRegister::kFirmware);
  out = title + ":\r\n";
  out += " - " + gMakeDeviceDesignation(dev) + "\r\n";
  out += gFormat(" - Серийный № %u\r\n", img.GetU32(ParamRegister::kSerial));
  out += gFormat(" - АВ %d.%d\r\n", hardware >> 8, hardware & 0xFF);
  out += gFormat(" - ПВ %d.%d\r\n", firmware >> 8, firmware & 0xFF);
  out += gFormat(" - КС = 0x%.4X\r\n", img.GetU16(ParamRegister::kChecksum));
  out += gFormat(" - Отчет создан %.2d.%.2d.%.2d %.2d:%.2d:%.2d\r\n", now.day, now.month, now.year, now.hour,
                 now.minute, now.second);
}

void gMakeReportHeader(std::string& out, const DeviceData& dev, const std::string& title) {
  gMakeReportHeader(out, dev, title, gGetLocalTime());
}

void gListCtrlToHtmlTable(std::string& out, const ReportTable& list, const std::string& title) {
  out = "<PRE><STRONG><FONT size=3>" + title + "</FONT></STRONG></PRE>\r\n";
  out += gFormat("<TABLE border=1 cellspacing=0 cellpadding=0 style=\"FONT-SIZE: %dpt; FONT-FAMILY: %s\">\r\n",
                 kTableFontPt, kTableFont);
  out += " <TR>\r\n";
  for (const std::string& heading : list.m_Columns)
    out += "  <TH>" + firstCharacters(heading, kHeadingLimit) + "</TH>\r\n";
  out += " </TR>\r\n";
  for (const std::vector<std::string>& row : list.m_Rows) {
    out += " <TR>\r\n";
    for (size_t c = 0; c < list.m_Columns.size(); ++c)
      out += "  <TD>" + (c < row.size() ? row[c] : std::string()) + "</TD>\r\n";
    out += " </TR>\r\n";
  }
  out += "</TABLE>\r\n";
}

void gWrapExcelHtml(const std::string& body, std::string& out, BOOL landscape, const std::string& scale) {
  std::string page = pageTemplate();
  replaceAll(page, kOrientationMark, landscape ? kLandscape : "");
  replaceAll(page, kScaleMark, scale);
  out = page + body + "\r\n</BODY>\r\n</HTML>";
}

std::string gReportFileName(const std::string& chosen) {
  std::string name = chosen;
  replaceAll(name, kReportExtension, "");
  return name + kReportExtension;
}

BOOL gWriteReportFile(const std::string& chosenPath, const std::string& report, std::string& errText) {
  const size_t slash = chosenPath.rfind('/');
  if (slash == std::string::npos) {
    errText = kTextExecutionError;
    return FALSE;
  }
  const std::string path = chosenPath.substr(0, slash) + "/" + gReportFileName(chosenPath.substr(slash + 1));
  const std::string temporary = path + ".part";
  if (!gWriteTxtFile(temporary, report, errText)) {
    std::remove(temporary.c_str());
    return FALSE;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    errText = gFormat("%s (%s)", gGetSystemErrorText(static_cast<DWORD>(errno)).c_str(), path.c_str());
    std::remove(temporary.c_str());
    return FALSE;
  }
  return TRUE;
}
