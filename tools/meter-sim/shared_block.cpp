/*
 * Maps a channel's POSIX shared-memory object and passes frames through it between subscribers.
 * Attach leaves behind a mapping and the index of a taken entry; TakeFrame and PutFrame return
 * false without the mapping, and Detach gives both up. No lock is held: entries change hands by
 * atomic operations on their keys, and flags announce new frames.
 */
#include "tools/meter-sim/shared_block.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "common/bytes.h"
#include "common/str_format.h"

namespace {

// Unique per process (pid) and per instance within it; the top bit keeps it away from 0 and from
// the small values a window handle of the other side might take.
DWORD MakeKey() {
  static std::atomic<unsigned> s_Instance{0};
  // The instance number wraps after 256 objects; process 0x1234 with instance 2 gets 0x80123402.
  unsigned instance = s_Instance.fetch_add(1) & 0xFF;
  return 0x80000000u | ((static_cast<DWORD>(getpid()) & 0x7FFFFFu) << 8) | instance;
}

}  // namespace

CSharedBlock::CSharedBlock() : m_Key(MakeKey()) {}

CSharedBlock::~CSharedBlock() { Detach(); }

std::string CSharedBlock::NameOf(int channel) { return gFormat("/q8cfg-map-%d", channel); }

DWORD* CSharedBlock::KeyAt(int entry) const {
  return reinterpret_cast<DWORD*>(m_pBlock + kEntriesOffset + entry * kEntrySize);
}

BYTE* CSharedBlock::FlagAt(int entry) const {
  return m_pBlock + kEntriesOffset + entry * kEntrySize + kFlagOffset;
}

bool CSharedBlock::Attach(int channel) {
  Detach();
  const std::string name = NameOf(channel);
  int fd = shm_open(name.c_str(), O_CREAT | O_RDWR, 0600);
  if (fd < 0) {
    m_Error = name + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  // A new object has size 0, and growing it fills it with zeros, which makes every entry free. A
  // larger object is never shrunk.
  if (fstat(fd, &st) != 0 || (st.st_size < kBlockSize && ftruncate(fd, kBlockSize) != 0)) {
    m_Error = name + ": " + std::strerror(errno);
    close(fd);
    return false;
  }
  void* p = mmap(nullptr, kBlockSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (p == MAP_FAILED) {
    m_Error = name + ": " + std::strerror(errno);
    return false;
  }
  m_pBlock = static_cast<BYTE*>(p);
  for (int i = 0; i < kEntryCount; ++i) {
    // A failed exchange writes the key it found into expected, so it must be 0 again for each
    // entry.
    DWORD expected = 0;
    // Entries sit at 2-byte alignment only; the lock prefix does not need more on x86.
    if (__atomic_compare_exchange_n(KeyAt(i), &expected, m_Key, false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE)) {
      m_OwnEntry = i;
      __atomic_store_n(FlagAt(i), BYTE{0}, __ATOMIC_RELEASE);
      return true;
    }
  }
  m_Error = name + ": no free subscriber entry";
  munmap(m_pBlock, kBlockSize);
  m_pBlock = nullptr;
  return false;
}

void CSharedBlock::Detach() {
  if (!m_pBlock) return;
  if (m_OwnEntry >= 0) {
    // The flag goes down while the entry is still owned; after the key is 0, another subscriber
    // may take the entry and this store could wipe its flag.
    __atomic_store_n(FlagAt(m_OwnEntry), BYTE{0}, __ATOMIC_RELEASE);
    __atomic_store_n(KeyAt(m_OwnEntry), DWORD{0}, __ATOMIC_RELEASE);
  }
  munmap(m_pBlock, kBlockSize);
  m_pBlock = nullptr;
  m_OwnEntry = -1;
}

bool CSharedBlock::TakeFrame(std::vector<BYTE>* frame) {
  if (!m_pBlock || m_OwnEntry < 0) return false;
  if (__atomic_load_n(FlagAt(m_OwnEntry), __ATOMIC_ACQUIRE) == 0) return false;
  // Lowered before the copy, so that a frame put meanwhile raises the flag again and is not
  // missed.
  __atomic_store_n(FlagAt(m_OwnEntry), BYTE{0}, __ATOMIC_RELEASE);
  WORD len = gGetLe16(m_pBlock + kLengthOffset);
  if (len > kFrameBytes) len = kFrameBytes;
  frame->assign(m_pBlock, m_pBlock + len);
  return true;
}

bool CSharedBlock::PutFrame(const BYTE* data, size_t len) {
  if (!m_pBlock || len > static_cast<size_t>(kFrameBytes)) return false;
  std::memcpy(m_pBlock, data, len);
  gPutLe16(m_pBlock + kLengthOffset, static_cast<WORD>(len));
  __atomic_thread_fence(__ATOMIC_RELEASE);
  for (int i = 0; i < kEntryCount; ++i) {
    // The writer does not get its own frame back.
    if (i == m_OwnEntry) continue;
    if (__atomic_load_n(KeyAt(i), __ATOMIC_ACQUIRE) != 0)
      __atomic_store_n(FlagAt(i), BYTE{1}, __ATOMIC_RELEASE);
  }
  return true;
}
