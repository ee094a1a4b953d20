#include "link/socket_class.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/str_format.h"
#include "link/frame_protocols.h"
#include "link/heat_meter.h"
#include "link/line_wait.h"
#include "link/link_report.h"
#include "common/system.h"

namespace {

constexpr int kDrainChunk = 300;
// How long Drain waits for one more piece before it counts the line as empty.
constexpr DWORD kDrainWaitMs = 5;

constexpr const char* kTextBadAddress = "Неверный IP-адрес: \"%s\"!";
constexpr const char* kTextPeerClosed = "Соединение закрыто удалённой стороной!";
constexpr const char* kTextLocalPortBusy = "Порт %u занят, ответы принимаются на порт %u";

constexpr int kLostCodes[] = {ECONNABORTED, ECONNRESET, ESHUTDOWN, EPIPE,
                              ECONNREFUSED, EHOSTDOWN,  EHOSTUNREACH};

// The framings whose frames may be longer than a datagram: ASCII, "PPP", pulse counter.
bool splitsDatagrams(FrameProtocol protocol) {
  return protocol == FrameProtocol::kModbusAscii || protocol == FrameProtocol::kPpp ||
         protocol == FrameProtocol::kPulseCounter;
}

}  // namespace

bool gIsConnectionLost(int code) {
  for (int c : kLostCodes)
    if (c == code) return true;
  return false;
}

CSocketClass::~CSocketClass() { Close(); }

TransportResult CSocketClass::Close() {
  if (m_sock >= 0) close(m_sock);
  m_sock = -1;
  m_bOpen = 0;
  return kTrDone;
}

WORD CSocketClass::LocalPort() const {
  sockaddr_in local{};
  socklen_t len = sizeof local;
  if (m_sock < 0 || getsockname(m_sock, reinterpret_cast<sockaddr*>(&local), &len) < 0) return 0;
  return ntohs(local.sin_port);
}

BOOL CSocketClass::SetPeer(WORD port, const char* address) {
  if (m_bTcp) return TRUE;
  char text[sizeof m_Address] = {};
  std::strncpy(text, address ? address : "", sizeof text - 1);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  if (inet_pton(AF_INET, text, &peer.sin_addr) != 1) {
    gLinkReport(m_pOwner, gFormat(kTextBadAddress, text));
    return FALSE;
  }
  std::memcpy(m_Address, text, sizeof m_Address);
  m_wPort = port;
  m_Peer = peer;
  return TRUE;
}

// A lost connection is logged and left to the caller's reconnect; anything else closes the
// socket, so that later calls fail at once until the channel reconnects, and is shown once the
// owner knows that its connection is gone.
TransportResult CSocketClass::Fail(int code, bool lostIsTimeout) {
  const std::string text = gGetSystemErrorText(code);
  if (lostIsTimeout && gIsConnectionLost(code)) {
    gLinkLog(m_pOwner, text);
    return kTrTimeout;
  }
  Close();
  if (m_pOwner) m_pOwner->OnConnectionLost();
  gLinkReport(m_pOwner, text);
  return kTrError;
}

TransportResult CSocketClass::Open(WORD port, const char* address, BOOL tcp) {
  Close();
  m_wPort = port;
  m_bTcp = tcp ? 1 : 0;
  std::memset(m_Address, 0, sizeof m_Address);
  std::strncpy(m_Address, address ? address : "", sizeof m_Address - 1);

  m_Peer = sockaddr_in{};
  m_Peer.sin_family = AF_INET;
  m_Peer.sin_port = htons(port);
  if (inet_pton(AF_INET, m_Address, &m_Peer.sin_addr) != 1) {
    gLinkReport(m_pOwner, gFormat(kTextBadAddress, m_Address));
    return kTrError;
  }
  m_sock = socket(AF_INET, (m_bTcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (m_sock < 0) return Fail(errno, false);
  const TransportResult r = m_bTcp ? ConnectTcp() : BindUdp();
  if (r != kTrDone) {
    Close();
    return r;
  }
  m_bOpen = 1;
  return kTrDone;
}

TransportResult CSocketClass::ConnectTcp() {
  // One request, one answer: do not hold a small frame back waiting for more.
  const int one = 1;
  setsockopt(m_sock, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (connect(m_sock, reinterpret_cast<const sockaddr*>(&m_Peer), sizeof m_Peer) == 0)
    return kTrDone;
  if (errno != EINPROGRESS) return Fail(errno, false);
  const LineWait w = gWaitLine(m_sock, POLLOUT, m_pOwner, m_ConnectTimeoutMs);
  if (w == LineWait::kStopped) {
    gLinkLog(m_pOwner, kTextWaitStopped);
    return kTrStopped;
  }
  if (w == LineWait::kTimeout) return Fail(ETIMEDOUT, false);
  int error = 0;
  socklen_t len = sizeof error;
  if (getsockopt(m_sock, SOL_SOCKET, SO_ERROR, &error, &len) < 0) error = errno;
  return error == 0 ? kTrDone : Fail(error, false);
}

TransportResult CSocketClass::BindUdp() {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = m_Peer.sin_port;
  if (bind(m_sock, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0) {
    NoteOwnAddress();
    return kTrDone;
  }
  if (errno != EADDRINUSE) return Fail(errno, false);
  // Another program on this computer (a meter simulator, a second configurator) holds the port:
  // answers then come back to the port the request left from.
  local.sin_port = 0;
  if (bind(m_sock, reinterpret_cast<const sockaddr*>(&local), sizeof local) < 0)
    return Fail(errno, false);
  gLinkLog(m_pOwner, gFormat(kTextLocalPortBusy, static_cast<unsigned>(m_wPort),
                             static_cast<unsigned>(LocalPort())));
  NoteOwnAddress();
  return kTrDone;
}

// The kernel tells which of our addresses a datagram to the peer leaves from when a scratch
// socket is connected to the peer; with our bound port that is where our own datagrams come from.
void CSocketClass::NoteOwnAddress() {
  m_Self = sockaddr_in{};
  const int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return;
  sockaddr_in local{};
  socklen_t len = sizeof local;
  if (connect(probe, reinterpret_cast<const sockaddr*>(&m_Peer), sizeof m_Peer) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&local), &len) == 0) {
    m_Self = local;
    m_Self.sin_port = htons(LocalPort());
  }
  close(probe);
}

TransportResult CSocketClass::Send(const BYTE* data, WORD len) {
  if (m_sock < 0) return kTrError;
  if (m_bTcp) return SendAll(data, len);
  const FrameProtocol protocol = m_pOwner ? m_pOwner->GetProtocol() : FrameProtocol::kModbusRtu;
  if (!splitsDatagrams(protocol)) return SendDatagram(data, len);
  for (WORD sent = 0; sent < len;) {
    const WORD piece = static_cast<WORD>(std::min<int>(kMaxDatagram, len - sent));
    const TransportResult r = SendDatagram(data + sent, piece);
    if (r != kTrDone) return r;
    sent = static_cast<WORD>(sent + piece);
  }
  return kTrDone;
}

TransportResult CSocketClass::SendDatagram(const BYTE* data, WORD len) {
  for (;;) {
    const ssize_t n = sendto(m_sock, data, len, MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&m_Peer), sizeof m_Peer);
    if (n >= 0) break;
    if (errno == EINTR) continue;
    if (errno != EAGAIN) return Fail(errno, true);
    const LineWait w = gWaitLine(m_sock, POLLOUT, m_pOwner, m_ConnectTimeoutMs);
    if (w == LineWait::kStopped) return kTrStopped;
    if (w == LineWait::kTimeout) return Fail(ETIMEDOUT, true);
  }
  if (m_pOwner) m_pOwner->MyOnCharsTransmitted(const_cast<BYTE*>(data), len);
  return kTrDone;
}

// A stream socket may take part of a frame; the rest goes on until every byte is out.
TransportResult CSocketClass::SendAll(const BYTE* data, WORD len) {
  WORD sent = 0;
  while (sent < len) {
    const ssize_t n = send(m_sock, data + sent, len - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent = static_cast<WORD>(sent + n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return Fail(errno, true);
    const LineWait w = gWaitLine(m_sock, POLLOUT, m_pOwner, m_ConnectTimeoutMs);
    if (w == LineWait::kStopped) return kTrStopped;
    if (w == LineWait::kTimeout) return Fail(ETIMEDOUT, true);
  }
  if (m_pOwner) m_pOwner->MyOnCharsTransmitted(const_cast<BYTE*>(data), len);
  return kTrDone;
}

bool CSocketClass::FromPeer(const sockaddr_in& from) const {
  return from.sin_family == AF_INET && from.sin_addr.s_addr == m_Peer.sin_addr.s_addr &&
         from.sin_port == m_Peer.sin_port;
}

bool CSocketClass::IsPeerDatagram(const sockaddr_in& from) const {
  const bool own = m_Self.sin_family == AF_INET && from.sin_addr.s_addr == m_Self.sin_addr.s_addr &&
                   from.sin_port == m_Self.sin_port;
  return FromPeer(from) && !own;
}

TransportResult CSocketClass::Receive(BYTE* buf, WORD room, WORD* count, DWORD ms) {
  if (m_sock < 0) return kTrError;
  const DWORD start = gTickMs();
  for (;;) {
    if (m_pOwner && m_pOwner->CheckInterrupt()) return kTrStopped;
    const DWORD elapsed = gTickMs() - start;
    if (elapsed >= ms) return kTrTimeout;
    if (room == 0) {
      gLinkReport(m_pOwner, gGetSystemErrorText(ENOBUFS));
      return kTrError;
    }
    const LineWait w = gWaitLine(m_sock, POLLIN, m_pOwner, ms - elapsed);
    if (w == LineWait::kStopped) return kTrStopped;
    if (w == LineWait::kTimeout) continue;
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n = recvfrom(m_sock, buf, room, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                               &fromLen);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return Fail(errno, true);
    }
    if (m_bTcp && n == 0) {
      // The peer closed: nothing more can come, so say so now rather than at the time-out.
      gLinkLog(m_pOwner, kTextPeerClosed);
      return kTrTimeout;
    }
    // A datagram from anyone but the configured peer, or our own request come back to us, is
    // not an answer.
    if (!m_bTcp && !IsPeerDatagram(from)) continue;
    if (n == 0) continue;
    if (m_pOwner) m_pOwner->MyOnCharsRecieved(buf, static_cast<int>(n));
    *count = static_cast<WORD>(*count + n);
    return kTrDone;
  }
}

TransportResult CSocketClass::Drain() {
  if (m_sock < 0) return kTrError;
  BYTE scratch[kDrainChunk];
  for (;;) {
    pollfd p{m_sock, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(kDrainWaitMs)) <= 0) return kTrDone;
    const ssize_t n = recv(m_sock, scratch, sizeof scratch, MSG_DONTWAIT);
    if (n <= 0) return kTrDone;
  }
}

TransportResult CSocketClass::DiscardInput() {
  if (m_sock < 0) return kTrError;
  // Room for a whole datagram of the link, so that the monitor sees all of it.
  BYTE scratch[MAX_FRAME];
  for (;;) {
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n = recvfrom(m_sock, scratch, sizeof scratch, MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0 && errno == EINTR) continue;
    // Nothing more waiting, a peer that closed or a failure: the send or read that follows tells.
    if (n <= 0 && (m_bTcp || n < 0)) return kTrDone;
    if (n == 0 || (!m_bTcp && !IsPeerDatagram(from))) continue;
    if (m_pOwner) m_pOwner->MyOnCharsRecieved(scratch, static_cast<int>(n));
  }
}
