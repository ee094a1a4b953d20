/*
 * Numbers by which the dialog's widgets are named and found. The name, date and today ids of the
 * four people do not follow one pattern, so they cannot be computed from a row number.
 */
#pragma once

// Control ids of the passport print dialog; each widget carries its id as objectName (gIdName).

inline constexpr int IDD_PASSPORT_PRINT = 104;
// The 20 places take 1006 to 1025, so no other control of this dialog may use a number in that
// range.
inline constexpr int IDC_PASSPORT_PLACE_FIRST = 1006;  // place i is 1005 + i
inline constexpr int IDC_PASSPORT_SET_COMBO = 1149;
inline constexpr int IDC_PASSPORT_QC_NAME = 1050;
inline constexpr int IDC_PASSPORT_QC_DATE = 1041;
inline constexpr int IDC_PASSPORT_QC_TODAY = 1042;
inline constexpr int IDC_PASSPORT_EXECUTOR_NAME = 1051;
inline constexpr int IDC_PASSPORT_EXECUTOR_DATE = 1044;
inline constexpr int IDC_PASSPORT_EXECUTOR_TODAY = 1045;
inline constexpr int IDC_PASSPORT_VERIFIER_NAME = 1055;
inline constexpr int IDC_PASSPORT_VERIFICATION_DATE = 1053;
inline constexpr int IDC_PASSPORT_VERIFIER_TODAY = 1054;
inline constexpr int IDC_PASSPORT_PACKER_NAME = 1052;
inline constexpr int IDC_PASSPORT_PACKING_DATE = 1047;
inline constexpr int IDC_PASSPORT_PACKER_TODAY = 1048;
inline constexpr int IDC_PASSPORT_DB_STATUS_LABEL = 1058;
inline constexpr int IDC_PASSPORT_DB_STATUS = 1057;
inline constexpr int IDC_PASSPORT_PROTOCOL_LABEL = 1159;
inline constexpr int IDC_PASSPORT_PROTOCOL = 1056;
inline constexpr int IDC_PASSPORT_PRINT = 1;  // IDOK
