// Processor time of the program while its engine polls a meter and nothing else happens: the
// worker polls the meter simulator over loopback TCP at the default "ReadCurrentPeriod" for a
// minute (or the seconds given as the first argument), and the process's CPU time is printed as a
// share of one core. The simulator answers from the same process, so its share is included.

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/cpu_clock.h"
#include "bench/quiet_window.h"
#include "engine/cq8.h"
#include "tools/meter-sim/meter_sim.h"

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  char pattern[] = "/tmp/q8bench-poll-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string logDir = pattern;

  CMeterSim sim;
  if (!sim.StartTcp("127.0.0.1", 0)) {
    std::fprintf(stderr, "simulator: %s\n", sim.LastError().c_str());
    return 1;
  }
  CQuietWindow wnd;
  int result = 0;
  {
    CQ8 q8;
    CTransmitChanel* ch = q8.GetTransmitChanel();
    ch->m_Kind = ChannelKind::kIp;
    ch->m_bTcp = 1;
    ch->m_Protocol = FrameProtocol::kModbusTcp;
    ch->m_IpAddress = "127.0.0.1";
    ch->m_Port = sim.Port();
    q8.SetNetAddress(sim.Address());
    q8.Init(&wnd, 0, logDir);
    q8.StartProcess(ProcessType::kConnect, nullptr);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (q8.m_bConnected != 1 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (q8.m_bConnected != 1) {
      std::fprintf(stderr, "the engine did not connect to the simulator\n");
      result = 1;
    } else {
      const int samplesBefore = wnd.samples;
      const double cpuBefore = gProcessCpuSeconds();
      const auto wallBefore = std::chrono::steady_clock::now();
      std::this_thread::sleep_for(std::chrono::seconds(seconds));
      const double cpu = gProcessCpuSeconds() - cpuBefore;
      const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
      const int polls = wnd.samples - samplesBefore;
      std::printf("idle poll at %d ms for %.1f s: %d polls, process CPU %.3f s, %.2f %% of one core\n",
                  TunesSnapshot{}.ReadCurrentPeriod, wall, polls, cpu, 100.0 * cpu / wall);
    }
    q8.ClearProcessQueue();
    q8.InterruptProcess(InterruptType::kUser);
    q8.StopWorker();
    q8.GetTransmitChanel()->Disconnect();
  }
  sim.Stop();
  std::filesystem::remove_all(logDir);
  return result;
}
