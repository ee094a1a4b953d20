/*
 * Implements the poll's clock on std::chrono::steady_clock, which a change of the system time does
 * not move, so the difference of two ticks stays valid.
 */
#include "engine/poll_clock.h"

#include <chrono>

#include "common/event.h"

namespace {

class CSteadyPollClock : public CPollClock {
 public:
  std::uint64_t TickMs() override {
    auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
  }
  // A negative wait becomes 0, so a caller may pass the time left even past its deadline.
  BOOL WaitEvent(CEvent& event, int ms) override { return event.Wait(ms < 0 ? 0 : ms); }
};

}  // namespace

std::unique_ptr<CPollClock> gMakeSteadyPollClock() { return std::make_unique<CSteadyPollClock>(); }
