#pragma once

// The section table: the rows of the main window's section tree, in their order. The window fills
// its tree from it and measures the tree's width on it.

#include <string>

#include "res/ids.h"

struct SectionRow {
  const char* text;
  const char* pageClass;
  int nTemplate;
  int image;
  int category;
};

constexpr SectionRow kSections[] = {
    {"Параметры", "CDlgDeviceInfo", ids::IDD_DEVICE_INFO, 0, 0},
    {"Конфигурирование", "CDlgDeviceInfo", ids::IDD_DEVICE_INFO, 0, 3},
    {"Текущие", "CDlgCurrent", ids::IDD_CURRENT, 1, 0},
};

// An information row of a category other than 0 hangs under the information row before it.
inline bool gIsChildSection(const SectionRow& row) {
  return std::string(row.pageClass) == "CDlgDeviceInfo" && row.category != 0;
}
