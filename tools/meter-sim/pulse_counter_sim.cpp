/*
 * Simulates a pulse counter that answers framed requests over UDP or TCP. A start call opens the
 * socket and runs one serving thread, which cuts the input into frames with SplitFrames, passes
 * each to Answer and sends back what that returns. Answer checks the frame, applies a queued
 * fault, gets the content from Payload and wraps it with Frame. Counts are not stepped by a timer
 * but computed from rate and clock when asked for. The lock guards the device settings, faults and
 * log, which the thread shares with callers; the stop event ends the thread.
 */
#include "tools/meter-sim/pulse_counter_sim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "common/bytes.h"
#include "common/event.h"
#include "common/str_format.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr BYTE kStart = 0xFD;
constexpr BYTE kEnd = 0xFE;
constexpr BYTE kEscape = 0xFF;
constexpr BYTE kAckMark = '*';
constexpr BYTE kAck = 'U';
constexpr BYTE kNack = 'N';
constexpr BYTE kCmdRead = 0x00;
constexpr BYTE kCmdVersion = 0x01;
constexpr BYTE kCmdReset = 0x02;
constexpr BYTE kCmdPermission = 0x05;
constexpr BYTE kCmdMaskSet = 0x10;    // 0x10 + n: mask n with the flag set
constexpr BYTE kCmdMaskClear = 0x18;  // 0x18 + n: with the flag clear
constexpr int kMasks = 8;
constexpr size_t kMaxPending = 8192;
const BYTE kNoise[] = {0x11, 0xFE, 0x22};

// Adds the bytes from index from up to, but not including, index to, modulo 256.
BYTE Sum(const std::vector<BYTE>& bytes, size_t from, size_t to) {
  unsigned s = 0;
  for (size_t i = from; i < to; ++i) s += bytes[i];
  return static_cast<BYTE>(s & 0xFF);
}

// The unescaped frames (0xFD .. 0xFE) in a stream; consumed: bytes that are done with.
std::vector<std::vector<BYTE>> SplitFrames(const std::vector<BYTE>& in, size_t* consumed) {
  // Searching for raw markers works because escaping keeps 0xFD and 0xFE out of a frame's content.
  // Bytes before a start marker are dropped, while an unfinished frame stays unconsumed from its
  // start marker on, so that the caller can add more input and try again.
  std::vector<std::vector<BYTE>> frames;
  *consumed = 0;
  size_t i = 0;
  while (true) {
    auto start = std::find(in.begin() + i, in.end(), kStart);
    if (start == in.end()) {
      *consumed = in.size();
      break;
    }
    auto end = std::find(start + 1, in.end(), kEnd);
    if (end == in.end()) {
      *consumed = start - in.begin();
      break;
    }
    // The last start marker before the end marker begins the frame.
    auto lastStart = std::find(std::make_reverse_iterator(end), std::make_reverse_iterator(start), kStart);
    // The base of a reverse iterator lies one past its element, hence the step back. The search
    // always succeeds, since its range includes start itself.
    auto from = lastStart.base() - 1;
    std::vector<BYTE> frame = {kStart};
    for (auto p = from + 1; p < end; ++p) {
      if (*p == kEscape) {
        // 0xFF 0x00..0x02 stand for 0xFF, 0xFE, 0xFD; a lone 0xFF is dropped.
        if (p + 1 < end && p[1] <= 2) frame.push_back(static_cast<BYTE>(kEscape - *++p));
        continue;
      }
      frame.push_back(*p);
    }
    frame.push_back(kEnd);
    frames.push_back(std::move(frame));
    i = (end - in.begin()) + 1;
    *consumed = i;
  }
  return frames;
}

}  // namespace

struct CPulseCounterSim::Impl {
  mutable std::mutex lock;
  mutable std::condition_variable logChanged;
  BYTE address = kDefaultAddress;
  DWORD permission = kDefaultPermission;
  BYTE version = 0x21;
  double rates[kInputs] = {};
  double base[kInputs] = {};    // pulses counted up to since[i]
  double since[kInputs] = {};   // clock seconds of the last rate change or reset
  WORD masks[kMasks] = {};
  bool manual = false;
  double manualSeconds = 0;
  Clock::time_point started = Clock::now();
  // Compared with a command byte, so -1 matches none.
  int nackCommand = -1;
  std::vector<SimFault> faults;
  std::vector<SimCounterLogEntry> log;

  std::atomic<bool> running{false};
  CEvent stop{true};
  std::thread thread;
  int fd = -1;
  bool tcp = false;
  WORD port = 0;
  std::string error;

  // Seconds on the clock in force. The real clock runs from construction, not from a start call;
  // the manual one moves only through AdvanceClock.
  double Now() const {
    if (manual) return manualSeconds;
    return std::chrono::duration<double>(Clock::now() - started).count();
  }

  // With base 100, rate 5 and since 2, the count at second 4 is 100 + 5 * 2 = 110.
  double CountAt(int i, double t) const { return base[i] + rates[i] * (t - since[i]); }

  // Whole pulses only, wrapped to 32 bits: 4294967297 becomes 1. The step through 64 bits is
  // needed because converting a double that is too large straight to DWORD is undefined.
  DWORD CountOf(int i) const {
    return static_cast<DWORD>(static_cast<std::uint64_t>(std::floor(CountAt(i, Now()))) & 0xFFFFFFFFu);
  }

  // Must run before a rate changes, or the new rate would also apply to time already past. After 3
  // seconds at 10 per second base becomes 30; at a new rate of 2 the count two seconds later is
  // 34. The caller holds the lock.
  void Rebase(int i) {
    double t = Now();
    base[i] = CountAt(i, t);
    since[i] = t;
  }

  // Faults are used in the order they were added, one use per call. One whose count starts at 0 or
  // below is never used up and keeps later ones from their turn. The return straight after erase
  // matters, as the iterator is then invalid.
  bool TakeFault(SimFault* out) {
    for (auto it = faults.begin(); it != faults.end(); ++it) {
      *out = *it;
      if (it->count > 0 && --it->count == 0) faults.erase(it);
      return true;
    }
    return false;
  }

  std::vector<BYTE> Payload(BYTE command, const std::vector<BYTE>& data) {
    const std::vector<BYTE> ack = {kAckMark, kAck}, nack = {kAckMark, kNack};
    // Checked first, so the chosen command is refused before it can change anything.
    if (command == nackCommand) return nack;
    if (command == kCmdPermission) {
      // The code arrives low byte first. It is only compared: no state is kept, and the other
      // commands do not depend on it.
      return data.size() >= 4 && gGetLe32(data.data()) == permission ? ack : nack;
    }
    if (command == kCmdVersion) return {kCmdVersion, version};
    if (command == kCmdRead || command == kCmdReset) {
      if (data.empty() || data[0] >= kInputs) return nack;
      const int n = data[0];
      if (command == kCmdReset) {
        // The rate is kept, so the input goes on counting from zero at once.
        since[n] = Now();
        base[n] = 0;
        return ack;
      }
      // The answer is the command byte, the count in bytes 1 to 4 and the clock ticks in bytes 5
      // to 8, both low byte first.
      std::vector<BYTE> out(9, 0);
      out[0] = kCmdRead;
      gPutLe32(&out[1], CountOf(n));
      const double ticks = std::floor(Now() * kTicksPerSecond);
      gPutLe32(&out[5], static_cast<DWORD>(static_cast<std::uint64_t>(ticks) & 0xFFFFFFFFu));
      return out;
    }
    if (command >= kCmdMaskSet && command < kCmdMaskClear + kMasks) {
      if (data.size() < 2) return nack;
      // Both command groups write the same mask: 0x13 and 0x1B each give index 3. The flag itself
      // is not stored, but the log entry keeps the command.
      masks[(command - kCmdMaskSet) % kMasks] = gGetLe16(data.data());
      return ack;
    }
    return nack;
  }
};

CPulseCounterSim::CPulseCounterSim() : m_pImpl(std::make_unique<Impl>()) {}

// The thread must be joined before Impl goes away, since destroying a joinable std::thread ends
// the program.
CPulseCounterSim::~CPulseCounterSim() { Stop(); }

// The checksum is taken before escaping and is then escaped like any other byte. Inner bytes 00 05
// 2A 55 sum to 84 (hex), giving FD 00 05 2A 55 84 FE; a content byte FE would go out as FF 01.
std::vector<BYTE> CPulseCounterSim::Frame(const std::vector<BYTE>& inner) {
  std::vector<BYTE> body = inner;
  body.push_back(Sum(inner, 0, inner.size()));
  std::vector<BYTE> out = {kStart};
  for (BYTE b : body) {
    if (b == kStart || b == kEnd || b == kEscape) {
      out.push_back(kEscape);
      out.push_back(static_cast<BYTE>(kEscape - b));
    } else {
      out.push_back(b);
    }
  }
  out.push_back(kEnd);
  return out;
}

// Expects a frame with its escapes already undone, as SplitFrames delivers it. An empty result
// means that nothing is sent. A frame that is too short or has a wrong sum leaves no log entry and
// uses up no fault.
std::vector<BYTE> CPulseCounterSim::Answer(const std::vector<BYTE>& request) {
  Impl& d = *m_pImpl;
  // 0xFD, address, sequence, command, data, sum, 0xFE
  if (request.size() < 6) return {};
  // The sum covers address to the last data byte, without the start marker. For address 1,
  // sequence 2, command 0 and data 0 it is 3.
  const size_t sumAt = request.size() - 2;
  if (Sum(request, 1, sumAt) != request[sumAt]) return {};
  SimCounterLogEntry entry;
  entry.address = request[1];
  entry.sequence = request[2];
  entry.command = request[3];
  entry.data.assign(request.begin() + 4, request.begin() + sumAt);
  std::vector<BYTE> out;
  int delayMs = 0;
  {
    std::lock_guard<std::mutex> g(d.lock);
    // A request for another address is logged but uses up no fault, so queued faults wait for
    // requests meant for this counter.
    if (entry.address != d.address) {
      d.log.push_back(entry);
      d.logChanged.notify_all();
      return {};
    }
    SimFault fault;
    const bool faulty = d.TakeFault(&fault);
    if (faulty) entry.fault = gSimFaultName(fault.kind);
    std::vector<BYTE> inner = {0x00, entry.sequence};
    // Changed before Frame runs, so the answer has a valid checksum and only its sequence is
    // wrong; sequence 0 gives 255.
    if (faulty && fault.kind == SimFaultKind::StaleTransaction) inner[1] = static_cast<BYTE>(entry.sequence - 1);
    // Runs even when the fault then drops the answer: a reset that goes unanswered has still
    // cleared its count.
    std::vector<BYTE> payload = d.Payload(entry.command, entry.data);
    inner.insert(inner.end(), payload.begin(), payload.end());
    out = Frame(inner);
    if (faulty) {
      switch (fault.kind) {
        case SimFaultKind::NoAnswer: out.clear(); break;
        // The byte before the end marker is the checksum, or the second byte of its escape pair;
        // 0x34 becomes 0x35.
        case SimFaultKind::BadChecksum: out[out.size() - 2] ^= 0x01; break;
        // Keeps the first half, which has no end marker: 10 bytes become 5.
        case SimFaultKind::Truncated: out.resize(out.size() / 2); break;
        case SimFaultKind::Noise: out.insert(out.begin(), std::begin(kNoise), std::end(kNoise)); break;
        case SimFaultKind::Echo: out.insert(out.begin(), request.begin(), request.end()); break;
        case SimFaultKind::LateAnswer: delayMs = fault.delayMs; break;
        // Other kinds use up their turn and show in the log but leave the answer unchanged here;
        // StaleTransaction was handled above.
        default: break;
      }
    }
    entry.answered = !out.empty();
    d.log.push_back(entry);
  }
  d.logChanged.notify_all();
  // The wait comes after the lock is released, so setters and Log work meanwhile, and WaitForLog
  // can return before the answer is sent. It holds up the serving thread, so later requests wait
  // too.
  if (delayMs > 0 && d.stop.Wait(delayMs)) out.clear();  // stopped while waiting
  return out;
}

namespace {

bool OpenServer(int type, const std::string& address, WORD port, int* fdOut, WORD* bound,
                std::string* error) {
  int fd = socket(AF_INET, type, 0);
  if (fd < 0) {
    *error = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  int on = 1;
  // Lets a restart bind the same port while old TCP connections are still timing out.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  // Takes a dotted IPv4 address only; host names are not resolved.
  if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1 ||
      bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      (type == SOCK_STREAM && listen(fd, 4) != 0)) {
    *error = gFormat("%s:%u: %s", address.c_str(), port, std::strerror(errno));
    // Closed after the message is built, because close may change errno.
    close(fd);
    return false;
  }
  socklen_t len = sizeof a;
  // With port 0 the system picks a free port, so the real number is read back.
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *bound = ntohs(a.sin_port);
  // A wake-up without data then makes the read or accept fail at once, and the thread gets back to
  // its check of the stop event.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  *fdOut = fd;
  return true;
}

}  // namespace

bool CPulseCounterSim::StartUdp(const std::string& address, WORD port) {
  Stop();
  Impl& d = *m_pImpl;
  if (!OpenServer(SOCK_DGRAM, address, port, &d.fd, &d.port, &d.error)) return false;
  d.tcp = false;
  // An earlier Stop set the event; left set, it would end the new thread at its first check.
  d.stop.Reset();
  d.running = true;
  d.thread = std::thread([this] {
    Impl& s = *m_pImpl;
    while (!s.stop.Wait(0)) {
      // There is no timeout: the event's descriptor is in the set so that Stop can wake a sleeping
      // thread.
      pollfd fds[] = {{s.stop.Fd(), POLLIN, 0}, {s.fd, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
      if (fds[0].revents) break;
      BYTE buf[4096];
      sockaddr_in peer{};
      socklen_t len = sizeof peer;
      ssize_t n = recvfrom(s.fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&peer), &len);
      // An empty datagram is legal in UDP, so it is skipped and the loop goes on.
      if (n <= 0) continue;
      std::vector<BYTE> in(buf, buf + n);
      size_t consumed = 0;
      // Each datagram stands alone: a frame cut off at its end is not joined with the next one.
      for (const auto& frame : SplitFrames(in, &consumed)) {
        std::vector<BYTE> out = Answer(frame);
        if (!out.empty())
          sendto(s.fd, out.data(), out.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
      }
    }
  });
  return true;
}

bool CPulseCounterSim::StartTcp(const std::string& address, WORD port) {
  Stop();
  Impl& d = *m_pImpl;
  if (!OpenServer(SOCK_STREAM, address, port, &d.fd, &d.port, &d.error)) return false;
  d.tcp = true;
  d.stop.Reset();
  d.running = true;
  d.thread = std::thread([this] {
    Impl& s = *m_pImpl;
    struct Client {
      int fd;
      // Bytes received but not yet part of a complete frame.
      std::vector<BYTE> pending;
    };
    std::vector<Client> clients;
    while (!s.stop.Wait(0)) {
      std::vector<pollfd> fds = {{s.stop.Fd(), POLLIN, 0}, {s.fd, POLLIN, 0}};
      // Client k sits at fds[k + 2]; the read loop below relies on this match.
      for (const Client& c : clients) fds.push_back({c.fd, POLLIN, 0});
      if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
      if (fds[0].revents) break;
      if (fds[1].revents & POLLIN) {
        int c = accept(s.fd, nullptr, nullptr);
        // Appended at the end after fds was built, so existing indices still match; the new client
        // is polled from the next round.
        if (c >= 0) clients.push_back({c, {}});
      }
      for (size_t i = 2; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        Client& c = clients[i - 2];
        BYTE buf[4096];
        ssize_t n = recv(c.fd, buf, sizeof buf, 0);
        if (n <= 0) {
          close(c.fd);
          // Only marked here, since erasing now would shift the clients behind it away from their
          // fds entries.
          c.fd = -1;
          continue;
        }
        c.pending.insert(c.pending.end(), buf, buf + n);
        size_t consumed = 0;
        for (const auto& frame : SplitFrames(c.pending, &consumed)) {
          std::vector<BYTE> out = Answer(frame);
          // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise SIGPIPE
          // could end the whole test process.
          if (!out.empty()) send(c.fd, out.data(), out.size(), MSG_NOSIGNAL);
        }
        // An unfinished frame stays and is completed by later reads, as TCP may split a request
        // anywhere.
        c.pending.erase(c.pending.begin(), c.pending.begin() + consumed);
        // Limits what a client can pile up by sending a start marker and never an end marker.
        if (c.pending.size() > kMaxPending) c.pending.clear();
      }
      clients.erase(std::remove_if(clients.begin(), clients.end(), [](const Client& c) { return c.fd < 0; }),
                    clients.end());
    }
    for (Client& c : clients) close(c.fd);
  });
  return true;
}

// Harmless before a start and when repeated. The socket is closed only after the join because the
// thread still uses it. Counts, settings, faults and log survive, so a later start goes on with
// them.
void CPulseCounterSim::Stop() {
  Impl& d = *m_pImpl;
  if (d.thread.joinable()) {
    d.stop.Set();
    d.thread.join();
  }
  if (d.fd >= 0) close(d.fd);
  d.fd = -1;
  d.running = false;
}

WORD CPulseCounterSim::Port() const { return m_pImpl->port; }
std::string CPulseCounterSim::LastError() const { return m_pImpl->error; }

void CPulseCounterSim::SetAddress(BYTE address) {
  std::lock_guard<std::mutex> g(m_pImpl->lock);
  m_pImpl->address = address;
}

void CPulseCounterSim::SetPermissionCode(DWORD code) {
  std::lock_guard<std::mutex> g(m_pImpl->lock);
  m_pImpl->permission = code;
}

void CPulseCounterSim::SetVersion(BYTE version) {
  std::lock_guard<std::mutex> g(m_pImpl->lock);
  m_pImpl->version = version;
}

void CPulseCounterSim::SetRate(int input, double pulsesPerSecond) {
  if (input < 0 || input >= kInputs) return;
  std::lock_guard<std::mutex> g(m_pImpl->lock);
  m_pImpl->Rebase(input);
  m_pImpl->rates[input] = pulsesPerSecond;
}

// The rate is untouched, so counting goes on from the new value.
void CPulseCounterSim::SetCount(int input, DWORD count) {
  if (input < 0 || input >= kInputs) return;
  std::lock_guard<std::mutex> g(m_pImpl->lock);
  m_pImpl->base[input] = count;
  m_pImpl->since[input] = m_pImpl->Now();
}

DWORD CPulseCounterSim::Count(int input) const {
  if (input < 0 || input >= kInputs) return 0;
  std::lock_guard<std::mutex> g(m_pImpl->lock);
  return m_pImpl->CountOf(input);
}

DWORD CPulseCounterSim::Ticks() const {
  std::lock_guard<std::mutex> g(m_pImpl->lock);
  return static_cast<DWORD>(static_cast<std::uint64_t>(std::floor(m_pImpl->Now() * kTicksPerSecond)) & 0xFFFFFFFFu);
}

WORD CPulseCounterSim::Mask(int n) const {
  if (n < 0 || n >= kMasks) return 0;
  std::lock_guard<std::mutex> g(m_pImpl->lock);
  return m_pImpl->masks[n];
}

void CPulseCounterSim::SetManualClock(bool manual) {
  std::lock_guard<std::mutex> g(m_pImpl->lock);
  Impl& d = *m_pImpl;
  if (manual == d.manual) return;
  // Keep the counts continuous across the switch.
  const double t = d.Now();
  // Counts are settled on the old clock and since is then set on the new one; mixing the two would
  // make them jump. With 70 pulses counted, a switch to a manual clock at 0 gives base 70 and
  // since 0. Ticks follows the clock itself and does jump.
  for (int i = 0; i < kInputs; ++i) d.base[i] = d.CountAt(i, t);
  d.manual = manual;
  const double t2 = d.Now();
  for (int i = 0; i < kInputs; ++i) d.since[i] = t2;
}

void CPulseCounterSim::AdvanceClock(double seconds) {
  std::lock_guard<std::mutex> g(m_pImpl->lock);
  // Without the manual clock the call has no effect.
  if (m_pImpl->manual) m_pImpl->manualSeconds += seconds;
}

void CPulseCounterSim::SetNackCommand(int command) {
  std::lock_guard<std::mutex> g(m_pImpl->lock);
  m_pImpl->nackCommand = command;
}

void CPulseCounterSim::AddFault(const SimFault& fault) {
  std::lock_guard<std::mutex> g(m_pImpl->lock);
  m_pImpl->faults.push_back(fault);
}

// A command chosen with SetNackCommand stays refused.
void CPulseCounterSim::ClearFaults() {
  std::lock_guard<std::mutex> g(m_pImpl->lock);
  m_pImpl->faults.clear();
}

std::vector<SimCounterLogEntry> CPulseCounterSim::Log() const {
  std::lock_guard<std::mutex> g(m_pImpl->lock);
  return m_pImpl->log;
}

void CPulseCounterSim::ClearLog() {
  std::lock_guard<std::mutex> g(m_pImpl->lock);
  m_pImpl->log.clear();
}

bool CPulseCounterSim::WaitForLog(size_t count, int ms) const {
  std::unique_lock<std::mutex> g(m_pImpl->lock);
  // The condition is checked before sleeping, so a log already long enough returns at once. The
  // wait gives up the lock, which lets Answer add entries.
  return m_pImpl->logChanged.wait_for(g, std::chrono::milliseconds(ms),
                                      [&] { return m_pImpl->log.size() >= count; });
}
