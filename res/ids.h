/*
 * Gives every control, command, icon and template a number, which gIdName turns into the text used
 * as a widget's name. Control numbers are not unique across the program: several dialogs use the
 * same ones for different widgets. A search by name therefore has to start at the right window or
 * dialog, and a new id must be checked against the others of its own dialog.
 */
#pragma once

// Control, command and resource ids of the main window and its dialogs. Every widget built
// in code carries its id as objectName (gIdName), so tests and the layout find controls by id.

#include <QString>

namespace ids {

// Main window controls.
constexpr int IDC_DEVICE_LABEL = 1003;
constexpr int IDC_PAGE_FRAME = 1004;
// The node properties dialog uses 1006 too, for its COM port.
constexpr int IDC_SPLITTER = 1006;
constexpr int IDC_PROCESS_TEXT = 1007;
constexpr int IDC_ERROR_ICON = 1008;
constexpr int IDC_SECTION_TREE = 1010;
constexpr int IDC_DEVICE_LAMPS_FRAME = 1014;
constexpr int IDC_ERROR_FRAME = 1015;
constexpr int IDC_COUNTER_LAMPS_FRAME = 1016;
constexpr int IDC_LINK_TEXT = 1017;
constexpr int IDC_AUX_TEXT = 1018;
constexpr int IDC_DEVICE_TX_LAMP = 1029;
constexpr int IDC_DEVICE_RX_LAMP = 1030;
constexpr int IDC_COUNTER_TX_LAMP = 1031;
constexpr int IDC_COUNTER_RX_LAMP = 1032;
constexpr int IDC_LINE_ABOVE_STATUS = 1136;
constexpr int IDC_LINE_BELOW_STATUS = 1137;

// Password dialog.
constexpr int IDC_PASSWORD_EDIT = 1001;
constexpr int IDC_PASSWORD_LABEL = 1023;
// About box.
constexpr int IDC_ABOUT_VERSION = 1030;
constexpr int IDC_ABOUT_NOTICE = 1031;
// Exchange monitor.
constexpr int IDC_MONITOR_EDIT = 1001;
// Tabbed exchange monitor (template 103) and its pages (template 149).
constexpr int IDD_IO_MONITOR_TABS = 103;
// 1002 is used three times: here, for the delete button of the device list and for the tabs of the
// reference-flow settings.
constexpr int IDC_MONITOR_TABS = 1002;
constexpr int IDD_IO_MONITOR_PAGE = 149;
constexpr int IDC_MONITOR_PAGE_EDIT = 1013;

// Device-list dialog and its node lists.
constexpr int IDC_COMM_TAB = 1017;
constexpr int IDC_COMM_FRAME = 1070;
constexpr int IDC_COMM_LINE = 1118;
constexpr int IDC_COMM_ADD = 1123;
constexpr int IDC_COMM_DELETE = 1002;
constexpr int IDC_COMM_UP = 1125;
constexpr int IDC_COMM_DOWN = 1126;
constexpr int IDC_COMM_PROPERTIES = 1127;
constexpr int IDC_OBJECT_LIST = 1005;
// Node properties dialog.
constexpr int IDC_OBJ_NAME = 1101;
constexpr int IDC_OBJ_NET_ADDRESS = 1119;
constexpr int IDC_OBJ_NOTE = 1007;
constexpr int IDC_OBJ_PROTOCOL = 1004;
constexpr int IDC_OBJ_ADDRESS = 1103;
constexpr int IDC_OBJ_COM_LABEL = 1013;
constexpr int IDC_OBJ_COM_PORT = 1006;
constexpr int IDC_OBJ_BAUD_LABEL = 1012;
constexpr int IDC_OBJ_BAUD = 1124;
constexpr int IDC_OBJ_USB_LIN = 1160;
constexpr int IDC_OBJ_PHONE_LABEL = 1121;
constexpr int IDC_OBJ_PHONE = 1122;
// 1123, 1125, 1126 and 1127 are also the add, up, down and properties controls of the device-list
// dialog. If one dialog is a child of the other, a recursive search from the outer one can return
// the wrong widget.
constexpr int IDC_OBJ_IP_LABEL = 1123;
constexpr int IDC_OBJ_IP_ADDRESS = 1120;
constexpr int IDC_OBJ_IP_PORT_LABEL = 1125;
constexpr int IDC_OBJ_IP_PORT = 1126;
constexpr int IDC_OBJ_IP_PROTOCOL_LABEL = 1127;
constexpr int IDC_OBJ_IP_PROTOCOL = 1008;
constexpr int IDC_OBJ_TIMEOUT = 1113;
constexpr int IDC_OBJ_RETRIES = 1114;
constexpr int IDC_OBJ_POLL_GROUP = 1128;
constexpr int IDC_OBJ_LINK_GROUP = 1129;
// Settings sheet: "Общие".
constexpr int IDC_TUNES_USE_LOG = 1037;
constexpr int IDC_TUNES_LOG_FOLDER = 1038;
constexpr int IDC_TUNES_BROWSE = 1039;
constexpr int IDC_TUNES_OVERWRITE_LOG = 1040;
constexpr int IDC_TUNES_LOG_REC_NUM = 1080;
constexpr int IDC_TUNES_FILTER_TYPE = 1077;
constexpr int IDC_TUNES_FILTER_ORDER = 1078;
constexpr int IDC_TUNES_PERIOD = 1061;
// "Эталонный расход".
constexpr int IDC_TUNES_FREQ_PRESENT = 1032;
// The three settings groups share no number among themselves; keep it so, since they belong to one
// sheet.
constexpr int IDC_TUNES_FREQ_TABS = 1002;
constexpr int IDC_TUNES_FREQ_IP = 1034;
constexpr int IDC_TUNES_FREQ_PORT = 1035;
constexpr int IDC_TUNES_FREQ_PROTOCOL = 1036;
constexpr int IDC_TUNES_FREQ_K = 1041;
constexpr int IDC_TUNES_FREQ_CHANEL = 1075;
constexpr int IDC_TUNES_MAX_DEVIATION = 1042;
constexpr int IDC_TUNES_MAX_AVERAGE = 1043;
constexpr int IDC_TUNES_FLOW_LO = 1047;
constexpr int IDC_TUNES_FLOW_HI = 1053;
// "Калибровки".
constexpr int IDC_TUNES_GOOD_POINTS = 1049;
constexpr int IDC_TUNES_ADC_LO = 1050;
constexpr int IDC_TUNES_ADC_HI = 1051;
constexpr int IDC_TUNES_ADC_ZERO = 1052;
constexpr int IDC_TUNES_KALIBR_PERIOD = 1054;
constexpr int IDC_TUNES_CRIT_ZERO = 1065;
constexpr int IDC_TUNES_CRIT_LO = 1066;
constexpr int IDC_TUNES_CRIT_HI = 1067;
constexpr int IDC_TUNES_AVERAGE_TYPE = 1079;

// These are the values Windows gives IDOK and IDCANCEL. Under those plain names the lines would
// not compile after windows.h, which defines them as macros.
constexpr int IDOK_BUTTON = 1;
constexpr int IDCANCEL_BUTTON = 2;

// Commands.
constexpr int ID_SYS_ABOUT = 16;
constexpr int ID_DEVICE_LIST = 32771;
constexpr int ID_ABOUT = 32772;
constexpr int ID_HELP = 32773;
constexpr int ID_SETTINGS = 32774;
constexpr int ID_RESET_ACCESS_LEVEL = 32775;
constexpr int ID_REFRESH = 32776;
constexpr int ID_VIEW_IO_MONITOR = 32777;
constexpr int ID_GRAPH_PROPERTIES = 32778;
constexpr int ID_KALIBR_ZERO = 32779;
constexpr int ID_KALIBR_HIGH = 32780;
constexpr int ID_KALIBR_LOW = 32781;
constexpr int ID_CONNECT = 32782;
constexpr int ID_DISCONNECT = 32783;
constexpr int ID_STOP_PROCESS = 32784;
constexpr int ID_KALIBR_EXECUTE = 32785;
constexpr int ID_ERASE_ARCHIVES = 32787;
constexpr int ID_EXTRA_SCREENS_ON = 32789;
constexpr int ID_EXTRA_SCREENS_OFF = 32790;
constexpr int ID_GRAPH_RESET = 32791;
constexpr int ID_VIEW_SET_REGISTERS = 32793;
// The same number as ID_VIEW_SET_REGISTERS, so one switch cannot have a case for both, and a
// lookup by number alone cannot tell the two commands apart.
constexpr int ID_MONITOR_CLEAR = 32793;
constexpr int ID_MONITOR_SAVE_AS = 32794;
constexpr int ID_TOOLBAR_SEPARATOR_1 = 32810;
constexpr int ID_TOOLBAR_SEPARATOR_2 = 32811;
constexpr int ID_TOOLBAR = 0xE800;

// Art (drawn in code, app/art.h).
constexpr int IDI_MAIN = 128;
constexpr int IDI_LAMP_LIT = 131;
constexpr int IDI_ERROR_NONE = 133;
constexpr int IDI_ERROR_SET = 135;
// 146 also lies among the passport's pictogram ids, 141 to 149. Those go through gPassportBitmap,
// so an icon id must not be passed there.
constexpr int IDI_LAMP_DARK = 146;
constexpr int IDR_HELP_FILE = 172;

// Dialog templates that name the section pages.
constexpr int IDD_DEVICE_INFO = 130;
// Equal to IDI_ERROR_NONE, which is an icon; numbers of templates and icons are separate sets and
// must not be mixed in one lookup.
constexpr int IDD_CURRENT = 133;

}  // namespace ids

// The name is the decimal form even for ids written in hexadecimal: 0xE800 becomes "59392".
inline QString gIdName(int id) { return QString::number(id); }
