/*
 * Checks the Russian messages shown when a query to the meter fails, both after the last attempt
 * and on an unknown send code.
 */
#include "engine/query_texts.h"

#include <gtest/gtest.h>

// The reason named is the one every attempt shared; a mixture of faults names none of them.
TEST(QueryTexts, ExhaustedAttemptsNameTheCommonReason) {
  struct {
    int attempts, timeouts, checksumFailures;
    const char* text;
  } rows[] = {
      {3, 3, 0, "Прибор не отвечает на запросы. Выполнено 3 попыток!"},
      {2, 0, 2, "Несовпадение контрольной суммы ответа недопустимое число раз. Выполнено 2 попыток!"},
      {3, 2, 1, "Ошибка выполнения при попытке обращения к прибору. Выполнено 3 попыток!"},
      {4, 0, 0, "Ошибка выполнения при попытке обращения к прибору. Выполнено 4 попыток!"},
  };
  // A reason is named only when its count equals the attempts: two timeouts and one checksum
  // failure in three attempts give the general text, as do no counted faults at all.
  for (const auto& r : rows)
    EXPECT_EQ(gExhaustedAttemptsText(r.attempts, r.timeouts, r.checksumFailures), r.text)
        << r.attempts << " " << r.timeouts << " " << r.checksumFailures;
}

TEST(QueryTexts, UnknownSendFailureCarriesItsCode) {
  EXPECT_EQ(gSendQueryFailedText(-7), "Ошибка выполнения CHeatMeter::SendQueryTo (код -7)!");
}
