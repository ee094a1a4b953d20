#pragma once

// The debug page: the meter's service registers listed in ParametersDev.txt, one line per entry
// with its number, name, address, type, access, current value and log flag. A double click on a
// writable entry asks for a new value and writes the entry's two registers.

#include <vector>

#include "app/page_properties.h"
#include "common/types.h"
#include "engine/text_config.h"
#include "engine/window_services.h"
#include "pages/plain/debug_params.h"
#include "pages/page_ids.h"

class CDlgMain;
class QTableWidget;

inline constexpr int kDebugColumnValue = 5;

class CDlgDebug : public CPageProperties {
  Q_OBJECT

 public:
  static const CPageClass classCDlgDebug;

  explicit CDlgDebug(QWidget* parent = nullptr);

  void Activate(PageTreeItem* item) override;
  void Refresh() override;
  int OnRefreshRequest() override;
  // The list's selection mark names the entry.
  void OnEditValue();
  void CalcReadRanges();
  void LayoutList(BOOL record);

  // What the engine reads of this page when it reads the readings block and the device
  // information; the main window hands it on.
  DebugPageInfo GetDebugPageInfo() const override;

  QTableWidget* List() const { return m_List; }
  // The current value of entry i as the meter last reported it: the lower register is the low word.
  DWORD EntryValue(int i) const;

  CDlgMain** m_pOwnerCell = nullptr;
  CDlgMain* m_pOwner = nullptr;
  std::vector<DevParam> m_DevParams;
  int m_nDevParams = 0;
  WORD m_nReadCount1 = 0;
  WORD m_nReadStart2 = 0;
  WORD m_nReadCount2 = 0;

 protected:
  BOOL OnInitDialog() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool IsConnected() const;
  void BuildLines();
  void SetCell(int line, int column, const std::string& text);

  QTableWidget* m_List = nullptr;
};
