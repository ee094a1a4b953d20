/*
 * Runs functions from other threads on the thread that owns this object. Call queues a shared
 * Request and sleeps on m_Done until RunRequest has stored the result or BeginClosing has set the
 * flag; m_Lock guards that flag, the waiting count and each request's outcome.
 */
#include "app/window_bridge.h"

#include <QThread>

CWindowBridge::CWindowBridge(QObject* parent) : QObject(parent) {}

CWindowBridge::~CWindowBridge() { BeginClosing(); }

bool CWindowBridge::OnWindowThread() const { return QThread::currentThread() == thread(); }

bool CWindowBridge::IsClosing() const {
  std::lock_guard<std::mutex> guard(m_Lock);
  return m_bClosing;
}

void CWindowBridge::BeginClosing() {
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    m_bClosing = true;
  }
  m_Done.notify_all();
}

int CWindowBridge::WaitingCalls() const {
  std::lock_guard<std::mutex> guard(m_Lock);
  return m_nWaiting;
}

int CWindowBridge::Call(std::function<int()> fn, int failResult) {
  if (IsClosing()) return failResult;
  if (OnWindowThread()) return fn();
  auto request = std::make_shared<Request>();
  request->fn = std::move(fn);
  QMetaObject::invokeMethod(this, [this, request] { RunRequest(request); }, Qt::QueuedConnection);
  std::unique_lock<std::mutex> lock(m_Lock);
  ++m_nWaiting;
  // The condition is tested under the lock before sleeping, so a request that finished before this
  // line is not missed.
  m_Done.wait(lock, [&] { return request->done || m_bClosing; });
  --m_nWaiting;
  return request->done ? request->result : failResult;
}

void CWindowBridge::Post(std::function<void()> fn) {
  if (IsClosing()) return;
  if (OnWindowThread()) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(
      this,
      [this, fn = std::move(fn)] {
        // Closing may have begun while the function was queued.
        if (!IsClosing()) fn();
      },
      Qt::QueuedConnection);
}

void CWindowBridge::RunRequest(const std::shared_ptr<Request>& request) {
  if (IsClosing()) return;
  // Runs without m_Lock, so the function may itself use the bridge.
  const int result = request->fn();
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    request->result = result;
    request->done = true;
  }
  m_Done.notify_all();
}
