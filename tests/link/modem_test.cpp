/*
 * Connects a channel in modem mode over a pseudo-terminal while a thread on the device side plays
 * the modem. Connect initialises the modem and dials; the thread cuts the incoming bytes into
 * commands, records them and sends back what the test's script returns. The tests compare those
 * commands with the expected dialogue, and the owner's logs and boxes with the expected texts. The
 * scripted modem has to exist before Connect is called, and its destructor ends the thread.
 */
#include "link/modem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "link/serial_speed.h"
#include "link/transmit_chanel.h"
#include "link_test_owner.h"
#include "pty_pair.h"

namespace {

// Given to both the pseudo-terminal pair and the channel, so that the two meet on the same port
// number.
constexpr int kCom = 51;

// A scripted Hayes modem on the device side of a pseudo-terminal: each command (up to CR, or
// "+++") goes to the script with the line speed the link has set, and the script's text is sent
// back; an empty text leaves the command unanswered.
class CScriptedModem {
 public:
  using Script = std::function<std::string(const std::string& command, int speed)>;

  // The thread starts in the constructor body, when the lock, the list and the stop flag it uses
  // already exist. The pair is held by reference and must outlive this object.
  CScriptedModem(const CPtyPair& pty, Script script) : m_Pty(pty), m_Script(std::move(script)) {
    m_Thread = std::thread([this] { Run(); });
  }
  ~CScriptedModem() {
    // Run looks at the flag between reads. The join has to come before the members go away, since
    // the thread still uses them.
    m_bStop = true;
    m_Thread.join();
  }
  std::vector<std::string> Commands() const {
    // Returns a copy made under the lock, because the thread may add a command at the same moment.
    std::lock_guard<std::mutex> g(m_Lock);
    return m_Commands;
  }
  int Count(const std::string& command) const {
    int n = 0;
    for (const auto& c : Commands()) n += c == command;
    return n;
  }
  // Looks every 10 ms and gives up with false after ms, by default one minute.
  bool WaitFor(const std::string& command, int ms = 60000) const {
    for (int waited = 0; waited < ms; waited += 10) {
      if (Count(command) > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  int LineSpeed() const {
    // Opened anew for each command, because the link may change the speed between two of them.
    // O_NOCTTY keeps the terminal from becoming the controlling one of the test process.
    const int fd = open(m_Pty.SlavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const int speed = fd >= 0 ? gGetLineSpeed(fd) : -1;
    if (fd >= 0) close(fd);
    return speed;
  }
  void Run() {
    // Keeps the start of a command that arrives in pieces until its end is there.
    std::string pending;
    while (!m_bStop) {
      std::vector<BYTE> got = m_Pty.Read(1, 20);
      pending.append(got.begin(), got.end());
      for (;;) {
        std::string command;
        const size_t cr = pending.find('\r');
        const size_t plus = pending.find("+++");
        // The escape sequence has no CR, so it is cut out by itself when it stands before the next
        // CR: "+++ATH\r" gives "+++" and then "ATH".
        if (plus != std::string::npos && (cr == std::string::npos || plus < cr)) {
          command = "+++";
          pending.erase(0, plus + 3);
        } else if (cr != std::string::npos) {
          command = pending.substr(0, cr);
          pending.erase(0, cr + 1);
        } else {
          break;
        }
        {
          std::lock_guard<std::mutex> g(m_Lock);
          // Recorded before the answer goes out, so once the link has its reply the command is
          // already in the list.
          m_Commands.push_back(command);
        }
        const std::string answer = m_Script(command, LineSpeed());
        if (!answer.empty()) m_Pty.Write(answer);
      }
    }
  }

  const CPtyPair& m_Pty;
  Script m_Script;
  mutable std::mutex m_Lock;
  std::vector<std::string> m_Commands;
  std::atomic<bool> m_bStop{false};
  std::thread m_Thread;
};

std::string okTo(const std::string&, int) { return "\r\nOK\r\n"; }

class ModemTest : public ::testing::Test {
 protected:
  // The protocol is set so that the tests can check that it is still Modbus TCP after a connect,
  // whether that succeeded or failed.
  void SetUp() override {
    ASSERT_TRUE(m_Pty.Ok());
    m_Channel.m_Kind = ChannelKind::kModem;
    m_Channel.m_ComPort = kCom;
    m_Channel.m_BaudRate = 9600;
    m_Channel.m_Phone = "1234";
    m_Channel.m_Protocol = FrameProtocol::kModbusTcp;
  }
  // Answers OK to everything but the dial, which gets dialAnswer.
  static CScriptedModem::Script Dialling(std::string dialAnswer) {
    // rfind with position 0 tests for a prefix, so both ATDT and ATDP count as a dial. The answer
    // is captured by value because the script outlives this call.
    return [dialAnswer](const std::string& c, int) {
      return c.rfind("ATD", 0) == 0 ? dialAnswer : std::string("\r\nOK\r\n");
    };
  }
  // A failed connect has to leave the port closed, the modem flags cleared and the protocol as it
  // was set.
  void ExpectClosedAfterFailure() {
    EXPECT_EQ(m_Channel.m_CommPort.m_hComm, -1);
    EXPECT_EQ(m_Channel.m_bModemConnected, 0);
    EXPECT_EQ(m_Channel.m_Protocol, FrameProtocol::kModbusTcp);
    EXPECT_EQ(m_Channel.m_CommPort.m_bModemMode, 0);
  }

  CPtyPair m_Pty{kCom};
  CTransmitChanel m_Channel;
  CLinkTestOwner m_Owner{&m_Channel};
};

// Five commands lead to the connection; hanging up adds "+++" and ATH, which makes seven.
TEST_F(ModemTest, GsmModemIsInitialisedDialledAndHungUp) {
  CScriptedModem modem(m_Pty, Dialling("\r\nCONNECT 9600\r\n"));
  ASSERT_TRUE(m_Channel.Connect());
  EXPECT_EQ(m_Channel.m_bModemConnected, 1);
  EXPECT_EQ(m_Channel.m_Protocol, FrameProtocol::kModbusTcp);
  EXPECT_EQ(modem.Commands(), (std::vector<std::string>{"AT", "ATZ", "ATE0", "ATV1", "ATDT1234"}));
  EXPECT_TRUE(m_Owner.Logged("Инициализация модема (GSM модем)"));
  EXPECT_TRUE(m_Owner.Logged("Операция завершена успешно!"));
  EXPECT_TRUE(m_Owner.Logged("Набор номера: 1234"));
  EXPECT_TRUE(m_Owner.m_Boxes.empty());

  m_Channel.Disconnect();
  EXPECT_EQ(modem.Commands().size(), 7u);
  EXPECT_EQ(modem.Count("+++"), 1);
  EXPECT_EQ(modem.Count("ATH"), 1);
  EXPECT_TRUE(m_Owner.Logged("Команда повесить трубку\r\n"));
  EXPECT_EQ(m_Channel.m_CommPort.m_hComm, -1);
}

// The dial is the sole command sent: this modem type gets no setup commands, though the log line
// about initialisation still appears. Tone dialling switched off turns ATDT into ATDP.
TEST_F(ModemTest, PulseDialAndWiredModemWithoutInitialisation) {
  m_Channel.m_ModemType = ModemType::kWired;
  m_Channel.m_bToneDial = 0;
  CScriptedModem modem(m_Pty, Dialling("\r\nCONNECT\r\n"));
  ASSERT_TRUE(m_Channel.Connect());
  EXPECT_EQ(modem.Commands(), (std::vector<std::string>{"ATDP1234"}));
  EXPECT_TRUE(m_Owner.Logged("Инициализация модема (проводной модем)"));
}

// The script is silent at other speeds than 19200, so the search starts at the configured 9600 and
// moves on. The last check reads the speed from the open port, which shows that the one found was
// kept.
TEST_F(ModemTest, SpeedSearchTriesEachSpeedTwiceAndKeepsTheOneThatAnswers) {
  CScriptedModem modem(m_Pty, [](const std::string& c, int speed) {
    if (speed != 19200) return std::string();
    return c.rfind("ATD", 0) == 0 ? std::string("\r\nCONNECT\r\n") : std::string("\r\nOK\r\n");
  });
  ASSERT_TRUE(m_Channel.Connect());
  const auto commands = modem.Commands();
  ASSERT_GE(commands.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 5),
            std::vector<std::string>(5, "AT"));
  EXPECT_TRUE(m_Owner.Logged("Поиск модема на скорости 9600 бит/сек."));
  EXPECT_TRUE(m_Owner.Logged("Поиск модема на скорости 115200 бит/сек."));
  EXPECT_TRUE(m_Owner.Logged("Поиск модема на скорости 19200 бит/сек."));
  EXPECT_EQ(gGetLineSpeed(m_Channel.m_CommPort.m_hComm), 19200);
}

TEST_F(ModemTest, DialFailuresNameTheirCause) {
  struct {
    const char* answer;
    TransportResult code;
    const char* text;
  } rows[] = {
      {"\r\nBUSY\r\n", kTrError, "Линия занята!"},
      {"\r\nNO CARRIER\r\n", kTrError, "Нет несущей!"},
      {"\r\nNO DIALTONE\r\n", kTrError, "Нет гудка в линии!"},
      {"\r\nRING\r\n", kTrError, "При выполнении возникла ошибка"},
      {"\r\nERROR\r\n", kTrModemError,
       "При выполнении команды \"ATDT1234\" возникла ошибка! Модем выдал сообщение \"ERROR\".\r\n"
       "Операция будет прекращена!"},
  };
  for (const auto& r : rows) {
    m_Owner.m_Boxes.clear();
    // A new modem for each row starts with an empty command list, and its thread has ended before
    // the next row begins.
    CScriptedModem modem(m_Pty, Dialling(r.answer));
    EXPECT_FALSE(m_Channel.Connect()) << r.answer;
    // The first box names the cause, the second reports that the whole operation failed.
    ASSERT_EQ(m_Owner.m_Boxes.size(), 2u) << r.answer;
    EXPECT_EQ(m_Owner.m_Boxes[0].text, r.text);
    EXPECT_EQ(m_Owner.m_Boxes[0].type, MB_ICONEXCLAMATION);
    EXPECT_EQ(m_Owner.m_Boxes[1].text, "Операция завершена не успешно!");
    ExpectClosedAfterFailure();
  }
}

// AT is answered and ATZ is not, so the modem is found but its setup stalls. After the sixth ATZ
// the sequence ends and ATE0 is not sent.
TEST_F(ModemTest, ModemThatNeverAnswersAtzIsGivenUpAfterSixTries) {
  CScriptedModem modem(m_Pty, [](const std::string& c, int) {
    return c == "ATZ" ? std::string() : std::string("\r\nOK\r\n");
  });
  EXPECT_FALSE(m_Channel.Connect());
  EXPECT_EQ(modem.Count("ATZ"), 6);
  EXPECT_EQ(modem.Count("ATE0"), 0);
  EXPECT_TRUE(m_Owner.Shown("От модема не был получен ответ на команду \"ATZ\".\r\nОперация будет прекращена!"));
  EXPECT_TRUE(m_Owner.Logged("Операция завершена НЕ успешно!"));
  ExpectClosedAfterFailure();
}

// The error text has to name the user's own command, and the number must not be dialled after it.
TEST_F(ModemTest, UserInitialisationStringAnsweredWithError) {
  m_Channel.m_ModemType = ModemType::kUser;
  m_Channel.m_InitString = "AT&F";
  CScriptedModem modem(m_Pty, [](const std::string& c, int) {
    return c == "AT&F" ? std::string("\r\nERROR\r\n") : std::string("\r\nOK\r\n");
  });
  EXPECT_FALSE(m_Channel.Connect());
  EXPECT_TRUE(m_Owner.Logged("Инициализация модема командой AT&F (пользовательский тип модема)"));
  EXPECT_TRUE(m_Owner.Logged("Модем выдал сообщение об ошибке: \"ERROR\""));
  EXPECT_TRUE(m_Owner.Shown("При выполнении команды \"AT&F\" возникла ошибка! Модем выдал сообщение "
                            "\"ERROR\".\r\nОперация будет прекращена!"));
  EXPECT_TRUE(m_Owner.Shown("Операция завершена не успешно!"));
  EXPECT_EQ(modem.Count("ATDT1234"), 0);
}

TEST_F(ModemTest, UserModemTypeRunsItsStringThenTheStandardCommands) {
  m_Channel.m_ModemType = ModemType::kUser;
  m_Channel.m_InitString = "AT+CBST=7,0,1";
  CScriptedModem modem(m_Pty, Dialling("\r\nCONNECT\r\n"));
  ASSERT_TRUE(m_Channel.Connect());
  // No ATZ is sent here, unlike for the GSM type: it would reset the modem and undo what the
  // user's string had set.
  EXPECT_EQ(modem.Commands(), (std::vector<std::string>{"AT", "AT+CBST=7,0,1", "AT", "ATE0", "ATV1",
                                                        "ATDT1234"}));
  EXPECT_TRUE(m_Owner.Logged("Операция успешно завершена!"));
}

TEST_F(ModemTest, UnknownModemTypeIsRefused) {
  m_Channel.m_ModemType = 7;
  CScriptedModem modem(m_Pty, okTo);
  EXPECT_FALSE(m_Channel.Connect());
  EXPECT_TRUE(m_Owner.Shown("Ошибка выполнения при инициализации модема (неизвестный тип модема)"));
  EXPECT_TRUE(modem.Commands().empty());
}

// A CR inside the number would end the dial command and start another one. Setup commands may
// still go out, so the check is just that none begins with ATD.
TEST_F(ModemTest, PhoneNumberWithMoreThanDialCharactersIsNotDialled) {
  for (const char* phone : {"123;ATZ", "12\rATH", "+7 999 AT&F", ""}) {
    m_Owner.m_Boxes.clear();
    m_Channel.m_Phone = phone;
    CScriptedModem modem(m_Pty, Dialling("\r\nCONNECT\r\n"));
    EXPECT_FALSE(m_Channel.Connect()) << phone;
    for (const auto& c : modem.Commands()) EXPECT_NE(c.rfind("ATD", 0), 0u) << c;
    ASSERT_FALSE(m_Owner.m_Boxes.empty());
    EXPECT_NE(m_Owner.m_Boxes[0].text.find("Номер телефона"), std::string::npos);
    ExpectClosedAfterFailure();
  }
}

// Spaces, brackets and hyphens are dropped, while digits, +, *, #, commas and the letters W, T and
// P stay. One other character empties the whole result: "123;" gives "" and not "123". A number
// made of layout alone ends up empty too.
TEST(DialString, KeepsDialCharactersAndDropsLayout) {
  struct {
    const char* phone;
    const char* dial;
  } rows[] = {
      {"8 (495) 123-45-67", "84951234567"}, {"+79991234567", "+79991234567"},
      {"*99#", "*99#"},                     {"0W123,,45", "0W123,,45"},
      {"T123P456", "T123P456"},             {"123;", ""},
      {"12\r\nATZ", ""},                    {"12&", ""},
      {"", ""},                             {" - ", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(gDialString(r.phone), r.dial) << r.phone;
}

TEST_F(ModemTest, StopDuringTheDialEndsTheConnect) {
  m_Channel.m_DialTimeout = 600;
  CScriptedModem modem(m_Pty, Dialling(""));
  // Waits until the dial is on the wire, so the interrupt falls into the wait for its answer,
  // which the script leaves open. If the dial does not come, WaitFor gives up and the interrupt is
  // sent all the same.
  std::thread stopper([&] {
    modem.WaitFor("ATDT1234");
    m_Owner.Interrupt();
  });
  EXPECT_FALSE(m_Channel.Connect());
  stopper.join();
  EXPECT_TRUE(m_Owner.Logged("Процесс ожидания прерван пользователем"));
  ExpectClosedAfterFailure();
}

}  // namespace
