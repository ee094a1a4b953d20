#pragma once

// The value archive page: one value-archive file of the connected meter, read whole and listed
// record by record, valid records only; the list can be saved as a spreadsheet report.

#include "common/types.h"
#include "pages/file_read_page.h"

class QPushButton;
class QTableWidget;

class CDlgFiles3 : public CFileReadPage {
  Q_OBJECT

 public:
  static const CPageClass classCDlgFiles3;

  explicit CDlgFiles3(QWidget* parent = nullptr);

  void OnSaveReport();
  // The engine's process 7 for this page has read the file.
  void ShowArchive() override;
  void FillValueList(const BYTE* records, int count, WORD kind);

  QTableWidget* List() const { return m_pList; }

 protected:
  BOOL OnInitDialog() override;

 private:
  QPushButton* m_pSave = nullptr;
  QTableWidget* m_pList = nullptr;
};
