#pragma once

// The lock of the logs and of the device object's process queue.

#include <mutex>

#include "common/types.h"

class CCritSection {
 public:
  // Callers pass a spin count of 0; the mutex spins as the library sees fit.
  explicit CCritSection(DWORD spinCount = 0) { static_cast<void>(spinCount); }
  virtual ~CCritSection() = default;
  CCritSection(const CCritSection&) = delete;
  CCritSection& operator=(const CCritSection&) = delete;

  void Lock() { m_Mutex.lock(); }
  void Unlock() { m_Mutex.unlock(); }

 private:
  std::mutex m_Mutex;
};

// Holds a CCritSection for the life of a scope; a null lock is no lock.
class CCritSectionGuard {
 public:
  explicit CCritSectionGuard(CCritSection* lock) : m_pLock(lock) {
    if (m_pLock != nullptr) m_pLock->Lock();
  }
  explicit CCritSectionGuard(CCritSection& lock) : CCritSectionGuard(&lock) {}
  ~CCritSectionGuard() {
    if (m_pLock != nullptr) m_pLock->Unlock();
  }
  CCritSectionGuard(const CCritSectionGuard&) = delete;
  CCritSectionGuard& operator=(const CCritSectionGuard&) = delete;

 private:
  CCritSection* m_pLock;
};
