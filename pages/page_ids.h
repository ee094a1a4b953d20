#pragma once

// Control and template ids of the section pages and their entry dialogs; each widget carries its
// id as objectName (gIdName), as the main window's controls do.

inline constexpr int IDD_DEVICE_INFO_PAGE = 130;
inline constexpr int IDC_DEVICE_INFO_LIST = 1005;

inline constexpr int IDD_INPUT_VALUE = 136;
inline constexpr int IDC_INPUT_LABEL = 1023;
inline constexpr int IDC_INPUT_EDIT = 1024;

inline constexpr int IDD_DATE_TIME = 137;
inline constexpr int IDC_DATE_PICKER = 1026;
inline constexpr int IDC_TIME_PICKER = 1027;
inline constexpr int IDC_DATE_TIME_NOW = 1151;

inline constexpr int IDD_SELECT_VALUE = 138;
inline constexpr int IDC_SELECT_LABEL1 = 1028;
inline constexpr int IDC_SELECT_COMBO1 = 1029;
inline constexpr int IDC_SELECT_LABEL2 = 1030;
inline constexpr int IDC_SELECT_COMBO2 = 1031;

// Caption of the entry dialogs and of every edit of the information page.
inline constexpr const char* kEntryDialogCaption = "Ввод значения";
