#include "link/frame_protocols.h"

#include <cstring>

#include "common/bytes.h"
#include "common/checksums.h"
#include "link/heat_meter.h"

namespace {

constexpr BYTE kAsciiStart = ':';
constexpr BYTE kCr = 0x0D;
constexpr BYTE kLf = 0x0A;

constexpr BYTE kPppStart = 0x7E;
constexpr BYTE kPppEnd = 0x7F;
constexpr BYTE kPppEscape = 0x7D;
constexpr BYTE kPppXor = 0x20;

constexpr BYTE kPulseStart = 0xFD;
constexpr BYTE kPulseEnd = 0xFE;
constexpr BYTE kPulseEscape = 0xFF;

constexpr WORD kMbapHeader = 6;
constexpr WORD kShortestFrame = 2;

constexpr const char* kTextUnknownProtocol =
    "Ошибка выполнения CTransmitChanel::PrepareBufferByProtocol(6.1)!";
constexpr const char* kTextReadUnknownProtocol = "Ошибка выполнения CTransmitChanel::ReadData!\r\n";

struct BoundTexts {
  const char* tooLong;
  const char* tooShort;
};

// x.1 a frame too long for its framing, x.2 one too short; RTU and X-25 share theirs.
constexpr BoundTexts kBoundTexts[] = {
    {"Ошибка выполнения CTransmitChanel::Send(1.1)!", "Ошибка выполнения CTransmitChanel::Send(1.2)!"},
    {"Ошибка выполнения CTransmitChanel::Send(2.1)!", "Ошибка выполнения CTransmitChanel::Send(2.2)!"},
    {"Ошибка выполнения CTransmitChanel::Send(3.1)!", "Ошибка выполнения CTransmitChanel::Send(3.2)!"},
    {"Ошибка выполнения CTransmitChanel::Send(4.1)!", "Ошибка выполнения CTransmitChanel::Send(4.2)!"},
    {"Ошибка выполнения CTransmitChanel::Send(5.1)!", "Ошибка выполнения CTransmitChanel::Send(5.2)!"},
};

const BoundTexts& boundTexts(FrameProtocol protocol) {
  const FrameProtocol row = protocol == FrameProtocol::kRtuX25 ? FrameProtocol::kModbusRtu : protocol;
  return kBoundTexts[static_cast<size_t>(row)];
}

void report(CHeatMeter* owner, const char* text) {
  if (!owner) return;
  owner->AddLog(text);
  owner->ShowMessage(text, kCaptionInfo, MB_ICONINFORMATION);
}

BOOL refuse(CHeatMeter* owner, const char* text) {
  report(owner, text);
  return FALSE;
}

// ---- building ----------------------------------------------------------------------------------

BOOL buildRtu(const BYTE* frame, WORD n, BYTE* out, WORD* outLen, bool x25) {
  std::memcpy(out, frame, n);
  if (x25) gPutLe16(out + n - 2, gCrc16X25(frame, static_cast<WORD>(n - 2)));
  *outLen = n;
  return TRUE;
}

void putHex(BYTE b, BYTE* out, WORD* pos) {
  char two[2];
  gByteToHex(b, two);
  out[(*pos)++] = static_cast<BYTE>(two[0]);
  out[(*pos)++] = static_cast<BYTE>(two[1]);
}

// The RTU CRC is replaced by the LRC of the same bytes.
BOOL buildAscii(const BYTE* frame, WORD n, BYTE* out, WORD* outLen) {
  const WORD body = static_cast<WORD>(n - 2);
  WORD pos = 0;
  out[pos++] = kAsciiStart;
  for (WORD i = 0; i < body; ++i) putHex(frame[i], out, &pos);
  putHex(gCalcLrc(frame, body), out, &pos);
  out[pos++] = kCr;
  out[pos++] = kLf;
  *outLen = pos;
  return TRUE;
}

bool pppNeedsEscape(BYTE b) { return b < 0x20 || b == kPppEscape || b == kPppStart || b == kPppEnd; }

// The bound 2n + 1 <= MAX_FRAME leaves room for every byte escaped and both markers.
BOOL buildPpp(const BYTE* frame, WORD n, int markers, BYTE* out, WORD* outLen) {
  WORD pos = 0;
  if (markers == PppMarkers::kBoth || markers == PppMarkers::kStartOnly) out[pos++] = kPppStart;
  for (WORD i = 0; i < n; ++i) {
    if (pppNeedsEscape(frame[i])) {
      out[pos++] = kPppEscape;
      out[pos++] = static_cast<BYTE>(frame[i] ^ kPppXor);
    } else {
      out[pos++] = frame[i];
    }
  }
  if (markers == PppMarkers::kBoth || markers == PppMarkers::kEndOnly) out[pos++] = kPppEnd;
  *outLen = pos;
  return TRUE;
}

// MBAP header, then the frame without its CRC; the RTU address becomes the unit identifier.
BOOL buildTcp(const BYTE* frame, WORD n, WORD* transactionId, BYTE* out, WORD* outLen) {
  const WORD pdu = static_cast<WORD>(n - 2);
  gPutBe16(out, (*transactionId)++);
  gPutBe16(out + 2, 0);
  gPutBe16(out + 4, pdu);
  std::memcpy(out + kMbapHeader, frame, pdu);
  *outLen = static_cast<WORD>(n + 4);
  return TRUE;
}

bool pulseNeedsEscape(BYTE b) { return b == kPulseStart || b == kPulseEnd || b == kPulseEscape; }

BYTE pulseEscapeCode(BYTE b) {
  if (b == kPulseStart) return 0x02;
  if (b == kPulseEnd) return 0x01;
  return 0x00;
}

int pulseEscapedLength(const BYTE* frame, WORD n) {
  int len = 2;
  for (WORD i = 1; i + 1 < n; ++i) len += pulseNeedsEscape(frame[i]) ? 2 : 1;
  return len;
}

BOOL buildPulse(const BYTE* frame, WORD n, BYTE* sequence, BYTE* out, WORD* outLen,
                CHeatMeter* owner) {
  BYTE copy[MAX_FRAME];
  std::memcpy(copy, frame, n);
  const bool numbered = n >= 4;
  if (numbered) {
    copy[2] = *sequence;
    copy[n - 2] = static_cast<BYTE>(gSumBytes(copy, 1, n - 3));
  }
  if (pulseEscapedLength(copy, n) > MAX_FRAME) return refuse(owner, boundTexts(FrameProtocol::kPulseCounter).tooLong);
  // A refused frame takes no sequence number.
  if (numbered) ++*sequence;
  WORD pos = 0;
  out[pos++] = copy[0];
  for (WORD i = 1; i + 1 < n; ++i) {
    if (pulseNeedsEscape(copy[i])) {
      out[pos++] = kPulseEscape;
      out[pos++] = pulseEscapeCode(copy[i]);
    } else {
      out[pos++] = copy[i];
    }
  }
  out[pos++] = copy[n - 1];
  *outLen = pos;
  return TRUE;
}

// The longest RTU-form frame each framing can carry in MAX_FRAME bytes.
WORD longestFrame(FrameProtocol protocol) {
  switch (protocol) {
    case FrameProtocol::kModbusAscii:
    case FrameProtocol::kPpp:
      return (MAX_FRAME - 1) / 2;
    case FrameProtocol::kModbusTcp:
      return MAX_FRAME - 4;
    default:
      return MAX_FRAME;
  }
}

// ---- decoding ----------------------------------------------------------------------------------

bool crcMatches(const BYTE* p, WORD len, bool x25) {
  const WORD body = static_cast<WORD>(len - 2);
  const WORD crc = x25 ? gCrc16X25(p, body) : gCrc16Modbus(p, body);
  return crc == gGetLe16(p + body);
}

DecodeResult deliver(const BYTE* answer, WORD n, BYTE* dst, WORD room, WORD* len) {
  if (n > room) return DecodeResult::kNeedMore;
  std::memcpy(dst, answer, n);
  *len = n;
  return DecodeResult::kDone;
}

// The whole input after the echo must be exactly one frame.
DecodeResult decodeRtu(const BYTE* p, WORD l, bool x25, BYTE* dst, WORD room, WORD* len) {
  if (l <= 3 || !crcMatches(p, l, x25)) return DecodeResult::kNeedMore;
  return deliver(p, l, dst, room, len);
}

DecodeResult decodeAscii(const BYTE* p, WORD l, BYTE* dst, WORD room, WORD* len) {
  if (l <= 3) return DecodeResult::kNeedMore;
  int state = 0;
  WORD start = 0, end = 0;
  for (WORD i = 0; i < l; ++i) {
    if (p[i] == kAsciiStart) {
      state = 1;
      start = i;
    } else if (p[i] == kCr && state == 1) {
      state = 2;
    } else if (p[i] == kLf && state == 2) {
      state = 3;
      end = i;
    }
  }
  if (state != 3 || start >= end) return DecodeResult::kNeedMore;
  const WORD count = static_cast<WORD>((end - start - 1) / 2);
  if (count == 0) return DecodeResult::kNeedMore;
  BYTE decoded[MAX_FRAME];
  for (WORD i = 0; i < count; ++i) gHexToByte(reinterpret_cast<const char*>(p + start + 1 + 2 * i), &decoded[i]);
  if (gCalcLrc(decoded, static_cast<WORD>(count - 1)) != decoded[count - 1]) return DecodeResult::kNeedMore;
  return deliver(decoded, count, dst, room, len);
}

DecodeResult decodePpp(const BYTE* p, WORD l, BYTE* dst, WORD room, WORD* len) {
  if (l <= 3) return DecodeResult::kNeedMore;
  bool armed = false, haveStart = false, haveEnd = false;
  WORD start = 0, end = 0;
  for (WORD i = 0; i < l; ++i) {
    if (p[i] == kPppStart) {
      start = i;
      haveStart = armed = true;
    } else if (p[i] == kPppEnd && armed) {
      end = i;
      haveEnd = true;
      armed = false;
    }
  }
  if (armed || !haveStart || !haveEnd || start >= end) return DecodeResult::kNeedMore;
  BYTE decoded[MAX_FRAME];
  WORD count = 0;
  // An escape byte with nothing after it before the end marker is dropped.
  for (WORD i = static_cast<WORD>(start + 1); i < end; ++i) {
    if (p[i] != kPppEscape) {
      decoded[count++] = p[i];
    } else if (i + 1 < end) {
      decoded[count++] = static_cast<BYTE>(p[++i] ^ kPppXor);
    }
  }
  if (count < 2 || !crcMatches(decoded, count, false)) return DecodeResult::kNeedMore;
  return deliver(decoded, count, dst, room, len);
}

// A late answer to an abandoned request may stand ahead of ours in the stream: answers whose
// transaction identifier is not the one sent are passed over. Without a request to compare with,
// the first answer is taken. The protocol identifier is not checked.
DecodeResult decodeTcp(const BYTE* p, WORD l, const BYTE* sent, WORD sentLen, BYTE* dst, WORD room,
                       WORD* len) {
  const bool matchId = sentLen >= kMbapHeader;
  for (;;) {
    if (l < kMbapHeader) return DecodeResult::kNeedMore;
    const WORD n = gGetBe16(p + 4);
    if (l < n + kMbapHeader) return DecodeResult::kNeedMore;
    if (!matchId || gGetBe16(p) == gGetBe16(sent)) return deliver(p + kMbapHeader, n, dst, room, len);
    p += n + kMbapHeader;
    l = static_cast<WORD>(l - n - kMbapHeader);
  }
}

// Unescapes the candidate p[s..e] (0xFD .. 0xFE) into out; returns the index of the final 0xFE.
// An escape byte followed by an unknown code is dropped and the code read as the next inner byte;
// one with nothing after it before the end marker is dropped as well.
WORD unescapePulse(const BYTE* p, WORD s, WORD e, BYTE* out) {
  WORD k = 0;
  out[k++] = kPulseStart;
  for (WORD i = static_cast<WORD>(s + 1); i < e; ++i) {
    if (p[i] != kPulseEscape) {
      out[k++] = p[i];
      continue;
    }
    if (i + 1 >= e) break;
    const BYTE code = p[i + 1];
    if (code == 0x00 || code == 0x01 || code == 0x02) {
      out[k++] = code == 0x00 ? kPulseEscape : code == 0x01 ? kPulseEnd : kPulseStart;
      ++i;
    }
  }
  out[k] = kPulseEnd;
  return k;
}

// The first candidate with a right sum decides: the answer when it is ours, else the read waits,
// so a foreign or stale frame ahead of the answer is never passed over.
DecodeResult decodePulse(const BYTE* p, WORD l, BYTE sequenceSent, BYTE* dst, WORD room, WORD* len) {
  if (l <= 3) return DecodeResult::kNeedMore;
  BYTE decoded[MAX_FRAME];
  WORD from = 0;
  while (from < l) {
    const BYTE* endMarker = static_cast<const BYTE*>(std::memchr(p + from, kPulseEnd, l - from));
    if (!endMarker) break;
    const WORD e = static_cast<WORD>(endMarker - p);
    int s = -1;
    for (int i = e - 1; i >= from; --i) {
      if (p[i] == kPulseStart) {
        s = i;
        break;
      }
    }
    from = static_cast<WORD>(e + 1);
    if (s < 0 || e - s - 1 < 3) continue;
    const WORD k = unescapePulse(p, static_cast<WORD>(s), e, decoded);
    // After unescaping there must still be an address, a sequence byte and the sum.
    if (k < 4) continue;
    if (static_cast<BYTE>(gSumBytes(decoded, 1, k - 2)) != decoded[k - 1]) continue;
    if (decoded[1] != 0 || decoded[2] != sequenceSent) return DecodeResult::kNeedMore;
    return deliver(decoded, static_cast<WORD>(k + 1), dst, room, len);
  }
  return DecodeResult::kNeedMore;
}

// A line or adapter that echoes the request: only a whole echo is skipped.
WORD echoLength(const BYTE* in, WORD inLen, const BYTE* sent, WORD sentLen) {
  return sentLen > 0 && inLen >= sentLen && std::memcmp(in, sent, sentLen) == 0 ? sentLen : 0;
}

// The whole length of an RTU answer as its function announces it; 0 when the function is one
// whose length the master cannot tell, or the byte count has not come yet.
WORD rtuAnnouncedLength(const BYTE* p, WORD l) {
  constexpr WORD kCrcBytes = 2;
  if (l < 2) return 0;
  const BYTE function = p[1];
  // The maker's long form of an exception puts 0 in byte 2 and the code after it: its length is
  // left to the silence rule.
  if (function & 0x80) return l < 3 || p[2] == 0 ? 0 : 3 + kCrcBytes;
  switch (function) {
    case 0x03:
    case 0x04:
    case 0x14:
      return l < 3 ? 0 : static_cast<WORD>(3 + p[2] + kCrcBytes);
    case 0x10:
      return 6 + kCrcBytes;
    default:
      return 0;
  }
}

bool asciiFrameClosed(const BYTE* p, WORD l) {
  BYTE scratch[MAX_FRAME];
  WORD len = 0;
  return l >= 2 && p[l - 2] == kCr && p[l - 1] == kLf &&
         decodeAscii(p, l, scratch, MAX_FRAME, &len) == DecodeResult::kDone;
}

bool knownProtocol(FrameProtocol protocol) {
  return protocol >= FrameProtocol::kModbusRtu && protocol <= FrameProtocol::kRtuX25;
}

}  // namespace

BOOL gPrepareBufferByProtocol(FrameProtocol protocol, const BYTE* frame, WORD n, FrameCounters& counters,
                              BYTE* out, WORD* outLen, CHeatMeter* owner) {
  std::memset(out, 0, MAX_FRAME);
  *outLen = 0;
  if (!knownProtocol(protocol)) return refuse(owner, kTextUnknownProtocol);
  if (n < kShortestFrame) return refuse(owner, boundTexts(protocol).tooShort);
  if (n > longestFrame(protocol)) return refuse(owner, boundTexts(protocol).tooLong);
  switch (protocol) {
    case FrameProtocol::kModbusAscii:
      return buildAscii(frame, n, out, outLen);
    case FrameProtocol::kPpp:
      return buildPpp(frame, n, counters.m_PppMarkers, out, outLen);
    case FrameProtocol::kModbusTcp:
      return buildTcp(frame, n, &counters.m_TransactionId, out, outLen);
    case FrameProtocol::kPulseCounter:
      return buildPulse(frame, n, &counters.m_Sequence, out, outLen, owner);
    default:
      return buildRtu(frame, n, out, outLen, protocol == FrameProtocol::kRtuX25);
  }
}

DecodeResult gDecodeAnswer(FrameProtocol protocol, const BYTE* in, WORD inLen, const BYTE* sent,
                           WORD sentLen, BYTE sequenceSent, BYTE* dst, WORD room, WORD* len,
                           CHeatMeter* owner) {
  if (!knownProtocol(protocol)) {
    report(owner, kTextReadUnknownProtocol);
    return DecodeResult::kError;
  }
  // Every input buffer of the link holds MAX_FRAME bytes; more cannot be one answer.
  if (inLen > MAX_FRAME) return DecodeResult::kNeedMore;
  const WORD skip = echoLength(in, inLen, sent, sentLen);
  const BYTE* p = in + skip;
  const WORD l = static_cast<WORD>(inLen - skip);
  switch (protocol) {
    case FrameProtocol::kModbusAscii:
      return decodeAscii(p, l, dst, room, len);
    case FrameProtocol::kPpp:
      return decodePpp(p, l, dst, room, len);
    case FrameProtocol::kModbusTcp:
      return decodeTcp(p, l, sent, sentLen, dst, room, len);
    case FrameProtocol::kPulseCounter:
      return decodePulse(p, l, sequenceSent, dst, room, len);
    default:
      return decodeRtu(p, l, protocol == FrameProtocol::kRtuX25, dst, room, len);
  }
}

bool gIsCompleteAnswer(FrameProtocol protocol, const BYTE* in, WORD inLen, const BYTE* sent, WORD sentLen) {
  if (inLen > MAX_FRAME) return false;
  const WORD skip = echoLength(in, inLen, sent, sentLen);
  const BYTE* p = in + skip;
  const WORD l = static_cast<WORD>(inLen - skip);
  switch (protocol) {
    case FrameProtocol::kModbusRtu:
    case FrameProtocol::kRtuX25:
      return l > 3 && rtuAnnouncedLength(p, l) == l && crcMatches(p, l, protocol == FrameProtocol::kRtuX25);
    case FrameProtocol::kModbusAscii:
      return asciiFrameClosed(p, l);
    default:
      return false;
  }
}

bool gAnswerNamesItsRequest(FrameProtocol protocol) {
  return protocol == FrameProtocol::kModbusTcp || protocol == FrameProtocol::kPulseCounter;
}
