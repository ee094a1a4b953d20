#include "link/map_file.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "common/bytes.h"
#include "common/str_format.h"
#include "link/heat_meter.h"
#include "link/line_wait.h"
#include "link/link_report.h"
#include "common/system.h"

namespace {

constexpr int kKeyOffset = 0;
constexpr int kFlagOffset = 5;
// The flag is a byte in memory that other programs write, with nothing to wait on: look again
// after a short sleep that the interrupt still cuts short.
constexpr DWORD kFlagPollMs = 2;
constexpr auto kAfterWritePause = std::chrono::milliseconds(1);

constexpr const char* kTextWriteOverflow = "Переполнение буфера в CMapFile::WriteData!";
constexpr const char* kTextReadOverflow = "Переполнение буфера в CMapFile::ReadData!";
constexpr const char* kTextNotAttached = "Канал общей памяти не подключён!";
constexpr const char* kTextAttachFailed = "Ошибка подключения канала общей памяти %s: %s";
constexpr const char* kTextNoFreeEntry = "В канале общей памяти %s нет свободного места подписчика!";

DWORD* entryKey(MapSharedBlock* block, int entry) {
  return reinterpret_cast<DWORD*>(&block->m_Entries[entry][kKeyOffset]);
}

BYTE* entryFlag(MapSharedBlock* block, int entry) { return &block->m_Entries[entry][kFlagOffset]; }

// A locked operation on a word that straddles a cache line is a split lock, which the kernel may
// slow down or refuse; such entries are left to the other subscribers.
bool keyStraddlesCacheLine(const MapSharedBlock* block, int entry) {
  const auto at = reinterpret_cast<std::uintptr_t>(&block->m_Entries[entry][kKeyOffset]);
  return at / 64 != (at + sizeof(DWORD) - 1) / 64;
}

// Unique to this process and channel object, never 0.
DWORD makeKey() {
  static std::atomic<DWORD> counter{0};
  const DWORD serial = (counter.fetch_add(1) % 1023) + 1;
  return (static_cast<DWORD>(getpid()) << 10) | serial;
}

}  // namespace

CMapFile::~CMapFile() { Detach(); }

std::string CMapFile::BlockName(int mapNumber) { return gFormat("/q8cfg-map-%d", mapNumber); }

BOOL CMapFile::MapBlock() {
  const std::string name = BlockName(m_MapNumber);
  const int fd = shm_open(name.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  struct stat st {};
  bool ok = fd >= 0 && fstat(fd, &st) == 0;
  // A block made by an older or smaller peer grows to the full layout; a larger one is kept.
  if (ok && st.st_size < static_cast<off_t>(sizeof(MapSharedBlock)))
    ok = ftruncate(fd, sizeof(MapSharedBlock)) == 0;
  void* p = ok ? mmap(nullptr, sizeof(MapSharedBlock), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
               : MAP_FAILED;
  const int code = errno;
  if (fd >= 0) close(fd);
  if (p == MAP_FAILED) {
    gLinkReport(m_pOwner, gFormat(kTextAttachFailed, name.c_str(), gGetSystemErrorText(code).c_str()));
    return FALSE;
  }
  m_pBlock = static_cast<MapSharedBlock*>(p);
  return TRUE;
}

BOOL CMapFile::TakeEntry() {
  for (int i = 0; i < kMapSubscribers; ++i) {
    if (keyStraddlesCacheLine(m_pBlock, i)) continue;
    DWORD expected = 0;
    if (__atomic_compare_exchange_n(entryKey(m_pBlock, i), &expected, m_Key, false,
                                    __ATOMIC_ACQ_REL, __ATOMIC_RELAXED)) {
      __atomic_store_n(entryFlag(m_pBlock, i), 0, __ATOMIC_RELEASE);
      m_OwnEntry = i;
      return TRUE;
    }
  }
  gLinkReport(m_pOwner, gFormat(kTextNoFreeEntry, BlockName(m_MapNumber).c_str()));
  return FALSE;
}

BOOL CMapFile::Attach() {
  Detach();
  if (m_Key == 0) m_Key = makeKey();
  if (!MapBlock()) return FALSE;
  if (!TakeEntry()) {
    Detach();
    return FALSE;
  }
  return TRUE;
}

void CMapFile::Detach() {
  if (!m_pBlock) return;
  if (m_OwnEntry >= 0) {
    __atomic_store_n(entryFlag(m_pBlock, m_OwnEntry), 0, __ATOMIC_RELAXED);
    __atomic_store_n(entryKey(m_pBlock, m_OwnEntry), 0, __ATOMIC_RELEASE);
  }
  munmap(m_pBlock, sizeof(MapSharedBlock));
  m_pBlock = nullptr;
  m_OwnEntry = -1;
}

TransportResult CMapFile::WriteData(const BYTE* data, WORD len) {
  if (len > kMapFrameSize) {
    gLinkBox(m_pOwner, kTextWriteOverflow);
    return kTrError;
  }
  // Without a block the frame would go nowhere; saying it was sent would hide that.
  if (!m_pBlock || m_OwnEntry < 0) {
    gLinkReport(m_pOwner, kTextNotAttached);
    return kTrError;
  }
  gPutLe16(m_pBlock->m_Length, len);
  std::memcpy(m_pBlock->m_Frame, data, len);
  for (int i = 0; i < kMapSubscribers; ++i) {
    if (i == m_OwnEntry) continue;
    const DWORD key = __atomic_load_n(entryKey(m_pBlock, i), __ATOMIC_ACQUIRE);
    // The frame and its length are stored before any flag goes up.
    if (key != 0 && key != m_Key) __atomic_store_n(entryFlag(m_pBlock, i), 1, __ATOMIC_RELEASE);
  }
  if (m_pOwner) m_pOwner->MyOnCharsTransmitted(const_cast<BYTE*>(data), len);
  std::this_thread::sleep_for(kAfterWritePause);
  return kTrDone;
}

TransportResult CMapFile::ReadData(BYTE* buf, WORD room, WORD* count, DWORD ms) {
  const DWORD start = gTickMs();
  for (;;) {
    if (m_pOwner && m_pOwner->CheckInterrupt()) return kTrStopped;
    const DWORD elapsed = gTickMs() - start;
    if (elapsed >= ms) return kTrTimeout;
    if (m_pBlock && m_OwnEntry >= 0 &&
        __atomic_load_n(entryFlag(m_pBlock, m_OwnEntry), __ATOMIC_ACQUIRE) != 0)
      break;
    if (gWaitLine(-1, 0, m_pOwner, std::min(kFlagPollMs, ms - elapsed)) == LineWait::kStopped)
      return kTrStopped;
  }
  __atomic_store_n(entryFlag(m_pBlock, m_OwnEntry), 0, __ATOMIC_RELAXED);
  const WORD len = gGetLe16(m_pBlock->m_Length);
  // The length comes from another program: never copy past the frame area on its word.
  if (len > kMapFrameSize) {
    gLinkBox(m_pOwner, kTextReadOverflow);
    return kTrError;
  }
  BYTE frame[kMapFrameSize];
  std::memcpy(frame, m_pBlock->m_Frame, len);
  if (m_pOwner) m_pOwner->MyOnCharsRecieved(frame, len);
  if (len > room) {
    gLinkBox(m_pOwner, kTextReadOverflow);
    return kTrError;
  }
  std::memcpy(buf, frame, len);
  *count = static_cast<WORD>(*count + len);
  return kTrDone;
}
