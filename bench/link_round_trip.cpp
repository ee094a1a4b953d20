// Round trips per second of a 125-register read over loopback TCP against the meter simulator,
// through the program's own link and through libmodbus's client against the same simulator in
// the same run, and the processor time that a waiting read costs.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/libmodbus_client.h"
#include "common/checksums.h"
#include "common/event.h"
#include "link/heat_meter.h"
#include "link/transmit_chanel.h"
#include "tools/meter-sim/meter_sim.h"

namespace {

constexpr WORD kRegisters = 125;
constexpr auto kRunTime = std::chrono::seconds(3);
constexpr DWORD kAnswerMs = 3000;
constexpr DWORD kIdleReadMs = 2000;

using Clock = std::chrono::steady_clock;

// An owner that reports nothing: the figure is the link's, not a monitor's.
class CBenchOwner : public CHeatMeter {
 public:
  std::string GetPhoneNumber() override { return ""; }
  std::string GetModemInitString() override { return ""; }
  void* GetWnd() override { return nullptr; }
  int SendQueryTo(BYTE, WORD, int, int) override { return -1; }
  int GetDialTimeout() override { return 120; }
  int GetToneDial() override { return 1; }
  int GetModemType() override { return 0; }
  int IsWndInitialized() override { return 1; }
  int GetBaudRate() override { return 115200; }
  int GetByteSize() override { return 8; }
  int GetReserved2() override { return 0; }
  int GetReserved1() override { return 0; }
  int IsModemConnected() override { return 0; }
  int GetChannelKind() override { return 2; }
  int GetProtocol() override { return 3; }
  BOOL CheckInterrupt() override { return m_Interrupt.Wait(0); }
  int GetInterruptType() override { return 0; }
  int MyOnCharsRecieved(BYTE*, int) override { return 0; }
  int MyOnCharsTransmitted(BYTE*, int) override { return 0; }
  void AddLog(std::string text) override { std::fprintf(stderr, "link: %s\n", text.c_str()); }
  int ShowMessage(std::string text, std::string, UINT) override {
    std::fprintf(stderr, "link box: %s\n", text.c_str());
    return 0;
  }
  CCommPortClass* GetCommPort() override { return nullptr; }
  int OnDeviceError(BYTE, BOOL) override { return 0; }
  BYTE GetNetAddress() override { return 1; }
  int GetInterruptFd() override { return m_Interrupt.Fd(); }

  CEvent m_Interrupt;
};

std::vector<BYTE> readRequest() {
  std::vector<BYTE> f = {0x01, 0x03, 0x00, 0x00, 0x00, static_cast<BYTE>(kRegisters)};
  const WORD crc = gCrc16Modbus(f.data(), static_cast<WORD>(f.size()));
  f.push_back(static_cast<BYTE>(crc & 0xFF));
  f.push_back(static_cast<BYTE>(crc >> 8));
  return f;
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

bool connectModbusTcp(CTransmitChanel& channel, CBenchOwner& owner, WORD port) {
  channel.SetOwner(&owner);
  channel.m_Kind = ChannelKind::kIp;
  channel.m_bTcp = 1;
  channel.m_Protocol = FrameProtocol::kModbusTcp;
  channel.m_IpAddress = "127.0.0.1";
  channel.m_Port = port;
  return channel.Connect();
}

// Round trips per second through CTransmitChanel; 0 when an exchange fails.
double linkRate(WORD port) {
  CBenchOwner owner;
  CTransmitChanel channel;
  if (!connectModbusTcp(channel, owner, port)) return 0;
  const auto request = readRequest();
  BYTE answer[MAX_FRAME];
  long trips = 0;
  const auto start = Clock::now();
  while (Clock::now() - start < kRunTime) {
    WORD len = 0;
    if (channel.WriteData(request.data(), static_cast<WORD>(request.size())) != kTrDone ||
        channel.ReadData(answer, MAX_FRAME, &len, kAnswerMs) != kTrDone || len != 3 + 2 * kRegisters)
      return 0;
    ++trips;
  }
  const double rate = static_cast<double>(trips) / seconds(Clock::now() - start);
  channel.Disconnect();
  return rate;
}

// Processor seconds used by a read that waits kIdleReadMs for an answer that never comes.
double idleReadCpu(WORD port, CMeterSim& sim) {
  CBenchOwner owner;
  CTransmitChanel channel;
  if (!connectModbusTcp(channel, owner, port)) return -1;
  sim.AddFault({SimFaultKind::NoAnswer, 1, 0, 0});
  const auto request = readRequest();
  BYTE answer[MAX_FRAME];
  WORD len = 0;
  channel.WriteData(request.data(), static_cast<WORD>(request.size()));
  const double before = cpuSeconds();
  channel.ReadData(answer, MAX_FRAME, &len, kIdleReadMs);
  return cpuSeconds() - before;
}

}  // namespace

int main() {
  CMeterSim sim;
  if (!sim.StartTcp("127.0.0.1", 0, SimFraming::ModbusTcp)) {
    std::fprintf(stderr, "meter simulator: %s\n", sim.LastError().c_str());
    return 1;
  }
  const WORD port = sim.Port();
  const double ours = linkRate(port);
  const double theirs = gLibmodbusReadRate(port, kRegisters, std::chrono::duration_cast<std::chrono::milliseconds>(kRunTime));
  const double idle = idleReadCpu(port, sim);
  std::printf("125-register read over loopback TCP (Modbus TCP), %lld s each:\n",
              static_cast<long long>(kRunTime.count()));
  std::printf("  CTransmitChanel   %10.0f round trips/s\n", ours);
  std::printf("  libmodbus client  %10.0f round trips/s\n", theirs);
  if (theirs > 0) std::printf("  ratio             %10.2f (ours / libmodbus)\n", ours / theirs);
  std::printf("Waiting read of %u ms with no answer: %.1f ms of processor time\n",
              static_cast<unsigned>(kIdleReadMs), idle * 1000);
  return ours > 0 && theirs > 0 ? 0 : 1;
}
