#pragma once

// Points a channel at a simulator over IP, as the main window fills it in for a network
// connection.

#include "common/types.h"
#include "link/transmit_chanel.h"

inline void PointChannelAt(CTransmitChanel* ch, bool tcp, FrameProtocol protocol, const char* address,
                           WORD port) {
  ch->m_Kind = ChannelKind::kIp;
  ch->m_bTcp = tcp ? 1 : 0;
  ch->m_Protocol = protocol;
  ch->m_IpAddress = address;
  ch->m_Port = port;
}
