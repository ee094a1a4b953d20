/*
 * Looks up rows of the parameter table by number or first register, and raises a row copy's
 * required access by firmware version.
 */
#include "engine/param_descriptors.h"

namespace {

constexpr int kNoRow = -1;

constexpr bool numbersMatchRows() {
  for (int i = 0; i < kParamDescriptorCount; ++i) {
    if (gParamDescriptors[i].m_Number != i) return false;
  }
  return true;
}
static_assert(numbersMatchRows(), "a parameter's number is its row");

}  // namespace

int gFindParamDescriptor(int number) {
  for (int i = 0; i < kParamDescriptorCount; ++i) {
    if (gParamDescriptors[i].m_Number == number) return i;
  }
  return kNoRow;
}

int gFindParamDescriptorByReg(WORD reg) {
  // Register 300 begins both row 2 and row 24; starting at row 5 yields 24.
  for (int i = kParamFirstSingleRow; i < kParamDescriptorCount; ++i) {
    if (gParamDescriptors[i].m_Offset / 2 == reg) return i;
  }
  return kNoRow;
}

void gApplyVersionRules(ParamDescriptor* copy, WORD firmware) {
  const bool coefficient =
      copy->m_Number >= ParamNumber::kCoefficientFirst && copy->m_Number <= ParamNumber::kCoefficientLast;
  // Q1 demands 4; from firmware 0x30C on this makes it 4 | 2 = 6.
  if (firmware >= kFirmwareKeyForCoefficients && coefficient) copy->m_Access |= AccessLevel::kKey;
}
