/*
 * Runs a simulated meter on one channel at a time: TCP, UDP, a serial line, a modem line or shared
 * memory. A Start call ends any earlier run, opens its channel and launches one thread, which
 * gathers bytes, cuts them into requests, has the model answer, alters the answer if a test fault
 * applies, logs it and sends it. The test's thread meanwhile queues faults, reads the log and
 * waits on one condition variable for log entries, held answers and connection resets. Stop joins
 * the thread before it closes the channel, and every later Start relies on that order.
 */
#include "tools/meter-sim/meter_sim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "common/event.h"
#include "common/str_format.h"
#include "tools/meter-sim/meter_model.h"
#include "tools/meter-sim/shared_block.h"
#include "tools/meter-sim/sim_codec.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kReadChunk = 4096;
constexpr size_t kMaxPending = 8192;      // a line that never closes a frame is dropped
constexpr int kSerialGapMs = 200;         // silence that ends a partial serial request
constexpr int kSharedPollMs = 1;
constexpr int kNoClientPollMs = 20;  // also how soon a client's exclusive use is lifted
constexpr size_t kUdpPiece = 1472;
// Put in front of the answer by the Noise fault, so the client has to find the start of the frame
// itself.
const BYTE kNoise[] = {0x55, 0xAA, 0x00, 0x13};

// Has to run before any close() on an error path, because a later call may overwrite errno.
std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// Writes everything unless the peer is gone; short writes of a pseudo-terminal are retried.
bool WriteAll(int fd, const BYTE* data, size_t len, bool socket) {
  // Serves blocking and non-blocking descriptors alike. A full buffer is waited out in poll; a
  // second without room, or a failed poll, gives up, and part of the data may have gone out by
  // then.
  while (len > 0) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a SIGPIPE, which
    // by default ends the process.
    ssize_t n = socket ? send(fd, data, len, MSG_NOSIGNAL) : write(fd, data, len);
    if (n < 0 && (errno == EINTR)) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) return false;
      continue;
    }
    if (n <= 0) return false;
    data += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

speed_t SpeedCode(int bps) {
  struct Row {
    int bps;
    speed_t code;
  };
  static constexpr Row kRows[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},
                                  {9600, B9600},     {19200, B19200},   {38400, B38400},
                                  {57600, B57600},   {115200, B115200}, {230400, B230400}};
  for (const Row& r : kRows)
    if (r.bps == bps) return r.code;
  // A speed outside the table falls back to 9600: 14400, for example, gives B9600.
  return B9600;
}

int SpeedOf(speed_t code) {
  struct Row {
    speed_t code;
    int bps;
  };
  static constexpr Row kRows[] = {{B1200, 1200},     {B2400, 2400},     {B4800, 4800},
                                  {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
                                  {B57600, 57600},   {B115200, 115200}, {B230400, 230400}};
  for (const Row& r : kRows)
    if (r.code == code) return r.bps;
  // Zero stands for a speed outside the table; CurrentLineSpeed returns the same value when the
  // settings cannot be read.
  return 0;
}

bool MakeRaw(int fd, int bps) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  cfmakeraw(&t);
  // CLOCAL ignores the modem control lines, so a missing carrier does not block the line or hang
  // it up; CREAD enables the receiver.
  t.c_cflag |= CLOCAL | CREAD;
  // Zero keeps the speed the line already has, which is how a pseudo-terminal is opened.
  if (bps > 0) {
    cfsetispeed(&t, SpeedCode(bps));
    cfsetospeed(&t, SpeedCode(bps));
  }
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

std::string DescribeEntry(const SimLogEntry& e) {
  std::string s = gFormat("addr %u fn 0x%02X", e.address, e.function);
  if (e.function == 0x14) {
    s += gFormat(" file %u record %u length %u", e.start, e.record, e.quantity);
  } else {
    s += gFormat(" start %u count %u", e.start, e.quantity);
  }
  // The authorization field may carry the password: never printed.
  const bool secret = e.function == 0x10 && e.start <= 208 && e.start + e.quantity > 201;
  // The test above is an overlap with registers 201 to 208. A write of 2 registers from 200 ends
  // at 202 > 201 and is hidden; a write of 1 from 200 gives 201 > 201, which is false, and is
  // shown, as is any write from 209 on.
  if (!e.values.empty()) s += secret ? " values hidden" : " values";
  if (!secret) {
    for (size_t i = 0; i < e.values.size() && i < 16; ++i) s += gFormat(" %04X", e.values[i]);
  }
  if (e.exception) s += gFormat(" -> exception %u", e.exception);
  if (!e.fault.empty()) s += " [" + e.fault + "]";
  if (!e.answered) s += " (no answer)";
  return s;
}

// What Serve has to do with one answer. It applies the fields in the order delay, hold, drop,
// bytes; empty bytes without drop mean silence on a connection that stays open.
struct Reply {
  std::vector<BYTE> bytes;
  int delayMs = 0;
  bool drop = false;
  bool hold = false;
};

// One TCP client. Each has its own pending bytes, so a request split over several receives is put
// together without mixing connections; fd -1 marks a client for removal at the end of a RunTcp
// round.
struct Stream {
  int fd = -1;
  std::vector<BYTE> pending;
};

}  // namespace

// State shared by the test's thread and the channel thread. While the channel thread runs, the
// descriptors, clients and shared block belong to it and are used without the lock; the caller's
// thread touches them only before the launch and after the join.
struct CMeterSim::Impl {
  CMeterModel model;
  CModemSim modem;
  // Guards faults, log, traffic, lowFirstOverride, holding and resetsDone. It is not recursive,
  // and it is released before any call into the model, which has a mutex of its own.
  mutable std::mutex lock;
  // Signals three different changes: a new log entry, holding, and resetsDone. Each waiter checks
  // its own condition, so every change has to use notify_all; notify_one could wake the wrong
  // waiter.
  mutable std::condition_variable logChanged;
  std::vector<SimFault> faults;
  std::vector<SimLogEntry> log;
  std::function<void(const std::string&)> traffic;
  // -1 leaves the byte order to the channel; 0 and 1 force high or low byte first.
  int lowFirstOverride = -1;
  int lineSpeed = 9600;

  SimChannel channel = SimChannel::None;
  SimFraming framing = SimFraming::Rtu;
  std::string error;
  std::string device;
  WORD port = 0;
  std::atomic<bool> running{false};
  // Has to stay set once signalled: Delay or Hold may be the first to see it, and the channel loop
  // must see it again to end.
  CEvent stop{true};
  CEvent release;
  bool holding = false;  // under lock
  std::thread thread;
  int listenFd = -1;
  int udpFd = -1;
  int lineFd = -1;   // pseudo-terminal master or the given device
  int slaveFd = -1;  // our hold on the pseudo-terminal's slave side
  std::vector<Stream> clients;
  CSharedBlock shared;
  // ResetConnections: the channel thread resets its connections and counts the resets done.
  CEvent resetRequest{false};
  unsigned resetsDone = 0;

  // Takes the lock itself, so it must not be called with the lock held. Without an override only
  // shared memory carries registers low byte first.
  bool LowFirst() const {
    std::lock_guard<std::mutex> g(lock);
    if (lowFirstOverride >= 0) return lowFirstOverride != 0;
    return channel == SimChannel::SharedMemory;
  }

  // The oldest matching fault wins; function 0 matches any request. A count of 2 serves two
  // requests and the fault is then removed, while a count that starts at 0 is never used up and
  // stays until ClearFaults.
  bool TakeFault(BYTE function, SimFault* out) {
    std::lock_guard<std::mutex> g(lock);
    for (auto it = faults.begin(); it != faults.end(); ++it) {
      if (it->function != 0 && it->function != function) continue;
      *out = *it;
      if (it->count > 0 && --it->count == 0) faults.erase(it);
      return true;
    }
    return false;
  }

  // Runs on the channel thread. The callback is copied and then called without the lock, so it may
  // read the log, but it must not call Stop, which would have the thread join itself.
  void Record(SimLogEntry entry) {
    std::function<void(const std::string&)> cb;
    {
      std::lock_guard<std::mutex> g(lock);
      cb = traffic;
      log.push_back(entry);
    }
    logChanged.notify_all();
    if (cb) cb(DescribeEntry(entry));
  }

  // The meter's whole answer to one request as the line must carry it.
  Reply Respond(const SimRequestFrame& req, const BYTE* raw, size_t rawLen) {
    Reply reply;
    SimLogEntry entry;
    entry.channel = channel;
    std::vector<BYTE> adu = model.Process(req.adu, LowFirst(), &entry);
    SimFault fault;
    // A fault is taken only when the model has an answer to spoil, so a request for another
    // address or a broadcast does not use one up.
    const bool faulty = !adu.empty() && TakeFault(entry.function, &fault);
    if (faulty) entry.fault = gSimFaultName(fault.kind);
    WORD tid = req.transactionId;
    bool damage = false;
    if (faulty) {
      switch (fault.kind) {
        case SimFaultKind::NoAnswer: adu.clear(); break;
        case SimFaultKind::LateAnswer: reply.delayMs = fault.delayMs; break;
        case SimFaultKind::HeldAnswer: reply.hold = true; break;
        case SimFaultKind::BadChecksum: damage = true; break;
        // The transaction number before the request's own, as if an earlier answer came late; 0
        // wraps to 0xFFFF.
        case SimFaultKind::StaleTransaction: tid = static_cast<WORD>(tid - 1); break;
        case SimFaultKind::DropConnection:
          reply.drop = true;
          adu.clear();
          break;
        // Truncated, Echo and Noise work on the encoded bytes and are applied after the framing
        // below.
        default: break;
      }
    }
    if (!adu.empty()) {
      reply.bytes = gSimEncodeAnswer(framing, adu, tid, damage);
      // Cut after encoding, so the frame loses its tail: an 8-byte answer goes out as its first 4
      // bytes.
      if (faulty && fault.kind == SimFaultKind::Truncated) reply.bytes.resize(reply.bytes.size() / 2);
      if (faulty && fault.kind == SimFaultKind::Echo)
        reply.bytes.insert(reply.bytes.begin(), raw, raw + rawLen);
      if (faulty && fault.kind == SimFaultKind::Noise)
        reply.bytes.insert(reply.bytes.begin(), std::begin(kNoise), std::end(kNoise));
    }
    // Logged before Serve delays, holds or sends, so answered means that there are bytes to send,
    // not that the client has them. A test that sees the entry may still be ahead of the answer.
    entry.answered = !reply.bytes.empty();
    Record(entry);
    return reply;
  }

  // Waits the late-answer delay; false when the simulator is being stopped meanwhile.
  bool Delay(int ms) { return ms <= 0 || !stop.Wait(ms); }

  // Waits for the test's release; false when the simulator is being stopped meanwhile.
  bool Hold() {
    // Clears a release left from earlier, so a release given before the hold begins has no effect.
    // It must come before holding is set: a test that sees holding may release at once, and a
    // reset after that would lose the release and block here.
    release.Reset();
    {
      std::lock_guard<std::mutex> g(lock);
      holding = true;
    }
    logChanged.notify_all();
    pollfd fds[] = {{stop.Fd(), POLLIN, 0}, {release.Fd(), POLLIN, 0}};
    while (poll(fds, 2, -1) < 0 && errno == EINTR) {
    }
    // Stop wins when both events are set, so an answer released during a stop is not sent.
    const bool released = fds[0].revents == 0;
    release.Reset();
    {
      std::lock_guard<std::mutex> g(lock);
      holding = false;
    }
    return released;
  }

  // Takes every whole request out of a stream and answers it through send; false when the
  // connection is to be dropped.
  template <typename Send>
  bool Serve(std::vector<BYTE>* pending, Send send) {
    // Loops because one receive may bring several requests; they are answered in the order they
    // came, each one completely before the next is decoded.
    while (!pending->empty()) {
      SimRequestFrame req;
      SimDecode d = gSimDecodeRequest(framing, pending->data(), pending->size(), &req);
      if (d == SimDecode::Incomplete) break;
      if (d == SimDecode::Skip) {
        // The decoder has to report at least one consumed byte here, or the loop would never end.
        pending->erase(pending->begin(), pending->begin() + req.consumed);
        continue;
      }
      // Keeps the request exactly as received, for the Echo fault, since its bytes leave pending
      // before the answer is made.
      std::vector<BYTE> raw(pending->begin(), pending->begin() + req.consumed);
      pending->erase(pending->begin(), pending->begin() + req.consumed);
      Reply r = Respond(req, raw.data(), raw.size());
      // A stop during the wait abandons the answer. The result is still true, because the channel
      // loop ends by itself at its next look at stop, and CloseAll closes the connection.
      if (!Delay(r.delayMs)) return true;
      if (r.hold && !Hold()) return true;
      if (r.drop) return false;
      if (!r.bytes.empty() && !send(r.bytes)) return false;
    }
    // Reached with bytes left only when they form no whole request. 8192 bytes are still kept; one
    // more and all are dropped, which bounds the memory a client can take.
    if (pending->size() > kMaxPending) pending->clear();
    return true;
  }

  // Call only when no channel thread runs, as it closes the descriptors that thread polls. It may
  // be called again with nothing open, since closed descriptors are set to -1.
  void CloseAll() {
    for (Stream& c : clients) close(c.fd);
    clients.clear();
    for (int* fd : {&listenFd, &udpFd, &lineFd, &slaveFd}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
    shared.Detach();
  }

  bool OpenSocket(int type, const std::string& address, WORD wantPort) {
    int fd = socket(AF_INET, type, 0);
    if (fd < 0) {
      error = Errno("socket");
      return false;
    }
    int on = 1;
    // Lets a restarted simulator bind its port while connections of the previous run are still in
    // TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(wantPort);
    if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
      error = "not an IPv4 address: " + address;
      close(fd);
      return false;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        (type == SOCK_STREAM && listen(fd, 8) != 0)) {
      error = Errno(gFormat("%s:%u", address.c_str(), wantPort));
      close(fd);
      return false;
    }
    socklen_t len = sizeof a;
    // With port 0 the system picks a free one; reading the address back makes Port() report the
    // port really bound.
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    // Readiness reported by poll can be gone by the time of the call, for instance when a client
    // leaves before accept; a blocking socket would then stall the thread beyond the reach of
    // stop.
    SetNonBlocking(fd);
    (type == SOCK_STREAM ? listenFd : udpFd) = fd;
    return true;
  }

  bool OpenLine(const std::string& given) {
    if (given.empty()) {
      // O_NOCTTY keeps the line from becoming the controlling terminal of this process.
      int master = posix_openpt(O_RDWR | O_NOCTTY);
      if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        error = Errno("pseudo-terminal");
        if (master >= 0) close(master);
        return false;
      }
      char name[128];
      if (ptsname_r(master, name, sizeof name) != 0) {
        error = Errno("ptsname");
        close(master);
        return false;
      }
      // Our own hold on the slave puts the line in raw mode before the client comes, keeps the
      // master from hanging up between the client's opens, and lets us lift the exclusive use
      // the client sets, which would otherwise outlive its close and refuse its next open.
      int slave = open(name, O_RDWR | O_NOCTTY);
      if (slave < 0 || !MakeRaw(slave, 0)) {
        error = Errno(name);
        if (slave >= 0) close(slave);
        close(master);
        return false;
      }
      lineFd = master;
      slaveFd = slave;
      device = name;
    } else {
      // O_NONBLOCK keeps open() itself from waiting for a carrier on a real serial port.
      int fd = open(given.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      if (fd < 0 || !MakeRaw(fd, lineSpeed)) {
        error = Errno(given);
        if (fd >= 0) close(fd);
        return false;
      }
      lineFd = fd;
      device = given;
    }
    SetNonBlocking(lineFd);
    return true;
  }

  // The speed the client set; a pseudo-terminal's master reports its slave's settings.
  int CurrentLineSpeed() const {
    termios t{};
    if (tcgetattr(lineFd, &t) != 0) return 0;
    return SpeedOf(cfgetospeed(&t));
  }

  // Every connection is closed with a reset, as by a meter that restarts: the client learns of it
  // at its next send or receive.
  void ResetClients() {
    for (Stream& c : clients) {
      // Linger switched on with a zero time makes close() throw away unsent data and send a reset
      // instead of an orderly end.
      linger hard{1, 0};
      setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
      close(c.fd);
    }
    clients.clear();
    {
      std::lock_guard<std::mutex> g(lock);
      // Counted after the last close, so a waiter that sees the new count knows the old
      // connections are gone.
      ++resetsDone;
    }
    logChanged.notify_all();
  }

  // One thread serves all clients in turn, so a delayed or held answer to one keeps the others,
  // new connections and resets waiting too.
  void RunTcp() {
    // The first three poll entries are stop, the listener and the reset request; entry i from
    // there on belongs to clients[i - 3].
    constexpr size_t kFirstClient = 3;
    while (!stop.Wait(0)) {
      std::vector<pollfd> fds = {{stop.Fd(), POLLIN, 0}, {listenFd, POLLIN, 0}, {resetRequest.Fd(), POLLIN, 0}};
      for (const Stream& c : clients) fds.push_back({c.fd, POLLIN, 0});
      if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
      if (fds[0].revents) break;
      if (fds[2].revents && resetRequest.Consume()) {
        ResetClients();
        // The list just polled names closed descriptors now, so it has to be built anew.
        continue;
      }
      if (fds[1].revents & POLLIN) {
        int fd = accept(listenFd, nullptr, nullptr);
        if (fd >= 0) {
          SetNonBlocking(fd);
          // Added behind the clients already polled, so the indexes below still match; the new
          // client is first read in the next round.
          clients.push_back({fd, {}});
        }
      }
      for (size_t i = kFirstClient; i < fds.size(); ++i) {
        if (!fds[i].revents) continue;
        Stream& c = clients[i - kFirstClient];
        BYTE buf[kReadChunk];
        ssize_t n = recv(c.fd, buf, sizeof buf, 0);
        // Zero bytes means the peer closed its side. EAGAIN and EINTR only mean there is nothing
        // to read now, so the connection stays.
        bool keep = n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
        if (n > 0) {
          c.pending.insert(c.pending.end(), buf, buf + n);
          int fd = c.fd;
          keep = Serve(&c.pending, [fd](const std::vector<BYTE>& b) {
            return WriteAll(fd, b.data(), b.size(), true);
          });
        }
        if (!keep) {
          close(c.fd);
          c.fd = -1;
        }
      }
      // Removal waits until all entries are handled, because erasing inside the loop would shift
      // the clients against their poll entries.
      clients.erase(std::remove_if(clients.begin(), clients.end(), [](const Stream& c) { return c.fd < 0; }),
                    clients.end());
    }
  }

  void RunUdp() {
    std::vector<BYTE> pending;
    sockaddr_in lastPeer{};
    while (!stop.Wait(0)) {
      pollfd fds[] = {{stop.Fd(), POLLIN, 0}, {udpFd, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
      if (fds[0].revents) break;
      if (!(fds[1].revents & POLLIN)) continue;
      // Larger than any UDP datagram over IPv4, so none is cut short.
      BYTE buf[65536];
      sockaddr_in peer{};
      socklen_t len = sizeof peer;
      ssize_t n = recvfrom(udpFd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&peer), &len);
      if (n <= 0) continue;
      // Pieces from different senders must not be joined into one request, so a change of address
      // or port drops what was gathered.
      if (peer.sin_addr.s_addr != lastPeer.sin_addr.s_addr || peer.sin_port != lastPeer.sin_port)
        pending.clear();
      lastPeer = peer;
      // Each datagram stands alone for the framings that fit one; the text-like framings may
      // come in pieces and are gathered.
      const bool gathers = framing == SimFraming::Ascii || framing == SimFraming::Ppp;
      if (!gathers) pending.clear();
      pending.insert(pending.end(), buf, buf + n);
      int fd = udpFd;
      Serve(&pending, [fd, peer, gathers](const std::vector<BYTE>& b) {
        // A gathered framing's answer of 3000 bytes leaves as datagrams of 1472, 1472 and 56
        // bytes; any other answer goes out as a single datagram.
        size_t piece = gathers ? kUdpPiece : b.size();
        for (size_t off = 0; off < b.size(); off += piece) {
          size_t k = std::min(piece, b.size() - off);
          sendto(fd, b.data() + off, k, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
        }
        // A failed send is ignored, as there is no connection to drop. For the same reason the
        // DropConnection fault amounts to silence here.
        return true;
      });
      if (!gathers) pending.clear();
    }
  }

  void RunLine(bool withModem) {
    std::vector<BYTE> pending;
    Clock::time_point lastByte = Clock::now();
    while (!stop.Wait(0)) {
      if (slaveFd >= 0) ioctl(slaveFd, TIOCNXCL);
      pollfd fds[] = {{stop.Fd(), POLLIN, 0}, {lineFd, POLLIN, 0}};
      // A pseudo-terminal wakes every 20 ms to lift the exclusive use again. A given device needs
      // no such round: it waits a second when idle and 200 ms when part of a request is pending.
      int r = poll(fds, 2, slaveFd >= 0 ? kNoClientPollMs : (pending.empty() ? 1000 : kSerialGapMs));
      if (r < 0 && errno != EINTR) break;
      if (fds[0].revents) break;
      const Clock::time_point now = Clock::now();
      if (!(fds[1].revents & POLLIN)) {
        // Silence, not a length, ends a partial request here: without this, a broken request would
        // be joined with the next one. A pseudo-terminal wakes more often than the gap, so the
        // time since the last byte is checked and not the timeout alone.
        if (now - lastByte >= std::chrono::milliseconds(kSerialGapMs)) pending.clear();
        // A given device that hung up: look again shortly.
        if (fds[1].revents & (POLLHUP | POLLERR)) stop.Wait(kNoClientPollMs);
        continue;
      }
      BYTE buf[kReadChunk];
      ssize_t n = read(lineFd, buf, sizeof buf);
      if (n <= 0) continue;
      lastByte = now;
      // Before any answer: a client that had its answer may close and reopen at once.
      if (slaveFd >= 0) ioctl(slaveFd, TIOCNXCL);
      int fd = lineFd;
      // Reports success even when the write failed: a line has no connection to drop, and Serve
      // goes on with the next request.
      auto send = [fd](const std::vector<BYTE>& b) { WriteAll(fd, b.data(), b.size(), false); return true; };
      if (withModem) {
        std::vector<BYTE> reply, toMeter;
        // Splits the input in two: reply goes straight back to the client, and only toMeter
        // reaches the request decoder.
        modem.Feed(buf, n, CurrentLineSpeed(), now, &reply, &toMeter);
        if (!reply.empty()) send(reply);
        if (toMeter.empty()) continue;
        pending.insert(pending.end(), toMeter.begin(), toMeter.end());
        Serve(&pending, [&](const std::vector<BYTE>& b) {
          // Asked with a fresh time when the answer is about to leave, since a delay or hold may
          // have passed since the bytes were read.
          if (modem.PassToLine(Clock::now())) send(b);
          return true;
        });
      } else {
        pending.insert(pending.end(), buf, buf + n);
        Serve(&pending, send);
      }
    }
  }

  void RunShared() {
    std::vector<BYTE> frame;
    // The wait for stop doubles as the polling interval, so a frame is noticed about a millisecond
    // after it is placed.
    while (!stop.Wait(kSharedPollMs)) {
      if (!shared.TakeFrame(&frame)) continue;
      Serve(&frame, [this](const std::vector<BYTE>& b) { return shared.PutFrame(b.data(), b.size()); });
      // Each frame has to hold its request whole; a remainder is not carried over to the next one.
      frame.clear();
    }
  }

  void Run() {
    switch (channel) {
      case SimChannel::Tcp: RunTcp(); break;
      case SimChannel::Udp: RunUdp(); break;
      case SimChannel::Serial: RunLine(false); break;
      case SimChannel::Modem: RunLine(true); break;
      case SimChannel::SharedMemory: RunShared(); break;
      case SimChannel::None: break;
    }
  }

  // The channel must be open already. Channel and framing are set before the thread exists, so it
  // can read them without the lock.
  void Launch(SimChannel kind, SimFraming f) {
    channel = kind;
    framing = f;
    // Stop leaves the event set; without the reset the new loop would end at its first test.
    stop.Reset();
    // Set before the thread starts, or it could overwrite the false of a thread that failed at
    // once.
    running = true;
    thread = std::thread([this] {
      Run();
      running = false;  // also when the channel failed under the thread
    });
  }
};

CMeterSim::CMeterSim() : m_pImpl(std::make_unique<Impl>()) {}

// The thread uses Impl, and destroying a joinable std::thread terminates the program, so it has to
// be joined first.
CMeterSim::~CMeterSim() { Stop(); }

bool CMeterSim::StartTcp(const std::string& address, WORD port, SimFraming framing) {
  Stop();
  // On failure nothing is launched: the channel stays None, LastError tells why, and the earlier
  // run has ended all the same.
  if (!m_pImpl->OpenSocket(SOCK_STREAM, address, port)) return false;
  m_pImpl->Launch(SimChannel::Tcp, framing);
  return true;
}

bool CMeterSim::StartUdp(const std::string& address, WORD port, SimFraming framing) {
  Stop();
  if (!m_pImpl->OpenSocket(SOCK_DGRAM, address, port)) return false;
  m_pImpl->Launch(SimChannel::Udp, framing);
  return true;
}

bool CMeterSim::StartSerial(const std::string& device, SimFraming framing) {
  Stop();
  if (!m_pImpl->OpenLine(device)) return false;
  m_pImpl->Launch(SimChannel::Serial, framing);
  return true;
}

bool CMeterSim::StartModem(const std::string& device, SimFraming framing) {
  Stop();
  if (!m_pImpl->OpenLine(device)) return false;
  m_pImpl->Launch(SimChannel::Modem, framing);
  return true;
}

bool CMeterSim::StartSharedMemory(int channel) {
  Stop();
  if (!m_pImpl->shared.Attach(channel)) {
    m_pImpl->error = m_pImpl->shared.Error();
    return false;
  }
  m_pImpl->device = CSharedBlock::NameOf(channel);
  // Shared memory has no choice of framing; its requests are decoded as Rtu.
  m_pImpl->Launch(SimChannel::SharedMemory, SimFraming::Rtu);
  return true;
}

void CMeterSim::Stop() {
  Impl& d = *m_pImpl;
  // Also true for a thread that ended by itself after a channel failure. It still has to be
  // joined, because assigning a new thread over a joinable one terminates the program.
  if (d.thread.joinable()) {
    d.stop.Set();
    d.thread.join();
  }
  d.CloseAll();
  d.running = false;
  d.channel = SimChannel::None;
}

bool CMeterSim::IsRunning() const { return m_pImpl->running; }
WORD CMeterSim::Port() const { return m_pImpl->port; }
std::string CMeterSim::DevicePath() const { return m_pImpl->device; }
std::string CMeterSim::SharedMemoryName() const { return m_pImpl->device; }
// Meaningful right after a Start that returned false; a later success does not clear the text.
std::string CMeterSim::LastError() const { return m_pImpl->error; }
SimChannel CMeterSim::Channel() const { return m_pImpl->channel; }

std::string CMeterSim::Describe() const {
  const Impl& d = *m_pImpl;
  const char* f = gSimFramingName(d.framing);
  switch (d.channel) {
    case SimChannel::Tcp: return gFormat("tcp port %u, framing %s", d.port, f);
    case SimChannel::Udp: return gFormat("udp port %u, framing %s", d.port, f);
    case SimChannel::Serial: return gFormat("serial %s, framing %s", d.device.c_str(), f);
    case SimChannel::Modem: return gFormat("modem on %s, framing %s", d.device.c_str(), f);
    case SimChannel::SharedMemory: return gFormat("shared memory %s", d.device.c_str());
    case SimChannel::None: break;
  }
  return "stopped";
}

void CMeterSim::SetAddress(BYTE address) { m_pImpl->model.SetAddress(address); }
BYTE CMeterSim::Address() const { return m_pImpl->model.Address(); }
void CMeterSim::SetRegister(WORD reg, WORD value) { m_pImpl->model.SetRegister(reg, value); }
WORD CMeterSim::Register(WORD reg) const { return m_pImpl->model.Register(reg); }
void CMeterSim::SetRegisters(WORD first, const std::vector<WORD>& values) {
  m_pImpl->model.SetRegisters(first, values);
}
std::vector<WORD> CMeterSim::Registers(WORD first, WORD count) const {
  return m_pImpl->model.Registers(first, count);
}

void CMeterSim::SetDword(WORD reg, DWORD value) {
  // Low word first: 0x12345678 at register 10 puts 0x5678 in 10 and 0x1234 in 11.
  SetRegisters(reg, {static_cast<WORD>(value & 0xFFFF), static_cast<WORD>(value >> 16)});
}

DWORD CMeterSim::Dword(WORD reg) const {
  std::vector<WORD> w = Registers(reg, 2);
  // Gives 0 when the model returns fewer than two registers.
  return w.size() == 2 ? (w[0] | (static_cast<DWORD>(w[1]) << 16)) : 0;
}

void CMeterSim::SetFloat(WORD reg, float value) {
  DWORD bits;
  // Copies the bit pattern, not the number: 1.0f is 0x3F800000, so reg gets 0x0000 and reg + 1
  // gets 0x3F80.
  std::memcpy(&bits, &value, 4);
  SetDword(reg, bits);
}

float CMeterSim::Float(WORD reg) const {
  DWORD bits = Dword(reg);
  float v;
  std::memcpy(&v, &bits, 4);
  return v;
}

void CMeterSim::SetDouble(WORD reg, double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, 8);
  std::vector<WORD> w;
  // Lowest word first: 1.0 is 0x3FF0000000000000, so the first three registers get 0 and the
  // fourth 0x3FF0.
  for (int i = 0; i < 4; ++i) w.push_back(static_cast<WORD>(bits >> (16 * i)));
  SetRegisters(reg, w);
}

double CMeterSim::Double(WORD reg) const {
  std::vector<WORD> w = Registers(reg, 4);
  std::uint64_t bits = 0;
  for (size_t i = 0; i < w.size(); ++i) bits |= static_cast<std::uint64_t>(w[i]) << (16 * i);
  double v;
  std::memcpy(&v, &bits, 8);
  return v;
}

void CMeterSim::SetFirmwareVersion(WORD version) { SetRegister(1, version); }
void CMeterSim::SetReadingsFrozen(bool frozen) { m_pImpl->model.SetReadingsFrozen(frozen); }
void CMeterSim::SetAdcCode(float code) { m_pImpl->model.SetAdcCode(code); }
void CMeterSim::SetErrorWordCycle(const std::vector<DWORD>& words) { m_pImpl->model.SetErrorWordCycle(words); }
void CMeterSim::SetPassword(const std::string& password) { m_pImpl->model.SetPassword(password); }
void CMeterSim::SetContactClosed(bool closed) { m_pImpl->model.SetContactClosed(closed); }
void CMeterSim::SetKeyTransform(std::function<void(BYTE*)> transform) {
  m_pImpl->model.SetKeyTransform(std::move(transform));
}
void CMeterSim::SetAccessLevel(WORD level) { m_pImpl->model.SetAccessLevel(level); }
WORD CMeterSim::AccessLevel() const { return m_pImpl->model.AccessLevel(); }
std::vector<BYTE> CMeterSim::LastChallenge() const { return m_pImpl->model.LastChallenge(); }
void CMeterSim::SetFiles(const std::vector<SimFile>& files) { m_pImpl->model.SetFiles(files); }
std::vector<SimFile> CMeterSim::Files() const { return m_pImpl->model.Files(); }
void CMeterSim::SetArchiveSize(int records) { m_pImpl->model.SetArchiveSize(records); }
void CMeterSim::DamageRecord(int file, int record) { m_pImpl->model.DamageRecord(file, record); }

void CMeterSim::AddFault(const SimFault& fault) {
  std::lock_guard<std::mutex> g(m_pImpl->lock);
  m_pImpl->faults.push_back(fault);
}

bool CMeterSim::WaitForHeldAnswer(int ms) const {
  std::unique_lock<std::mutex> g(m_pImpl->lock);
  // True at once if an answer is already held, false when the time runs out.
  return m_pImpl->logChanged.wait_for(g, std::chrono::milliseconds(ms), [&] { return m_pImpl->holding; });
}

void CMeterSim::ReleaseHeldAnswer() { m_pImpl->release.Set(); }

void CMeterSim::AddException(const SimExceptionRule& rule) { m_pImpl->model.AddException(rule); }

void CMeterSim::HoldRegister(WORD reg, WORD value) { m_pImpl->model.HoldRegister(reg, value); }

void CMeterSim::ResetConnections() {
  // Only the TCP loop watches the request; on another channel the wait below would run its full 30
  // seconds.
  if (m_pImpl->channel != SimChannel::Tcp || !m_pImpl->running) return;
  std::unique_lock<std::mutex> g(m_pImpl->lock);
  // Taken under the lock that the channel thread needs to count, so a quick reset cannot be
  // missed: with 4 done, this waits for 5. An answer on hold keeps the thread busy, so release it
  // first.
  const unsigned target = m_pImpl->resetsDone + 1;
  m_pImpl->resetRequest.Set();
  m_pImpl->logChanged.wait_for(g, std::chrono::seconds(30), [&] { return m_pImpl->resetsDone >= target; });
}

void CMeterSim::ClearFaults() {
  {
    std::lock_guard<std::mutex> g(m_pImpl->lock);
    m_pImpl->faults.clear();
  }
  // Lets go of the registers kept by HoldRegister as well, not only the exception rules.
  m_pImpl->model.ClearExceptions();
}

std::vector<SimLogEntry> CMeterSim::Log() const {
  std::lock_guard<std::mutex> g(m_pImpl->lock);
  return m_pImpl->log;
}

void CMeterSim::ClearLog() {
  std::lock_guard<std::mutex> g(m_pImpl->lock);
  m_pImpl->log.clear();
}

bool CMeterSim::WaitForLog(size_t count, int ms) const {
  std::unique_lock<std::mutex> g(m_pImpl->lock);
  // Counts all entries since the last ClearLog, not new ones: with 3 in the log, pass 4 to wait
  // for the next.
  return m_pImpl->logChanged.wait_for(g, std::chrono::milliseconds(ms),
                                      [&] { return m_pImpl->log.size() >= count; });
}

void CMeterSim::SetModemDialResult(SimDialResult result) { m_pImpl->modem.SetDialResult(result); }
void CMeterSim::SetModemSpeed(int bps) { m_pImpl->modem.SetSpeed(bps); }
void CMeterSim::SetModemGuardMs(int ms) { m_pImpl->modem.SetGuardMs(ms); }
void CMeterSim::SetModemErrorOn(const std::string& prefix) { m_pImpl->modem.SetErrorOn(prefix); }
bool CMeterSim::IsModemOnline() const { return m_pImpl->modem.IsOnline(); }
std::vector<std::string> CMeterSim::ModemCommands() const { return m_pImpl->modem.Commands(); }

void CMeterSim::SetLineSpeed(int bps) {
  std::lock_guard<std::mutex> g(m_pImpl->lock);
  // Used the next time a given device is opened; an open line keeps its speed, and a
  // pseudo-terminal does not use it.
  m_pImpl->lineSpeed = bps;
}

void CMeterSim::SetLowByteFirst(bool lowFirst) {
  std::lock_guard<std::mutex> g(m_pImpl->lock);
  // Holds for every later channel too: after this call the choice by channel does not come back.
  m_pImpl->lowFirstOverride = lowFirst ? 1 : 0;
}

void CMeterSim::SetTrafficCallback(std::function<void(const std::string&)> callback) {
  std::lock_guard<std::mutex> g(m_pImpl->lock);
  // An empty function turns the reports off. The channel thread may still be inside a copy of the
  // old callback, so what that callback refers to has to live until Stop returns.
  m_pImpl->traffic = std::move(callback);
}

CMeterModel& CMeterSim::Model() { return m_pImpl->model; }
