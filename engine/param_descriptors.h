#pragma once

// The meter's parameters as the engine knows them: where each lies in the register image, how
// long it is, which function reads it and which access level the meter demands before a write.
// The table is built in and read-only; the device object applies the version rule to a copy of a
// row before every write.

#include "common/types.h"

// How a parameter's bytes read in the host-order register image.
namespace ParamValueType {
inline constexpr int kBlock = 0;
inline constexpr int kI2 = 2;
inline constexpr int kR4 = 4;
inline constexpr int kR8 = 5;
inline constexpr int kUI2 = 0x12;
inline constexpr int kUI4 = 0x13;
inline constexpr int kByteArray = 0x2011;
}  // namespace ParamValueType

// Bits of the meter's access level (register 200). A level suffices when its value is at least
// the required one; the missing bits choose the means that raise it.
namespace AccessLevel {
inline constexpr int kNone = 0;
inline constexpr int kPassword = 1;
inline constexpr int kKey = 2;
inline constexpr int kContact = 4;  // the "Доступ" contact on the meter
}  // namespace AccessLevel

struct ParamDescriptor {
  int m_Number;    // equals the row's index
  int m_Type;      // ParamValueType
  int m_Offset;    // byte offset in the register image, twice the first register
  int m_Length;    // bytes
  int m_Access;    // AccessLevel bits required to write it
  int m_Function;  // 3 holding or 4 input registers
  const char* m_Name;
};

inline constexpr int kParamDescriptorCount = 54;
// Not a row: an explicit register block held by the device object.
inline constexpr int kParamExplicitBlock = 54;
// Rows 0 to 4 are whole register blocks that contain the single parameters.
inline constexpr int kParamFirstSingleRow = 5;

// The parameters by number: the row of each in the table below.
namespace ParamNumber {
inline constexpr int kVersionStruct = 0;
inline constexpr int kReadOnlyStruct = 1;
inline constexpr int kButtonStruct = 2;
inline constexpr int kPasswordStruct = 3;
inline constexpr int kKeyStruct = 4;
inline constexpr int kAccessLevel = 5;
inline constexpr int kAuthorization = 6;
inline constexpr int kFlow = 7;
inline constexpr int kErrorCode = 8;
inline constexpr int kIntegralPlus = 9;
inline constexpr int kIntegralMinus = 10;
inline constexpr int kOperatingTime = 11;
inline constexpr int kAdcCode = 12;
inline constexpr int kErrorTime = 13;
inline constexpr int kBuildDate = 14;
inline constexpr int kCoefK = 15;
inline constexpr int kCoefB = 16;
inline constexpr int kDeviceType = 17;
inline constexpr int kFirmware = 18;
inline constexpr int kHardware = 19;
inline constexpr int kEndian = 20;
inline constexpr int kChecksum = 21;
inline constexpr int kFirmwareReal = 22;
inline constexpr int kStatus = 23;
inline constexpr int kQ1 = 24;
inline constexpr int kU1 = 25;
inline constexpr int kQ2 = 26;
inline constexpr int kU2 = 27;
inline constexpr int kZeroSetting = 28;
inline constexpr int kClockLimit = 29;
inline constexpr int kClockCorrection = 30;
inline constexpr int kComparatorF1 = 31;
inline constexpr int kComparatorF2 = 32;
inline constexpr int kNetAddress = 33;
inline constexpr int kOutputF1 = 34;
inline constexpr int kOutputF2 = 35;
inline constexpr int kPulseWeight = 36;
inline constexpr int kTest500Hz = 37;
inline constexpr int kDiameter = 38;
inline constexpr int kClass = 39;
inline constexpr int kMaxFlow = 40;
inline constexpr int kSerial = 41;
inline constexpr int kZone = 42;
inline constexpr int kClock = 43;
inline constexpr int kFilterType = 44;
inline constexpr int kFilterOrder = 45;
inline constexpr int kAdcSimulation = 46;
inline constexpr int kFlowSimulation = 47;
inline constexpr int kOutputSimulation = 48;
inline constexpr int kBoardId = 49;
inline constexpr int kServiceCommand = 50;
inline constexpr int kCoilCurrent = 51;
inline constexpr int kExtraScreens = 52;
inline constexpr int kPumpPeriod = 53;
// The coefficients from which firmware 3.12 on also asks for the electronic key.
inline constexpr int kCoefficientFirst = kQ1;
inline constexpr int kCoefficientLast = kZeroSetting;
}  // namespace ParamNumber

// The calibration points Q1, U1, Q2 and U2, from which the meter recomputes "Коэф.K" and "Коэф.b".
constexpr bool gIsCalibrationPoint(int number) { return number >= ParamNumber::kQ1 && number <= ParamNumber::kU2; }

// The firmware word from which coefficients 24 to 28 also need the electronic key.
inline constexpr WORD kFirmwareKeyForCoefficients = 0x30C;

inline constexpr const char* kTextParamNotFound = "Не найдено описание параметра с номером %d!";

// "reg" = first register; the offset is twice it. Rows 0 to 4 are the blocks read whole: "Version
// struct" holds 14 to 23, "R/O struct" 7 to 13, "Button struct" 24 to 27, "Password struct" 28 to 33,
// "Key struct" 34 to 49 and 53. 50 and 52 lie outside every block and are only written; 51 is read
// by itself.
inline constexpr ParamDescriptor gParamDescriptors[kParamDescriptorCount] = {
    {0, ParamValueType::kBlock, 2 * 0, 80, AccessLevel::kNone, 4, "Version struct"},
    {1, ParamValueType::kBlock, 2 * 100, 36, AccessLevel::kNone, 4, "R/O struct"},
    {2, ParamValueType::kBlock, 2 * 300, 80, AccessLevel::kNone, 3, "Button struct"},
    {3, ParamValueType::kBlock, 2 * 400, 82, AccessLevel::kNone, 3, "Password struct"},
    {4, ParamValueType::kBlock, 2 * 500, 320, AccessLevel::kNone, 3, "Key struct"},
    {5, ParamValueType::kUI2, 2 * 200, 2, AccessLevel::kNone, 3, "Уровень доступа"},
    {6, ParamValueType::kByteArray, 2 * 201, 16, AccessLevel::kNone, 3, "Авторизац."},
    {7, ParamValueType::kR4, 2 * 100, 4, AccessLevel::kNone, 4, "Расход"},
    {8, ParamValueType::kUI4, 2 * 102, 4, AccessLevel::kNone, 4, "Код ошибки"},
    {9, ParamValueType::kR8, 2 * 104, 8, AccessLevel::kNone, 4, "Интеграл+"},
    {10, ParamValueType::kR8, 2 * 108, 8, AccessLevel::kNone, 4, "Инерграл-"},
    {11, ParamValueType::kUI4, 2 * 112, 4, AccessLevel::kNone, 4, "Время нараб."},
    {12, ParamValueType::kR4, 2 * 114, 4, AccessLevel::kNone, 4, "Код АЦП"},
    {13, ParamValueType::kUI4, 2 * 116, 4, AccessLevel::kNone, 4, "Время нараб.при ош."},
    {14, ParamValueType::kByteArray, 2 * 20, 40, AccessLevel::kNone, 4, "Дата ПО"},
    {15, ParamValueType::kR4, 2 * 7, 4, AccessLevel::kNone, 4, "Коэф.K"},
    {16, ParamValueType::kUI4, 2 * 9, 4, AccessLevel::kNone, 4, "Коэф.b"},
    {17, ParamValueType::kUI2, 2 * 0, 2, AccessLevel::kNone, 4, "Тип прибора"},
    {18, ParamValueType::kUI2, 2 * 1, 2, AccessLevel::kNone, 4, "ПВ Х.Х"},
    {19, ParamValueType::kUI2, 2 * 2, 2, AccessLevel::kNone, 4, "АВ Х.Х"},
    {20, ParamValueType::kUI2, 2 * 3, 2, AccessLevel::kNone, 4, "Endian"},
    {21, ParamValueType::kUI2, 2 * 4, 2, AccessLevel::kNone, 4, "CRC"},
    {22, ParamValueType::kUI2, 2 * 5, 2, AccessLevel::kNone, 4, "ПВ Х.Х"},
    {23, ParamValueType::kUI2, 2 * 6, 2, AccessLevel::kNone, 4, "Status reg"},
    {24, ParamValueType::kR4, 2 * 300, 4, AccessLevel::kContact, 3, "Q1"},
    {25, ParamValueType::kR4, 2 * 310, 4, AccessLevel::kContact, 3, "U1"},
    {26, ParamValueType::kR4, 2 * 320, 4, AccessLevel::kContact, 3, "Q2"},
    {27, ParamValueType::kR4, 2 * 330, 4, AccessLevel::kContact, 3, "U2"},
    {28, ParamValueType::kR4, 2 * 400, 4, AccessLevel::kContact, 3, "Уст.нуля"},
    {29, ParamValueType::kUI2, 2 * 410, 2, AccessLevel::kPassword, 3, "Предел коррекции часов"},
    {30, ParamValueType::kI2, 2 * 411, 2, AccessLevel::kPassword, 3, "Коррекция часов"},
    {31, ParamValueType::kR4, 2 * 420, 4, AccessLevel::kPassword, 3, "Порог компаратора F1"},
    {32, ParamValueType::kR4, 2 * 430, 4, AccessLevel::kPassword, 3, "Порог компаратора F2"},
    {33, ParamValueType::kUI2, 2 * 440, 2, AccessLevel::kPassword, 3, "Сет.адрес"},
    {34, ParamValueType::kUI2, 2 * 500, 2, AccessLevel::kKey, 3, "Режим выхода F1"},
    {35, ParamValueType::kUI2, 2 * 510, 2, AccessLevel::kKey, 3, "Режим выхода F2"},
    {36, ParamValueType::kR4, 2 * 520, 4, AccessLevel::kKey, 3, "Вес имп."},
    {37, ParamValueType::kUI2, 2 * 530, 2, AccessLevel::kContact, 3, "Тест 500 Гц"},
    {38, ParamValueType::kUI2, 2 * 540, 2, AccessLevel::kContact | AccessLevel::kKey, 3, "ДУ"},
    {39, ParamValueType::kUI2, 2 * 550, 2, AccessLevel::kContact | AccessLevel::kKey, 3, "Класс"},
    {40, ParamValueType::kUI2, 2 * 560, 2, AccessLevel::kContact | AccessLevel::kKey, 3, "Макс.расход"},
    {41, ParamValueType::kUI4, 2 * 570, 4, AccessLevel::kContact | AccessLevel::kKey, 3, "Серийный номер"},
    {42, ParamValueType::kR4, 2 * 580, 4, AccessLevel::kKey, 3, "Порог чувствительности"},
    {43, ParamValueType::kByteArray, 2 * 590, 6, AccessLevel::kKey, 3, "Дата/время"},
    {44, ParamValueType::kUI2, 2 * 600, 2, AccessLevel::kKey, 3, "Тип фильтра"},
    {45, ParamValueType::kUI2, 2 * 610, 2, AccessLevel::kKey, 3, "Порядок фильтра"},
    {46, ParamValueType::kR4, 2 * 620, 4, AccessLevel::kContact | AccessLevel::kKey, 3, "Имит.АЦП"},
    {47, ParamValueType::kR4, 2 * 630, 4, AccessLevel::kContact | AccessLevel::kKey, 3, "Имит.расх."},
    {48, ParamValueType::kR4, 2 * 640, 4, AccessLevel::kContact | AccessLevel::kKey, 3, "Имит.вых."},
    {49, ParamValueType::kUI4, 2 * 650, 4, AccessLevel::kContact | AccessLevel::kKey, 3, "ID платы"},
    {50, ParamValueType::kUI4, 2 * 690, 4, AccessLevel::kContact | AccessLevel::kKey, 3, "Служ.команда"},
    {51, ParamValueType::kR4, 2 * 1000, 4, AccessLevel::kNone, 4, "Ток катушки"},
    {52, ParamValueType::kUI2, 2 * 670, 2, AccessLevel::kContact | AccessLevel::kKey, 3, "Доп.экраны"},
    {53, ParamValueType::kUI2, 2 * 544, 2, AccessLevel::kContact | AccessLevel::kKey, 3, "Период накачки"},
};

// The first register of a parameter, and how many registers it spans.
constexpr int gParamRegister(int number) { return gParamDescriptors[number].m_Offset / 2; }
constexpr int gParamRegisterCount(int number) { return (gParamDescriptors[number].m_Length + 1) / 2; }

// The meter's registers by the parameter that begins at each, and the ones inside a parameter
// that the program reads by name.
namespace ParamRegister {
inline constexpr int kVersionStruct = gParamRegister(ParamNumber::kVersionStruct);
inline constexpr int kReadOnlyStruct = gParamRegister(ParamNumber::kReadOnlyStruct);
inline constexpr int kButtonStruct = gParamRegister(ParamNumber::kButtonStruct);
inline constexpr int kPasswordStruct = gParamRegister(ParamNumber::kPasswordStruct);
inline constexpr int kKeyStruct = gParamRegister(ParamNumber::kKeyStruct);
inline constexpr int kAccessLevel = gParamRegister(ParamNumber::kAccessLevel);
inline constexpr int kAuthorization = gParamRegister(ParamNumber::kAuthorization);
// The 32-bit time stamp after the 16-byte authorization field, low word first.
inline constexpr int kAuthTime = kAuthorization + gParamRegisterCount(ParamNumber::kAuthorization);
inline constexpr int kFlow = gParamRegister(ParamNumber::kFlow);
inline constexpr int kErrorCode = gParamRegister(ParamNumber::kErrorCode);
inline constexpr int kIntegralPlus = gParamRegister(ParamNumber::kIntegralPlus);
inline constexpr int kIntegralMinus = gParamRegister(ParamNumber::kIntegralMinus);
inline constexpr int kOperatingTime = gParamRegister(ParamNumber::kOperatingTime);
inline constexpr int kAdcCode = gParamRegister(ParamNumber::kAdcCode);
inline constexpr int kErrorTime = gParamRegister(ParamNumber::kErrorTime);
inline constexpr int kBuildDate = gParamRegister(ParamNumber::kBuildDate);
inline constexpr int kCoefK = gParamRegister(ParamNumber::kCoefK);
inline constexpr int kCoefB = gParamRegister(ParamNumber::kCoefB);
inline constexpr int kDeviceType = gParamRegister(ParamNumber::kDeviceType);
inline constexpr int kFirmware = gParamRegister(ParamNumber::kFirmware);
inline constexpr int kHardware = gParamRegister(ParamNumber::kHardware);
inline constexpr int kEndian = gParamRegister(ParamNumber::kEndian);
inline constexpr int kChecksum = gParamRegister(ParamNumber::kChecksum);
inline constexpr int kFirmwareReal = gParamRegister(ParamNumber::kFirmwareReal);
inline constexpr int kStatus = gParamRegister(ParamNumber::kStatus);
inline constexpr int kQ1 = gParamRegister(ParamNumber::kQ1);
inline constexpr int kU1 = gParamRegister(ParamNumber::kU1);
inline constexpr int kQ2 = gParamRegister(ParamNumber::kQ2);
inline constexpr int kU2 = gParamRegister(ParamNumber::kU2);
inline constexpr int kZeroSetting = gParamRegister(ParamNumber::kZeroSetting);
inline constexpr int kClockLimit = gParamRegister(ParamNumber::kClockLimit);
inline constexpr int kClockCorrection = gParamRegister(ParamNumber::kClockCorrection);
inline constexpr int kComparatorF1 = gParamRegister(ParamNumber::kComparatorF1);
inline constexpr int kComparatorF2 = gParamRegister(ParamNumber::kComparatorF2);
inline constexpr int kNetAddress = gParamRegister(ParamNumber::kNetAddress);
inline constexpr int kOutputF1 = gParamRegister(ParamNumber::kOutputF1);
inline constexpr int kOutputF2 = gParamRegister(ParamNumber::kOutputF2);
inline constexpr int kPulseWeight = gParamRegister(ParamNumber::kPulseWeight);
inline constexpr int kTest500Hz = gParamRegister(ParamNumber::kTest500Hz);
inline constexpr int kDiameter = gParamRegister(ParamNumber::kDiameter);
inline constexpr int kClass = gParamRegister(ParamNumber::kClass);
inline constexpr int kMaxFlow = gParamRegister(ParamNumber::kMaxFlow);
inline constexpr int kSerial = gParamRegister(ParamNumber::kSerial);
inline constexpr int kZone = gParamRegister(ParamNumber::kZone);
inline constexpr int kClock = gParamRegister(ParamNumber::kClock);
inline constexpr int kFilterType = gParamRegister(ParamNumber::kFilterType);
inline constexpr int kFilterOrder = gParamRegister(ParamNumber::kFilterOrder);
inline constexpr int kAdcSimulation = gParamRegister(ParamNumber::kAdcSimulation);
inline constexpr int kFlowSimulation = gParamRegister(ParamNumber::kFlowSimulation);
inline constexpr int kOutputSimulation = gParamRegister(ParamNumber::kOutputSimulation);
inline constexpr int kBoardId = gParamRegister(ParamNumber::kBoardId);
inline constexpr int kServiceCommand = gParamRegister(ParamNumber::kServiceCommand);
inline constexpr int kCoilCurrent = gParamRegister(ParamNumber::kCoilCurrent);
inline constexpr int kExtraScreens = gParamRegister(ParamNumber::kExtraScreens);
inline constexpr int kPumpPeriod = gParamRegister(ParamNumber::kPumpPeriod);
}  // namespace ParamRegister

// Index of the row with this number; -1 when none.
int gFindParamDescriptor(int number);
// Index of the first single parameter (rows 0 to 4 skipped) whose first register is reg; -1 when none.
int gFindParamDescriptorByReg(WORD reg);
// Raises the access a copy of a row demands by what the meter's firmware requires.
void gApplyVersionRules(ParamDescriptor* copy, WORD firmware);
