#include "engine/frequencymeter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "common/event.h"
#include "common/str_format.h"
#include "engine/recording_window_services.h"
#include "link/ip_channel.h"
#include "tools/meter-sim/pulse_counter_sim.h"

namespace {

constexpr BYTE kRead = 0x00, kVersion = 0x01, kReset = 0x02, kPermission = 0x05, kMask1Set = 0x11;

// A pulse counter that answers every request with an acknowledgement, the version request too;
// the counter read either so as well or with a frame too short to hold a reading. It stands where
// the simulator has neither answer.
class CAckingCounter {
 public:
  explicit CAckingCounter(bool shortReadings) : m_bShortReadings(shortReadings) {
    m_Sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.4", &a.sin_addr);
    bind(m_Sock, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(m_Sock, reinterpret_cast<sockaddr*>(&a), &len);
    m_Port = ntohs(a.sin_port);
    m_Thread = std::thread([this] { Serve(); });
  }
  ~CAckingCounter() {
    m_bStop = true;
    m_Thread.join();
    close(m_Sock);
  }
  WORD Port() const { return m_Port; }
  int Reads() const { return m_Reads; }

 private:
  void Serve() {
    while (!m_bStop) {
      pollfd p{m_Sock, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      BYTE buf[2148];
      sockaddr_in from{};
      socklen_t len = sizeof from;
      ssize_t n = recvfrom(m_Sock, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
      std::vector<BYTE> req = Unescape(buf, n);
      if (req.size() < 6) continue;
      std::vector<BYTE> inner = {0x00, req[2]};
      if (req[3] == kRead) ++m_Reads;
      if (req[3] == kRead && m_bShortReadings) {
        inner.insert(inner.end(), {0x00, 0x10, 0x00, 0x00, 0x00});  // the clock count is missing
      } else {
        inner.insert(inner.end(), {'*', 'U'});
      }
      std::vector<BYTE> out = CPulseCounterSim::Frame(inner);
      sendto(m_Sock, out.data(), out.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
    }
  }
  static std::vector<BYTE> Unescape(const BYTE* b, ssize_t n) {
    std::vector<BYTE> out;
    for (ssize_t i = 0; i < n; ++i) {
      if (b[i] == 0xFF && i + 1 < n) {
        out.push_back(static_cast<BYTE>(0xFF - b[++i]));
        continue;
      }
      out.push_back(b[i]);
    }
    return out;
  }

  const bool m_bShortReadings;
  int m_Sock = -1;
  WORD m_Port = 0;
  std::atomic<bool> m_bStop{false};
  std::atomic<int> m_Reads{0};
  std::thread m_Thread;
};

class FrequencymeterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    counter.SetManualClock(true);
    ASSERT_TRUE(counter.StartUdp("127.0.0.2", 0)) << counter.LastError();
    for (int i = 0; i < 4; ++i) PointMeterAt(i, "127.0.0.2", counter.Port());
    freq.SetOwners(&wnd, nullptr, &interrupt);
    CTransmitChanel* ch = freq.GetTransmitChanel();
    PointChannelAt(ch, false, FrameProtocol::kPulseCounter, "127.0.0.2", counter.Port());
    ch->m_AnswerTimeout = 3;
    ch->m_Attempts = 5;
  }
  void PointMeterAt(int meter, const char* address, WORD port) {
    wnd.tunes.FreqIpAddress[meter] = address;
    wnd.tunes.FreqIpPort[meter] = port;
    wnd.tunes.FreqIsTcp[meter] = 0;
  }
  void UseCounters(int c0, int c1, int c2, int c3) {
    int c[4] = {c0, c1, c2, c3};
    for (int i = 0; i < 4; ++i) wnd.tunes.FreqChanel[i] = c[i];
  }
  // The commands the counter received, with the counter number for reads and resets.
  static std::vector<std::pair<BYTE, int>> Commands(const std::vector<SimCounterLogEntry>& log) {
    std::vector<std::pair<BYTE, int>> out;
    for (const auto& e : log)
      out.push_back({e.command, (e.command == kRead || e.command == kReset) && !e.data.empty() ? e.data[0] : -1});
    return out;
  }

  CRecordingWindowServices wnd;
  CPulseCounterSim counter;
  CEvent interrupt;
  CFrequencymeter freq;
};

TEST_F(FrequencymeterTest, ConnectPreparesEachConfiguredCounterInOrder) {
  UseCounters(3, -1, 7, -1);
  counter.SetVersion(0x21);
  ASSERT_TRUE(freq.Connect());
  EXPECT_TRUE(freq.IsConnected());
  std::vector<std::pair<BYTE, int>> expected = {
      {kPermission, -1}, {kVersion, -1}, {kReset, 3}, {kMask1Set, -1}, {kRead, 3},
      {kPermission, -1}, {kVersion, -1}, {kReset, 7}, {kMask1Set, -1}, {kRead, 7},
  };
  auto log = counter.Log();
  EXPECT_EQ(Commands(log), expected);
  for (const auto& e : log) EXPECT_EQ(e.address, kCounterNetAddress);
  // The permission code goes out little-endian; the mask request sets mask 1 to all ones.
  ASSERT_EQ(log[0].data.size(), 4u);
  EXPECT_EQ(log[0].data, (std::vector<BYTE>{0x52, 0x53, 0x33, 0x32}));
  EXPECT_EQ(counter.Mask(1), 0xFFFF);
  EXPECT_EQ(freq.GetVersion(), 0x21);
  // Every frame carries the channel's next sequence number.
  for (size_t i = 1; i < log.size(); ++i) EXPECT_EQ(log[i].sequence, static_cast<BYTE>(log[0].sequence + i));
}

// The code comes from the settings at every connect.
TEST_F(FrequencymeterTest, PermissionCodeIsASetting) {
  const DWORD code = 0xF00DCAFE;
  counter.SetPermissionCode(code);
  EXPECT_FALSE(freq.Connect()) << "the default code is refused by this counter";
  EXPECT_FALSE(freq.IsConnected());
  wnd.tunes.FreqPermissionCode = code;
  EXPECT_TRUE(freq.Connect());
  EXPECT_EQ(counter.Log().back().command, kRead);
}

TEST_F(FrequencymeterTest, ReadsGiveFlowsFromTheSecondReadingOn) {
  UseCounters(3, -1, 7, -1);
  wnd.tunes.FreqK[2] = 2.0;
  counter.SetRate(3, 400);
  counter.SetRate(7, 100);
  ASSERT_TRUE(freq.Connect());
  counter.ClearLog();
  ASSERT_TRUE(freq.ReadAllCounters());
  EXPECT_EQ(Commands(counter.Log()), (std::vector<std::pair<BYTE, int>>{{kRead, 3}, {kRead, 7}}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(freq.GetReferenceFlow(i), 0) << "first reading, meter " << i;

  counter.AdvanceClock(1.0);
  ASSERT_TRUE(freq.ReadAllCounters());
  // Meter 0: 400 pulses in one second, 1 litre each. Meter 2: 100 pulses are fewer than the 200
  // that 0.5 % asks for, but the history holds only this interval; 2 litres each.
  EXPECT_DOUBLE_EQ(freq.GetReferenceFlow(0), 1440);
  EXPECT_DOUBLE_EQ(freq.GetReferenceFlow(2), 720);
  EXPECT_EQ(freq.GetReferenceFlow(1), 0) << "a meter without a counter";
  const CounterBlock* b = freq.GetBlock(0, 3);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->LastRaw.dCount, 400u);
  EXPECT_EQ(b->LastRaw.dTicks, 20000u);
}

// Each row: the command the counter refuses with a NACK, and whether connecting still succeeds.
TEST_F(FrequencymeterTest, NackFailsOnlyTheRequestsThatNeedAnAcknowledgement) {
  struct {
    int nackCommand;
    bool connects;
  } rows[] = {{kPermission, false}, {kReset, true}, {kMask1Set, true}, {kVersion, false}};
  for (const auto& r : rows) {
    counter.SetNackCommand(r.nackCommand);
    EXPECT_EQ(freq.Connect(), r.connects ? TRUE : FALSE) << r.nackCommand;
    EXPECT_EQ(freq.IsConnected(), r.connects ? TRUE : FALSE) << r.nackCommand;
  }
  EXPECT_TRUE(wnd.MonitorHas("ВИРК: Устройство сет. адрес 128 : принят NACK!"));
}

// Both counters acknowledge the version request; a read answered by an acknowledgement succeeds
// without a reading, a read answered with too few bytes for one fails.
TEST_F(FrequencymeterTest, AnswersWithoutAWholeReading) {
  struct {
    bool shortReadings;
    bool connects;
  } rows[] = {{false, true}, {true, false}};
  for (const auto& r : rows) {
    CAckingCounter acking(r.shortReadings);
    PointMeterAt(0, "127.0.0.4", acking.Port());
    CTransmitChanel* ch = freq.GetTransmitChanel();
    ch->m_IpAddress = "127.0.0.4";
    ch->m_Port = acking.Port();
    EXPECT_EQ(freq.Connect(), r.connects ? TRUE : FALSE) << r.shortReadings;
    EXPECT_EQ(acking.Reads(), 1) << "an answer is judged, not retried";
    EXPECT_EQ(freq.GetBlock(0, 0)->bHasPrevious, 0) << "nothing was taken as a reading";
    int expectedLen = r.shortReadings ? 10 : 7;
    EXPECT_TRUE(wnd.MonitorHas(gFormat("Неожиданное количество байт данных. Принято %d байт, ожидалось 14!", expectedLen)))
        << r.shortReadings;
  }
}

TEST_F(FrequencymeterTest, ExhaustedAttemptsAreReportedOnlyWithMessagesOn) {
  CTransmitChanel* ch = freq.GetTransmitChanel();
  ch->m_AnswerTimeout = 1;
  ch->m_Attempts = 2;
  ASSERT_TRUE(freq.Connect());
  counter.AddFault({SimFaultKind::NoAnswer, -1});
  EXPECT_FALSE(freq.ReadAllCounters());
  auto boxes = wnd.Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Прибор не отвечает на запросы. Выполнено 2 попыток!");
  EXPECT_EQ(boxes[0].caption, "Ошибка");
  EXPECT_EQ(boxes[0].type, MB_ICONERROR);
  EXPECT_TRUE(freq.IsConnected()) << "a failed poll leaves the counter connected";

  freq.SetMode(1);
  EXPECT_FALSE(freq.ReadAllCounters());
  EXPECT_EQ(wnd.Boxes().size(), 1u);
}

TEST_F(FrequencymeterTest, InterruptStopsAWaitingRead) {
  CTransmitChanel* ch = freq.GetTransmitChanel();
  ch->m_AnswerTimeout = 60;
  ASSERT_TRUE(freq.Connect());
  counter.ClearLog();
  counter.AddFault({SimFaultKind::NoAnswer, -1});
  std::thread user([&] {
    counter.WaitForLog(1, 60000);
    interrupt.Set();
  });
  EXPECT_FALSE(freq.ReadAllCounters());
  user.join();
  EXPECT_TRUE(wnd.MonitorHas("ВИРК: Получено прерывание процесса, тип 0, ВИРК"));
  EXPECT_TRUE(wnd.MonitorHas("ВИРК: Выполнение прервано пользователем!"));
  EXPECT_TRUE(wnd.Boxes().empty()) << "a stop is not a failure to report";
  EXPECT_EQ(counter.Log().size(), 1u) << "no further attempt after the stop";
}

// Meters on two counters are asked through the one socket the channel opened: it is not opened
// anew for the other address, and each traffic line names the meter's own peer.
TEST_F(FrequencymeterTest, EachMeterIsAskedAtItsOwnAddress) {
  CPulseCounterSim second;
  ASSERT_TRUE(second.StartUdp("127.0.0.3", 0));
  UseCounters(3, -1, 7, -1);
  PointMeterAt(2, "127.0.0.3", second.Port());
  ASSERT_TRUE(freq.Connect());
  const CSocketClass& socket = freq.GetTransmitChanel()->m_Socket;
  const int fd = socket.m_sock;
  const WORD localPort = socket.LocalPort();
  EXPECT_EQ(Commands(counter.Log()).size(), 5u);
  EXPECT_EQ(Commands(second.Log()),
            (std::vector<std::pair<BYTE, int>>{{kPermission, -1}, {kVersion, -1}, {kReset, 7}, {kMask1Set, -1}, {kRead, 7}}));
  for (int pass = 0; pass < 2; ++pass) {
    counter.ClearLog();
    second.ClearLog();
    ASSERT_TRUE(freq.ReadAllCounters());
    EXPECT_EQ(Commands(counter.Log()), (std::vector<std::pair<BYTE, int>>{{kRead, 3}}));
    EXPECT_EQ(Commands(second.Log()), (std::vector<std::pair<BYTE, int>>{{kRead, 7}}));
  }
  EXPECT_EQ(socket.m_sock, fd);
  EXPECT_EQ(socket.LocalPort(), localPort);
  for (const auto& [address, port] : {std::pair<const char*, WORD>{"127.0.0.2", counter.Port()}, {"127.0.0.3", second.Port()}}) {
    EXPECT_TRUE(wnd.MonitorHas(gFormat(") UDP %s:%.5d Out", address, port))) << address;
    EXPECT_TRUE(wnd.MonitorHas(gFormat(") UDP %s:%.5d In ", address, port))) << address;
  }
}

// A datagram for the second counter is lost: the retry, after the socket was opened anew, goes to
// that counter again, and the reading is its own, not the first counter's.
TEST_F(FrequencymeterTest, RetryGoesToTheCounterOfItsMeter) {
  CPulseCounterSim second;
  second.SetManualClock(true);
  ASSERT_TRUE(second.StartUdp("127.0.0.3", 0));
  UseCounters(3, -1, 7, -1);
  PointMeterAt(2, "127.0.0.3", second.Port());
  wnd.tunes.FreqK[2] = 2.0;
  counter.SetRate(3, 400);
  counter.SetRate(7, 250);  // what meter 2 would show if it were asked at the first counter
  second.SetRate(7, 100);
  freq.GetTransmitChanel()->m_AnswerTimeout = 1;
  ASSERT_TRUE(freq.Connect());
  ASSERT_TRUE(freq.ReadAllCounters());
  counter.AdvanceClock(1.0);
  second.AdvanceClock(1.0);
  counter.ClearLog();
  second.ClearLog();
  second.AddFault({SimFaultKind::NoAnswer, 1});
  ASSERT_TRUE(freq.ReadAllCounters());
  EXPECT_EQ(Commands(counter.Log()), (std::vector<std::pair<BYTE, int>>{{kRead, 3}}));
  EXPECT_EQ(Commands(second.Log()), (std::vector<std::pair<BYTE, int>>{{kRead, 7}, {kRead, 7}}));
  EXPECT_TRUE(wnd.MonitorHas("ВИРК: Повтор 1"));
  EXPECT_DOUBLE_EQ(freq.GetReferenceFlow(0), 1440);
  EXPECT_DOUBLE_EQ(freq.GetReferenceFlow(2), 720);
}

// A meter whose address is no IPv4 address is refused with the address named; the counter is let go.
TEST_F(FrequencymeterTest, MeterAtNoAddressIsRefused) {
  UseCounters(3, -1, 7, -1);
  PointMeterAt(2, "counter two", counter.Port());
  EXPECT_FALSE(freq.Connect());
  EXPECT_FALSE(freq.IsConnected());
  EXPECT_TRUE(wnd.MonitorHas("counter two"));
  EXPECT_EQ(Commands(counter.Log()).size(), 5u) << "nothing went anywhere for meter 2";
}

// Beside a meter on the shared-memory channel the counter is reached over TCP; a TCP link keeps
// its one connection whatever address the reference settings name.
TEST_F(FrequencymeterTest, ConnectsAndReadsOverTcp) {
  CPulseCounterSim tcpCounter;
  tcpCounter.SetManualClock(true);
  tcpCounter.SetRate(0, 500);
  ASSERT_TRUE(tcpCounter.StartTcp("127.0.0.1", 0)) << tcpCounter.LastError();
  CTransmitChanel* ch = freq.GetTransmitChanel();
  ch->m_bTcp = 1;
  ch->m_IpAddress = "127.0.0.1";
  ch->m_Port = tcpCounter.Port();
  ASSERT_TRUE(freq.Connect());
  ASSERT_TRUE(freq.ReadAllCounters());
  tcpCounter.AdvanceClock(2.0);
  ASSERT_TRUE(freq.ReadAllCounters());
  EXPECT_DOUBLE_EQ(freq.GetReferenceFlow(0), 1800);
  EXPECT_EQ(tcpCounter.Log().size(), 7u);
  EXPECT_TRUE(counter.Log().empty());
  // The lines name the connection the frames went through.
  EXPECT_TRUE(wnd.MonitorHas(gFormat(") TCP 127.0.0.1:%.5d Out", tcpCounter.Port())));
  EXPECT_FALSE(wnd.MonitorHas("UDP"));
}

TEST_F(FrequencymeterTest, TrafficIsLoggedWithTheMeterAddressAndLamps) {
  ASSERT_TRUE(freq.Connect());
  std::string prefix = gFormat("ВИРК: (0006) UDP 127.0.0.2:%.5d Out", counter.Port());
  EXPECT_TRUE(wnd.MonitorHas(prefix)) << prefix;
  EXPECT_TRUE(wnd.MonitorHas("ВИРК: Запрос на чтение версии устройства"));
  auto lamps = wnd.LampTimers();
  EXPECT_NE(std::find(lamps.begin(), lamps.end(), kLampTimerCounterTransmit), lamps.end());
  EXPECT_NE(std::find(lamps.begin(), lamps.end(), kLampTimerCounterReceive), lamps.end());
}

// On the other kinds of channel the counter heads its lines as the meter does; a kind without a
// header is named with the counter's own operation.
TEST_F(FrequencymeterTest, TrafficLinesOfTheOtherChannelKinds) {
  CTransmitChanel* ch = freq.GetTransmitChanel();
  ch->m_ComPort = 3;
  ch->m_MapFile.m_MapNumber = 1;
  struct {
    ChannelKind kind;
    const char* out;
    const char* in;
  } rows[] = {
      {ChannelKind::kDirect, "ВИРК: (0002) COM3 Out", "ВИРК: (0002) COM3 In "},
      {ChannelKind::kModem, "ВИРК: (0002) COM3 Out", "ВИРК: (0002) COM3 In "},
      {ChannelKind::kMap, "ВИРК: (0002) MAP2 Out", "ВИРК: (0002) MAP2 In "},
      {ChannelKind::kUsb, "ВИРК: (0002) USB3 Out", "ВИРК: (0002) USB3 In "},
  };
  BYTE piece[2] = {0xFD, 0xFE};
  for (const auto& r : rows) {
    ch->m_Kind = r.kind;
    freq.MyOnCharsTransmitted(piece, 2);
    freq.MyOnCharsRecieved(piece, 2);
    const auto monitor = wnd.Monitor();
    ASSERT_GE(monitor.size(), 2u);
    EXPECT_EQ(monitor[monitor.size() - 2].rfind(r.out, 0), 0u) << monitor[monitor.size() - 2];
    EXPECT_EQ(monitor.back().rfind(r.in, 0), 0u) << monitor.back();
  }
  ch->m_Kind = static_cast<ChannelKind>(9);
  freq.MyOnCharsRecieved(piece, 2);
  EXPECT_TRUE(wnd.MonitorHas("ВИРК: Ошибка выполнения CFrequencymeter::MyOnCharsRecieved!"));
}

TEST_F(FrequencymeterTest, LogFileIsWrittenBesideTheProgram) {
  std::string dir = std::string(Q8_TEST_BINARY_DIR) + "/freqlog";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  freq.SetLogPath(dir);
  ASSERT_TRUE(freq.Connect());
  std::ifstream in(dir + "/FreqLog.log", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Windows-1251: "ВИРК: " is C2 C8 D0 CA 3A 20.
  EXPECT_NE(text.find("\xC2\xC8\xD0\xCA: "), std::string::npos);
  EXPECT_NE(text.find("\r\n"), std::string::npos);
  std::filesystem::remove_all(dir);
}

TEST_F(FrequencymeterTest, SilentModesSwitchOutputOffAndOtherModesKeepIt) {
  struct {
    int mode;
    bool logs;
  } rows[] = {{1, false}, {5, false}, {0, true}, {5, true}, {2, false}};
  for (const auto& r : rows) {
    freq.SetMode(r.mode);
    size_t before = wnd.Monitor().size();
    freq.AddLog("строка");
    EXPECT_EQ(wnd.Monitor().size() > before, r.logs) << r.mode;
  }
}

TEST_F(FrequencymeterTest, DisconnectAskedByTheWindowIsCarriedOutByTheWorker) {
  ASSERT_TRUE(freq.Connect());
  std::thread window([&] { freq.RequestDisconnect(); });
  window.join();
  EXPECT_FALSE(freq.IsConnected()) << "shown at once";
  EXPECT_EQ(freq.GetTransmitChanel()->m_Socket.m_bOpen, 1) << "the worker's socket stays until the worker closes it";
  counter.ClearLog();
  EXPECT_FALSE(freq.ReadAllCounters());
  EXPECT_TRUE(counter.Log().empty());
  EXPECT_EQ(freq.GetTransmitChanel()->m_Socket.m_bOpen, 0);
  EXPECT_EQ(wnd.InfoRefreshes(), 1);
  EXPECT_TRUE(freq.Connect()) << "and connects again";
}

// The window may let the counter go, with new settings, while the worker is connecting it: that
// connect read the settings of before, so the request stands until the worker carries it out.
TEST_F(FrequencymeterTest, DisconnectAskedDuringAConnectStands) {
  class CWindowLettingGo : public CRecordingWindowServices {
   public:
    CFrequencymeter* freq = nullptr;
    void ThreadMonitorText(const std::string& text, int kind) override {
      CRecordingWindowServices::ThreadMonitorText(text, kind);
      if (text.find("Запрос на чтение версии") != std::string::npos) freq->RequestDisconnect();
    }
  } letting;
  letting.tunes = wnd.tunes;
  letting.freq = &freq;
  freq.SetOwners(&letting, nullptr, &interrupt);
  ASSERT_TRUE(freq.Connect());
  EXPECT_FALSE(freq.IsConnected()) << "not shown connected with the settings of before";
  EXPECT_TRUE(freq.HandleDisconnectRequest()) << "the request was not swallowed";
  freq.SetOwners(&wnd, nullptr, &interrupt);
  EXPECT_TRUE(freq.Connect());
  EXPECT_TRUE(freq.IsConnected());
}

}  // namespace
