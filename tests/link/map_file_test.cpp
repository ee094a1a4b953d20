/*
 * Exercises a shared memory block with two CMapFile objects in one process, each with its own
 * recording owner, in place of two programs. Both attach to the same block number and take an
 * entry each. A write puts the frame and its length into the block and raises the flag in the
 * other subscriber's entry; a read waits for its own flag, takes the frame and lowers the flag.
 * The tests check this through the results, the owners' records and the raw bytes of the block.
 */
#include "link/map_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/bytes.h"
#include "link_test_owner.h"
#include "shm_remover.h"

namespace {

class MapFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A channel number of this test run only, so that parallel runs do not meet.
    m_Number = 700000 + static_cast<int>(getpid() % 100000);
    m_Remover.emplace(CMapFile::BlockName(m_Number));
    for (CMapFile* m : {&m_A, &m_B}) m->m_MapNumber = m_Number;
    m_A.m_pOwner = &m_OwnerA;
    m_B.m_pOwner = &m_OwnerB;
    ASSERT_TRUE(m_A.Attach());
    ASSERT_TRUE(m_B.Attach());
  }
  void TearDown() override {
    m_A.Detach();
    m_B.Detach();
  }
  // Byte i holds i + 3, cut to a byte: Frame(5) is 3 4 5 6 7, and index 253 wraps to 0.
  static std::vector<BYTE> Frame(size_t n) {
    std::vector<BYTE> f(n);
    for (size_t i = 0; i < n; ++i) f[i] = static_cast<BYTE>(i + 3);
    return f;
  }

  int m_Number = 0;
  std::optional<CShmRemover> m_Remover;
  CLinkTestOwner m_OwnerA, m_OwnerB;
  CMapFile m_A, m_B;
};

TEST_F(MapFileTest, FrameReachesTheOtherSubscriberOnly) {
  const auto f = Frame(8);
  ASSERT_EQ(m_A.WriteData(f.data(), 8), kTrDone);
  BYTE buf[kMapFrameSize];
  WORD count = 0;
  ASSERT_EQ(m_B.ReadData(buf, sizeof buf, &count, 60000), kTrDone);
  EXPECT_EQ(std::vector<BYTE>(buf, buf + count), f);
  EXPECT_EQ(m_OwnerA.m_Transmitted.size(), 1u);
  EXPECT_EQ(m_OwnerB.AllReceived(), f);
  // The writer's own flag stays down, and the reader's went down when it took the frame.
  count = 0;
  EXPECT_EQ(m_A.ReadData(buf, sizeof buf, &count, 100), kTrTimeout);
  EXPECT_EQ(m_B.ReadData(buf, sizeof buf, &count, 100), kTrTimeout);
}

TEST_F(MapFileTest, BlockIsLaidOutForTheOtherPrograms) {
  const auto f = Frame(5);
  ASSERT_EQ(m_A.WriteData(f.data(), 5), kTrDone);
  const BYTE* raw = reinterpret_cast<const BYTE*>(m_A.m_pBlock);
  EXPECT_EQ(std::vector<BYTE>(raw, raw + 5), f);
  // The offsets are written as numbers so that a change to the structure shows up here. The length
  // word is at 2058 and the six-byte entries start at 2060: entry 1 begins at 2066 with its
  // four-byte key, and its flag, byte 5, is at 2071.
  EXPECT_EQ(gGetLe16(raw + 2058), 5);
  const BYTE* entryA = raw + 2060 + 6 * m_A.m_OwnEntry;
  const BYTE* entryB = raw + 2060 + 6 * m_B.m_OwnEntry;
  EXPECT_EQ(gGetLe32(entryA), m_A.SubscriberKey());
  EXPECT_EQ(gGetLe32(entryB), m_B.SubscriberKey());
  // Both subscribers live in one process, so the process id alone could not serve as the key.
  EXPECT_NE(m_A.SubscriberKey(), m_B.SubscriberKey());
  EXPECT_EQ(entryA[5], 0);
  EXPECT_EQ(entryB[5], 1);
}

// The limit itself is still allowed; one byte more is refused with a box and no log line.
TEST_F(MapFileTest, FrameLengthLimits) {
  const auto longest = Frame(kMapFrameSize);
  EXPECT_EQ(m_A.WriteData(longest.data(), kMapFrameSize), kTrDone);
  const auto tooLong = Frame(kMapFrameSize + 1);
  EXPECT_EQ(m_A.WriteData(tooLong.data(), kMapFrameSize + 1), kTrError);
  EXPECT_TRUE(m_OwnerA.Shown("Переполнение буфера в CMapFile::WriteData!"));
  EXPECT_TRUE(m_OwnerA.m_Logs.empty());
}

TEST_F(MapFileTest, LengthWordBeyondTheFrameAreaIsRefused) {
  // Another program wrote a length that the block cannot hold.
  gPutLe16(m_A.m_pBlock->m_Length, 3000);
  // The flag is raised by hand because WriteData is bypassed; without it the read would wait for
  // its time-out and never look at the length.
  m_A.m_pBlock->m_Entries[m_B.m_OwnEntry][5] = 1;
  // Larger than the 3000 claimed, so the refusal cannot come from a lack of room in the caller's
  // buffer.
  std::vector<BYTE> buf(4000);
  WORD count = 0;
  EXPECT_EQ(m_B.ReadData(buf.data(), 4000, &count, 60000), kTrError);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(m_OwnerB.Shown("Переполнение буфера в CMapFile::ReadData!"));
}

TEST_F(MapFileTest, FrameLongerThanTheRoomIsAnOverflow) {
  const auto f = Frame(100);
  ASSERT_EQ(m_A.WriteData(f.data(), 100), kTrDone);
  BYTE buf[10];
  WORD count = 0;
  EXPECT_EQ(m_B.ReadData(buf, sizeof buf, &count, 60000), kTrError);
  EXPECT_TRUE(m_OwnerB.Shown("Переполнение буфера в CMapFile::ReadData!"));
  // The caller gets an error, yet the owner is still shown all 100 bytes.
  EXPECT_EQ(m_OwnerB.AllReceived(), f);
}

TEST_F(MapFileTest, WaitEndsAtTimeoutOrStop) {
  BYTE buf[16];
  WORD count = 0;
  EXPECT_EQ(m_B.ReadData(buf, sizeof buf, &count, 50), kTrTimeout);
  // The stop may come before the read starts or while it waits; both must end in kTrStopped.
  std::thread stopper([this] { m_OwnerB.Interrupt(); });
  EXPECT_EQ(m_B.ReadData(buf, sizeof buf, &count, 600000), kTrStopped);
  stopper.join();
}

TEST_F(MapFileTest, DetachedSubscriberGetsNoFlagAndItsEntryIsFree) {
  const int entry = m_B.m_OwnEntry;
  m_B.Detach();
  // A key of 0 marks a free entry, and a write passes over it without raising its flag.
  EXPECT_EQ(gGetLe32(m_A.m_pBlock->m_Entries[entry]), 0u);
  const auto f = Frame(4);
  ASSERT_EQ(m_A.WriteData(f.data(), 4), kTrDone);
  EXPECT_EQ(m_A.m_pBlock->m_Entries[entry][5], 0);
  // The freed entry is taken again by the next subscriber.
  ASSERT_TRUE(m_B.Attach());
  EXPECT_EQ(m_B.m_OwnEntry, entry);
}

// Never attached, so there is no block: a write fails at once with a box, while a read just runs
// out its time.
TEST(MapFile, WithoutABlockWritingFailsAndReadingTimesOut) {
  CLinkTestOwner owner;
  CMapFile m;
  m.m_pOwner = &owner;
  const BYTE f[4] = {1, 2, 3, 4};
  EXPECT_EQ(m.WriteData(f, 4), kTrError);
  EXPECT_EQ(owner.m_Boxes.size(), 1u);
  BYTE buf[8];
  WORD count = 0;
  EXPECT_EQ(m.ReadData(buf, sizeof buf, &count, 50), kTrTimeout);
}

}  // namespace
