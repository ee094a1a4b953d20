/*
 * Drives a modem with AT commands over the owner's serial port, from finding its line speed to
 * hanging up. Most of the dialogue goes through Command, which sends with SendCommand, judges the
 * reply with WaitAnswer and repeats once after a time-out. Init chooses the opening by modem type;
 * for a GSM or user-defined modem SearchBaud comes first, because the commands that follow go out
 * at the speed it leaves on the port. Dial relies on the word answers that initialisation switches
 * on, and HangUp on the modem being back in command mode.
 */
#include "link/modem.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "common/str_format.h"
#include "link/comm_port_class.h"
#include "link/heat_meter.h"
#include "link/link_report.h"

namespace {

constexpr const char* kOk = "\r\nOK\r\n";
// The OK of a modem that answers with numeric result codes, as it may before ATV1.
constexpr const char* kOkNumeric = "0\r";
constexpr DWORD kSearchAnswerMs = 1000;
constexpr DWORD kShortCommandMs = 1500;
constexpr DWORD kUserInitMs = 2500;
constexpr auto kGuardTime = std::chrono::seconds(1);

// The speed search tries the configured speed first, then these.
constexpr int kSearchSpeeds[] = {9600, 115200, 19200, 2400, 1200, 38400, 4800, 14400, 56000, 57600};

constexpr const char* kTextSending = "Посылка команды: \"%s\"";
constexpr const char* kTextPurgeFailed = "Ошибка при очистке буферов СОМ порта (код %d)\r\n";
constexpr const char* kTextSendFailed = "Ошибка при передаче команды (код %d)\r\n";
constexpr const char* kTextAnswer = "Ответ получен: \"%s\"";
constexpr const char* kTextNoAnswer = "Ответ не получен";
constexpr const char* kTextOtherAnswer = "При выполнении возникла ошибка";
constexpr const char* kTextModemError = "Модем выдал сообщение об ошибке: \"%s\"";
constexpr const char* kTextModemErrorBox =
    "При выполнении команды \"%s\" возникла ошибка! Модем выдал сообщение \"%s\".\r\n"
    "Операция будет прекращена!";
constexpr const char* kTextSearching = "Поиск модема на скорости %d бит/сек.";
constexpr const char* kTextSetLineFailed = "Ошибка при установке параметров СОМ порта (код %d)";
constexpr const char* kTextNoModem =
    "Модем не отвечает! Проверьте правильность подключения модема и номер указанного СОМ-порта!";
constexpr const char* kTextStepTitle = "Команда %s";
constexpr const char* kTextStepNoAnswer =
    "От модема не был получен ответ на команду \"%s\".\r\nОперация будет прекращена!";
constexpr const char* kTextRunDone = "Операция завершена успешно!";
constexpr const char* kTextRunFailed = "Операция завершена НЕ успешно!";
constexpr const char* kTextInitGsm = "Инициализация модема (GSM модем)";
constexpr const char* kTextInitWired = "Инициализация модема (проводной модем)";
constexpr const char* kTextInitUser = "Инициализация модема командой %s (пользовательский тип модема)";
constexpr const char* kTextFailed = "Операция завершена не успешно!";
constexpr const char* kTextUserDone = "Операция успешно завершена!";
constexpr const char* kTextUnknownType =
    "Ошибка выполнения при инициализации модема (неизвестный тип модема)";
constexpr const char* kTextDialTitle = "Набор номера: %s";
constexpr const char* kTextBadPhone =
    "Номер телефона содержит недопустимые символы! Допустимы цифры и символы набора * # + , W P T ! @.";
constexpr const char* kTextCommandMode = "Перевод модема в командный режим\r\n";
constexpr const char* kTextHangUp = "Команда повесить трубку\r\n";

// The answers that name why a call failed, in the order they are looked for.
struct CallFailure {
  const char* answer;
  const char* text;
};
constexpr CallFailure kCallFailures[] = {
    {"BUSY", "Линия занята!"},
    {"NO DIALTONE", "Нет гудка в линии!"},
    {"NO CARRIER", "Нет несущей!"},
};

// A null text gives an empty string, so callers can pass an optional text straight to the log.
std::string withoutCrLf(const char* text) {
  std::string s;
  for (const char* p = text; p && *p; ++p)
    if (*p != '\r' && *p != '\n') s += *p;
  return s;
}

void addStep(std::vector<ModemStep>& steps, int kind, const char* text, const char* expect1,
             const char* expect2, int timeoutMs, int tries) {
  ModemStep step;
  step.m_Kind = kind;
  // The step's buffer starts zeroed and its last byte is not written, so a text longer than 39
  // characters is cut but still terminated.
  std::strncpy(step.m_Text, text, sizeof step.m_Text - 1);
  // Only the pointers are kept, so the expected answers must outlive the step; string constants
  // do.
  step.m_Expect1 = expect1;
  step.m_Expect2 = expect2;
  step.m_TimeoutMs = timeoutMs;
  step.m_Tries = tries;
  steps.push_back(step);
}

}  // namespace

std::string gDialString(const std::string& phone) {
  static constexpr const char* kDial = "0123456789*#+,WwPpTt!@ABCDabcd";
  static constexpr const char* kLayout = " -()";
  std::string dial;
  for (char c : phone) {
    // strchr also finds the terminating zero of its list, so a zero character in the number has to
    // be ruled out separately, here and in the next test. "8 (12) 34-5" becomes "812345", while
    // "812;5" is refused as a whole rather than shortened.
    if (std::strchr(kLayout, c) && c != '\0') continue;
    if (c == '\0' || !std::strchr(kDial, c)) return "";
    dial += c;
  }
  return dial;
}

CCommPortClass* CModem::Port() const { return m_pOwner ? m_pOwner->GetCommPort() : nullptr; }

// Hands the code back unchanged, so that a caller can report and return in one statement.
TransportResult CModem::Fail(const std::string& text, TransportResult code) {
  gLinkReport(m_pOwner, text, MB_ICONEXCLAMATION);
  return code;
}

TransportResult CModem::SendCommand(const char* text, int charDelayMs) {
  gLinkLog(m_pOwner, gFormat(kTextSending, withoutCrLf(text).c_str()));
  CCommPortClass* port = Port();
  // Clears both directions first: a late OK from an earlier command could otherwise pass for the
  // answer to this one. A missing port turns into kTrError here, so the port is known to exist
  // below.
  const TransportResult purged = port ? port->Purge(PURGE_TXCLEAR | PURGE_RXCLEAR) : kTrError;
  if (purged != kTrDone) return Fail(gFormat(kTextPurgeFailed, gResultCode(purged)), purged);
  const WORD len = static_cast<WORD>(std::strlen(text));
  TransportResult r = kTrDone;
  if (charDelayMs == 0) {
    r = port->WriteData(reinterpret_cast<const BYTE*>(text), len);
  } else {
    // Stops at the first character that fails. The pause also follows the last character, so the
    // whole text takes at least len times the delay.
    for (WORD i = 0; i < len && r == kTrDone; ++i) {
      r = port->WriteData(reinterpret_cast<const BYTE*>(text) + i, 1);
      std::this_thread::sleep_for(std::chrono::milliseconds(charDelayMs));
    }
  }
  if (r != kTrDone) return Fail(gFormat(kTextSendFailed, gResultCode(r)), r);
  return kTrDone;
}

TransportResult CModem::WaitAnswer(const char* echo, const char* expect1, const char* expect2,
                                   DWORD ms, char* out, std::size_t outSize) {
  CCommPortClass* port = Port();
  if (!port) return kTrError;
  char answer[kModemAnswerSize] = {};
  const TransportResult r = port->ReadModemAnswer(echo, expect1, expect2, ms, answer, sizeof answer);
  // Filled before the result is judged, so the caller also gets the text of a failed or partial
  // answer. strncpy leaves a full buffer unterminated, hence the explicit zero.
  if (out && outSize > 0) {
    std::strncpy(out, answer, outSize - 1);
    out[outSize - 1] = '\0';
  }
  const std::string shown = withoutCrLf(answer);
  switch (r) {
    case kTrDone:
      gLinkLog(m_pOwner, gFormat(kTextAnswer, shown.c_str()));
      return kTrDone;
    // A time-out goes only to the log, as Command and SearchBaud may still try again; RunSteps,
    // InitUserType and Dial report it when they give up.
    case kTrTimeout:
      gLinkLog(m_pOwner, kTextNoAnswer);
      return kTrTimeout;
    case kTrStopped:
      gLinkLog(m_pOwner, kTextWaitStopped);
      return kTrStopped;
    case kTrModemError:
      gLinkLog(m_pOwner, gFormat(kTextModemError, shown.c_str()));
      return Fail(gFormat(kTextModemErrorBox, withoutCrLf(echo).c_str(), shown.c_str()),
                  kTrModemError);
    // Both leave the switch for the common ending and come back as kTrError, so callers do not see
    // kTrIncomplete from here.
    case kTrIncomplete:
    case kTrError:
      break;
  }
  // Another complete answer than the one expected: named by what it says, where it says so.
  gLinkLog(m_pOwner, gFormat(kTextAnswer, shown.c_str()));
  const char* text = kTextOtherAnswer;
  // The first match wins. "BUSY" gets the busy-line text; an answer that names no known cause
  // keeps the general one.
  for (const auto& f : kCallFailures) {
    if (shown.find(f.answer) != std::string::npos) {
      text = f.text;
      break;
    }
  }
  return Fail(text, kTrError);
}

TransportResult CModem::Command(const std::string& title, DWORD ms, const char* text,
                                const char* expect1, const char* expect2, int charDelayMs) {
  if (!title.empty()) gLinkLog(m_pOwner, title);
  char answer[kModemAnswerSize];
  for (int round = 0; round < 2; ++round) {
    TransportResult r = SendCommand(text, charDelayMs);
    if (r != kTrDone) return r;
    r = WaitAnswer(text, expect1, expect2, ms, answer, sizeof answer);
    // Only silence is worth a second round; an answer, a stop or an error is final. The whole wait
    // can therefore reach twice ms.
    if (r != kTrTimeout) return r;
  }
  return kTrTimeout;
}

TransportResult CModem::SearchBaud() {
  const int first = m_pOwner ? m_pOwner->GetBaudRate() : 0;
  // The configured speed is left out of the rest of the list, so it is not tried twice. With 9600
  // configured there are 10 speeds of two 1000 ms attempts, about 20 seconds if nothing answers.
  std::vector<int> speeds{first};
  for (int s : kSearchSpeeds)
    if (s != first) speeds.push_back(s);
  char answer[kModemAnswerSize];
  for (std::size_t i = 0; i < speeds.size(); ++i) {
    // The configured speed is tried without setting the line, so the port must already be running
    // at it.
    if (i > 0) {
      CCommPortClass* port = Port();
      const TransportResult set = port ? port->SetCommParams(speeds[i], 8, ONESTOPBIT, NOPARITY) : kTrError;
      if (set != kTrDone) return Fail(gFormat(kTextSetLineFailed, gResultCode(set)), set);
    }
    gLinkLog(m_pOwner, gFormat(kTextSearching, speeds[i]));
    for (int attempt = 0; attempt < 2; ++attempt) {
      TransportResult r = SendCommand("AT\r", 0);
      if (r != kTrDone) return r;
      r = WaitAnswer("AT\r", kOk, kOkNumeric, kSearchAnswerMs, answer, sizeof answer);
      // Anything but a time-out ends the search. On success the port stays at the speed just
      // tried, which the later commands need.
      if (r != kTrTimeout) return r;
    }
  }
  return Fail(kTextNoModem, kTrTimeout);
}

void CModem::BuildSteps() {
  m_Steps.clear();
  if (!m_pOwner || m_pOwner->GetModemType() != ModemType::kGsm) return;
  addStep(m_Steps, kModemStepSearchBaud, "", nullptr, nullptr, 0, 0);
  // ATZ has to precede ATE0 and ATV1, since it resets the modem's settings and would undo them.
  addStep(m_Steps, kModemStepCommand, "ATZ\r", kOk, kOkNumeric, 1500, 3);
  addStep(m_Steps, kModemStepCommand, "ATE0\r", kOk, kOkNumeric, 1500, 2);
  // ATV1 switches the modem to word answers, so the numeric OK is not accepted here.
  addStep(m_Steps, kModemStepCommand, "ATV1\r", kOk, nullptr, 1500, 2);
}

TransportResult CModem::RunSteps() {
  TransportResult result = kTrDone;
  for (const ModemStep& step : m_Steps) {
    if (step.m_Kind == kModemStepSearchBaud) {
      result = SearchBaud();
    } else if (step.m_Kind == kModemStepCommand) {
      const std::string name = withoutCrLf(step.m_Text);
      for (int attempt = 1; attempt <= step.m_Tries; ++attempt) {
        // Command already sends twice, so the tries multiply: ATZ with 3 tries of 1500 ms can go
        // out 6 times and take 9 seconds.
        result = Command(gFormat(kTextStepTitle, name.c_str()), static_cast<DWORD>(step.m_TimeoutMs),
                         step.m_Text, step.m_Expect1, step.m_Expect2, 0);
        if (result != kTrTimeout) break;
        // Reported on the last try only. Other failures need no report here, because SendCommand
        // or WaitAnswer has already given one.
        if (attempt == step.m_Tries) Fail(gFormat(kTextStepNoAnswer, name.c_str()), kTrTimeout);
      }
    } else {
      result = kTrError;
    }
    // Later steps build on earlier ones, so the first failure ends the run.
    if (result != kTrDone) break;
  }
  gLinkLog(m_pOwner, result == kTrDone ? kTextRunDone : kTextRunFailed);
  return result;
}

TransportResult CModem::InitUserType() {
  // The owner is used unchecked: Init comes here only for a type that the owner itself gave.
  const std::string init = m_pOwner->GetModemInitString();
  const std::string title = gFormat(kTextInitUser, withoutCrLf(init.c_str()).c_str());
  gLinkLog(m_pOwner, title);
  TransportResult r = SearchBaud();
  const std::string initCommand = init + "\r";
  if (r == kTrDone) r = Command(title, kUserInitMs, initCommand.c_str(), kOk, kOkNumeric, 0);
  // A plain AT confirms that the modem still answers after the user's own string, before echo and
  // answer form are set.
  if (r == kTrDone) r = Command("", kShortCommandMs, "AT\r", kOk, kOkNumeric, 0);
  if (r == kTrDone) r = Command("", kShortCommandMs, "ATE0\r", kOk, nullptr, 0);
  if (r == kTrDone) r = Command("", kShortCommandMs, "ATV1\r", kOk, nullptr, 0);
  if (r != kTrDone) return Fail(kTextFailed, r);
  gLinkLog(m_pOwner, kTextUserDone);
  return kTrDone;
}

TransportResult CModem::Init() {
  BuildSteps();
  // Without an owner the type is -1, which ends in the unknown-type failure.
  const int type = m_pOwner ? m_pOwner->GetModemType() : -1;
  switch (type) {
    case ModemType::kGsm:
      gLinkLog(m_pOwner, kTextInitGsm);
      return RunSteps();
    case ModemType::kWired:
      gLinkLog(m_pOwner, kTextInitWired);
      return RunSteps();
    case ModemType::kUser:
      return InitUserType();
    default:
      return Fail(kTextUnknownType, kTrError);
  }
}

TransportResult CModem::Dial() {
  if (!m_pOwner) return kTrError;
  const std::string phone = m_pOwner->GetPhoneNumber();
  const std::string dial = gDialString(phone);
  // Covers an empty number as well as one with a refused character.
  if (dial.empty()) return Fail(kTextBadPhone, kTrError);
  const std::string text = std::string(m_pOwner->GetToneDial() ? "ATDT" : "ATDP") + dial + "\r";
  const DWORD ms = static_cast<DWORD>(m_pOwner->GetDialTimeout()) * 1000;
  // CONNECT has no numeric alternative, so the modem must be answering in words. A dial time-out
  // of 60 gives 60000 ms per round, and as Command repeats after silence, the number may be
  // dialled twice within 120 seconds. BUSY and the like end the call without a redial.
  const TransportResult r = Command(gFormat(kTextDialTitle, dial.c_str()), ms, text.c_str(), "CONNECT", nullptr, 0);
  if (r != kTrDone) return Fail(kTextFailed, r);
  return kTrDone;
}

TransportResult CModem::EnterCommandMode() {
  // A Hayes modem takes +++ as the escape only with silence before and after it; otherwise it
  // passes the characters on as data.
  std::this_thread::sleep_for(kGuardTime);
  // The escape carries no carriage return. If it goes unanswered, the 1500 ms that Command waits
  // also provide the silence its second round needs.
  const TransportResult r = Command(kTextCommandMode, kShortCommandMs, "+++", kOk, kOkNumeric, 0);
  std::this_thread::sleep_for(kGuardTime);
  return r;
}

// Needs the modem in command mode, so EnterCommandMode must come first during a call; in data mode
// ATH would be sent to the far end as data.
TransportResult CModem::HangUp() {
  return Command(kTextHangUp, kShortCommandMs, "ATH\r", kOk, kOkNumeric, 0);
}
