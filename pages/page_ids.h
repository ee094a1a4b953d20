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

inline constexpr int IDD_CURRENT_PAGE = 133;
inline constexpr int IDC_PAGE_LIST = 1005;
inline constexpr int IDC_GRAPH_FRAME = 1014;
inline constexpr int IDC_TREND1 = 1064;
inline constexpr int IDC_TREND2 = 1065;
inline constexpr int IDC_TREND_MIDDLE = 1066;

inline constexpr int IDD_KALIBR_PAGE = 143;
inline constexpr int IDC_KALIBR_AUTO = 1042;
inline constexpr int IDC_KALIBR_STATUS = 1043;
inline constexpr int IDC_KALIBR_ICON1 = 1067;
inline constexpr int IDC_KALIBR_ICON2 = 1068;
inline constexpr int IDC_KALIBR_ICON3 = 1069;
inline constexpr int IDC_KALIBR_ICON_FRAME = 1070;
inline constexpr int IDC_KALIBR_ZERO = 1072;
inline constexpr int IDC_KALIBR_HIGH = 1073;
inline constexpr int IDC_KALIBR_LOW = 1074;
inline constexpr int IDC_KALIBR_EXECUTE = 1075;

inline constexpr int IDC_REFRESH_LIST_BUTTON = 1107;
inline constexpr int IDD_REFRESH_LIST = 168;
inline constexpr int IDD_SET_REGISTERS = 170;
inline constexpr int IDC_WRITE_CONSTANT = 1150;
inline constexpr int IDC_PRESET_SLIDER = 1162;
inline constexpr int IDC_PRESET_MIN = 1163;
inline constexpr int IDC_PRESET_MAX = 1164;
inline constexpr int IDC_PRESET_VALUE = 1165;

inline constexpr int IDD_GROUP_WRITE_PAGE = 163;
inline constexpr int IDC_GROUP_LIST = 1145;
inline constexpr int IDC_GROUP_RELOAD = 1148;
inline constexpr int IDC_GROUP_SET_COMBO = 1149;
inline constexpr int IDC_GROUP_WRITE = 1150;
inline constexpr int IDC_GROUP_SERIAL_EDIT = 1153;
inline constexpr int IDC_GROUP_PRINT_PASSPORT = 1154;
inline constexpr int IDC_GROUP_ROUTE_EDIT = 1155;
inline constexpr int IDC_GROUP_CHANNEL_TYPE = 1073;
inline constexpr int IDC_GROUP_FLANGE = 1074;

// The device file dump, event archive, event filter and value archive pages.
inline constexpr int IDD_FILES_PAGE = 144;
inline constexpr int IDD_FILES2_PAGE = 160;
inline constexpr int IDD_EVENT_FILTER = 161;
inline constexpr int IDD_FILES3_PAGE = 162;
inline constexpr int IDC_FILE_DUMP = 1013;
inline constexpr int IDC_READ_FILE = 1042;
inline constexpr int IDC_FILE_COMBO = 1045;
inline constexpr int IDC_EVENT_LIST = 1005;
inline constexpr int IDC_READ_ARCHIVE = 1081;
inline constexpr int IDC_OPEN_EVENT_FILTER = 1082;
inline constexpr int IDC_VALUE_LIST = 1145;
inline constexpr int IDC_SAVE_REPORT = 1146;
inline constexpr int IDC_FILTER_REGISTER_FIRST = 1084;  // 60 boxes, three columns of twenty
inline constexpr int IDC_FILTER_ALL = 1144;
inline constexpr int IDC_FILTER_KIND_FIRST = 1145;  // 9 boxes, three rows of three
