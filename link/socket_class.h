#pragma once

// The IP sub-channel of a transport channel: one IPv4 socket, TCP (connected) or UDP (bound to
// the peer's port number and sending to the peer by address). Every wait is one poll() on the
// socket and the owner's interrupt, so reads, sends and the TCP connect stop when the user stops.

#include <netinet/in.h>

#include "common/types.h"
#include "link/transport_result.h"

class CHeatMeter;

// UDP frames of the text-like framings are split into datagrams of at most this many bytes.
constexpr WORD kMaxDatagram = 1472;

class CSocketClass {
 public:
  CSocketClass() = default;
  virtual ~CSocketClass();
  CSocketClass(const CSocketClass&) = delete;
  CSocketClass& operator=(const CSocketClass&) = delete;

  TransportResult Open(WORD port, const char* address, BOOL tcp);
  TransportResult Close();
  TransportResult Send(const BYTE* data, WORD len);
  TransportResult Receive(BYTE* buf, WORD room, WORD* count, DWORD ms);
  TransportResult Drain();
  // Reads and throws away what has already arrived, without waiting; the owner sees the bytes
  // that a read would have taken as any bytes received.
  TransportResult DiscardInput();
  // Bounds a TCP connect and a send that cannot go on; the channel sets its answer time-out.
  void SetConnectTimeout(DWORD ms) { m_ConnectTimeoutMs = ms; }
  // The local port the socket is bound to, 0 when closed.
  WORD LocalPort() const;
  // Points an open UDP socket at another peer without reopening it: the next datagrams go there
  // and answers are taken from there only. A TCP socket keeps the one connection it has. FALSE,
  // reported, when the address is no IPv4 address; the socket then keeps its peer.
  BOOL SetPeer(WORD port, const char* address);

  CHeatMeter* m_pOwner = nullptr;
  int m_bTcp = 0;
  int m_sock = -1;
  char m_Address[100] = {};
  int m_bOpen = 0;
  WORD m_wPort = 0;

 private:
  TransportResult Fail(int code, bool lostIsTimeout);
  TransportResult ConnectTcp();
  TransportResult BindUdp();
  TransportResult SendAll(const BYTE* data, WORD len);
  TransportResult SendDatagram(const BYTE* data, WORD len);
  bool FromPeer(const sockaddr_in& from) const;
  // A datagram of the peer that a read takes: from the peer's address and not from our own.
  bool IsPeerDatagram(const sockaddr_in& from) const;
  void NoteOwnAddress();

  DWORD m_ConnectTimeoutMs = 3000;
  sockaddr_in m_Peer{};
  // The address our datagrams leave from towards the peer; when the peer's port is free on this
  // host the socket holds it, and a peer address of this host is then ourselves.
  sockaddr_in m_Self{};
};

// The errno codes that mean the peer or the path went away: the caller reconnects.
bool gIsConnectionLost(int code);
