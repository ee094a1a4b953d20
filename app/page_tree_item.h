#pragma once

// One section of the tree: its place, the class and template of the page that shows it, its text,
// image and category, and the cell through which the page finds the main window.

#include <memory>
#include <string>

#include "common/types.h"

class CDlgMain;
class QTreeWidgetItem;
struct CPageClass;

constexpr BYTE kNoImage = 255;

struct PageTreeItem {
  QTreeWidgetItem* m_hItem = nullptr;
  // Null: a top-level item.
  QTreeWidgetItem* m_hParent = nullptr;
  const CPageClass* m_pPageClass = nullptr;
  DWORD m_nTemplate = 0;
  BYTE m_nChildren = 0;
  std::string m_szText;
  BYTE m_nImage = kNoImage;
  std::unique_ptr<CDlgMain*> m_pOwnerCell;
  int m_nCategory = 0;
};
