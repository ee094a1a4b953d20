#pragma once

// Hiding the bytes of a secret in the traffic lines of the exchange monitor and the device log.
// The secret travels inside a request in RTU form; on the wire it stands wherever the framing
// puts it (hex text, byte-stuffed, behind a header), so the mask is worked out per framing.

#include <string>
#include <vector>

#include "common/types.h"
#include "link/frame_protocols.h"

// One flag per wire byte of the framed rtu frame: true where a byte of rtu[first, first + count)
// goes. An unknown framing masks every byte.
std::vector<bool> gSecretWireMask(FrameProtocol protocol, const BYTE* rtu, int rtuLen, int first, int count);

// Replaces, in a traffic line made by gFormatHexDumpLine of len bytes, the hex digits of every
// byte i whose mask[offset + i] is set (all bytes when maskAll) by "**".
void gMaskDumpLine(std::string& line, int len, const std::vector<bool>& mask, size_t offset,
                   bool maskAll);
