#pragma once

// The meter's side of the framings: requests are taken out of the bytes a line delivered, answers
// are framed for the same line. Written from the Modbus rules on its own, so that a mistake in
// the program's link is not mirrored here.

#include <cstddef>
#include <vector>

#include "common/types.h"
#include "tools/meter-sim/sim_types.h"

enum class SimDecode {
  Incomplete,  // more bytes may complete a request
  Frame,       // one request at the start of the input
  Skip,        // the first `consumed` bytes can never start a request
};

struct SimRequestFrame {
  std::vector<BYTE> adu;  // address (unit identifier), function, data; no checksum
  WORD transactionId = 0;
  size_t consumed = 0;
};

SimDecode gSimDecodeRequest(SimFraming framing, const BYTE* data, size_t len, SimRequestFrame* out);

// adu: address, function, data. damageChecksum spoils the CRC or LRC (Modbus TCP has none).
std::vector<BYTE> gSimEncodeAnswer(SimFraming framing, const std::vector<BYTE>& adu,
                                   WORD transactionId, bool damageChecksum = false);

// The length of a whole RTU request of this function, or 0 while the bytes do not tell it yet;
// -1 for a function whose length cannot be told from its header.
int gSimRtuRequestLength(const BYTE* data, size_t len);
