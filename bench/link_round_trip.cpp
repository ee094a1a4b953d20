// What an exchange with the meter costs through the program's own path: the flow meter engine
// (CQ8, in its interactive mode, with its own interrupt check, traffic lines and device log)
// against the meter simulator, beside a client we did not write on the same simulator in the same
// run. Register reads go through the engine's block read beside libmodbus's client; a whole device
// file goes through the file-read process, from queuing to its end, beside a minimal client that
// knows each answer's length. The two sides take turns in short slices, so that a machine whose
// load changes meanwhile weighs on both alike.

#include <sys/resource.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/libmodbus_client.h"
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
constexpr DWORD kIdleReadMs = 2000;
constexpr int kBenchComPort = 99;
constexpr int kWaitMs = 60000;
constexpr auto kQuietLine = std::chrono::milliseconds(200);

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double threadCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_THREAD, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The engine with the block read that the debug page's rows use (registers by number, function 4).
class CBenchMeter : public CQ8 {
 public:
  BOOL ReadBlock(WORD first, WORD count) {
    m_Run.m_ReadBlockAddress = first;
    m_Run.m_ReadBlockCount = count;
    return ReadParamByName(ReadImage(), kExplicitBlock);
  }
};

// The simulator and the engine pointed at it, over loopback Modbus TCP or RTU over a
// pseudo-terminal; the engine's device log goes to a scratch folder.
class CBench {
 public:
  explicit CBench(bool serial) : m_bSerial(serial) {
    char pattern[] = "/tmp/q8bench-XXXXXX";
    if (mkdtemp(pattern)) m_LogDir = pattern;
    m_bSimUp = serial ? m_Sim.StartSerial("", SimFraming::Rtu) : m_Sim.StartTcp("127.0.0.1", 0);
    if (!m_bSimUp) std::fprintf(stderr, "meter simulator: %s\n", m_Sim.LastError().c_str());
    m_Sim.SetReadingsFrozen(true);
  }
  ~CBench() {
    StopEngine();
    m_Sim.Stop();
    gSetComPortPath(kBenchComPort, "");
    if (!m_LogDir.empty()) std::filesystem::remove_all(m_LogDir);
  }
  CBench(const CBench&) = delete;
  CBench& operator=(const CBench&) = delete;

  CMeterSim& Sim() { return m_Sim; }
  CBenchMeter& Meter() { return *m_pQ8; }
  CQuietWindow& Window() { return m_Wnd; }
  const char* Path() const { return m_bSerial ? "RTU, pseudo-terminal" : "Modbus TCP, loopback"; }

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

 private:
  bool StartEngine(BYTE attempts) {
    if (!m_bSimUp || m_LogDir.empty()) return false;
    StopEngine();
    m_pQ8 = std::make_unique<CBenchMeter>();
    CTransmitChanel* ch = m_pQ8->GetTransmitChanel();
    if (m_bSerial) {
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
      ch->m_Port = m_Sim.Port();
    }
    ch->m_Attempts = attempts;
    m_pQ8->SetNetAddress(m_Sim.Address());
    return m_pQ8->Init(&m_Wnd, 0, m_LogDir) == TRUE;
  }

  bool m_bSerial;
  bool m_bSimUp = false;
  std::string m_LogDir;
  CMeterSim m_Sim;
  CQuietWindow m_Wnd;
  std::unique_ptr<CBenchMeter> m_pQ8;
};

// Block reads per second through the engine for one slice; 0 when one fails.
double engineReadRate(CBench& bench, WORD registers) {
  long trips = 0;
  const auto start = Clock::now();
  while (Clock::now() - start < kSlice) {
    if (!bench.Meter().ReadBlock(0, registers)) return 0;
    ++trips;
  }
  return static_cast<double>(trips) / seconds(Clock::now() - start);
}

double libmodbusReadRate(CBench& bench, WORD registers) {
  return bench.Sim().Channel() == SimChannel::Serial
             ? gLibmodbusRtuReadRate(bench.Sim().DevicePath().c_str(), registers, kSlice)
             : gLibmodbusReadRate(bench.Sim().Port(), registers, kSlice);
}

void printRates(const char* path, WORD registers, double ours, double theirs, double goal) {
  std::printf("  %-22s %3u register%s  engine %8.0f/s  libmodbus %8.0f/s  ratio %5.2f (goal %.1f)\n", path,
              registers, registers == 1 ? " " : "s", ours, theirs, theirs > 0 ? ours / theirs : 0.0, goal);
}

// The mean rates of the slices; the engine's channel is closed while libmodbus has the line.
bool compareReads(CBench& bench, WORD registers, double goal) {
  double ours = 0, theirs = 0;
  if (!bench.OpenChannel()) return false;
  for (int i = 0; i < kSlices; ++i) {
    CTransmitChanel* ch = bench.Meter().GetTransmitChanel();
    if (!ch->Connect()) return false;
    ours += engineReadRate(bench, registers) / kSlices;
    ch->Disconnect();
    theirs += libmodbusReadRate(bench, registers) / kSlices;
  }
  bench.StopEngine();
  printRates(bench.Path(), registers, ours, theirs, goal);
  return ours > 0 && theirs > 0;
}

// Seconds from queuing the file-read process to its end; negative when the read fails or reads
// something else than the file.
double engineFileSeconds(CBench& bench) {
  const int kicks = bench.Window().KickIdles();
  const auto start = Clock::now();
  bench.Meter().StartProcess(ProcessRequest::ReadFile(0), nullptr);
  if (!bench.Window().WaitForKickIdles(kicks + 2, kWaitMs)) return -1;
  const double s = seconds(Clock::now() - start);
  auto buffer = bench.Meter().GetFileBuffer();
  return buffer && buffer->bytes.size() == 64u * kFileRecords ? s : -1;
}

double minimalFileSeconds(CBench& bench) {
  return bench.Sim().Channel() == SimChannel::Serial ? gMinimalRtuFileSeconds(bench.Sim().DevicePath(), kFileRecords)
                                                     : gMinimalTcpFileSeconds(bench.Sim().Port(), kFileRecords);
}

// Means of kFileReads turns each. The engine stays connected and polls between its reads, as it
// does for a user; on the serial line it is disconnected while the minimal client has the line.
bool compareFileReads(CBench& bench) {
  bench.Sim().SetArchiveSize(kFileRecords);
  const bool serial = bench.Sim().Channel() == SimChannel::Serial;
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
  const double before = threadCpuSeconds();
  bench.Meter().ReadBlock(0, 1);
  const double cpu = threadCpuSeconds() - before;
  bench.StopEngine();
  return cpu;
}

}  // namespace

int main() {
  bool ok = true;
  std::printf("Register reads through the engine beside libmodbus's client, %d turns of %lld ms each:\n", kSlices,
              static_cast<long long>(kSlice.count()));
  {
    CBench tcp(false);
    ok = compareReads(tcp, 125, 0.8) && ok;
  }
  {
    CBench serial(true);
    ok = compareReads(serial, 1, 0.5) && ok;
    ok = compareReads(serial, 125, 0.5) && ok;
  }
  std::printf("A %d-record device file through the engine's file read beside a minimal length-aware client,\n"
              "mean of %d turns each; the engine's time runs from queuing the process, which pauses 100 ms to\n"
              "interrupt the readings poll, and purges a serial line first:\n",
              kFileRecords, kFileReads);
  for (bool serial : {false, true}) {
    CBench bench(serial);
    ok = compareFileReads(bench) && ok;
  }
  {
    CBench tcp(false);
    const double idle = idleReadCpu(tcp);
    std::printf("Waiting read of %u ms with no answer: %.1f ms of processor time\n",
                static_cast<unsigned>(kIdleReadMs), idle * 1000);
  }
  return ok ? 0 : 1;
}
