#pragma once

// Holds the worker at each take of one process type, after the take and before the process
// begins, until the test lets it go on: the moment at which a request from the window meets a
// process the worker has taken but not yet begun. Hand it to CQ8::SetProcessTakenHook through
// Hook(); the hook keeps the gate alive for as long as the worker may call it.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class CTakeGate : public std::enable_shared_from_this<CTakeGate> {
 public:
  explicit CTakeGate(int processType) : m_Type(processType) {}

  std::function<void(int)> Hook() {
    std::shared_ptr<CTakeGate> self = shared_from_this();
    return [self](int processType) { self->OnTaken(processType); };
  }

  // Takes of the type so far, the one held included.
  int Taken() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Taken;
  }

  // The worker begins the process it holds.
  void LetOneGo() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    ++m_LetGo;
    m_Changed.notify_all();
  }

  // Every take goes through from now on; a test that fails half way must not leave the worker held.
  void Open() {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Open = true;
    m_Changed.notify_all();
  }

 private:
  void OnTaken(int processType) {
    if (processType != m_Type) return;
    std::unique_lock<std::mutex> lock(m_Mutex);
    const int take = ++m_Taken;
    m_Changed.wait(lock, [&] { return m_Open || m_LetGo >= take; });
  }

  const int m_Type;
  std::mutex m_Mutex;
  std::condition_variable m_Changed;
  int m_Taken = 0;
  int m_LetGo = 0;
  bool m_Open = false;
};

// Opens the gate when the test ends, passed or failed.
struct CTakeGateOpener {
  std::shared_ptr<CTakeGate> gate;
  ~CTakeGateOpener() {
    if (gate) gate->Open();
  }
};
