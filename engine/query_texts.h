#pragma once

// What the flow meter and the pulse counter log and show about the attempts of one query: both
// speak to the user with the same words.

#include <string>

inline constexpr const char* kTextInterruptedByUser = "Выполнение прервано пользователем!";
inline constexpr const char* kTextChecksumMismatch = "Не совпала контрольная сумма!";
inline constexpr const char* kTextReadDataFailed =
    "Ошибка выполнения при вызове m_TransmitChanel::ReadData!";

// The link's code of a failure it has no text for.
std::string gSendQueryFailedText(int code);

// Why every attempt of a query failed: all timed out, all had a bad checksum, or a mixture.
std::string gExhaustedAttemptsText(int attempts, int timeouts, int checksumFailures);
