#pragma once

// The six framings of the link. Every request enters in RTU form (address, function, data, CRC-16/
// MODBUS low byte first; the pulse counter's frames in the same shape between 0xFD and 0xFE) and is
// turned into the bytes of the connection's framing; answers are collected raw and handed back with
// the framing stripped. The channel keeps the buffers; these functions keep no state of their own.

#include "common/types.h"

class CHeatMeter;

// The size of every frame buffer of the link: channel input and output, Modbus request and answer.
inline constexpr WORD MAX_FRAME = 2148;

// The framing of a channel. The device list keeps it as its code; it is turned into a framing
// where the list is read.
enum class FrameProtocol : int {
  kModbusRtu = 0,
  kModbusAscii = 1,
  kPpp = 2,  // RTU frames byte-stuffed between markers
  kModbusTcp = 3,
  kPulseCounter = 4,
  kRtuX25 = 5,  // RTU with CRC-16/X-25 in place of the Modbus CRC
};

// Which markers a "PPP" frame is sent with; the program always sends both.
namespace PppMarkers {
inline constexpr int kBoth = 0;
inline constexpr int kStartOnly = 1;
inline constexpr int kEndOnly = 2;
}  // namespace PppMarkers

// Framing state that runs on for the life of a channel: connecting does not reset it.
struct FrameCounters {
  WORD m_TransactionId = 0;  // Modbus TCP identifier of the next request, wraps at 65536
  BYTE m_Sequence = 0;       // pulse-counter sequence byte of the next frame, wraps at 256
  int m_PppMarkers = 0;      // PppMarkers
};

// Builds out/outLen (out has MAX_FRAME bytes; cleared and *outLen = 0 first) from the RTU-form
// frame; FALSE after reporting the refusal text through owner->AddLog and owner->ShowMessage
// ("Информация", MB_ICONINFORMATION); owner may be null (silent).
// A pulse-counter frame of 2 or 3 bytes has no room for the sequence byte and the sum: it goes out
// with its inner byte escaped and takes no sequence number.
BOOL gPrepareBufferByProtocol(FrameProtocol protocol, const BYTE* frame, WORD n, FrameCounters& counters,
                              BYTE* out, WORD* outLen, CHeatMeter* owner);

enum class DecodeResult { kNeedMore, kDone, kError };

// One decoding round over the raw input in[0..inLen): echo skip against sent/sentLen, then the
// framing's rules; kDone copies the stripped answer to dst (room bytes) and sets *len; kError
// only for an unknown protocol (after its message). sequenceSent is the pulse-counter sequence of
// the request just sent (counters.m_Sequence - 1).
// dst and *len are left alone unless the result is kDone. A valid answer longer than room is
// never copied: it counts as not yet valid, so the read runs out its time-out as with any answer
// the caller cannot take. So does an input longer than MAX_FRAME.
// Modbus TCP: an answer whose transaction identifier is not the one sent (the first two bytes of
// sent) belongs to another request and is passed over; the next one in the input is looked at.
DecodeResult gDecodeAnswer(FrameProtocol protocol, const BYTE* in, WORD inLen, const BYTE* sent,
                           WORD sentLen, BYTE sequenceSent, BYTE* dst, WORD room, WORD* len,
                           CHeatMeter* owner);

// True when the input, after the echo of sent, is exactly one whole answer that its framing
// accepts: in RTU (and X-25) the length that the function announces (5 for an exception, 3 +
// byte count + 2 for functions 3, 4 and 0x14, 8 for 0x10) with a valid CRC; in ASCII a frame
// closed by CR LF with a valid LRC. A serial read ends there instead of waiting for the line to
// fall silent. False for every other framing and function, which keep the silence rule.
bool gIsCompleteAnswer(FrameProtocol protocol, const BYTE* in, WORD inLen, const BYTE* sent, WORD sentLen);

// Modbus TCP and the pulse counter number their requests, so their answers tell which request
// they belong to; the other framings carry nothing that does.
bool gAnswerNamesItsRequest(FrameProtocol protocol);
