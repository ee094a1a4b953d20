#pragma once

// The device information page: the connected meter's identification ("Параметры") and
// configuration ("Конфигурирование") as a two-column list, one line per row of the category of the
// tree item it is shown for. Enter on the list or a double click edits the line's parameter.

#include <array>
#include <ctime>
#include <functional>

#include "app/page_properties.h"
#include "common/types.h"
#include "engine/device_data.h"
#include "pages/plain/named_values.h"
#include "pages/page_ids.h"

class CDlgMain;
class QTableWidget;

inline constexpr const char* kInfoColumnParams = "Параметры";
inline constexpr const char* kInfoColumnValues = "Значения";

class CDlgDeviceInfo : public CPageProperties {
  Q_OBJECT

 public:
  static const CPageClass classCDlgDeviceInfo;
  // Least time between two refreshes that the readings poll asks for.
  static constexpr DWORD kRefreshThrottleMs = 1000;

  explicit CDlgDeviceInfo(QWidget* parent = nullptr);
  ~CDlgDeviceInfo() override;

  void Activate(PageTreeItem* item) override;
  void Refresh() override;
  int OnRefreshRequest() override;
  // Enter: edits the selected line when the list has the focus.
  void OnOK();
  void OnDblClk(int line);
  // index: the list line. FALSE when the meter is not connected.
  BOOL EditParameter(int index);
  void LayoutList(BOOL record);

  // The clocks the page reads: milliseconds for the refresh throttle, the computer's time for the
  // clock difference. Tests replace them; a new tick source starts the throttle anew.
  void SetTickSource(std::function<DWORD()> ticks);
  void SetTimeSource(std::function<std::time_t()> now) { m_TimeSource = std::move(now); }

  // Room for every label and value name the rows show, and for the lines of the longest category.
  QSize minimumSizeHint() const override;
  QTableWidget* List() const { return m_List; }
  int ShownCategory() const { return m_nShownCategory; }
  int ClockDiff() const { return m_nClockDiff; }

  CDlgMain** m_pOwnerCell = nullptr;
  CDlgMain* m_pOwner = nullptr;

 protected:
  BOOL OnInitDialog() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  bool IsConnected() const;
  void BuildRows();
  void SetLine(int line, const std::string& label, const std::string& value);
  BOOL RunEdit(int row);

  int m_nShownCategory = -1;
  BOOL m_bRowsBuilt = 0;
  const DeviceInfoMask* m_pMask = nullptr;
  CNamedValueTables m_Tables;
  std::array<DeviceInfoMask, kParamCategoryCount> m_arrMasks;
  std::array<int, kDeviceInfoRowCount> m_arrRows{};
  int m_nLines = 0;
  DWORD m_dwLastRefresh = 0;
  int m_nClockDiff = 0;
  QTableWidget* m_List = nullptr;
  std::function<DWORD()> m_TickSource;
  std::function<std::time_t()> m_TimeSource;
};
