#pragma once

// Carries the worker's calls to the window thread. A blocking call waits until the window thread
// has run it and returns its result; a posted call returns at once and runs there later. Both
// travel in one queue, so the window thread runs them in the order a thread made them: a text
// posted before a box is shown before the box. Made on the window thread itself either runs at
// once (a queued call to one's own thread would wait for ever). Once closing has begun every call
// returns its failure result at once, posted calls are dropped, and callers already waiting are
// released, so the worker can always be joined. A call's function must own what it uses: it may
// still run after a released caller has returned.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include <QObject>

class CWindowBridge : public QObject {
  Q_OBJECT

 public:
  // Created on the window thread, which it then serves.
  explicit CWindowBridge(QObject* parent = nullptr);
  ~CWindowBridge() override;

  int Call(std::function<int()> fn, int failResult);
  void Post(std::function<void()> fn);
  void BeginClosing();
  bool IsClosing() const;
  bool OnWindowThread() const;
  // Callers waiting in Call now.
  int WaitingCalls() const;

 private:
  struct Request {
    std::function<int()> fn;
    int result = 0;
    bool done = false;
  };
  void RunRequest(const std::shared_ptr<Request>& request);

  mutable std::mutex m_Lock;
  std::condition_variable m_Done;
  bool m_bClosing = false;
  int m_nWaiting = 0;
};
