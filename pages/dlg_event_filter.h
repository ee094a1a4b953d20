#pragma once

// The event filter: a box for each kind of event and each written parameter of the last archive
// read, checked when its events are shown. The dialog works on its own copy of the items.

#include <array>
#include <vector>

#include <QDialog>

#include "common/types.h"
#include "pages/plain/archive_lists.h"

class QCheckBox;

class CDlgEventFilter : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kKindBoxes = 9;
  static constexpr int kRegisterBoxes = 60;  // three columns of twenty; the third is never used
  static constexpr int kUsedRegisterBoxes = 40;

  explicit CDlgEventFilter(const std::vector<EventFilterItem>& items, QWidget* parent = nullptr);

  BOOL OnInitDialog();
  void OnAll();
  void OnOK();

  const std::vector<EventFilterItem>& Items() const { return m_Items; }
  QCheckBox* KindBox(int i) const { return m_pKindBoxes[static_cast<size_t>(i)]; }
  QCheckBox* RegisterBox(int i) const { return m_pRegisterBoxes[static_cast<size_t>(i)]; }
  // Index of the item a box shows; -1 none.
  int KindItem(int i) const { return m_nKindItem[static_cast<size_t>(i)]; }
  int RegisterItem(int i) const { return m_nRegisterItem[static_cast<size_t>(i)]; }

 private:
  void CreateControls();
  static void ShowItem(QCheckBox* box, const EventFilterItem& item);

  std::vector<EventFilterItem> m_Items;
  std::array<QCheckBox*, kKindBoxes> m_pKindBoxes{};
  std::array<QCheckBox*, kRegisterBoxes> m_pRegisterBoxes{};
  std::array<int, kKindBoxes> m_nKindItem{};
  std::array<int, kUsedRegisterBoxes> m_nRegisterItem{};
  int m_nKindUsed = 0;
  int m_nRegisterUsed = 0;
  QCheckBox* m_pAll = nullptr;
};
