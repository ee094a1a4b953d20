/*
 * Takes requests out of received bytes and frames the answers, for five framings.
 * gSimDecodeRequest clears the result and hands the bytes to the decoder of the framing, which
 * checks the checksum, if there is one, and leaves only address, function and data.
 * gSimEncodeAnswer goes the other way. No state is kept between calls, so the caller holds the
 * buffer, removes the consumed bytes and calls again with the rest.
 */
#include "tools/meter-sim/sim_codec.h"

#include <algorithm>

#include "common/bytes.h"
#include "common/checksums.h"

namespace {

constexpr size_t kMinRtuFrame = 4;  // address, function, two CRC bytes
constexpr BYTE kAsciiStart = ':';
constexpr BYTE kPppStart = 0x7E;
constexpr BYTE kPppEnd = 0x7F;
constexpr BYTE kPppEscape = 0x7D;
constexpr size_t kMbapHeader = 6;
constexpr WORD kMaxTcpPdu = 254;  // unit identifier and the largest Modbus PDU

// Every framing but RtuX25 gets the Modbus CRC, so DecodePpp can use CrcMatches as well.
WORD CrcOf(SimFraming framing, const BYTE* data, size_t len) {
  return framing == SimFraming::RtuX25 ? gCrc16X25(data, static_cast<WORD>(len))
                                       : gCrc16Modbus(data, static_cast<WORD>(len));
}

bool CrcMatches(SimFraming framing, const BYTE* frame, size_t len) {
  if (len < kMinRtuFrame) return false;
  return CrcOf(framing, frame, len - 2) == gGetLe16(frame + len - 2);
}

// The function byte decides how the end is found: by a computed length where the layout is known,
// otherwise by a CRC that fits all the bytes present.
SimDecode DecodeRtu(SimFraming framing, const BYTE* data, size_t len, SimRequestFrame* out) {
  if (len < kMinRtuFrame) return SimDecode::Incomplete;
  int need = gSimRtuRequestLength(data, len);
  if (need == 0) return SimDecode::Incomplete;
  size_t frameLen = 0;
  if (need < 0) {
    // A function of unknown layout: the request is what the CRC closes. Unless a whole request
    // of a known layout starts further on: then the bytes before it were noise.
    if (!CrcMatches(framing, data, len)) {
      // Example: a stray 0x00 before the read request 01 03 ... makes 0x01 look like the function,
      // which has no known length. At k = 1 the 8-byte request passes its CRC, so one byte is
      // skipped and the next call decodes the request.
      for (size_t k = 1; k + kMinRtuFrame <= len; ++k) {
        int at = gSimRtuRequestLength(data + k, len - k);
        if (at > 0 && len - k >= static_cast<size_t>(at) && CrcMatches(framing, data + k, at)) {
          out->consumed = k;
          return SimDecode::Skip;
        }
      }
      return SimDecode::Incomplete;
    }
    // With no length to go by, the whole input is taken as one request.
    frameLen = len;
  } else {
    if (len < static_cast<size_t>(need)) return SimDecode::Incomplete;
    if (!CrcMatches(framing, data, need)) {
      out->consumed = 1;  // resynchronise one byte later
      return SimDecode::Skip;
    }
    frameLen = need;
  }
  out->adu.assign(data, data + frameLen - 2);
  out->consumed = frameLen;
  return SimDecode::Frame;
}

SimDecode DecodeAscii(const BYTE* data, size_t len, SimRequestFrame* out) {
  const BYTE* start = std::find(data, data + len, kAsciiStart);
  // Without any ':' the search ends at data + len, and the whole input is skipped.
  if (start != data) {
    out->consumed = start - data;
    return SimDecode::Skip;
  }
  size_t lf = 0;
  for (size_t i = 1; i < len; ++i) {
    if (data[i] == kAsciiStart) {  // a new frame starts before this one ended
      out->consumed = i;
      return SimDecode::Skip;
    }
    if (data[i] == '\n' && data[i - 1] == '\r') {
      lf = i;
      break;
    }
  }
  if (lf == 0) return SimDecode::Incomplete;
  // Set before the checks below, so that each Skip drops the bad frame whole and the caller moves
  // on.
  out->consumed = lf + 1;
  // The LF found is at index 2 or later, since ':' holds index 0, so this cannot go below zero.
  // For ":010300000001FB" with CR LF, lf is 16 and digits is 14: six bytes and the LRC 0xFB. The
  // minimum of 6 digits is address, function and LRC.
  size_t digits = lf - 2;  // between ':' and CR
  if (digits % 2 != 0 || digits < 6) return SimDecode::Skip;
  std::vector<BYTE> bytes(digits / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    char two[2] = {static_cast<char>(data[1 + 2 * i]), static_cast<char>(data[2 + 2 * i])};
    for (char c : two) {
      if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
        return SimDecode::Skip;
    }
    gHexToByte(two, &bytes[i]);
  }
  BYTE lrc = bytes.back();
  bytes.pop_back();
  if (gCalcLrc(bytes.data(), static_cast<WORD>(bytes.size())) != lrc) return SimDecode::Skip;
  out->adu = std::move(bytes);
  return SimDecode::Frame;
}

SimDecode DecodePpp(const BYTE* data, size_t len, SimRequestFrame* out) {
  const BYTE* start = std::find(data, data + len, kPppStart);
  if (start != data) {
    out->consumed = start - data;
    return SimDecode::Skip;
  }
  size_t end = 0;
  for (size_t i = 1; i < len; ++i) {
    // Start and end bytes inside the data arrive escaped, so a bare start byte here means that the
    // earlier frame was cut off.
    if (data[i] == kPppStart) {
      out->consumed = i;
      return SimDecode::Skip;
    }
    if (data[i] == kPppEnd) {
      end = i;
      break;
    }
  }
  if (end == 0) return SimDecode::Incomplete;
  out->consumed = end + 1;
  std::vector<BYTE> frame;
  for (size_t i = 1; i < end; ++i) {
    // The pair 7D 5E gives back 7E. An escape byte right before the end byte has nothing to act on
    // and is kept as it is.
    if (data[i] == kPppEscape && i + 1 < end) {
      frame.push_back(data[++i] ^ 0x20);
    } else {
      frame.push_back(data[i]);
    }
  }
  // CrcMatches also refuses fewer than 4 bytes, which keeps the resize below from underflowing.
  if (!CrcMatches(SimFraming::Ppp, frame.data(), frame.size())) return SimDecode::Skip;
  frame.resize(frame.size() - 2);
  out->adu = std::move(frame);
  return SimDecode::Frame;
}

SimDecode DecodeTcp(const BYTE* data, size_t len, SimRequestFrame* out) {
  // Waits for the header plus unit identifier and function, the least that a length of 2 allows.
  if (len < kMbapHeader + 2) return SimDecode::Incomplete;
  WORD protocol = gGetBe16(data + 2);
  WORD length = gGetBe16(data + 4);
  if (protocol != 0 || length < 2 || length > kMaxTcpPdu) {
    // A stream that lost its frame boundary cannot be resynchronised: drop what came.
    out->consumed = len;
    return SimDecode::Skip;
  }
  // The length field counts from the unit identifier: a register read has length 6 and takes 12
  // bytes in all.
  if (len < kMbapHeader + length) return SimDecode::Incomplete;
  out->transactionId = gGetBe16(data);
  out->adu.assign(data + kMbapHeader, data + kMbapHeader + length);
  out->consumed = kMbapHeader + length;
  return SimDecode::Frame;
}

// Control bytes are escaped too, not just the three framing bytes: 0x03 is sent as 7D 23.
bool NeedsPppEscape(BYTE b) { return b <= 0x1F || b == kPppEscape || b == kPppStart || b == kPppEnd; }

}  // namespace

int gSimRtuRequestLength(const BYTE* data, size_t len) {
  if (len < 2) return 0;
  switch (data[1]) {
    case 0x03:
    case 0x04:
      return 8;
    case 0x10:
      // Seven header bytes, the data bytes counted in data[6] and two CRC bytes: writing two
      // registers gives 9 + 4 = 13.
      return len < 7 ? 0 : 9 + data[6];
    case 0x14:
      // Three bytes up to the count, the counted bytes and the CRC: one 7-byte sub-request gives
      // 12.
      return len < 3 ? 0 : 5 + data[2];
    default:
      return -1;
  }
}

// Incomplete leaves consumed at 0, so the caller keeps its bytes and waits for more. Skip consumes
// at least one byte, so repeated calls come to an end; adu is then empty.
SimDecode gSimDecodeRequest(SimFraming framing, const BYTE* data, size_t len, SimRequestFrame* out) {
  out->adu.clear();
  out->consumed = 0;
  out->transactionId = 0;
  if (len == 0) return SimDecode::Incomplete;
  switch (framing) {
    case SimFraming::Rtu:
    case SimFraming::RtuX25:
      return DecodeRtu(framing, data, len, out);
    case SimFraming::Ascii:
      return DecodeAscii(data, len, out);
    case SimFraming::Ppp:
      return DecodePpp(data, len, out);
    case SimFraming::ModbusTcp:
      return DecodeTcp(data, len, out);
  }
  return SimDecode::Incomplete;
}

std::vector<BYTE> gSimEncodeAnswer(SimFraming framing, const std::vector<BYTE>& adu,
                                   WORD transactionId, bool damageChecksum) {
  std::vector<BYTE> out;
  const WORD n = static_cast<WORD>(adu.size());
  switch (framing) {
    case SimFraming::Rtu:
    case SimFraming::RtuX25: {
      out = adu;
      WORD crc = CrcOf(framing, adu.data(), n);
      // One flipped bit is enough to fail the check, while length and layout stay those of a good
      // frame.
      if (damageChecksum) crc ^= 0x0001;
      out.push_back(static_cast<BYTE>(crc & 0xFF));
      out.push_back(static_cast<BYTE>(crc >> 8));
      break;
    }
    case SimFraming::Ascii: {
      BYTE lrc = gCalcLrc(adu.data(), n);
      if (damageChecksum) lrc ^= 0x01;
      out.push_back(kAsciiStart);
      char two[2];
      for (BYTE b : adu) {
        gByteToHex(b, two);
        out.insert(out.end(), two, two + 2);
      }
      gByteToHex(lrc, two);
      out.insert(out.end(), two, two + 2);
      out.push_back('\r');
      out.push_back('\n');
      break;
    }
    case SimFraming::Ppp: {
      std::vector<BYTE> frame = adu;
      // The CRC covers the unescaped bytes and is then escaped along with them, so it must be
      // computed before the stuffing. Damaging it here still leaves a well-formed frame.
      WORD crc = gCrc16Modbus(adu.data(), n);
      if (damageChecksum) crc ^= 0x0001;
      frame.push_back(static_cast<BYTE>(crc & 0xFF));
      frame.push_back(static_cast<BYTE>(crc >> 8));
      out.push_back(kPppStart);
      for (BYTE b : frame) {
        if (NeedsPppEscape(b)) {
          out.push_back(kPppEscape);
          out.push_back(b ^ 0x20);
        } else {
          out.push_back(b);
        }
      }
      out.push_back(kPppEnd);
      break;
    }
    case SimFraming::ModbusTcp: {
      out.resize(kMbapHeader);
      gPutBe16(out.data(), transactionId);
      gPutBe16(out.data() + 2, 0);
      // The unit identifier is already the first byte of adu, so n is the length field as it
      // stands. damageChecksum has no effect in this framing.
      gPutBe16(out.data() + 4, n);
      out.insert(out.end(), adu.begin(), adu.end());
      break;
    }
  }
  return out;
}
