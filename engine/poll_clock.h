#pragma once

// The time base of the readings poll and of the calibration's pauses: a millisecond tick and a
// wait for the interrupt event that blocks, so that a waiting worker costs no processor time.
// Tests put a clock of their own in its place and see exactly how long the engine asked to wait.

#include <cstdint>
#include <memory>

#include "common/types.h"

class CEvent;

class CPollClock {
 public:
  virtual ~CPollClock() = default;
  virtual std::uint64_t TickMs() = 0;
  // Waits at most ms for the event; TRUE when it was set (an auto-reset event is consumed).
  virtual BOOL WaitEvent(CEvent& event, int ms) = 0;
};

// The monotonic clock of the machine.
std::unique_ptr<CPollClock> gMakeSteadyPollClock();
