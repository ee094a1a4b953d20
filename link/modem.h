#pragma once

// The Hayes AT dialogue with a modem on the serial port of a modem channel: find the speed at
// which it answers, initialise it by modem type, dial and wait for CONNECT, and at the end return
// it to command mode and hang up. It talks through the owner's serial port and takes its
// settings from the owner.

#include <cstddef>
#include <string>
#include <vector>

#include "common/types.h"
#include "link/transport_result.h"

class CCommPortClass;
class CHeatMeter;

namespace ModemType {
inline constexpr int kGsm = 0;
inline constexpr int kWired = 1;
inline constexpr int kUser = 2;
}  // namespace ModemType

constexpr int kModemStepSearchBaud = 0;
constexpr int kModemStepCommand = 2;

struct ModemStep {
  int m_Kind = kModemStepCommand;
  char m_Text[40] = {};
  const char* m_Expect1 = nullptr;
  const char* m_Expect2 = nullptr;
  int m_TimeoutMs = 0;
  int m_Tries = 0;
};

// Every caller of the dialogue collects an answer in a buffer of this size.
constexpr std::size_t kModemAnswerSize = 1000;

class CModem {
 public:
  explicit CModem(CHeatMeter* owner) : m_pOwner(owner) {}
  virtual ~CModem() = default;

  TransportResult SendCommand(const char* text, int charDelayMs);
  TransportResult WaitAnswer(const char* echo, const char* expect1, const char* expect2, DWORD ms,
                             char* out, std::size_t outSize);
  TransportResult Command(const std::string& title, DWORD ms, const char* text,
                          const char* expect1, const char* expect2, int charDelayMs);
  TransportResult SearchBaud();
  void BuildSteps();
  TransportResult RunSteps();
  TransportResult Init();
  TransportResult Dial();
  TransportResult EnterCommandMode();
  TransportResult HangUp();

  CHeatMeter* m_pOwner;
  std::vector<ModemStep> m_Steps;

 private:
  CCommPortClass* Port() const;
  TransportResult InitUserType();
  TransportResult Fail(const std::string& text, TransportResult code);
};

// The dial string of a telephone number: digits and the dial characters * # + , W P T ! @ and
// A to D; blanks, hyphens and brackets that people write into numbers are dropped. Anything else
// refuses the number (empty result), since the number must not carry modem commands.
std::string gDialString(const std::string& phone);
