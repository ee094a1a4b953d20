#pragma once

// Display texts that several windows share: list headings, combo-box items and the calibration
// step texts. Where a table is indexed by a code, the code is the index.

// Scale choices of a graph, indexed by GraphScaleMode.
inline constexpr const char* gGraphScaleModeNames[4] = {
    "Авто от min до max",
    "Заданные пределы",
    "Среднее +-N%",
    "Ведомый",
};

// Headings of the debug page's parameter list.
inline constexpr const char* gParamListColumns[7] = {
    "№", "Название", "Адрес", "Тип", "Доступ", "Значение", "Лог",
};

// Type names in that list.
inline constexpr const char* gValueTypeNames[3] = {"float", "ulong", "slong"};

// Access column of that list: read-only, read-write.
inline constexpr const char* gAccessNames[2] = {"ro", "rw"};

// Indexed by the calibration step code KalibrStep.
inline constexpr const char* gKalibrStepTexts[14] = {
    "Старт калибровки",
    "Не нажата кнопка ДОСТУП",
    "Перекройте подачу воды",
    "Выполнение установки нуля",
    "Установка нуля выполнена",
    "Установите расход для калибровки верхней точки",
    "Установите расход для калибровки нижней точки",
    "Данные собраны",
    "Калибровка верх.точки завершена",
    "Калибровка нижн.точки завершена",
    "ВСЕ ЗНАЧЕНИЯ В ДОПУСКЕ",
    "Перекройте подачу воды(подстр.нуля)",
    "Выполнение подстройки нуля",
    "Подстройка нуля выполнена",
};

// Readings filter choices, indexed by the filter type.
inline constexpr const char* gFilterTypeNames[3] = {"Нет", "Тип 1 (усредн.)", "Тип 2 (сходящ.)"};

// Calibration averaging choices.
inline constexpr const char* gAveragingNames[2] = {"Среднее арифм.", "Отношения Q/U"};

// Headings of an event file's list.
inline constexpr const char* gEventListColumns[9] = {
    "№", "Время", "Нараб.", "Время вн.", "Событие", "Знач.ст.", "Знач.нов.", "ID ключа", "Ошибки",
};

// Headings of a value archive's list.
inline constexpr const char* gValueListColumns[10] = {
    "№",      "Время",          "Нараб.",     "Интеграл+",  "Интеграл-",
    "Ошибки", "Нараб. при ош.", "Расход min", "Расход max", "Сопр.воды(кОм)",
};

// Headings of the device list; the first is the Latin letter N, not the sign №.
inline constexpr const char* gNodeListColumns[5] = {"N", "Название", "Адрес", "СН", "Примечание"};

// Indexed by FrameProtocol 0 to 3. The pulse-counter and X-25 framings are chosen by the program,
// never by the user, so they have no name here.
inline constexpr const char* gProtocolNames[4] = {"Modbus RTU", "Modbus ASCII", "PPP", "Modbus TCP"};
