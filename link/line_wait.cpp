#include "link/line_wait.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>

#include "link/heat_meter.h"

namespace {

// How often an owner that has no interrupt descriptor is asked whether the user stopped.
constexpr DWORD kInterruptSliceMs = 10;

}  // namespace

DWORD gTickMs() {
  using namespace std::chrono;
  return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

LineWait gWaitLine(int fd, short events, CHeatMeter* owner, DWORD ms) {
  const DWORD start = gTickMs();
  int interruptFd = owner ? owner->GetInterruptFd() : -1;
  for (;;) {
    const DWORD elapsed = gTickMs() - start;
    if (elapsed >= ms && ms != 0) return LineWait::kTimeout;
    DWORD left = ms > elapsed ? ms - elapsed : 0;
    const bool sliced = owner != nullptr && interruptFd < 0;
    if (sliced) {
      if (owner->CheckInterrupt()) return LineWait::kStopped;
      left = std::min(left, kInterruptSliceMs);
    }
    pollfd p[2] = {{fd, events, 0}, {interruptFd, POLLIN, 0}};
    const int r = poll(p, 2, static_cast<int>(left));
    if (r < 0) {
      if (errno == EINTR) continue;
      return LineWait::kReadable;  // the read that follows reports the failure
    }
    if (p[1].revents & POLLIN) {
      if (owner->CheckInterrupt()) return LineWait::kStopped;
      // Someone else took the request: stop watching the descriptor rather than spin on it.
      interruptFd = -1;
    }
    if (fd >= 0 && p[0].revents != 0) return LineWait::kReadable;
    if (ms == 0) return LineWait::kTimeout;
  }
}
