// The link end to end against the meter simulator: every channel kind and framing exchanges one
// read of ten registers, and the simulator's faults give the results a caller relies on.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "common/checksums.h"
#include "ip_channel.h"
#include "link/com_port_map.h"
#include "link/modem.h"
#include "link/serial_speed.h"
#include "link/transmit_chanel.h"
#include "link_test_owner.h"
#include "shm_remover.h"
#include "tools/meter-sim/meter_sim.h"

namespace {

// The port number is only a key: UseSerial maps it to the simulator's device path with
// gSetComPortPath and gives the same number to the channel, so both sides must use this constant.
constexpr int kCom = 71;
constexpr WORD kRegisters = 10;
constexpr DWORD kAnswerMs = 3000;

// Builds the request in RTU form: unit 1, function 3, start register 0, the quantity high byte
// first, then the CRC of those six bytes low byte first. For ten registers that is 01 03 00 00 00
// 0A C5 CD. The tests pass this same form to WriteData for every protocol, so turning it into the
// framing on the line is left to the channel.
std::vector<BYTE> readRequest(WORD quantity) {
  std::vector<BYTE> f = {0x01, 0x03, 0x00, 0x00, static_cast<BYTE>(quantity >> 8),
                         static_cast<BYTE>(quantity)};
  const WORD crc = gCrc16Modbus(f.data(), static_cast<WORD>(f.size()));
  f.push_back(static_cast<BYTE>(crc & 0xFF));
  f.push_back(static_cast<BYTE>(crc >> 8));
  return f;
}

// Both results start as kTrError, so after a failed write the read result is an error as well and
// the answer is empty.
struct Exchange {
  TransportResult write = kTrError;
  TransportResult read = kTrError;
  std::vector<BYTE> answer;
};

// Does one write and, if that succeeded, one read that may wait up to ms. The length starts at 0
// and the answer is cut to it whatever the read result is, so bytes that came with a failed read
// are kept too.
Exchange exchange(CTransmitChanel& channel, WORD quantity = kRegisters, DWORD ms = kAnswerMs) {
  Exchange e;
  const auto request = readRequest(quantity);
  e.write = channel.WriteData(request.data(), static_cast<WORD>(request.size()));
  if (e.write != kTrDone) return e;
  std::vector<BYTE> dst(MAX_FRAME);
  WORD len = 0;
  e.read = channel.ReadData(dst.data(), MAX_FRAME, &len, ms);
  e.answer.assign(dst.begin(), dst.begin() + len);
  return e;
}

// The answer of a read from register 0: address or unit 1, function 3, the byte count and the
// first register as the simulator holds it.
void expectReadAnswer(const std::vector<BYTE>& a, size_t length, WORD first, bool lowFirst,
                      const char* name) {
  // The assertion guards the indexing below. It leaves only this helper, so the calling test goes
  // on to its next statement.
  ASSERT_EQ(a.size(), length) << name;
  EXPECT_EQ(a[0], 1) << name;
  EXPECT_EQ(a[1], 3) << name;
  EXPECT_EQ(a[2], kRegisters * 2) << name;
  // With the bytes 12 34 in the answer the value is 0x1234, or 0x3412 when lowFirst is set.
  const WORD got = lowFirst ? static_cast<WORD>(a[3] | (a[4] << 8)) : static_cast<WORD>((a[3] << 8) | a[4]);
  EXPECT_EQ(got, first) << name;
}

// Holds one simulator, one channel and the channel's owner for each test. UseSerial and UseIp
// start the simulator and fill in the channel but do not connect, so a test can still change
// settings before it calls Connect.
class SimLinkTest : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, and after tests that have already disconnected and stopped.
  // The channel lets go of the line before the simulator that holds its other end is stopped.
  void TearDown() override {
    m_Channel.Disconnect();
    m_Sim.Stop();
    gSetComPortPath(kCom, "");
  }
  // The simulator has to start first, because its device path is known only then. The phone number
  // is filled in for a direct line too; the owner reads it from the channel when asked for it.
  void UseSerial(SimFraming framing, FrameProtocol protocol, bool modem = false) {
    ASSERT_TRUE(modem ? m_Sim.StartModem("", framing) : m_Sim.StartSerial("", framing)) << m_Sim.LastError();
    gSetComPortPath(kCom, m_Sim.DevicePath());
    m_Channel.m_Kind = modem ? ChannelKind::kModem : ChannelKind::kDirect;
    m_Channel.m_ComPort = kCom;
    m_Channel.m_BaudRate = 9600;
    m_Channel.m_ByteSize = 8;
    m_Channel.m_Protocol = protocol;
    m_Channel.m_Phone = "5551234";
  }
  // The simulator is started with port 0, which leaves the choice of a free port to the system, so
  // the channel can be pointed at it only after the start, when Port() tells the real number.
  void UseIp(bool tcp, SimFraming framing, FrameProtocol protocol) {
    ASSERT_TRUE(tcp ? m_Sim.StartTcp("127.0.0.1", 0, framing) : m_Sim.StartUdp("127.0.0.1", 0, framing))
        << m_Sim.LastError();
    PointChannelAt(&m_Channel, tcp, protocol, "127.0.0.1", m_Sim.Port());
  }

  CMeterSim m_Sim;
  CTransmitChanel m_Channel;
  // Declared after m_Channel because its constructor calls SetOwner on the channel, and members
  // are built in the order of declaration.
  CLinkTestOwner m_Owner{&m_Channel};
};

// The lengths are those of the answer as ReadData delivers it: three leading bytes and 20 register
// bytes, then the check bytes. Two check bytes give 25, and the single LRC byte of Modbus ASCII
// gives 24.
TEST_F(SimLinkTest, EveryLineFramingReadsRegisters) {
  struct {
    SimFraming framing;
    FrameProtocol protocol;
    size_t length;
  } rows[] = {
      {SimFraming::Rtu, FrameProtocol::kModbusRtu, 25},
      {SimFraming::Ascii, FrameProtocol::kModbusAscii, 24},
      {SimFraming::Ppp, FrameProtocol::kPpp, 25},
      {SimFraming::RtuX25, FrameProtocol::kRtuX25, 25},
  };
  // One channel and one simulator serve all rows, so each row must end with Disconnect and Stop
  // before the next one sets another framing.
  for (const auto& r : rows) {
    const char* name = gSimFramingName(r.framing);
    UseSerial(r.framing, r.protocol);
    ASSERT_TRUE(m_Channel.Connect()) << name;
    const Exchange e = exchange(m_Channel);
    EXPECT_EQ(e.write, kTrDone) << name;
    EXPECT_EQ(e.read, kTrDone) << name;
    expectReadAnswer(e.answer, r.length, m_Sim.Register(0), false, name);
    m_Channel.Disconnect();
    m_Sim.Stop();
  }
}

// Modbus TCP has no checksum, and its answer is delivered from the unit byte on, without the
// header fields before it: 3 + 20 = 23 bytes. RTU frames carried over the network keep their CRC
// and so have 25.
TEST_F(SimLinkTest, EveryNetworkFramingReadsRegisters) {
  struct {
    bool tcp;
    SimFraming framing;
    FrameProtocol protocol;
    size_t length;
  } rows[] = {
      {true, SimFraming::ModbusTcp, FrameProtocol::kModbusTcp, 23},
      {true, SimFraming::Rtu, FrameProtocol::kModbusRtu, 25},
      {false, SimFraming::ModbusTcp, FrameProtocol::kModbusTcp, 23},
      {false, SimFraming::Rtu, FrameProtocol::kModbusRtu, 25},
  };
  for (const auto& r : rows) {
    const std::string name = std::string(r.tcp ? "TCP " : "UDP ") + gSimFramingName(r.framing);
    UseIp(r.tcp, r.framing, r.protocol);
    ASSERT_TRUE(m_Channel.Connect()) << name;
    // Repeating the exchange on one connection shows that nothing left over from one answer spoils
    // the next.
    for (int i = 0; i < 3; ++i) {
      const Exchange e = exchange(m_Channel);
      EXPECT_EQ(e.read, kTrDone) << name;
      expectReadAnswer(e.answer, r.length, m_Sim.Register(0), false, name.c_str());
    }
    m_Channel.Disconnect();
    m_Sim.Stop();
  }
}

// The same fault can end differently by framing. Noise makes an RTU read incomplete, as RTU has no
// start mark, while an ASCII frame begins with a colon and is still read. An echo of the request
// does not stop the RTU answer from being found.
TEST_F(SimLinkTest, FaultsGiveTheirResults) {
  struct {
    bool tcp;
    SimFraming framing;
    FrameProtocol protocol;
    SimFaultKind fault;
    TransportResult result;
  } rows[] = {
      {true, SimFraming::ModbusTcp, FrameProtocol::kModbusTcp, SimFaultKind::NoAnswer, kTrTimeout},
      {true, SimFraming::ModbusTcp, FrameProtocol::kModbusTcp, SimFaultKind::Truncated, kTrIncomplete},
      {true, SimFraming::ModbusTcp, FrameProtocol::kModbusTcp, SimFaultKind::StaleTransaction, kTrIncomplete},
      {true, SimFraming::Rtu, FrameProtocol::kModbusRtu, SimFaultKind::BadChecksum, kTrIncomplete},
      {true, SimFraming::Rtu, FrameProtocol::kModbusRtu, SimFaultKind::Echo, kTrDone},
      {true, SimFraming::Rtu, FrameProtocol::kModbusRtu, SimFaultKind::Noise, kTrIncomplete},
      {true, SimFraming::Ascii, FrameProtocol::kModbusAscii, SimFaultKind::Noise, kTrDone},
      {false, SimFraming::ModbusTcp, FrameProtocol::kModbusTcp, SimFaultKind::NoAnswer, kTrTimeout},
      {false, SimFraming::Rtu, FrameProtocol::kModbusRtu, SimFaultKind::Truncated, kTrIncomplete},
  };
  for (const auto& r : rows) {
    const std::string name = std::string(gSimFramingName(r.framing)) + " " + gSimFaultName(r.fault);
    UseIp(r.tcp, r.framing, r.protocol);
    ASSERT_TRUE(m_Channel.Connect()) << name;
    // Set after Connect and before the request, so that the exchange below is the one it hits.
    m_Sim.AddFault({r.fault, 1, 0, 0});
    // The short time-out keeps the rows without an answer quick. Checking the read result alone is
    // enough: a failed write leaves it at kTrError, which no row expects.
    EXPECT_EQ(exchange(m_Channel, kRegisters, 500).read, r.result) << name;
    // The fault was for one request only: the next one is answered.
    ASSERT_TRUE(m_Channel.CheckReconnectTcp()) << name;
    EXPECT_EQ(exchange(m_Channel).read, kTrDone) << name;
    m_Channel.Disconnect();
    m_Sim.Stop();
  }
}

// A connection closed by the other side is reported as kTrTimeout, the same result as silence, so
// a caller cannot tell the two apart by the result. CheckReconnectTcp is what makes the channel
// usable again.
TEST_F(SimLinkTest, DroppedTcpConnectionIsLostAtOnceAndReconnects) {
  UseIp(true, SimFraming::ModbusTcp, FrameProtocol::kModbusTcp);
  ASSERT_TRUE(m_Channel.Connect());
  m_Sim.AddFault({SimFaultKind::DropConnection, 1, 0, 0});
  // The time-out is far beyond any test run: only the closed connection can end this read.
  EXPECT_EQ(exchange(m_Channel, kRegisters, 3600000).read, kTrTimeout);
  // The loss is told by the result alone, without a message box.
  EXPECT_TRUE(m_Owner.m_Boxes.empty());
  ASSERT_TRUE(m_Channel.CheckReconnectTcp());
  EXPECT_EQ(exchange(m_Channel).read, kTrDone);
}

TEST_F(SimLinkTest, StopDuringANetworkRead) {
  UseIp(true, SimFraming::ModbusTcp, FrameProtocol::kModbusTcp);
  ASSERT_TRUE(m_Channel.Connect());
  m_Sim.AddFault({SimFaultKind::NoAnswer, 1, 0, 0});
  // Waits for the first entry in the simulator's log before raising the stop, so that the stop
  // meets a read under way. The result of the wait is not checked: after 60 seconds the stop is
  // raised anyway, and the hour-long read still ends.
  std::thread stopper([this] {
    m_Sim.WaitForLog(1, 60000);
    m_Owner.Interrupt();
  });
  EXPECT_EQ(exchange(m_Channel, kRegisters, 3600000).read, kTrStopped);
  // A thread that is still joinable when destroyed terminates the program, so the check above must
  // be one that does not leave the test.
  stopper.join();
}

TEST_F(SimLinkTest, SharedMemoryChannelBetweenTwoSubscribers) {
  // Gives 800000 to 899999 by process id, for example 823456 for process 123456. The map file
  // tests use 700000 to 799999, so the two cannot meet on one block.
  const int number = 800000 + static_cast<int>(getpid() % 100000);
  const CShmRemover remover(CMapFile::BlockName(number));
  ASSERT_TRUE(m_Sim.StartSharedMemory(number)) << m_Sim.LastError();
  m_Channel.m_Kind = ChannelKind::kMap;
  m_Channel.m_MapFile.m_MapNumber = number;
  ASSERT_TRUE(m_Channel.Connect());
  for (int i = 0; i < 3; ++i) {
    const Exchange e = exchange(m_Channel);
    EXPECT_EQ(e.read, kTrDone);
    // Register bytes travel low byte first on this channel.
    expectReadAnswer(e.answer, 25, m_Sim.Register(0), true, "MAP");
  }
  m_Channel.Disconnect();
  m_Sim.Stop();
}

TEST_F(SimLinkTest, ModemConnectsExchangesAndHangsUp) {
  UseSerial(SimFraming::Rtu, FrameProtocol::kModbusRtu, true);
  ASSERT_TRUE(m_Channel.Connect());
  EXPECT_TRUE(m_Sim.IsModemOnline());
  const Exchange e = exchange(m_Channel, kRegisters, 7000);
  EXPECT_EQ(e.read, kTrDone);
  expectReadAnswer(e.answer, 25, m_Sim.Register(0), false, "modem");
  m_Channel.Disconnect();
  EXPECT_FALSE(m_Sim.IsModemOnline());
  // Disconnect has to hang up by command, so ATH must be the last one the modem got. The check for
  // an empty list comes first because back() needs an element.
  const auto commands = m_Sim.ModemCommands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back(), "ATH");
}

// UseSerial leaves the channel at 9600 while the modem answers at 19200, so Connect has to search
// for the speed. The speed is then read from the open port itself, not from the channel's
// settings.
TEST_F(SimLinkTest, ModemFoundAtItsOwnSpeed) {
  UseSerial(SimFraming::Rtu, FrameProtocol::kModbusRtu, true);
  m_Sim.SetModemSpeed(19200);
  ASSERT_TRUE(m_Channel.Connect());
  EXPECT_EQ(gGetLineSpeed(m_Channel.m_CommPort.m_hComm), 19200);
  EXPECT_TRUE(m_Owner.Logged("Поиск модема на скорости 19200 бит/сек."));
  EXPECT_EQ(exchange(m_Channel, kRegisters, 7000).read, kTrDone);
}

// Each row names the box that a failed Connect must show. In the "Z" row dialling would succeed,
// but the modem answers ERROR to ATZ, so the connection ends before that matters.
TEST_F(SimLinkTest, ModemFailuresAreNamed) {
  struct {
    SimDialResult dial;
    const char* errorOn;
    const char* text;
  } rows[] = {
      {SimDialResult::Busy, "", "Линия занята!"},
      {SimDialResult::NoCarrier, "", "Нет несущей!"},
      {SimDialResult::NoDialtone, "", "Нет гудка в линии!"},
      {SimDialResult::Connect, "Z",
       "При выполнении команды \"ATZ\" возникла ошибка! Модем выдал сообщение \"ERROR\".\r\n"
       "Операция будет прекращена!"},
      {SimDialResult::Silent, "", "Операция завершена не успешно!"},
  };
  for (const auto& r : rows) {
    // Shown looks through all recorded boxes, so those of earlier rows must go first.
    m_Owner.m_Boxes.clear();
    UseSerial(SimFraming::Rtu, FrameProtocol::kModbusRtu, true);
    // The owner hands this value out through GetDialTimeout; a small one keeps the silent modem's
    // row short.
    m_Channel.m_DialTimeout = 1;
    m_Sim.SetModemDialResult(r.dial);
    m_Sim.SetModemErrorOn(r.errorOn);
    EXPECT_FALSE(m_Channel.Connect()) << r.text;
    EXPECT_TRUE(m_Owner.Shown(r.text)) << r.text;
    // The loop never calls Disconnect: a failed Connect must itself have closed the port and left
    // the modem flag down.
    EXPECT_EQ(m_Channel.m_CommPort.m_hComm, -1);
    EXPECT_EQ(m_Channel.m_bModemConnected, 0);
    m_Sim.Stop();
  }
}

}  // namespace
