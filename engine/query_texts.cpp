/*
 * Words the failure messages of a query, choosing by whether one kind of failure accounts for
 * every attempt.
 */
#include "engine/query_texts.h"

#include "common/str_format.h"

std::string gSendQueryFailedText(int code) {
  return gFormat("Ошибка выполнения CHeatMeter::SendQueryTo (код %d)!", code);
}

std::string gExhaustedAttemptsText(int attempts, int timeouts, int checksumFailures) {
  if (timeouts == attempts)
    return gFormat("Прибор не отвечает на запросы. Выполнено %d попыток!", attempts);
  if (checksumFailures == attempts)
    return gFormat(
        "Несовпадение контрольной суммы ответа недопустимое число раз. Выполнено %d попыток!",
        attempts);
  // Reached by a mixture, such as 2 timeouts and 1 bad checksum in 3 attempts.
  return gFormat("Ошибка выполнения при попытке обращения к прибору. Выполнено %d попыток!",
                 attempts);
}
