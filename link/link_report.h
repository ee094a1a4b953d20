#pragma once

// How the link classes tell their owner about a failure: one log line and, unless it is a
// log-only note, a box. Without an owner they are silent and only the result tells.

#include <string>

#include "common/types.h"

class CHeatMeter;

// Logged when the user stops a wait for the modem or the peer.
inline constexpr const char* kTextWaitStopped = "Процесс ожидания прерван пользователем";

void gLinkLog(CHeatMeter* owner, const std::string& text);
// Log line and box captioned "Информация" with the given icon.
void gLinkReport(CHeatMeter* owner, const std::string& text, UINT icon = MB_ICONINFORMATION);
// Box only, for the texts that the log does not get.
void gLinkBox(CHeatMeter* owner, const std::string& text, UINT icon = MB_ICONINFORMATION);
