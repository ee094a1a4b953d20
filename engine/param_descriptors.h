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

// Parameter numbers the engine names in its procedures.
namespace ParamNumber {
inline constexpr int kVersionStruct = 0;
inline constexpr int kReadOnlyStruct = 1;
inline constexpr int kButtonStruct = 2;
inline constexpr int kPasswordStruct = 3;
inline constexpr int kKeyStruct = 4;
inline constexpr int kAccessLevel = 5;
inline constexpr int kAuthorization = 6;
inline constexpr int kFlow = 7;
inline constexpr int kFirmware = 18;
inline constexpr int kCoefficientFirst = 24;
inline constexpr int kCoefficientLast = 28;
inline constexpr int kNetAddress = 33;
inline constexpr int kServiceCommand = 50;
inline constexpr int kCoilCurrent = 51;
}  // namespace ParamNumber

// The firmware word from which coefficients 24 to 28 also need the electronic key.
inline constexpr WORD kFirmwareKeyForCoefficients = 0x30C;

inline constexpr const char* kTextParamNotFound = "Не найдено описание параметра с номером %d!";

extern const ParamDescriptor gParamDescriptors[kParamDescriptorCount];

// Index of the row with this number; -1 when none.
int gFindParamDescriptor(int number);
// Index of the first single parameter (rows 0 to 4 skipped) whose first register is reg; -1 when none.
int gFindParamDescriptorByReg(WORD reg);
// Raises the access a copy of a row demands by what the meter's firmware requires.
void gApplyVersionRules(ParamDescriptor* copy, WORD firmware);
