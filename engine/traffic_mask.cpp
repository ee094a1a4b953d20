/*
 * Works in two steps: gSecretWireMask replays the layout of each framing to flag the wire bytes
 * that carry the secret, and gMaskDumpLine then stars out the flagged bytes in a dump line. The
 * offset ties the two together: a piece that starts at wire byte 8 is looked up from mask[8].
 */
#include "engine/traffic_mask.h"

#include "link/frame_protocols.h"

namespace {

bool IsPppStuffed(BYTE b) { return b <= 0x1F || b == 0x7D || b == 0x7E || b == 0x7F; }

bool InSecret(int k, int first, int count) { return k >= first && k < first + count; }

}  // namespace

std::vector<bool> gSecretWireMask(FrameProtocol protocol, const BYTE* rtu, int rtuLen, int first, int count) {
  std::vector<bool> mask;
  if (rtuLen < 2) return mask;
  const int body = rtuLen - 2;  // the frame without its CRC
  switch (protocol) {
    case FrameProtocol::kModbusRtu:
    case FrameProtocol::kRtuX25:
      for (int k = 0; k < rtuLen; ++k) mask.push_back(InSecret(k, first, count));
      break;
    case FrameProtocol::kModbusAscii:
      mask.push_back(false);  // ':'
      // Each byte travels as two hex digits, so rtu[k] takes wire places 1 + 2k and 2 + 2k.
      for (int k = 0; k < body; ++k) {
        mask.push_back(InSecret(k, first, count));
        mask.push_back(InSecret(k, first, count));
      }
      mask.insert(mask.end(), 4, false);  // LRC, CR LF
      break;
    case FrameProtocol::kPpp:
      mask.push_back(false);  // start marker
      for (int k = 0; k < rtuLen; ++k) {
        mask.push_back(InSecret(k, first, count));
        // A stuffed byte goes out as two, and without the second flag every later flag would sit
        // one place early.
        if (IsPppStuffed(rtu[k])) mask.push_back(InSecret(k, first, count));
      }
      mask.push_back(false);  // end marker
      break;
    case FrameProtocol::kModbusTcp:
      mask.insert(mask.end(), 6, false);  // transaction, protocol, length
      for (int k = 0; k < body; ++k) mask.push_back(InSecret(k, first, count));
      break;
    default:
      // Longer than the mask of any framing above, the longest being 2 * rtuLen + 2 for PPP with
      // every byte stuffed.
      mask.assign(2 * rtuLen + 8, true);
      break;
  }
  return mask;
}

void gMaskDumpLine(std::string& line, int len, const std::vector<bool>& mask, size_t offset,
                   bool maskAll) {
  // The dump ends with the bytes, each as two hex digits and a blank, then one more blank.
  const size_t bytesPart = 3 * static_cast<size_t>(len) + 1;
  // A line too short for its bytes stays as it is; the unsigned subtraction below would wrap
  // around.
  if (len <= 0 || line.size() < bytesPart) return;
  const size_t start = line.size() - bytesPart;
  for (int i = 0; i < len; ++i) {
    const size_t at = offset + static_cast<size_t>(i);
    const bool hide = maskAll || (at < mask.size() && mask[at]);
    if (!hide) continue;
    // Byte i has its digits at 3i and 3i + 1; the blank after them stays, so the line keeps its
    // length.
    line[start + 3 * static_cast<size_t>(i)] = '*';
    line[start + 3 * static_cast<size_t>(i) + 1] = '*';
  }
}
