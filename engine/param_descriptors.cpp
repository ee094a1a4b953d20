#include "engine/param_descriptors.h"

namespace {

constexpr int kNoRow = -1;

}  // namespace

// "reg" = first register; the offset is twice it. Rows 0 to 4 are the blocks read whole: "Version
// struct" holds 14 to 23, "R/O struct" 7 to 13, "Button struct" 24 to 27, "Password struct" 28 to 33,
// "Key struct" 34 to 49 and 53. 50 and 52 lie outside every block and are only written; 51 is read
// by itself.
constexpr ParamDescriptor gParamDescriptors[kParamDescriptorCount] = {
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

namespace {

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
  for (int i = kParamFirstSingleRow; i < kParamDescriptorCount; ++i) {
    if (gParamDescriptors[i].m_Offset / 2 == reg) return i;
  }
  return kNoRow;
}

void gApplyVersionRules(ParamDescriptor* copy, WORD firmware) {
  const bool coefficient =
      copy->m_Number >= ParamNumber::kCoefficientFirst && copy->m_Number <= ParamNumber::kCoefficientLast;
  if (firmware >= kFirmwareKeyForCoefficients && coefficient) copy->m_Access |= AccessLevel::kKey;
}
