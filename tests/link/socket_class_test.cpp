/*
 * Drives CSocketClass over real loopback sockets, with CPeer as the far end and CLinkTestOwner
 * recording what the class reports: bytes sent and received, log lines and message boxes. Both
 * fixtures open m_Socket towards m_Peer in SetUp; the TCP one then accepts the connection, while
 * the UDP peer learns where to answer from a first datagram. Silence and a lost connection both
 * come back as kTrTimeout, a user's stop as kTrStopped, a bad address or closed socket as
 * kTrError. Waits of 600000 ms must be ended by something other than the clock.
 */
#include "link/socket_class.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "link_test_owner.h"

namespace {

// A peer socket of the test's own on the loopback interface.
class CPeer {
 public:
  // Binding to port 0 lets the kernel pick a free port, so runs side by side do not collide;
  // Port() reads the number back. Listening applies to stream sockets alone, and backlog sizes the
  // queue of connections not yet accepted.
  CPeer(int type, int backlog = 4) {
    m_Fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a = Loopback(0);
    bind(m_Fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (type == SOCK_STREAM) listen(m_Fd, backlog);
  }
  ~CPeer() {
    if (m_Conn >= 0) close(m_Conn);
    if (m_Fd >= 0) close(m_Fd);
  }
  CPeer(const CPeer&) = delete;
  CPeer& operator=(const CPeer&) = delete;

  static sockaddr_in Loopback(WORD port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
  }
  WORD Port() const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(m_Fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
  }
  // A listener: a connection waits in its queue to be accepted.
  bool ConnectionWaits() const {
    pollfd p{m_Fd, POLLIN, 0};
    return poll(&p, 1, 10000) > 0;
  }
  // Waiting first bounds the call to ten seconds, where a bare accept would block a failing test
  // for good. The kernel completes the handshake for a listening socket by itself, so the client's
  // Open can return before this runs.
  bool Accept() {
    if (!ConnectionWaits()) return false;
    m_Conn = accept(m_Fd, nullptr, nullptr);
    return m_Conn >= 0;
  }
  // TCP keeps no message boundaries, so pieces are joined until count bytes have come, the peer
  // closes, or ten seconds pass with nothing new. A recv may take more than was asked for; the
  // surplus stays in the result and fails an equality check.
  std::vector<BYTE> ReadStream(size_t count) {
    std::vector<BYTE> got;
    while (got.size() < count) {
      pollfd p{m_Conn, POLLIN, 0};
      if (poll(&p, 1, 10000) <= 0) break;
      BYTE buf[4096];
      const ssize_t n = recv(m_Conn, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.insert(got.end(), buf, buf + n);
    }
    return got;
  }
  // MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE that would
  // end the test program.
  void SendStream(const std::vector<BYTE>& b) { send(m_Conn, b.data(), b.size(), MSG_NOSIGNAL); }
  void CloseConnection(bool reset) {
    if (reset) {
      // Lingering switched on with a time of zero makes close drop the connection with a reset
      // (RST) instead of the orderly end (FIN) the other side would otherwise see.
      linger l{1, 0};
      setsockopt(m_Conn, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    close(m_Conn);
    // Cleared so that the destructor does not close the same number again, which by then could
    // belong to another socket.
    m_Conn = -1;
  }
  // One datagram; from tells where to answer.
  std::vector<BYTE> ReadDatagram(sockaddr_in* from = nullptr) {
    pollfd p{m_Fd, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return {};
    // Larger than the biggest UDP payload, so no datagram is cut short and the sizes the tests
    // compare are the real ones. A time-out and an empty datagram both give an empty vector.
    BYTE buf[65536];
    sockaddr_in a{};
    socklen_t len = sizeof a;
    const ssize_t n = recvfrom(m_Fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&a), &len);
    if (from) *from = a;
    return n > 0 ? std::vector<BYTE>(buf, buf + n) : std::vector<BYTE>{};
  }
  void SendDatagram(const std::vector<BYTE>& b, const sockaddr_in& to) {
    sendto(m_Fd, b.data(), b.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  }
  // True when 100 ms pass with nothing to read. An empty datagram also makes the socket readable,
  // so it counts as one more and gives false.
  bool NoMoreDatagrams() {
    pollfd p{m_Fd, POLLIN, 0};
    return poll(&p, 1, 100) == 0;
  }

 private:
  // The listener for SOCK_STREAM, or the one socket that sends and receives for SOCK_DGRAM.
  int m_Fd = -1;
  // The accepted TCP connection; -1 before Accept and after CloseConnection, which tells the
  // destructor there is nothing to close.
  int m_Conn = -1;
};

// A repeatable pattern in which neighbouring bytes differ: 1, 8, 15, and so on, wrapping at 256
// (index 36 gives 253, index 37 gives 4). Lost, doubled or swapped pieces therefore show up in a
// comparison.
std::vector<BYTE> frame(size_t n) {
  std::vector<BYTE> f(n);
  for (size_t i = 0; i < n; ++i) f[i] = static_cast<BYTE>(i * 7 + 1);
  return f;
}

class TcpSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Socket.m_pOwner = &m_Owner;
    ASSERT_EQ(m_Socket.Open(m_Peer.Port(), "127.0.0.1", TRUE), kTrDone);
    ASSERT_TRUE(m_Peer.Accept());
  }
  // Takes at most 256 bytes per call. Tests that care about the result alone pass nullptr for got.
  TransportResult Receive(std::vector<BYTE>* got, DWORD ms = 60000) {
    BYTE buf[256];
    WORD count = 0;
    const TransportResult r = m_Socket.Receive(buf, sizeof buf, &count, ms);
    if (got) got->assign(buf, buf + count);
    return r;
  }

  // Members are destroyed in reverse order, so the owner outlives the socket that holds a pointer
  // to it.
  CLinkTestOwner m_Owner;
  CPeer m_Peer{SOCK_STREAM};
  CSocketClass m_Socket;
};

TEST_F(TcpSocketTest, RequestAndAnswerTravelAndAreReported) {
  const auto request = frame(12);
  ASSERT_EQ(m_Socket.Send(request.data(), 12), kTrDone);
  EXPECT_EQ(m_Peer.ReadStream(12), request);
  m_Peer.SendStream({1, 3, 2, 0, 7});
  std::vector<BYTE> got;
  ASSERT_EQ(Receive(&got), kTrDone);
  EXPECT_EQ(got, (std::vector<BYTE>{1, 3, 2, 0, 7}));
  ASSERT_EQ(m_Owner.m_Transmitted.size(), 1u);
  EXPECT_EQ(m_Owner.m_Transmitted[0], request);
  EXPECT_EQ(m_Owner.AllReceived(), got);
  EXPECT_EQ(std::string(m_Socket.m_Address), "127.0.0.1");
  EXPECT_EQ(m_Socket.m_bOpen, 1);
}

TEST_F(TcpSocketTest, FrameGoesOutInOneSendWhateverTheFraming) {
  // The same framing and length are split into three datagrams over UDP; on a stream the frame
  // must be reported as one piece.
  m_Owner.m_Protocol = FrameProtocol::kPpp;
  const auto request = frame(3000);
  ASSERT_EQ(m_Socket.Send(request.data(), 3000), kTrDone);
  EXPECT_EQ(m_Peer.ReadStream(3000), request);
  EXPECT_EQ(m_Owner.m_Transmitted.size(), 1u);
}

TEST_F(TcpSocketTest, FrameLargerThanTheSendBufferGoesOutWhole) {
  // Tiny buffers make the kernel take the frame in parts; the rest must follow.
  const int small = 2048;
  setsockopt(m_Socket.m_sock, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  const auto request = frame(60000);
  std::vector<BYTE> got;
  // Read in a second thread because Send may have to wait for room that appears as the peer reads;
  // reading after Send in one thread could leave both waiting. The 60000 bytes still fit the WORD
  // length.
  std::thread reader([&] { got = m_Peer.ReadStream(request.size()); });
  EXPECT_EQ(m_Socket.Send(request.data(), static_cast<WORD>(request.size())), kTrDone);
  reader.join();
  EXPECT_EQ(got, request);
  ASSERT_EQ(m_Owner.m_Transmitted.size(), 1u);
  EXPECT_EQ(m_Owner.m_Transmitted[0].size(), request.size());
}

TEST_F(TcpSocketTest, PeerThatClosedIsALostConnectionAtOnce) {
  m_Peer.CloseConnection(false);
  // A generous time-out: the answer must come from the closed connection, not from the clock.
  EXPECT_EQ(Receive(nullptr, 600000), kTrTimeout);
  // The result is the same as for silence, so the log line is what shows that the closing was
  // noticed.
  EXPECT_TRUE(m_Owner.Logged("Соединение закрыто удалённой стороной!"));
  EXPECT_TRUE(m_Owner.m_Boxes.empty());
}

TEST_F(TcpSocketTest, ResetIsALostConnectionWithoutBox) {
  m_Peer.CloseConnection(true);
  EXPECT_EQ(Receive(nullptr, 600000), kTrTimeout);
  EXPECT_FALSE(m_Owner.m_Logs.empty());
  EXPECT_TRUE(m_Owner.m_Boxes.empty());
  // The socket is kept for the reconnect of the caller.
  EXPECT_EQ(m_Socket.m_bOpen, 1);
}

TEST_F(TcpSocketTest, SendingToAClosedPeerNeitherKillsNorSucceedsForever) {
  m_Peer.CloseConnection(true);
  const auto request = frame(8);
  TransportResult r = kTrDone;
  // A send can still succeed before the broken connection is noticed, so up to 50 are allowed and
  // the loop ends at the first failure. A SIGPIPE let through would end the whole program here.
  for (int i = 0; i < 50 && r == kTrDone; ++i) r = m_Socket.Send(request.data(), 8);
  EXPECT_EQ(r, kTrTimeout);
  EXPECT_TRUE(m_Owner.m_Boxes.empty());
}

TEST_F(TcpSocketTest, NothingArrivingTimesOutAndInterruptStops) {
  EXPECT_EQ(Receive(nullptr, 100), kTrTimeout);
  // The stop may come before Receive starts to wait or during the wait; both orders must end in
  // kTrStopped.
  std::thread stopper([this] { m_Owner.Interrupt(); });
  EXPECT_EQ(Receive(nullptr, 600000), kTrStopped);
  stopper.join();
}

TEST_F(TcpSocketTest, DrainDiscardsWhatWaitsWithoutReporting) {
  m_Peer.SendStream(frame(1000));
  // Let the bytes arrive before draining; a read of one byte shows they are there.
  BYTE one;
  WORD count = 0;
  ASSERT_EQ(m_Socket.Receive(&one, 1, &count, 60000), kTrDone);
  // Counted after the one-byte read, so that whatever it reported is not blamed on Drain. The 999
  // bytes left over must vanish with no new entry.
  const size_t pieces = m_Owner.m_Received.size();
  EXPECT_EQ(m_Socket.Drain(), kTrDone);
  EXPECT_EQ(m_Owner.m_Received.size(), pieces);
  EXPECT_EQ(Receive(nullptr, 100), kTrTimeout);
}

TEST(TcpSocket, RefusedConnectIsReportedAndClosed) {
  // Bound but not listening: the port stays ours, and a connect to it is refused.
  const int bound = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = CPeer::Loopback(0);
  ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(bound, reinterpret_cast<sockaddr*>(&a), &len);
  const WORD port = ntohs(a.sin_port);
  CLinkTestOwner owner;
  CSocketClass s;
  s.m_pOwner = &owner;
  EXPECT_EQ(s.Open(port, "127.0.0.1", TRUE), kTrError);
  // A failed Open leaves no descriptor behind, unlike a connection lost later, where the socket
  // stays open for a reconnect.
  EXPECT_EQ(s.m_sock, -1);
  EXPECT_EQ(s.m_bOpen, 0);
  EXPECT_EQ(owner.m_Boxes.size(), 1u);
  EXPECT_EQ(owner.m_Boxes[0].caption, "Информация");
  close(bound);
}

// A listener whose queue is full drops every new handshake, so a connect to it hangs for as long as
// the queue stays full: the wait must end at the configured bound or at the user's stop. A queue
// without places still holds one connection; once the listener shows that one waiting, the queue
// is full, and nothing here ever accepts it.
TEST(TcpSocket, ConnectThatHangsEndsAtItsBoundOrAtStop) {
  CPeer full(SOCK_STREAM, 0);
  // Occupies the single place in the queue and has to stay open until the end, as both attempts
  // below rely on the queue being full.
  const int queued = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in a = CPeer::Loopback(full.Port());
  ASSERT_EQ(connect(queued, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
  ASSERT_TRUE(full.ConnectionWaits());
  CLinkTestOwner owner;
  CSocketClass s;
  s.m_pOwner = &owner;
  s.SetConnectTimeout(300);
  EXPECT_EQ(s.Open(full.Port(), "127.0.0.1", TRUE), kTrError);
  EXPECT_EQ(owner.m_Boxes.size(), 1u);

  // The bound is now ten minutes, so the stop must end the attempt. It is set before Open and has
  // to be noticed all the same.
  s.SetConnectTimeout(600000);
  owner.Interrupt();
  EXPECT_EQ(s.Open(full.Port(), "127.0.0.1", TRUE), kTrStopped);
  EXPECT_EQ(s.m_sock, -1);
  close(queued);
}

TEST(Socket, ClosedOrBadlyAddressedSocketRefuses) {
  CLinkTestOwner owner;
  CSocketClass s;
  s.m_pOwner = &owner;
  BYTE b[4] = {};
  WORD count = 0;
  EXPECT_EQ(s.Send(b, 4), kTrError);
  EXPECT_EQ(s.Receive(b, 4, &count, 100), kTrError);
  EXPECT_EQ(s.Drain(), kTrError);
  // Dotted numeric addresses are what Open takes: a host name, a part above 255 and trailing text
  // are refused like an empty string.
  for (const char* address : {"", "localhost", "10.0.0.256", "1.2.3.4; rm -rf"}) {
    EXPECT_EQ(s.Open(502, address, TRUE), kTrError) << address;
    EXPECT_EQ(s.m_sock, -1);
  }
  // Seven calls were refused but four boxes shown, as many as there are bad addresses.
  EXPECT_EQ(owner.m_Boxes.size(), 4u);
}

TEST(Socket, AddressIsKeptToNinetyNineCharacters) {
  CSocketClass s;
  const std::string longText(150, '1');
  EXPECT_EQ(s.Open(502, longText.c_str(), FALSE), kTrError);
  // The text is cut and kept even though Open fails, and with no owner set the refusal must still
  // return normally.
  EXPECT_EQ(std::string(s.m_Address), std::string(99, '1'));
}

class UdpSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_Socket.m_pOwner = &m_Owner;
    ASSERT_EQ(m_Socket.Open(m_Peer.Port(), "127.0.0.1", FALSE), kTrDone);
  }
  // The peer learns where we are from a first datagram.
  sockaddr_in Introduce() {
    const BYTE hello[2] = {1, 2};
    EXPECT_EQ(m_Socket.Send(hello, 2), kTrDone);
    sockaddr_in from{};
    m_Peer.ReadDatagram(&from);
    return from;
  }

  CLinkTestOwner m_Owner;
  CPeer m_Peer{SOCK_DGRAM};
  CSocketClass m_Socket;
};

TEST_F(UdpSocketTest, TextLikeFramingsAreSplitIntoDatagrams) {
  // Text-like framings are cut at 1472 bytes: 3000 gives 1472 + 1472 + 56, and 1473 leaves a last
  // datagram of one byte. The other framings go out whole at any length listed. A frame of length
  // 0 succeeds and sends nothing, not even an empty datagram.
  struct {
    FrameProtocol protocol;
    size_t length;
    std::vector<size_t> datagrams;
  } rows[] = {
      {FrameProtocol::kPpp, 3000, {1472, 1472, 56}},
      {FrameProtocol::kModbusAscii, 1472, {1472}},
      {FrameProtocol::kPulseCounter, 1473, {1472, 1}},
      {FrameProtocol::kModbusRtu, 3000, {3000}},
      {FrameProtocol::kModbusTcp, 2000, {2000}},
      {FrameProtocol::kRtuX25, 2148, {2148}},
      {FrameProtocol::kModbusAscii, 0, {}},
  };
  for (const auto& r : rows) {
    m_Owner.m_Protocol = r.protocol;
    const auto request = frame(r.length);
    ASSERT_EQ(m_Socket.Send(request.data(), static_cast<WORD>(r.length)), kTrDone);
    std::vector<BYTE> joined;
    for (size_t expected : r.datagrams) {
      const auto d = m_Peer.ReadDatagram();
      EXPECT_EQ(d.size(), expected) << r.protocol;
      joined.insert(joined.end(), d.begin(), d.end());
    }
    EXPECT_EQ(joined, request) << "protocol " << r.protocol;
    EXPECT_TRUE(m_Peer.NoMoreDatagrams()) << "protocol " << r.protocol;
  }
}

TEST_F(UdpSocketTest, AnswersAreTakenOnlyFromThePeer) {
  const sockaddr_in us = Introduce();
  CPeer stranger(SOCK_DGRAM);
  // Sent first, so a Receive that took datagrams from anyone would return these bytes; they must
  // not reach the owner's record either.
  stranger.SendDatagram({0xEE, 0xEE}, us);
  m_Peer.SendDatagram({0x01, 0x03, 0x02}, us);
  BYTE buf[16];
  WORD count = 0;
  ASSERT_EQ(m_Socket.Receive(buf, sizeof buf, &count, 60000), kTrDone);
  EXPECT_EQ(std::vector<BYTE>(buf, buf + count), (std::vector<BYTE>{0x01, 0x03, 0x02}));
  EXPECT_EQ(m_Owner.AllReceived(), (std::vector<BYTE>{0x01, 0x03, 0x02}));
}

TEST_F(UdpSocketTest, WhatWaitsIsDiscardedWithoutWaitingAndReported) {
  EXPECT_EQ(m_Socket.DiscardInput(), kTrDone);
  const sockaddr_in us = Introduce();
  m_Peer.SendDatagram({0x01, 0x03, 0x02}, us);
  pollfd p{m_Socket.m_sock, POLLIN, 0};
  // DiscardInput does not wait for input, so the datagram must have arrived before it is called.
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  EXPECT_EQ(m_Socket.DiscardInput(), kTrDone);
  // Discarded bytes are reported to the owner here, whereas Drain throws them away unseen.
  EXPECT_EQ(m_Owner.AllReceived(), (std::vector<BYTE>{0x01, 0x03, 0x02}));
  BYTE buf[16];
  WORD count = 0;
  EXPECT_EQ(m_Socket.Receive(buf, sizeof buf, &count, 100), kTrTimeout);
}

TEST_F(UdpSocketTest, BusyPeerPortFallsBackToAnotherLocalPort) {
  // The peer holds its port on this computer, so our side cannot take the same number.
  EXPECT_NE(m_Socket.LocalPort(), 0);
  EXPECT_NE(m_Socket.LocalPort(), m_Peer.Port());
  EXPECT_TRUE(m_Owner.LoggedPart("занят"));
  EXPECT_TRUE(m_Owner.m_Boxes.empty());
}

TEST_F(UdpSocketTest, FreePeerPortIsAlsoTheLocalPort) {
  WORD port;
  {
    // The inner scope closes this socket and so frees a port number that was valid a moment ago.
    CPeer gone(SOCK_DGRAM);
    port = gone.Port();
  }
  CSocketClass s;
  ASSERT_EQ(s.Open(port, "127.0.0.1", FALSE), kTrDone);
  EXPECT_EQ(s.LocalPort(), port);
  // The request to that port comes back to ourselves: it is no answer.
  CLinkTestOwner owner;
  s.m_pOwner = &owner;
  const BYTE request[2] = {0x01, 0x03};
  ASSERT_EQ(s.Send(request, 2), kTrDone);
  BYTE buf[16];
  WORD count = 0;
  EXPECT_EQ(s.Receive(buf, sizeof buf, &count, 300), kTrTimeout);
  EXPECT_TRUE(owner.m_Received.empty());
}

}  // namespace
