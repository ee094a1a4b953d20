#pragma once

// The shared-memory channel as one of its subscribers sees it. The block is one POSIX
// shared-memory object "/q8cfg-map-<n>" per channel number, created by whichever side comes
// first:
//   0     2058 frame bytes (an RTU-form frame)
//   2058  WORD frame length, little-endian
//   2060  256 subscriber entries of 6 bytes: +0 DWORD key (0 = free), +4 BYTE unused,
//         +5 BYTE new-frame flag
// A subscriber takes a free entry by compare-and-swap of the key from 0 to its own key and gives
// it back by storing 0. A writer stores the frame and its length, then raises the flag of every
// other taken entry; a reader lowers its own flag.

#include <string>
#include <vector>

#include "common/types.h"

class CSharedBlock {
 public:
  static constexpr int kFrameBytes = 2058;
  static constexpr int kLengthOffset = 2058;
  static constexpr int kEntriesOffset = 2060;
  static constexpr int kEntryCount = 256;
  static constexpr int kEntrySize = 6;
  static constexpr int kFlagOffset = 5;
  static constexpr int kBlockSize = kEntriesOffset + kEntryCount * kEntrySize;

  CSharedBlock();
  ~CSharedBlock();
  CSharedBlock(const CSharedBlock&) = delete;
  CSharedBlock& operator=(const CSharedBlock&) = delete;

  static std::string NameOf(int channel);
  // Maps the block and takes a free entry; false with Error() when either fails.
  bool Attach(int channel);
  void Detach();
  bool IsAttached() const { return m_pBlock != nullptr; }
  int OwnEntry() const { return m_OwnEntry; }
  DWORD Key() const { return m_Key; }
  std::string Error() const { return m_Error; }

  // A frame raised for this subscriber, taken and its flag lowered; false when none waits.
  bool TakeFrame(std::vector<BYTE>* frame);
  // False when the frame does not fit the block.
  bool PutFrame(const BYTE* data, size_t len);

 private:
  DWORD* KeyAt(int entry) const;
  BYTE* FlagAt(int entry) const;

  BYTE* m_pBlock = nullptr;
  int m_OwnEntry = -1;
  DWORD m_Key = 0;
  std::string m_Error;
};
