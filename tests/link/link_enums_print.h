#pragma once

// The link's enums in test messages and failed comparisons, by their codes.

#include <ostream>

#include "link/channel_kind.h"
#include "link/frame_protocols.h"
#include "link/transport_result.h"

inline std::ostream& operator<<(std::ostream& os, ChannelKind kind) { return os << "kind " << static_cast<int>(kind); }
inline std::ostream& operator<<(std::ostream& os, FrameProtocol protocol) {
  return os << "protocol " << static_cast<int>(protocol);
}
inline std::ostream& operator<<(std::ostream& os, TransportResult r) { return os << "result " << gResultCode(r); }
