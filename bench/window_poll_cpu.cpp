// Processor time and memory growth of the real main window while it polls a meter: the program's
// own window, with its section pages, on Qt's offscreen platform, connects with its connect
// command to the meter simulator (a child process, so only the window's process is measured) and
// polls at the default "ReadCurrentPeriod". Four phases of a minute each (or the seconds given as
// the first argument): the exchange monitor hidden and then shown while it fills, and shown and
// hidden once it holds its 15000 lines. The hidden monitor is the peer figure of the shown one.
// Memory is given as resident and as heap in use: the monitor's text buffer is compacted by the
// toolkit only once half of it is dropped text, so a minute may see a step of either.

#include <signal.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include "app/dlg_communications.h"
#include "app/dlg_io_monitor.h"
#include "app/dlg_main.h"
#include "app/object_list.h"
#include "app/q8cfg_app.h"
#include "bench/cpu_clock.h"
#include "pages/section_pages.h"
#include "res/ids.h"
#include "tools/meter-sim/meter_sim.h"

namespace {

// What the monitor receives from one poll of the simulator.
constexpr int kLinesPerPoll = 10;

// The window as the program builds it; it only counts what passes through it.
class CCountingMain : public CDlgMain {
 public:
  std::atomic<int> polls{0};
  std::atomic<int> monitorTexts{0};
  int NotifyNewSample() override {
    ++polls;
    return CDlgMain::NotifyNewSample();
  }
  void ThreadMonitorText(const std::string& text, int arg) override {
    ++monitorTexts;
    CDlgMain::ThreadMonitorText(text, arg);
  }
};

double ResidentMegabytes() {
  long pages = 0;
  long resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Serves the window for that long, as its modal loop would.
void Serve(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool ServeUntil(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    Serve(10);
  }
  return true;
}

// What the program holds allocated, whatever the allocator keeps resident.
double HeapMegabytes() { return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0); }

struct Figure {
  double cpuPercent = 0;
  double growthMbPerMinute = 0;      // resident memory
  double heapGrowthMbPerMinute = 0;  // heap in use
  int polls = 0;
  int lines = 0;
};

Figure Measure(CCountingMain& dlg, int seconds) {
  Serve(1000);  // what the previous phase started settles first
  const int pollsBefore = dlg.polls;
  const int linesBefore = dlg.monitorTexts;
  const double cpuBefore = gProcessCpuSeconds();
  const double memBefore = ResidentMegabytes();
  const double heapBefore = HeapMegabytes();
  const auto wallBefore = std::chrono::steady_clock::now();
  Serve(seconds * 1000);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
  Figure f;
  f.cpuPercent = 100.0 * (gProcessCpuSeconds() - cpuBefore) / wall;
  f.growthMbPerMinute = (ResidentMegabytes() - memBefore) * 60.0 / wall;
  f.heapGrowthMbPerMinute = (HeapMegabytes() - heapBefore) * 60.0 / wall;
  f.polls = dlg.polls - pollsBefore;
  f.lines = dlg.monitorTexts - linesBefore;
  return f;
}

void Print(const char* phase, const Figure& shown, const Figure& hidden) {
  std::printf("%s %d polls, %d monitor lines\n", phase, shown.polls, shown.lines);
  std::printf("  CPU          %6.2f %% of one core   (monitor hidden: %6.2f %%)\n", shown.cpuPercent, hidden.cpuPercent);
  std::printf("  resident     %+6.2f MB/min          (monitor hidden: %+6.2f)\n", shown.growthMbPerMinute,
              hidden.growthMbPerMinute);
  std::printf("  heap in use  %+6.2f MB/min          (monitor hidden: %+6.2f)\n", shown.heapGrowthMbPerMinute,
              hidden.heapGrowthMbPerMinute);
}

// The meter: a simulator in a child process, which writes its port to the pipe and answers until
// it is terminated.
pid_t StartSimulator(int* port) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    CMeterSim sim;
    int p = sim.StartTcp("127.0.0.1", 0) ? sim.Port() : 0;
    if (write(fds[1], &p, sizeof p) != static_cast<ssize_t>(sizeof p)) _exit(1);
    pause();
    _exit(0);
  }
  close(fds[1]);
  if (child < 0 || read(fds[0], port, sizeof *port) != static_cast<ssize_t>(sizeof *port) || *port == 0) {
    close(fds[0]);
    return -1;
  }
  close(fds[0]);
  return child;
}

void StoreNode(const std::string& folder, int port) {
  BYTE ports[32] = {1};
  ObjectRecord r;
  gInitObjectRecord(r, ChannelKind::kIp, ports, 32);
  gSetObjectText(r.Name, "meter-sim");
  gSetObjectText(r.IpAddress, "127.0.0.1");
  r.NetAddress = 1;
  r.IpPort = static_cast<DWORD>(port);
  r.IpProtocol = 1;
  CObjectList list;
  list.m_Records = {r};
  list.Save(folder);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  int port = 0;
  const pid_t sim = StartSimulator(&port);
  if (sim < 0) {
    std::fprintf(stderr, "the simulator did not start\n");
    return 1;
  }
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // A program folder and a profile of its own: the user's are never touched.
  QTemporaryDir scratch;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, scratch.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, scratch.path());
  int result = 0;
  {
    QApplication app(argc, argv);
    gPrepareApplication();
    gRegisterSectionPages();
    const std::string folder = scratch.path().toStdString();
    QDir(scratch.path()).mkdir(QStringLiteral("Base"));
    StoreNode(folder, port);
    CCountingMain dlg;
    theApp.Prepare(folder + "/Q8Cfg", dlg);
    dlg.OnInitDialog();
    dlg.show();
    dlg.OnCommand(ids::ID_CONNECT);
    if (!ServeUntil([&] { return dlg.m_Q8.m_bConnected.load() == 1 && dlg.m_Q8.m_bBusy.load() == 0; }, 30000)) {
      std::fprintf(stderr, "the window did not connect to the simulator\n");
      result = 1;
    } else {
      CDlgIoMonitor* monitor = dlg.IoMonitor();
      auto showMonitor = [&](bool shown) {
        if (monitor->isVisible() != shown) dlg.OnCommand(ids::ID_VIEW_IO_MONITOR);
      };
      showMonitor(false);
      monitor->OnClear();
      const Figure hiddenFilling = Measure(dlg, seconds);
      showMonitor(true);
      monitor->OnClear();
      const Figure shownFilling = Measure(dlg, seconds);
      // Full, as a day of traffic leaves it: lines of the traffic's length through the window's own
      // appending, shown a poll's worth at a time, each batch laid out and painted as it comes.
      for (int i = monitor->LineCount(); i <= kMonitorLineLimit; i += kLinesPerPoll) {
        for (int k = 0; k < kLinesPerPoll; ++k)
          dlg.AddMonitorText(QStringLiteral("TX ->: 00 мин. :00 с. :000 мс==>>  00 01 00 00 00 06 01 03 00 64 00 0C \r\n"));
        monitor->LineCount();
        QApplication::processEvents();
      }
      const Figure shownFull = Measure(dlg, seconds);
      showMonitor(false);
      const Figure hiddenFull = Measure(dlg, seconds);
      std::printf("window polling the simulator every %d ms, %d s a phase:\n", TunesSnapshot{}.ReadCurrentPeriod,
                  seconds);
      Print("monitor shown, filling:", shownFilling, hiddenFilling);
      Print("monitor shown, full (15000 lines):", shownFull, hiddenFull);
      std::printf("monitor lines at the end: %d\n", monitor->LineCount());
    }
    dlg.close();
  }
  kill(sim, SIGTERM);
  waitpid(sim, nullptr, 0);
  return result;
}
