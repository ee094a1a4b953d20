/*
 * Builds the header of a traffic line from a table: the channel kind, and for IP also the
 * transport, selects a row, the direction selects one of its two formats, and the row's Follows
 * value decides which arguments fill it.
 */
#include "engine/traffic_line.h"

#include "common/str_format.h"

namespace {

// What follows the length in a header.
enum class Follows { kComPort, kPeer, kMapNumber };

struct PrefixRow {
  ChannelKind kind;
  bool tcp;  // told apart on an IP channel only
  const char* transmit;
  const char* receive;
  // Must agree with the conversions in both formats: kPeer supplies a string and a number after
  // the length, the others one number.
  Follows follows;
};

constexpr PrefixRow kPrefixes[] = {
    {ChannelKind::kDirect, false, "(%.4d) COM%d Out", "(%.4d) COM%d In ", Follows::kComPort},
    {ChannelKind::kModem, false, "(%.4d) COM%d Out", "(%.4d) COM%d In ", Follows::kComPort},
    {ChannelKind::kIp, true, "(%.4d) TCP %s:%.5d Out", "(%.4d) TCP %s:%.5d In ", Follows::kPeer},
    {ChannelKind::kIp, false, "(%.4d) UDP %s:%.5d Out", "(%.4d) UDP %s:%.5d In ", Follows::kPeer},
    {ChannelKind::kMap, false, "(%.4d) MAP%d Out", "(%.4d) MAP%d In ", Follows::kMapNumber},
    {ChannelKind::kUsb, false, "(%.4d) USB%d Out", "(%.4d) USB%d In ", Follows::kComPort},
};

const PrefixRow* findRow(ChannelKind kind, bool tcp) {
  // Elsewhere than on IP the tcp flag is ignored, so a leftover true in the peer cannot hide a COM
  // row.
  for (const PrefixRow& row : kPrefixes)
    if (row.kind == kind && (kind != ChannelKind::kIp || row.tcp == tcp)) return &row;
  return nullptr;
}

}  // namespace

std::optional<std::string> gTrafficPrefix(const CTransmitChanel& ch, const TrafficPeer& peer, int len,
                                          bool transmit) {
  const PrefixRow* row = findRow(ch.m_Kind, peer.tcp);
  if (row == nullptr) return std::nullopt;
  const char* format = transmit ? row->transmit : row->receive;
  switch (row->follows) {
    case Follows::kPeer:
      return gFormat(format, len, peer.address, peer.port);
    case Follows::kMapNumber:
      // Map numbers count from 0 but show from 1: m_MapNumber 0 gives "MAP1".
      return gFormat(format, len, ch.m_MapFile.m_MapNumber + 1);
    case Follows::kComPort:
      break;
  }
  return gFormat(format, len, ch.m_ComPort);
}
