#pragma once

// An event that threads wait for, auto- or manual-reset, on an eventfd so that a wait on a line
// descriptor can include it in the same poll().

#include <atomic>

#include "common/types.h"

class CEvent {
 public:
  explicit CEvent(bool manualReset = false);
  ~CEvent();
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  void Set();
  void Reset();
  // TRUE when the event was set within ms milliseconds (negative: no limit); an auto-reset event
  // is consumed by a successful wait.
  BOOL Wait(int ms);
  // Readable while the event is set.
  int Fd() const { return m_Fd; }
  // After poll() reported Fd() readable: consumes an auto-reset event, leaves a manual one set.
  BOOL Consume();

 private:
  int m_Fd;
  bool m_bManualReset;
  // Set after the counter is raised and cleared before it is taken, so that it is never clear
  // while the event is set: a check without waiting that finds it clear needs no system call,
  // and every wait of the link asks for the interrupt that way.
  std::atomic<bool> m_bMaybeSet{false};
};
