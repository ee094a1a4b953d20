#include "common/event.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

CEvent::CEvent(bool manualReset) : m_Fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), m_bManualReset(manualReset) {}

CEvent::~CEvent() {
  if (m_Fd >= 0) close(m_Fd);
}

void CEvent::Set() {
  uint64_t one = 1;
  // A counter already set stays set; the write cannot block below the counter's maximum.
  [[maybe_unused]] ssize_t n = write(m_Fd, &one, sizeof one);
  m_bMaybeSet.store(true);
}

void CEvent::Reset() {
  m_bMaybeSet.store(false);
  uint64_t value;
  [[maybe_unused]] ssize_t n = read(m_Fd, &value, sizeof value);
}

BOOL CEvent::Consume() {
  if (m_bManualReset) {
    pollfd p{m_Fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0 ? TRUE : FALSE;
  }
  m_bMaybeSet.store(false);
  uint64_t value;
  return read(m_Fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value) ? TRUE : FALSE;
}

BOOL CEvent::Wait(int ms) {
  if (ms == 0 && !m_bMaybeSet.load()) return FALSE;
  for (;;) {
    pollfd p{m_Fd, POLLIN, 0};
    int r = poll(&p, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return FALSE;
    // Another waiter of an auto-reset event may have taken it between poll and read.
    if (Consume()) return TRUE;
    if (ms == 0) return FALSE;
  }
}
