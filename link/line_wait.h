#pragma once

// Waiting for a descriptor and for the owner's interrupt at once: one poll() on both, so that a
// waiting read costs no CPU and a stop request is seen at once.

#include "common/types.h"

class CHeatMeter;

enum class LineWait { kReadable, kStopped, kTimeout };

// Monotonic milliseconds, for the deadlines of the link's waits.
DWORD gTickMs();

// Waits until fd is readable (or has hung up or failed: the read then tells), the owner's
// interrupt fires, or ms milliseconds pass. fd -1 waits for the interrupt or the time only. An
// owner without an interrupt descriptor is asked between short waits.
LineWait gWaitLine(int fd, short events, CHeatMeter* owner, DWORD ms);
