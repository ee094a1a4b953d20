#pragma once

// Clocks of the readings poll for tests: one whose time moves only when told, and the machine's
// own with a record of every wait the engine asks for.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "common/event.h"
#include "engine/poll_clock.h"

// A clock of the poll whose time moves only by the waits the engine asks for (and by Advance), so
// that a test sees the exact schedule. After freeWaits waits it stops: the next wait lasts until
// the interrupt, so the worker parks where the test can look at it.
class CVirtualPollClock : public CPollClock {
 public:
  explicit CVirtualPollClock(int freeWaits) : m_FreeWaits(freeWaits) {}
  std::uint64_t TickMs() override { return m_Now; }
  BOOL WaitEvent(CEvent& event, int ms) override {
    if (m_FreeWaits.fetch_sub(1) <= 0) return event.Wait(-1);
    if (event.Wait(0)) return TRUE;
    m_Now += static_cast<std::uint64_t>(ms);
    return FALSE;
  }
  void Advance(int ms) { m_Now += static_cast<std::uint64_t>(ms); }

 private:
  std::atomic<std::uint64_t> m_Now{100000};
  std::atomic<int> m_FreeWaits;
};

// The machine's clock, with a record of every wait the engine asked for and of the marks a test
// puts between them.
class CRecordingPollClock : public CPollClock {
 public:
  static constexpr int kMark = -1;
  std::uint64_t TickMs() override { return m_Steady->TickMs(); }
  BOOL WaitEvent(CEvent& event, int ms) override {
    Record(ms);
    return m_Steady->WaitEvent(event, ms);
  }
  void Mark() { Record(kMark); }
  std::vector<int> Events() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Events;
  }

 private:
  void Record(int v) {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Events.push_back(v);
  }
  std::unique_ptr<CPollClock> m_Steady = gMakeSteadyPollClock();
  std::mutex m_Mutex;
  std::vector<int> m_Events;
};
