#include "link/transmit_chanel.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "link/heat_meter.h"
#include "link/line_wait.h"
#include "link/link_report.h"
#include "link/modem.h"

namespace {

constexpr DWORD kPurgeDirectMs = 1000;
constexpr DWORD kPurgeModemMs = 3000;
// A TCP connect waits at most the answer time-out, and never less than this.
constexpr DWORD kShortestConnectMs = 1000;
// After an answer that did not come in time, how long a late one is still waited for before the
// next request goes out, at most the read's own time-out.
constexpr DWORD kLateAnswerGraceMs = 1000;

constexpr const char* kTextConnect = "Ошибка выполнения CTransmitChanel::Connect!";
constexpr const char* kTextDisconnect = "Ошибка выполнения CTransmitChanel::Disconnect!";
constexpr const char* kTextWrite = "Ошибка выполнения CTransmitChanel::WriteData!";
constexpr const char* kTextRead = "Ошибка выполнения CTransmitChanel::ReadData!";
constexpr const char* kTextReadOverflow =
    "Возможно переполнение буфера в CTransmitChanel::ReadData!\r\n";
constexpr const char* kTextReconnect =
    "Ошибка выполнения при вызове CTransmitChanel::CheckReconnectTcp (при установке соединения)!";

}  // namespace

CTransmitChanel::~CTransmitChanel() {
  SetOwner(nullptr);
  m_CommPort.Close();
  m_Socket.Close();
  m_MapFile.Detach();
}

void CTransmitChanel::ApplySettings(const ChannelSettings& s) {
  m_MapFile.m_MapNumber = s.mapNumber;
  m_Kind = s.kind;
  m_bTcp = s.bTcp;
  m_Protocol = s.protocol;
  m_IpAddress = s.ipAddress;
  m_Phone = s.phone;
  m_Port = s.port;
  m_ComPort = s.comPort;
  m_BaudRate = s.baudRate;
  m_Reserved1 = s.reserved1;
  m_Reserved2 = s.reserved2;
  m_AnswerTimeout = s.answerTimeout;
  m_Attempts = s.attempts;
  m_ByteSize = s.byteSize;
  m_Parity = s.parity;
  m_StopBits = s.stopBits;
}

int CTransmitChanel::SetOwner(CHeatMeter* owner) {
  m_pOwner = owner;
  m_CommPort.m_pOwner = owner;
  m_Socket.m_pOwner = owner;
  m_MapFile.m_pOwner = owner;
  return 1;
}

bool CTransmitChanel::KnownKind() const { return m_Kind >= ChannelKind::kDirect && m_Kind <= ChannelKind::kMap; }

BOOL CTransmitChanel::Connect() {
  switch (m_Kind) {
    case ChannelKind::kIp:
      // Nothing sent on an earlier connection comes back on a new one; a UDP port hears on.
      if (m_bTcp) m_OwedAnswers = 0;
      m_Socket.SetConnectTimeout(std::max<DWORD>(kShortestConnectMs, m_AnswerTimeout * 1000u));
      return m_Socket.Open(static_cast<WORD>(m_Port), m_IpAddress.c_str(), m_bTcp) == kTrDone;
    case ChannelKind::kMap:
      return m_MapFile.Attach();
    case ChannelKind::kDirect:
      return ConnectSerial();
    case ChannelKind::kModem:
      return ConnectModem();
    default:
      gLinkReport(m_pOwner, kTextConnect);
      return FALSE;
  }
}

BOOL CTransmitChanel::ConnectSerial() {
  m_CommPort.m_bModemMode = 0;
  if (m_CommPort.Open(m_ComPort) != kTrDone) return FALSE;
  if (m_CommPort.SetCommParams(m_BaudRate, m_ByteSize, m_StopBits, m_Parity) != kTrDone) {
    m_CommPort.Close();
    return FALSE;
  }
  m_CommPort.ApplyTimeouts();
  return TRUE;
}

BOOL CTransmitChanel::ConnectModem() {
  m_CommPort.m_bModemMode = 0;
  if (m_CommPort.Open(m_ComPort) != kTrDone) return FALSE;
  // The dialogue speaks plain text: no framing while it runs.
  const FrameProtocol protocol = m_Protocol;
  m_Protocol = FrameProtocol::kModbusRtu;
  m_CommPort.m_bModemMode = 1;
  bool ok = m_CommPort.SetCommParams(m_BaudRate, 8, ONESTOPBIT, NOPARITY) == kTrDone &&
            m_CommPort.ApplyTimeouts() == kTrDone;
  if (ok) {
    CModem modem(m_pOwner);
    ok = modem.Init() == kTrDone && modem.Dial() == kTrDone;
  }
  m_Protocol = protocol;
  m_CommPort.m_bModemMode = 0;
  if (!ok) {
    m_CommPort.Close();
    return FALSE;
  }
  m_bModemConnected = 1;
  m_CommPort.ApplyTimeouts();
  return TRUE;
}

int CTransmitChanel::Disconnect() {
  switch (m_Kind) {
    case ChannelKind::kModem:
      if (m_bModemConnected && m_pOwner) {
        CModem modem(m_pOwner);
        modem.EnterCommandMode();
        modem.HangUp();
      }
      m_CommPort.Close();
      break;
    case ChannelKind::kDirect:
      m_CommPort.Close();
      break;
    case ChannelKind::kIp:
      m_Socket.Close();
      break;
    case ChannelKind::kMap:
      m_MapFile.Detach();
      break;
    default:
      if (m_pOwner && m_pOwner->IsWndInitialized()) gLinkReport(m_pOwner, kTextDisconnect);
      break;
  }
  return 1;
}

BOOL CTransmitChanel::PrepareBufferByProtocol(const BYTE* frame, WORD n) {
  FrameCounters counters;
  counters.m_TransactionId = m_TransactionId;
  counters.m_Sequence = m_Sequence;
  counters.m_PppMarkers = m_PppMarkers;
  const BOOL built = gPrepareBufferByProtocol(m_Protocol, frame, n, counters, m_OutBuf, &m_OutLen, m_pOwner);
  m_TransactionId = counters.m_TransactionId;
  m_Sequence = counters.m_Sequence;
  return built;
}

TransportResult CTransmitChanel::WriteData(const BYTE* frame, WORD n) {
  // The request whose answers are still owed, to tell it from this one once this one is framed.
  BYTE owedRequest[MAX_FRAME];
  const WORD owedLen = m_OwedAnswers > 0 ? m_OutLen : 0;
  std::memcpy(owedRequest, m_OutBuf, owedLen);
  if (!PrepareBufferByProtocol(frame, n)) return kTrError;
  if (!KnownKind()) {
    gLinkReport(m_pOwner, kTextWrite);
    return kTrError;
  }
  // An answer belongs to the request it follows: nothing meant for an earlier request may be read
  // after this one went out, unless this one is that request again.
  const bool sentAgain = owedLen > 0 && owedLen == m_OutLen && std::memcmp(owedRequest, m_OutBuf, owedLen) == 0;
  const TransportResult settled = SettleOwedAnswers(sentAgain);
  if (settled != kTrDone) {
    // Not sent: what is still owed is owed to another request than this one.
    m_OutLen = 0;
    return settled;
  }
  DiscardWaitingInput();
  TransportResult r = kTrDone;
  switch (m_Kind) {
    case ChannelKind::kIp:
      r = m_Socket.Send(m_OutBuf, m_OutLen);
      break;
    case ChannelKind::kMap:
      r = m_MapFile.WriteData(m_OutBuf, m_OutLen) == kTrDone ? kTrDone : kTrError;
      break;
    default:
      r = m_CommPort.WriteData(m_OutBuf, m_OutLen);
      // Only a stop is told apart; every other failure the port has reported.
      if (r != kTrDone && r != kTrStopped) r = kTrError;
      break;
  }
  if (r == kTrDone) {
    ++m_OwedAnswers;
    m_AnswerWaitMs = m_AnswerTimeout * 1000u;
    m_AnswerDueMs = gTickMs() + m_AnswerWaitMs;
  }
  return r;
}

// Requests whose answers were never read (a read was stopped or timed out, or a retry took an
// earlier attempt's answer) may still be answered. A framing that numbers its requests tells
// those answers apart by itself. For the others, before a different request a TCP connection is
// opened anew, on which nothing of the old one arrives, and a line or a UDP port is listened to
// until they have come and gone, or until they can no longer be expected. The same request sent
// again (a retry) is answered alike, so an answer owed to it is as good as the retry's own: the
// retry goes out at once, only letting an answer that is already arriving on a line end first, so
// that no part of it is left to spoil the retry's answer.
TransportResult CTransmitChanel::SettleOwedAnswers(bool sentAgain) {
  if (m_OwedAnswers == 0) return kTrDone;
  if (gAnswerNamesItsRequest(m_Protocol) || m_Kind == ChannelKind::kMap) {
    m_OwedAnswers = 0;
    return kTrDone;
  }
  if (sentAgain) return AnswerArriving() ? AwaitOwedAnswers(1) : kTrDone;
  // Connecting anew owes nothing.
  if (m_Kind == ChannelKind::kIp && m_bTcp) return CheckReconnectTcp() ? kTrDone : kTrError;
  const TransportResult r = AwaitOwedAnswers(m_OwedAnswers);
  // A stop leaves owed what has not come yet.
  if (r == kTrDone) m_OwedAnswers = 0;
  return r;
}

// Takes up to count owed answers as they come and throws them away, until the last one's time-out
// and a grace after it have passed.
TransportResult CTransmitChanel::AwaitOwedAnswers(int count) {
  const DWORD until = gTickMs() + LateAnswerWaitMs();
  for (; count > 0; --count) {
    const DWORD now = gTickMs();
    if (static_cast<int32_t>(until - now) <= 0) break;
    const TransportResult r = DiscardFor(until - now);
    if (r == kTrStopped || r == kTrError) return r;
    // Nothing whole by then: nothing more is to be expected.
    if (r != kTrDone) break;
    --m_OwedAnswers;
  }
  return kTrDone;
}

// A datagram comes whole; on a line an answer comes byte by byte.
bool CTransmitChanel::AnswerArriving() const {
  return (m_Kind == ChannelKind::kDirect || m_Kind == ChannelKind::kModem) && m_CommPort.InputWaiting();
}

// The rest of the last owed answer's time-out, and a short grace after it for an answer that
// comes a little late.
DWORD CTransmitChanel::LateAnswerWaitMs() const {
  const DWORD now = gTickMs();
  const DWORD rest = static_cast<int32_t>(m_AnswerDueMs - now) > 0 ? m_AnswerDueMs - now : 0;
  return rest + std::min(kLateAnswerGraceMs, m_AnswerWaitMs);
}

// Without waiting: a late answer that has already come, or anything else the line brought
// unasked.
void CTransmitChanel::DiscardWaitingInput() {
  switch (m_Kind) {
    case ChannelKind::kIp:
      m_Socket.DiscardInput();
      break;
    case ChannelKind::kDirect:
    case ChannelKind::kModem:
      m_CommPort.DiscardInput();
      break;
    default:
      break;
  }
}

// Reads for ms as for an answer and throws away what came: the wait ends early at a whole frame.
// The traffic callbacks still see every byte.
TransportResult CTransmitChanel::DiscardFor(DWORD ms) {
  // Into a scratch area: decoding into the input buffer being read would overwrite it.
  BYTE scratch[MAX_FRAME];
  WORD len = 0;
  // What this takes is no answer to the request sent: the owed answers are the caller's to count.
  const int owed = std::exchange(m_OwedAnswers, 0);
  const TransportResult r = ReadData(scratch, MAX_FRAME, &len, ms);
  m_OwedAnswers = owed;
  return r;
}

TransportResult CTransmitChanel::SubRead(DWORD ms) {
  BYTE* at = m_InBuf + m_InLen;
  const WORD free = static_cast<WORD>(MAX_FRAME - m_InLen);
  switch (m_Kind) {
    case ChannelKind::kIp:
      return m_Socket.Receive(at, free, &m_InLen, ms);
    case ChannelKind::kMap:
      return m_MapFile.ReadData(at, free, &m_InLen, ms);
    default: {
      // A line read ends at the last byte of a whole answer rather than after the silence that
      // follows it; the bytes of this read stand right after what the channel holds.
      const CCommPortClass::AnswerEnd ends = [this](WORD got) {
        return gIsCompleteAnswer(m_Protocol, m_InBuf, static_cast<WORD>(m_InLen + got), m_OutBuf, m_OutLen);
      };
      return m_CommPort.ReadData(at, free, &m_InLen, ms, ends);
    }
  }
}

TransportResult CTransmitChanel::ReadData(BYTE* dst, WORD room, WORD* len, DWORD ms) {
  const DWORD start = gTickMs();
  if (m_OwedAnswers > 0) {
    m_AnswerWaitMs = ms;
    m_AnswerDueMs = start + ms;
  }
  std::memset(dst, 0, room);
  *len = 0;
  std::memset(m_InBuf, 0, sizeof m_InBuf);
  m_InLen = 0;
  for (;;) {
    if (m_pOwner && m_pOwner->CheckInterrupt()) return kTrStopped;
    const DWORD elapsed = gTickMs() - start;
    if (elapsed >= ms) return m_InLen > 0 ? kTrIncomplete : kTrTimeout;
    if (!KnownKind()) {
      gLinkReport(m_pOwner, kTextRead);
      return kTrError;
    }
    // The sub-read gets what is left of the time-out, so that a read ends at its time-out and
    // not up to twice as late.
    const TransportResult r = SubRead(ms - elapsed);
    if (r != kTrDone) {
      if (r == kTrTimeout && m_InLen > 0 && m_Protocol != FrameProtocol::kPulseCounter)
        return kTrIncomplete;
      return r;
    }
    if (m_InLen > room) {
      gLinkReport(m_pOwner, kTextReadOverflow);
      return kTrError;
    }
    const BYTE sequenceSent = static_cast<BYTE>(m_Sequence - 1);
    const DecodeResult d = gDecodeAnswer(m_Protocol, m_InBuf, m_InLen, m_OutBuf, m_OutLen,
                                         sequenceSent, dst, room, len, m_pOwner);
    if (d == DecodeResult::kDone) {
      if (m_OwedAnswers > 0) --m_OwedAnswers;
      return kTrDone;
    }
    if (d == DecodeResult::kError) return kTrError;
  }
}

BOOL CTransmitChanel::CheckReconnectTcp() {
  if (m_Kind != ChannelKind::kIp) return TRUE;
  // The owner may have pointed a UDP socket at another peer than the channel's own (the pulse
  // counter asks each reference meter at its address): the socket opened anew goes on with it,
  // so that a retry reaches the device its request is for.
  const std::string peerAddress = m_Socket.m_Address;
  const WORD peerPort = m_Socket.m_wPort;
  Disconnect();
  if (!Connect()) {
    gLinkLog(m_pOwner, kTextReconnect);
    return FALSE;
  }
  // A socket never opened had no peer but the channel's.
  return peerAddress.empty() || m_Socket.SetPeer(peerPort, peerAddress.c_str());
}

TransportResult CTransmitChanel::PurgeInput() {
  switch (m_Kind) {
    case ChannelKind::kIp: {
      // A late answer still to come is waited for here, before the drain could take it unseen.
      const TransportResult r = SettleOwedAnswers(false);
      if (r != kTrDone) return r;
      return m_Socket.Drain();
    }
    case ChannelKind::kDirect:
    case ChannelKind::kModem: {
      // The purge itself is the line's wait for a late answer; a stop leaves it owed.
      const TransportResult r = DiscardFor(m_Kind == ChannelKind::kModem ? kPurgeModemMs : kPurgeDirectMs);
      if (r != kTrStopped) m_OwedAnswers = 0;
      return r;
    }
    default:
      return kTrDone;
  }
}
