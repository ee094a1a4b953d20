// What an exchange with the meter costs through the program's own path: the flow meter engine
// (CQ8, in its interactive mode, with its own interrupt check, traffic lines and device log)
// beside a client we did not write, on the same peer in the same run. Register reads go through
// the engine's block read beside libmodbus's client, in two placements: against the meter
// simulator on other cores, whose round trip sets both figures, and against libmodbus's own
// server pinned to the client's core, where each client pays for its own work and the server's and
// so shows what it spends. A whole device file goes through the file-read process, queued while the
// readings poll runs as it does for a user, beside a minimal client that knows each answer's length.
// The two sides take turns in short slices, so that a machine whose load changes meanwhile weighs
// on both alike.

#include <sched.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/cpu_clock.h"
#include "bench/libmodbus_client.h"
#include "bench/libmodbus_server.h"
#include "bench/minimal_client.h"
#include "bench/quiet_window.h"
#include "engine/cq8.h"
#include "link/com_port_map.h"
#include "tools/meter-sim/meter_sim.h"

namespace {

constexpr int kSlices = 6;
constexpr auto kSlice = std::chrono::milliseconds(500);
constexpr int kFileRecords = 500;
constexpr int kFileReads = 3;
// Readings the poll takes before a file read is queued: the read then meets the poll as a user's
// does, between two of its passes.
constexpr int kPollSamplesBeforeRead = 2;
constexpr DWORD kIdleReadMs = 2000;
constexpr int kBenchComPort = 99;
constexpr int kWaitMs = 60000;
constexpr auto kQuietLine = std::chrono::milliseconds(200);
constexpr BYTE kServerUnit = 1;

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Where the engine's peer runs.
enum class Peer { kSimulatorTcp, kSimulatorPty, kPinnedServer };

// Holds the calling thread on the core it runs on, and gives it back its cores at the end.
class CCorePin {
 public:
  CCorePin() : m_Cpu(sched_getcpu()) {
    sched_getaffinity(0, sizeof m_Saved, &m_Saved);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(m_Cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
  }
  ~CCorePin() { sched_setaffinity(0, sizeof m_Saved, &m_Saved); }
  CCorePin(const CCorePin&) = delete;
  CCorePin& operator=(const CCorePin&) = delete;

  int Cpu() const { return m_Cpu; }

 private:
  int m_Cpu;
  cpu_set_t m_Saved{};
};

// The engine with the block read that the debug page's rows use (registers by number, function 4).
class CBenchMeter : public CQ8 {
 public:
  BOOL ReadBlock(WORD first, WORD count) {
    m_Run.m_ReadBlockAddress = first;
    m_Run.m_ReadBlockCount = count;
    return ReadParamByName(ReadImage(), kExplicitBlock);
  }
};

// The peer and the engine pointed at it: the simulator over loopback Modbus TCP or RTU over a
// pseudo-terminal, or libmodbus's server over loopback Modbus TCP on the bench thread's core; the
// engine's device log goes to a scratch folder.
class CBench {
 public:
  explicit CBench(Peer peer) : m_Peer(peer) {
    char pattern[] = "/tmp/q8bench-XXXXXX";
    if (mkdtemp(pattern)) m_LogDir = pattern;
    if (peer == Peer::kPinnedServer) {
      m_pPin = std::make_unique<CCorePin>();
      m_bPeerUp = m_Server.Start(m_pPin->Cpu());
      if (!m_bPeerUp) std::fprintf(stderr, "libmodbus server: cannot listen\n");
      return;
    }
    m_bPeerUp = Serial() ? m_Sim.StartSerial("", SimFraming::Rtu) : m_Sim.StartTcp("127.0.0.1", 0);
    if (!m_bPeerUp) std::fprintf(stderr, "meter simulator: %s\n", m_Sim.LastError().c_str());
    m_Sim.SetReadingsFrozen(true);
  }
  ~CBench() {
    StopEngine();
    m_Server.Stop();
    m_Sim.Stop();
    gSetComPortPath(kBenchComPort, "");
    if (!m_LogDir.empty()) std::filesystem::remove_all(m_LogDir);
  }
  CBench(const CBench&) = delete;
  CBench& operator=(const CBench&) = delete;

  CMeterSim& Sim() { return m_Sim; }
  CBenchMeter& Meter() { return *m_pQ8; }
  CQuietWindow& Window() { return m_Wnd; }
  const char* Path() const { return Serial() ? "RTU, pseudo-terminal" : "Modbus TCP, loopback"; }
  bool Serial() const { return m_Peer == Peer::kSimulatorPty; }

  // The engine's worker runs unconnected, so that the bench's thread alone uses the channel.
  bool OpenChannel(BYTE attempts = 3) {
    if (!StartEngine(attempts)) return false;
    return m_pQ8->GetTransmitChanel()->Connect() == TRUE;
  }
  // Connected as by the user's connect, with the readings poll running between processes.
  bool ConnectEngine() {
    if (!StartEngine(3)) return false;
    const int kicks = m_Wnd.KickIdles();
    m_pQ8->StartProcess(ProcessType::kConnect, nullptr);
    return m_Wnd.WaitForKickIdles(kicks + 2, kWaitMs) && m_pQ8->m_bConnected.load() == 1;
  }
  void StopEngine() {
    if (!m_pQ8) return;
    m_pQ8->ClearProcessQueue();
    m_pQ8->InterruptProcess(InterruptType::kUser);
    m_pQ8->StopWorker();
    m_pQ8->GetTransmitChanel()->Disconnect();
    m_pQ8.reset();
  }

  // libmodbus's client on the same peer for one slice.
  ReadFigures LibmodbusRead(WORD registers) {
    if (m_Peer == Peer::kPinnedServer) return gLibmodbusRead(m_Server.Port(), registers, kSlice);
    return Serial() ? gLibmodbusRtuRead(m_Sim.DevicePath().c_str(), registers, kSlice)
                    : gLibmodbusRead(m_Sim.Port(), registers, kSlice);
  }

 private:
  bool StartEngine(BYTE attempts) {
    if (!m_bPeerUp || m_LogDir.empty()) return false;
    StopEngine();
    m_pQ8 = std::make_unique<CBenchMeter>();
    CTransmitChanel* ch = m_pQ8->GetTransmitChanel();
    if (Serial()) {
      gSetComPortPath(kBenchComPort, m_Sim.DevicePath());
      ch->m_Kind = ChannelKind::kDirect;
      ch->m_Protocol = FrameProtocol::kModbusRtu;
      ch->m_ComPort = kBenchComPort;
      ch->m_BaudRate = 115200;
      ch->m_ByteSize = 8;
    } else {
      ch->m_Kind = ChannelKind::kIp;
      ch->m_bTcp = 1;
      ch->m_Protocol = FrameProtocol::kModbusTcp;
      ch->m_IpAddress = "127.0.0.1";
      ch->m_Port = m_Peer == Peer::kPinnedServer ? m_Server.Port() : m_Sim.Port();
    }
    ch->m_Attempts = attempts;
    m_pQ8->SetNetAddress(m_Peer == Peer::kPinnedServer ? kServerUnit : m_Sim.Address());
    return m_pQ8->Init(&m_Wnd, 0, m_LogDir) == TRUE;
  }

  Peer m_Peer;
  bool m_bPeerUp = false;
  std::string m_LogDir;
  std::unique_ptr<CCorePin> m_pPin;
  CLibmodbusServer m_Server;
  CMeterSim m_Sim;
  CQuietWindow m_Wnd;
  std::unique_ptr<CBenchMeter> m_pQ8;
};

// Block reads through the engine for one slice; nothing when one fails.
ReadFigures engineRead(CBench& bench, WORD registers) {
  long trips = 0;
  const double cpuBefore = gThreadCpuSeconds();
  const auto start = Clock::now();
  while (Clock::now() - start < kSlice) {
    if (!bench.Meter().ReadBlock(0, registers)) return {};
    ++trips;
  }
  const double elapsed = seconds(Clock::now() - start);
  const double cpu = gThreadCpuSeconds() - cpuBefore;
  return {static_cast<double>(trips) / elapsed, cpu / static_cast<double>(trips)};
}

void addSlice(ReadFigures* sum, const ReadFigures& slice) {
  sum->rate += slice.rate / kSlices;
  sum->cpuSeconds += slice.cpuSeconds / kSlices;
}

void printRates(const char* path, WORD registers, const ReadFigures& ours, const ReadFigures& theirs, double goal) {
  std::printf("  %-22s %3u register%s  engine %6.0f/s %5.1f us  libmodbus %6.0f/s %5.1f us  ratio %5.2f (goal %.1f)\n",
              path, registers, registers == 1 ? " " : "s", ours.rate, ours.cpuSeconds * 1e6, theirs.rate,
              theirs.cpuSeconds * 1e6, theirs.rate > 0 ? ours.rate / theirs.rate : 0.0, goal);
}

// The mean figures of the slices; the engine's channel is closed while libmodbus has the line.
bool compareReads(CBench& bench, WORD registers, double goal) {
  ReadFigures ours, theirs;
  if (!bench.OpenChannel()) return false;
  for (int i = 0; i < kSlices; ++i) {
    CTransmitChanel* ch = bench.Meter().GetTransmitChanel();
    if (!ch->Connect()) return false;
    addSlice(&ours, engineRead(bench, registers));
    ch->Disconnect();
    addSlice(&theirs, bench.LibmodbusRead(registers));
  }
  bench.StopEngine();
  printRates(bench.Path(), registers, ours, theirs, goal);
  return ours.rate > 0 && theirs.rate > 0;
}

// Waits until the poll has taken count more readings; false when it stopped.
bool waitForPoll(CBench& bench, int count) {
  const int target = bench.Window().samples.load() + count;
  const auto until = Clock::now() + std::chrono::milliseconds(kWaitMs);
  while (bench.Window().samples.load() < target) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Seconds from queuing the file-read process, while the readings poll runs, to its end; negative
// when the read fails or reads something else than the file.
double engineFileSeconds(CBench& bench) {
  if (!waitForPoll(bench, kPollSamplesBeforeRead)) return -1;
  const int kicks = bench.Window().KickIdles();
  const auto start = Clock::now();
  bench.Meter().StartProcess(ProcessRequest::ReadFile(0), nullptr);
  if (!bench.Window().WaitForKickIdles(kicks + 2, kWaitMs)) return -1;
  const double s = seconds(Clock::now() - start);
  auto buffer = bench.Meter().GetFileBuffer();
  return buffer && buffer->bytes.size() == 64u * kFileRecords ? s : -1;
}

double minimalFileSeconds(CBench& bench) {
  return bench.Serial() ? gMinimalRtuFileSeconds(bench.Sim().DevicePath(), kFileRecords)
                        : gMinimalTcpFileSeconds(bench.Sim().Port(), kFileRecords);
}

// Means of kFileReads turns each. The engine stays connected and polls between its reads, as it
// does for a user; on the serial line it is disconnected while the minimal client has the line.
bool compareFileReads(CBench& bench) {
  bench.Sim().SetArchiveSize(kFileRecords);
  const bool serial = bench.Serial();
  double ours = 0, theirs = 0;
  if (!serial && !bench.ConnectEngine()) {
    std::fprintf(stderr, "%s: the engine did not connect\n", bench.Path());
    return false;
  }
  for (int i = 0; i < kFileReads; ++i) {
    if (serial && !bench.ConnectEngine()) {
      std::fprintf(stderr, "%s: the engine did not connect\n", bench.Path());
      return false;
    }
    const double engine = engineFileSeconds(bench);
    if (serial) {
      bench.StopEngine();
      // The poll's last answer may still be on its way: the minimal client starts on a quiet line.
      std::this_thread::sleep_for(kQuietLine);
    }
    const double minimal = minimalFileSeconds(bench);
    if (engine < 0 || minimal < 0) {
      std::fprintf(stderr, "%s: a file read failed (engine %.3f, minimal client %.3f)\n", bench.Path(), engine, minimal);
      return false;
    }
    ours += engine / kFileReads;
    theirs += minimal / kFileReads;
  }
  bench.StopEngine();
  std::printf("  %-22s engine %6.3f s (%6.0f records/s)  minimal client %6.3f s (%6.0f records/s)  ratio %5.2f\n",
              bench.Path(), ours, kFileRecords / ours, theirs, kFileRecords / theirs, theirs / ours);
  return true;
}

// Processor seconds of the bench's thread while the engine waits kIdleReadMs for an answer that
// never comes.
double idleReadCpu(CBench& bench) {
  if (!bench.OpenChannel(1)) return -1;
  bench.Meter().GetTransmitChanel()->m_AnswerTimeout = kIdleReadMs / 1000;
  bench.Sim().AddFault({SimFaultKind::NoAnswer, 1, 0, 0});
  const double before = gThreadCpuSeconds();
  bench.Meter().ReadBlock(0, 1);
  const double cpu = gThreadCpuSeconds() - before;
  bench.StopEngine();
  return cpu;
}

}  // namespace

int main() {
  bool ok = true;
  std::printf("Register reads through the engine beside libmodbus's client, %d turns of %lld ms each; each\n"
              "figure is round trips per second and the reading thread's processor time per round trip.\n"
              "Against the meter simulator on other cores, whose round trip sets both rates:\n",
              kSlices, static_cast<long long>(kSlice.count()));
  {
    CBench tcp(Peer::kSimulatorTcp);
    ok = compareReads(tcp, 125, 0.8) && ok;
  }
  {
    CBench serial(Peer::kSimulatorPty);
    ok = compareReads(serial, 1, 0.5) && ok;
    ok = compareReads(serial, 125, 0.5) && ok;
  }
  std::printf("Against libmodbus's own server (modbus_receive, modbus_reply) pinned to the client's core,\n"
              "where each client pays for its own work and the server's:\n");
  {
    CBench pinned(Peer::kPinnedServer);
    ok = compareReads(pinned, 1, 0.9) && ok;
    ok = compareReads(pinned, 125, 0.9) && ok;
  }
  std::printf("A %d-record device file through the engine's file read beside a minimal length-aware client,\n"
              "mean of %d turns each; the engine's read is queued while the readings poll runs, as a user's\n"
              "is: it waits 100 ms for the poll to make way, and on a serial line it first purges the line,\n"
              "which takes up to 1 s:\n",
              kFileRecords, kFileReads);
  for (Peer peer : {Peer::kSimulatorTcp, Peer::kSimulatorPty}) {
    CBench bench(peer);
    ok = compareFileReads(bench) && ok;
  }
  {
    CBench tcp(Peer::kSimulatorTcp);
    const double idle = idleReadCpu(tcp);
    std::printf("Waiting read of %u ms with no answer: %.1f ms of processor time\n",
                static_cast<unsigned>(kIdleReadMs), idle * 1000);
  }
  return ok ? 0 : 1;
}
