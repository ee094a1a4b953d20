// meter-sim: a flow meter on a TCP or UDP port, a serial line (its own pseudo-terminal or a
// device), behind a Hayes modem, or on the shared-memory channel, for trying the program without
// a meter.

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/str_format.h"
#include "tools/meter-sim/meter_sim.h"
#include "tools/meter-sim/pulse_counter_sim.h"

namespace {

// The defaults quoted here are plain text. The values in force are the initializers of Options
// and, for the framing, the choice made in main, so a changed default has to be edited in both
// places.
const char kUsage[] =
    "usage: meter-sim CHANNEL [options]\n"
    "\n"
    "Channels (one of):\n"
    "  --tcp HOST:PORT       Modbus TCP server (port 0: any free port)\n"
    "  --udp HOST:PORT       the same over UDP\n"
    "  --serial [DEVICE]     serial line; without DEVICE a pseudo-terminal whose path is printed\n"
    "  --modem [DEVICE]      a Hayes modem in front of the serial line\n"
    "  --shm N               the shared-memory channel N (\"/q8cfg-map-N\")\n"
    "\n"
    "Options:\n"
    "  --framing NAME        rtu, ascii, ppp, tcp or x25 (default: tcp on --tcp and --udp,\n"
    "                        rtu on the serial line)\n"
    "  --address N           Modbus address of the meter (default 1)\n"
    "  --password TEXT       the meter's password, at most 15 characters (default 12345)\n"
    "  --firmware HEX        firmware word of register 1, e.g. 30B (default 30C)\n"
    "  --archive-size N      records in each event and value file (default 8)\n"
    "  --contact             the \"Доступ\" contact is closed from the start\n"
    "  --baud N              speed of a serial DEVICE (default 9600)\n"
    "  --modem-speed N       the only speed the modem answers at (default any)\n"
    "  --modem-dial RESULT   what a dial gets: connect, busy, no-carrier, no-dialtone, error\n"
    "                        or silent (default connect)\n"
    "  --pulse-udp HOST:PORT also run the pulse counter on UDP (the program uses port 5000)\n"
    "  --pulse-tcp HOST:PORT also run the pulse counter on TCP (port 5001 beside shared memory)\n"
    "  --pulse-rate N        pulses per second on every counter input (default 100)\n"
    "  --verbose             print every request\n"
    "  --help                this text\n";

// What ParseOptions collects for main. An empty framing leaves the choice to main by channel,
// modemSpeed 0 accepts any speed, and an empty pulseKind means no pulse counter is started.
struct Options {
  std::string channel;
  std::string target;
  std::string framing;
  int address = 1;
  std::string password = "12345";
  int firmware = 0x30C;
  int archiveSize = 8;
  bool contact = false;
  int baud = 9600;
  int modemSpeed = 0;
  SimDialResult dial = SimDialResult::Connect;
  std::string pulseKind;
  std::string pulseTarget;
  double pulseRate = 100.0;
  bool verbose = false;
};

// Splits at the last colon, so a host may hold colons itself: "::1:502" gives host "::1" and port
// 502. The host is written before the checks, so on false the caller must not use it.
bool SplitHostPort(const std::string& text, std::string* host, WORD* port) {
  size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  *host = text.substr(0, colon);
  int p = gAtoi(text.substr(colon + 1));
  if (p < 0 || p > 65535 || host->empty()) return false;
  *port = static_cast<WORD>(p);
  return true;
}

// An unknown name returns false and leaves *out as it was.
bool ParseDialResult(const std::string& name, SimDialResult* out) {
  struct Row {
    const char* name;
    SimDialResult result;
  };
  static constexpr Row kRows[] = {{"connect", SimDialResult::Connect},     {"busy", SimDialResult::Busy},
                                  {"no-carrier", SimDialResult::NoCarrier}, {"no-dialtone", SimDialResult::NoDialtone},
                                  {"error", SimDialResult::Error},         {"silent", SimDialResult::Silent}};
  for (const Row& r : kRows) {
    if (name == r.name) {
      *out = r.result;
      return true;
    }
  }
  return false;
}

// Compares with the names gSimFramingName gives, so the spelling is kept in one place. A new
// framing still has to be added to kAll to be accepted here.
bool ParseFraming(const std::string& name, SimFraming* out) {
  static constexpr SimFraming kAll[] = {SimFraming::Rtu, SimFraming::Ascii, SimFraming::Ppp,
                                        SimFraming::ModbusTcp, SimFraming::RtuX25};
  for (SimFraming f : kAll) {
    if (name == gSimFramingName(f)) {
      *out = f;
      return true;
    }
  }
  return false;
}

// Prints the reason and returns 2, the exit code for a failed start, so a caller can report and
// leave in one return statement.
int Fail(const std::string& text) {
  std::fprintf(stderr, "meter-sim: %s\n", text.c_str());
  return 2;
}

// Returns 0 when the options were read, else the exit code.
int ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument whatever it looks like, so a password may begin with a dash. The
    // captured i moves on, which keeps the loop from reading the value as an option.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    // Takes the next argument only if it does not begin with a dash: in "--serial --verbose" the
    // target stays empty, and --verbose is read as an option of its own.
    auto optional = [&](std::string* out) {
      if (i + 1 < argc && argv[i + 1][0] != '-') *out = argv[++i];
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      // Negative tells main that the run ends here without an error; main turns it into exit code
      // 0.
      return -1;
    } else if (a == "--tcp" || a == "--udp" || a == "--shm") {
      if (!value(&o->target)) return Fail(a + " needs a value");
      o->channel = a.substr(2);
    } else if (a == "--serial" || a == "--modem") {
      o->channel = a.substr(2);
      optional(&o->target);
    } else if (a == "--framing") {
      if (!value(&o->framing)) return Fail("--framing needs a name");
    } else if (a == "--address") {
      if (!value(&v)) return Fail("--address needs a number");
      o->address = gAtoi(v);
      // 1 to 247 are the Modbus addresses of single devices. 0 is the broadcast address, which the
      // model obeys but never answers.
      if (o->address < 1 || o->address > 247) return Fail("the address must be 1 to 247");
    } else if (a == "--password") {
      if (!value(&o->password)) return Fail("--password needs a text");
      // The authorization field holds 16 bytes and the model looks for a zero after the password,
      // which leaves 15 for the text.
      if (o->password.size() > 15) return Fail("the password holds at most 15 characters");
    } else if (a == "--firmware") {
      if (!value(&v)) return Fail("--firmware needs a hex number");
      // A text that does not begin with a hex number reads as 0, which the range check below
      // refuses.
      o->firmware = static_cast<int>(std::strtol(v.c_str(), nullptr, 16));
      if (o->firmware <= 0 || o->firmware > 0xFFFF) return Fail("the firmware word is 1 to FFFF");
    } else if (a == "--archive-size") {
      if (!value(&v)) return Fail("--archive-size needs a number");
      o->archiveSize = gAtoi(v);
      if (o->archiveSize < 0 || o->archiveSize > 65535) return Fail("the archive size is 0 to 65535");
    } else if (a == "--contact") {
      o->contact = true;
    } else if (a == "--baud") {
      if (!value(&v)) return Fail("--baud needs a number");
      o->baud = gAtoi(v);
    } else if (a == "--modem-speed") {
      if (!value(&v)) return Fail("--modem-speed needs a number");
      o->modemSpeed = gAtoi(v);
    } else if (a == "--modem-dial") {
      if (!value(&v) || !ParseDialResult(v, &o->dial)) return Fail("--modem-dial needs a result (see --help)");
    } else if (a == "--pulse-udp" || a == "--pulse-tcp") {
      if (!value(&o->pulseTarget)) return Fail(a + " needs HOST:PORT");
      // Drops the eight characters of "--pulse-", leaving "udp" or "tcp".
      o->pulseKind = a.substr(8);
    } else if (a == "--pulse-rate") {
      if (!value(&v)) return Fail("--pulse-rate needs a number");
      o->pulseRate = gAtof(v);
    } else if (a == "--verbose" || a == "-v") {
      o->verbose = true;
    } else {
      return Fail("unknown option " + a + " (see --help)");
    }
  }
  if (o->channel.empty()) return Fail("no channel given (see --help)");
  // An empty target would pass the search for a non-digit, so it is tested separately.
  if (o->channel == "shm" && (o->target.empty() || o->target.find_first_not_of("0123456789") != std::string::npos))
    return Fail("--shm needs a channel number");
  static constexpr int kSpeeds[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};
  auto known = [](int bps) { return std::find(std::begin(kSpeeds), std::end(kSpeeds), bps) != std::end(kSpeeds); };
  // Checked for every channel, even one that has no serial line. The modem speed is exempt at 0,
  // its value for "any".
  if (!known(o->baud)) return Fail(gFormat("unsupported speed %d", o->baud));
  if (o->modemSpeed != 0 && !known(o->modemSpeed)) return Fail(gFormat("unsupported modem speed %d", o->modemSpeed));
  return 0;
}

// ParseOptions lets only five channel names through, so what remains at the end is "shm". A host
// and port that cannot be split return false before the simulator is asked; main then finds
// LastError empty and names the target instead.
bool StartChannel(const Options& o, SimFraming framing, CMeterSim* sim) {
  std::string host;
  WORD port = 0;
  if (o.channel == "tcp" || o.channel == "udp") {
    if (!SplitHostPort(o.target, &host, &port)) return false;
    return o.channel == "tcp" ? sim->StartTcp(host, port, framing) : sim->StartUdp(host, port, framing);
  }
  if (o.channel == "serial") return sim->StartSerial(o.target, framing);
  if (o.channel == "modem") return sim->StartModem(o.target, framing);
  return sim->StartSharedMemory(gAtoi(o.target));
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (int rc = ParseOptions(argc, argv, &o)) return rc < 0 ? 0 : rc;
  const bool ip = o.channel == "tcp" || o.channel == "udp";
  // Only a default: ParseFraming overwrites it when --framing gave a known name.
  SimFraming framing = ip ? SimFraming::ModbusTcp : SimFraming::Rtu;
  if (!o.framing.empty() && !ParseFraming(o.framing, &framing)) return Fail("unknown framing " + o.framing);
  if (!ip && framing == SimFraming::ModbusTcp) return Fail("Modbus TCP framing needs --tcp or --udp");

  // Signals are taken by sigwait below, so the simulator's threads must not receive them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // A new thread inherits the signal mask of the thread that creates it, so this has to come
  // before the channel and the pulse counter are started.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // All settings go in before StartChannel, so the first request already meets the meter the
  // options describe.
  CMeterSim sim;
  sim.SetAddress(static_cast<BYTE>(o.address));
  sim.SetPassword(o.password);
  sim.SetFirmwareVersion(static_cast<WORD>(o.firmware));
  sim.SetArchiveSize(o.archiveSize);
  sim.SetContactClosed(o.contact);
  sim.SetLineSpeed(o.baud);
  sim.SetModemSpeed(o.modemSpeed);
  sim.SetModemDialResult(o.dial);
  // Flushed line by line, since output to a pipe or file is otherwise held back until the buffer
  // fills.
  if (o.verbose) sim.SetTrafficCallback([](const std::string& line) { std::printf("%s\n", line.c_str()); std::fflush(stdout); });
  if (!StartChannel(o, framing, &sim))
    return Fail(sim.LastError().empty() ? "bad channel " + o.target : sim.LastError());
  std::printf("meter-sim: address %d on %s\n", o.address, sim.Describe().c_str());

  CPulseCounterSim counter;
  if (!o.pulseKind.empty()) {
    std::string host;
    WORD port = 0;
    if (!SplitHostPort(o.pulseTarget, &host, &port)) return Fail("bad pulse counter address " + o.pulseTarget);
    for (int i = 0; i < CPulseCounterSim::kInputs; ++i) counter.SetRate(i, o.pulseRate);
    bool ok = o.pulseKind == "tcp" ? counter.StartTcp(host, port) : counter.StartUdp(host, port);
    if (!ok) return Fail(counter.LastError());
    std::printf("meter-sim: pulse counter on %s port %u\n", o.pulseKind.c_str(), counter.Port());
  }
  // The process now sleeps until it is stopped; without the flush, a script reading the address
  // lines through a pipe would not see them.
  std::fflush(stdout);

  int signal = 0;
  // A SIGINT or SIGTERM that came during the start is still pending and ends the wait at once.
  sigwait(&stopSignals, &signal);
  counter.Stop();
  sim.Stop();
  return 0;
}
