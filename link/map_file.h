#pragma once

// The shared-memory channel "MAP": frames are exchanged through a block that every subscriber on
// this computer maps. A writer stores one frame and raises the new-frame flag of every other
// subscriber; a reader waits for its own flag, takes the frame and lowers the flag. The block of
// channel n is the POSIX shared-memory object "/q8cfg-map-<n>", created by whichever side comes
// first; a subscriber entry is taken at connect and released at disconnect.

#include <cstddef>
#include <string>

#include "common/types.h"
#include "link/transport_result.h"

class CHeatMeter;

constexpr WORD kMapFrameSize = 2058;
constexpr int kMapSubscribers = 256;

// Packed, little-endian, exactly as the other subscribers lay it out.
struct MapSharedBlock {
  BYTE m_Frame[kMapFrameSize];
  BYTE m_Length[2];
  // +0 DWORD subscriber key (0 = free), +4 unused, +5 new-frame flag.
  BYTE m_Entries[kMapSubscribers][6];
};
static_assert(offsetof(MapSharedBlock, m_Length) == 2058);
static_assert(offsetof(MapSharedBlock, m_Entries) == 2060);
static_assert(sizeof(MapSharedBlock) == 2060 + 256 * 6);

class CMapFile {
 public:
  CMapFile() = default;
  virtual ~CMapFile();
  CMapFile(const CMapFile&) = delete;
  CMapFile& operator=(const CMapFile&) = delete;

  TransportResult WriteData(const BYTE* data, WORD len);
  TransportResult ReadData(BYTE* buf, WORD room, WORD* count, DWORD ms);
  // Maps the block of m_MapNumber and takes a free subscriber entry; TRUE when attached.
  BOOL Attach();
  // Releases the entry and unmaps the block.
  void Detach();
  DWORD SubscriberKey() const { return m_Key; }
  static std::string BlockName(int mapNumber);

  MapSharedBlock* m_pBlock = nullptr;
  int m_OwnEntry = -1;
  int m_MapNumber = 0;
  CHeatMeter* m_pOwner = nullptr;

 private:
  BOOL MapBlock();
  BOOL TakeEntry();

  DWORD m_Key = 0;
};
