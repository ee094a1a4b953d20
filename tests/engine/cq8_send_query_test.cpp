// Every answer the engine takes belongs to the request it sent: a meter that answers late, or an
// answer still on its way when a process pre-empts the readings poll, never hands a later request
// the data of an earlier one; and a meter that stays silent costs its attempts' time-outs and no
// more. Through the engine's own processes against the meter simulator.

#include "engine/cq8.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/str_format.h"
#include "engine/engine_fixture.h"
#include "link/com_port_map.h"
#include "link/ip_channel.h"
#include "tools/meter-sim/meter_sim.h"

namespace {

constexpr int kTestComPort = 23;
constexpr const char* kPollStopped = "Выполнение прервано пользователем!";
constexpr const char* kReadingVersion = "Чтение версии";
constexpr const char* kReadingRecord2 = "Чтение записи 2";

// How the meter is reached.
struct Line {
  const char* name;
  SimChannel channel;
  SimFraming framing;
  FrameProtocol protocol;
};

constexpr Line kSerialRtu{"serial RTU", SimChannel::Serial, SimFraming::Rtu, FrameProtocol::kModbusRtu};
constexpr Line kSerialAscii{"serial ASCII", SimChannel::Serial, SimFraming::Ascii, FrameProtocol::kModbusAscii};
constexpr Line kModemRtu{"modem RTU", SimChannel::Modem, SimFraming::Rtu, FrameProtocol::kModbusRtu};
constexpr Line kUdpRtu{"UDP RTU", SimChannel::Udp, SimFraming::Rtu, FrameProtocol::kModbusRtu};
constexpr Line kTcpModbus{"Modbus TCP", SimChannel::Tcp, SimFraming::ModbusTcp, FrameProtocol::kModbusTcp};
constexpr Line kTcpRtu{"TCP RTU", SimChannel::Tcp, SimFraming::Rtu, FrameProtocol::kModbusRtu};

// A value archive whose records all differ, so that one record's data in another's place shows.
SimFile distinctRecords(int count) {
  SimFile f{2, 1, 64, {}};
  for (int j = 0; j < count; ++j) {
    std::vector<BYTE> record(64);
    for (int i = 0; i < 64; ++i) record[i] = static_cast<BYTE>(j * 64 + i);
    f.records.push_back(record);
  }
  return f;
}

std::vector<BYTE> joined(const SimFile& f) {
  std::vector<BYTE> all;
  for (const auto& r : f.records) all.insert(all.end(), r.begin(), r.end());
  return all;
}

class SendQueryTest : public EngineFixture {
 protected:
  void Start(const Line& line, BYTE attempts, WORD timeoutS) {
    CTransmitChanel* ch = m_pQ8->GetTransmitChanel();
    switch (line.channel) {
      case SimChannel::Serial:
      case SimChannel::Modem: {
        const bool modem = line.channel == SimChannel::Modem;
        ASSERT_TRUE(modem ? m_Sim.StartModem("", line.framing) : m_Sim.StartSerial("", line.framing))
            << m_Sim.LastError();
        gSetComPortPath(kTestComPort, m_Sim.DevicePath());
        ch->m_Kind = modem ? ChannelKind::kModem : ChannelKind::kDirect;
        ch->m_Protocol = line.protocol;
        ch->m_ComPort = kTestComPort;
        ch->m_BaudRate = 115200;
        ch->m_ByteSize = 8;
        ch->m_Phone = "5551234";
        break;
      }
      case SimChannel::Udp:
        ASSERT_TRUE(m_Sim.StartUdp("127.0.0.1", 0, line.framing)) << m_Sim.LastError();
        PointChannelAt(ch, false, line.protocol, "127.0.0.1", m_Sim.Port());
        break;
      default:
        ASSERT_TRUE(m_Sim.StartTcp("127.0.0.1", 0, line.framing)) << m_Sim.LastError();
        PointChannelAt(ch, true, line.protocol, "127.0.0.1", m_Sim.Port());
        break;
    }
    ch->m_Attempts = attempts;
    ch->m_AnswerTimeout = timeoutS;
    m_pQ8->SetNetAddress(m_Sim.Address());
    ASSERT_TRUE(m_pQ8->Init(&m_Wnd, 0, m_LogDir));
  }

  // Index of the first monitor line from `from` on that contains the text, or -1.
  int MonitorLine(const std::string& part, int from = 0) {
    const auto lines = m_Wnd.Monitor();
    for (size_t i = static_cast<size_t>(from); i < lines.size(); ++i)
      if (lines[i].find(part) != std::string::npos) return static_cast<int>(i);
    return -1;
  }

  std::vector<BYTE> FileRead() {
    auto buffer = m_pQ8->GetFileBuffer();
    return buffer ? buffer->bytes : std::vector<BYTE>{};
  }

  // Connected, the poll's next read held by the meter, and a file read queued that pre-empts the
  // poll; before: the count of process texts until then.
  void PreemptAHeldPoll(size_t* before) {
    ASSERT_EQ(Connect(), kOk);
    ASSERT_TRUE(m_Wnd.WaitFor([&] { return m_Wnd.NewSamples() >= 1; }));
    m_Sim.AddFault({SimFaultKind::HeldAnswer, 1, 0, 0x04});
    ASSERT_TRUE(m_Sim.WaitForHeldAnswer(60000));
    *before = m_Wnd.ProcessTexts().size();
    m_pQ8->StartProcess(ProcessRequest::ReadFile(0), nullptr);
  }

  void ExpectNoBox() {
    for (const RecordedBox& b : m_Wnd.Boxes()) ADD_FAILURE() << "box: " << b.text;
  }
};

std::string lineName(const ::testing::TestParamInfo<Line>& info) {
  std::string name;
  for (const char* c = info.param.name; *c; ++c)
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  return name;
}

class LateAnswerTest : public SendQueryTest, public ::testing::WithParamInterface<Line> {};

// The meter answers one record's request after the answer time-out, then answers promptly: the
// late answer costs one retry, and every record of the file is its own.
TEST_P(LateAnswerTest, NeverShiftsALaterRecord) {
  const SimFile file = distinctRecords(5);
  m_Sim.SetFiles({file});
  Start(GetParam(), 3, 1);
  ASSERT_EQ(Connect(), kOk);
  m_Sim.AddFault({SimFaultKind::LateAnswer, 1, 1500, 0x14});
  EXPECT_EQ(Run(ProcessRequest::ReadFile(0)), kOk);
  EXPECT_EQ(FileRead(), joined(file));
  EXPECT_TRUE(m_Wnd.MonitorHas("Повтор 1"));
  ExpectNoBox();
}

INSTANTIATE_TEST_SUITE_P(Lines, LateAnswerTest, ::testing::Values(kSerialRtu, kSerialAscii, kUdpRtu), lineName);

class PreemptedPollTest : public SendQueryTest, public ::testing::WithParamInterface<Line> {};

// A process pre-empts the readings poll while the meter still holds the poll's answer; that answer
// comes after all and is never taken for the process's own request. Over TCP it is let go once the
// new request went out; over UDP, where an RTU answer tells nothing of its request, the new request
// waits until the held answer has come and gone.
TEST_P(PreemptedPollTest, HeldAnswerIsNeverTakenForTheNextRequest) {
  const Line& line = GetParam();
  const SimFile file = distinctRecords(3);
  m_Sim.SetFiles({file});
  // Only the release ends the held exchange.
  Start(line, 2, 60);
  size_t before = 0;
  ASSERT_NO_FATAL_FAILURE(PreemptAHeldPoll(&before));
  int stopped = -1;
  ASSERT_TRUE(m_Wnd.WaitFor([&] { return (stopped = MonitorLine(kPollStopped)) >= 0; }));
  if (line.channel == SimChannel::Tcp) {
    ASSERT_TRUE(m_Wnd.WaitFor([&] { return MonitorLine(" Out", stopped) >= 0; }));
  }
  m_Sim.ReleaseHeldAnswer();
  EXPECT_EQ(m_Wnd.WaitForResultText(before), kOk);
  EXPECT_EQ(FileRead(), joined(file));
  ExpectNoBox();
  if (line.channel == SimChannel::Udp) {
    // The held answer was heard, in the monitor, before the next request went out.
    const int heard = MonitorLine(" In ", stopped);
    ASSERT_GE(heard, 0);
    EXPECT_LT(heard, MonitorLine(" Out", stopped));
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, PreemptedPollTest, ::testing::Values(kTcpModbus, kTcpRtu, kUdpRtu), lineName);

// The user stops the process while it waits for a pre-empted answer: the stop is not spent on the
// wait, it ends the process.
TEST_F(SendQueryTest, StopWhileWaitingForAPreemptedAnswerEndsTheProcess) {
  m_Sim.SetFiles({distinctRecords(3)});
  // Far beyond the wait for the result: only the stop can end the file read in time.
  Start(kUdpRtu, 2, 120);
  size_t before = 0;
  ASSERT_NO_FATAL_FAILURE(PreemptAHeldPoll(&before));
  ASSERT_TRUE(m_Wnd.WaitFor([&] { return m_pQ8->m_ProcessType.load() == ProcessType::kReadFile; }));
  m_pQ8->ClearProcessQueue();
  m_pQ8->InterruptProcess(InterruptType::kUser);
  EXPECT_EQ(m_Wnd.WaitForResultText(before), kByUser);
  m_Sim.ReleaseHeldAnswer();
}

class SilentMeterTest : public SendQueryTest, public ::testing::WithParamInterface<Line> {};

// A meter that never answers fails the connect's first request in its attempts' time-outs: a retry
// is the same request again, so it goes out without waiting for the answer the attempt before it
// still owes, and so does the next connect's first request, the same again. A connect purges
// nothing before it asks.
TEST_P(SilentMeterTest, FailsInItsAttemptsTimeOuts) {
  using Clock = std::chrono::steady_clock;
  constexpr BYTE kAttempts = 4;
  constexpr WORD kTimeoutS = 1;
  const auto budget = std::chrono::seconds(kAttempts * kTimeoutS);
  // Half of what a second's wait before each retry would add.
  const auto slack = std::chrono::milliseconds((kAttempts - 1) * 500);
  const std::string silent = gFormat("Прибор не отвечает на запросы. Выполнено %d попыток!", kAttempts);
  // When each connect began to ask and when it told of the silence; the worker outlives the test.
  struct Times {
    std::mutex lock;
    std::vector<Clock::time_point> asked, told;
  };
  auto times = std::make_shared<Times>();
  m_Wnd.onMonitorText = [times, silent](const std::string& line) {
    std::lock_guard<std::mutex> lock(times->lock);
    if (line.find(kReadingVersion) != std::string::npos) times->asked.push_back(Clock::now());
    if (line.find(silent) != std::string::npos) times->told.push_back(Clock::now());
  };
  m_Sim.AddFault({SimFaultKind::NoAnswer, -1});
  Start(GetParam(), kAttempts, kTimeoutS);
  for (size_t connect = 0; connect < 2; ++connect) {
    ASSERT_EQ(Connect(), kFailed) << connect;
    std::lock_guard<std::mutex> lock(times->lock);
    ASSERT_EQ(times->asked.size(), connect + 1);
    ASSERT_EQ(times->told.size(), connect + 1);
    const auto took = times->told[connect] - times->asked[connect];
    EXPECT_GE(took, budget) << connect;
    EXPECT_LT(took, budget + slack) << connect << ": "
                                     << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms";
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, SilentMeterTest, ::testing::Values(kSerialRtu, kModemRtu, kUdpRtu), lineName);

class StopWhileAnAnswerIsOwedTest : public SendQueryTest, public ::testing::WithParamInterface<Line> {};

// The first record's first request goes unanswered and its retry is answered, so an answer may
// still come for it when the second record's request is due; the user stops the file read as that
// request waits for it. The stop ends the read before the request goes out and is told as a stop.
TEST_P(StopWhileAnAnswerIsOwedTest, IsToldAsAStop) {
  m_Sim.SetFiles({distinctRecords(3)});
  m_Wnd.onMonitorText = [&](const std::string& line) {
    if (line.find(kReadingRecord2) == std::string::npos) return;
    m_pQ8->ClearProcessQueue();
    m_pQ8->InterruptProcess(InterruptType::kUser);
  };
  Start(GetParam(), 3, 1);
  ASSERT_EQ(Connect(), kOk);
  m_Sim.AddFault({SimFaultKind::NoAnswer, 1, 0, 0x14});
  m_Sim.ClearLog();
  EXPECT_EQ(Run(ProcessRequest::ReadFile(0)), kByUser);
  const int second = MonitorLine(kReadingRecord2);
  ASSERT_GE(second, 0);
  EXPECT_GE(MonitorLine(kPollStopped, second), 0);
  int recordRequests = 0;
  for (const SimLogEntry& e : m_Sim.Log()) recordRequests += e.function == 0x14 ? 1 : 0;
  EXPECT_EQ(recordRequests, 2) << "the first record asked twice, the second never";
  ExpectNoBox();
}

INSTANTIATE_TEST_SUITE_P(Lines, StopWhileAnAnswerIsOwedTest, ::testing::Values(kSerialRtu, kUdpRtu), lineName);

// Why every attempt failed, as the meter tells it: a line for each attempt, then a warning that
// names what the attempts had in common. With its boxes off the meter still logs it.
TEST_F(SendQueryTest, ExhaustedAttemptsAreToldByWhatTheyHadInCommon) {
  constexpr const char* kChecksum = "Не совпала контрольная сумма!";
  struct {
    std::vector<SimFaultKind> faults;
    bool boxes;
    std::vector<std::string> lines;
    const char* text;
  } rows[] = {
      {{SimFaultKind::BadChecksum, SimFaultKind::BadChecksum},
       true,
       {kChecksum, kChecksum},
       "Несовпадение контрольной суммы ответа недопустимое число раз. Выполнено 2 попыток!"},
      {{SimFaultKind::NoAnswer, SimFaultKind::BadChecksum},
       true,
       {"Повтор 1", kChecksum},
       "Ошибка выполнения при попытке обращения к прибору. Выполнено 2 попыток!"},
      {{SimFaultKind::NoAnswer, SimFaultKind::NoAnswer},
       false,
       {"Повтор 1", "Повтор 2"},
       "Прибор не отвечает на запросы. Выполнено 2 попыток!"},
  };
  Start(kUdpRtu, 2, 1);
  for (const auto& r : rows) {
    m_pQ8->m_bMessages = r.boxes ? 1 : 0;
    for (SimFaultKind fault : r.faults) m_Sim.AddFault({fault, 1});
    const size_t boxesBefore = m_Wnd.Boxes().size();
    const int from = static_cast<int>(m_Wnd.Monitor().size());
    EXPECT_EQ(Connect(), kFailed) << r.text;
    int at = from;
    for (const std::string& line : r.lines) {
      at = MonitorLine(line, at);
      ASSERT_GE(at, 0) << line << " for " << r.text;
      ++at;
    }
    EXPECT_GE(MonitorLine(r.text, at), 0) << r.text;
    const std::vector<RecordedBox> boxes = m_Wnd.Boxes();
    ASSERT_EQ(boxes.size(), boxesBefore + (r.boxes ? 1 : 0)) << r.text;
    if (!r.boxes) continue;
    EXPECT_EQ(boxes.back().text, r.text);
    EXPECT_EQ(boxes.back().caption, "Ошибка");
    EXPECT_EQ(boxes.back().type, MB_ICONEXCLAMATION);
  }
}

// A UDP node whose port nobody holds on this computer: the link binds that port itself and its
// request comes back to it, which is no answer.
TEST_F(SendQueryTest, OwnRequestIsNoAnswer) {
  WORD port = 0;
  {
    const int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    close(probe);
  }
  CTransmitChanel* ch = m_pQ8->GetTransmitChanel();
  PointChannelAt(ch, false, FrameProtocol::kModbusTcp, "127.0.0.1", port);
  ch->m_Attempts = 2;
  ch->m_AnswerTimeout = 1;
  ASSERT_TRUE(m_pQ8->Init(&m_Wnd, 0, m_LogDir));
  EXPECT_EQ(Connect(), kFailed);
  EXPECT_TRUE(BoxShown("Прибор не отвечает на запросы. Выполнено 2 попыток!"));
  EXPECT_FALSE(m_Wnd.MonitorHas("Не совпала контрольная сумма!"));
}

}  // namespace
