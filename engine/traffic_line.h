#pragma once

// The header of a traffic line in the exchange monitor and the device logs: the piece's length,
// the link it went over and the direction, as in "(0007) COM3 Out" or
// "(0007) TCP 192.168.1.1:00502 In ". Both owners of a channel head their lines with it; they
// differ only in the IP peer they name.

#include <optional>
#include <string>

#include "link/transmit_chanel.h"

// The IP peer a line of an IP channel names.
struct TrafficPeer {
  bool tcp = false;
  const char* address = "";
  int port = 0;
};

// Nothing for a channel kind that has no header; the owner reports that in its own words.
std::optional<std::string> gTrafficPrefix(const CTransmitChanel& ch, const TrafficPeer& peer, int len,
                                          bool transmit);
