#pragma once

// The device file dump page: one file of the connected meter, event or value archive, read whole
// and shown record by record under the meter's own field names, with no check and no filter.

#include <string>

#include "common/types.h"
#include "pages/file_read_page.h"

class QTextEdit;

class CDlgFiles : public CFileReadPage {
  Q_OBJECT

 public:
  static const CPageClass classCDlgFiles;

  explicit CDlgFiles(QWidget* parent = nullptr);

  // The engine's process 7 for this page has read the file.
  void ShowFile() override;
  void DumpEventRecords(const BYTE* records, int count);
  void DumpValueRecords(const BYTE* records, int count, WORD kind);

  QTextEdit* Dump() const { return m_pDump; }
  // The dump as built, CR LF line ends included.
  const std::string& DumpText() const { return m_strDump; }

 protected:
  BOOL OnInitDialog() override;

 private:
  void SetDump(const std::string& text);

  QTextEdit* m_pDump = nullptr;
  std::string m_strDump;
};
