#pragma once

// How a transport channel reaches its instrument. The device list and the profile keep it as its
// code; it is turned into a kind where they are read.
enum class ChannelKind : int {
  kDirect = 0,  // direct COM port
  kModem = 1,   // modem on a COM port: the Hayes dialogue, then a transparent line
  kIp = 2,      // IP network, TCP or UDP
  kMap = 3,     // shared-memory channel "MAP"
  kUsb = 4,     // named in the traffic lines only; every operation of the channel refuses it
};
