#include "engine/sample_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "engine/calibration_math.h"

namespace {

// Every field of sample k holds k, so a copy shows at once whether a sample was torn.
SampleRecord numbered(int k) {
  SampleRecord s;
  for (int i = 0; i < kSampleValueCount; ++i) s.SetValue(i, k);
  for (int& r : s.m_Rises) r = k;
  for (int& f : s.m_Falls) f = k;
  return s;
}

bool whole(const SampleRecord& s) {
  for (int i = 0; i < kSampleValueCount; ++i)
    if (s.Value(i) != s.m_Flow) return false;
  return s.m_Rises[28] == s.m_Flow && s.m_Falls[0] == s.m_Flow;
}

TEST(SampleRing, KeepsTheNewest5000OldestFirst) {
  CSampleRing ring;
  auto copy = std::make_unique<SampleHistory>();
  for (int k = 0; k < kSampleHistorySize + 3; ++k) ring.Add(numbered(k));
  EXPECT_EQ(ring.Count(), kSampleHistorySize);
  ring.CopyTo(copy.get());
  ASSERT_EQ(copy->m_Count, kSampleHistorySize);
  EXPECT_EQ(copy->m_Samples[0].m_Flow, 3);
  EXPECT_EQ(copy->m_Samples[kSampleHistorySize - 1].m_Flow, kSampleHistorySize + 2);

  ring.CopyNewest(2, copy.get());
  ASSERT_EQ(copy->m_Count, 2);
  EXPECT_EQ(copy->m_Samples[0].m_Flow, kSampleHistorySize + 1);
  EXPECT_EQ(copy->m_Samples[2].m_Flow, 0) << "nothing stale past the copy";
  auto newest = ring.Newest(10);
  ASSERT_EQ(newest.size(), 10u);
  EXPECT_EQ(newest.back().m_Flow, kSampleHistorySize + 2);

  ring.Clear();
  EXPECT_EQ(ring.Count(), 0);
  EXPECT_TRUE(ring.Newest(5).empty());
  ring.Add(numbered(42));
  EXPECT_EQ(ring.Newest(5).at(0).m_Flow, 42);
}

TEST(SampleRing, FixedReferenceFlowsOverwriteEveryStoredSample) {
  CSampleRing ring;
  for (int k = 0; k < 3; ++k) ring.Add(numbered(k));
  TunesSnapshot t;
  ring.SetConstReferenceFlows(KalibrPoint::kUpper, t);
  for (const auto& s : ring.Newest(3))
    for (double r : s.m_RefFlow) EXPECT_EQ(r, 10.0);
  ring.SetConstReferenceFlows(99, t);
  EXPECT_EQ(ring.Newest(1).at(0).m_RefFlow[0], 10.0) << "a point without a fixed flow changes nothing";
}

// A reader copying while the worker appends sees whole samples in order, never a mix.
TEST(SampleRing, ReadersTakeAConsistentCopyWhileTheWriterAppends) {
  CSampleRing ring;
  constexpr int kWrites = 20000;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int k = 0; k < kWrites; ++k) ring.Add(numbered(k));
    done = true;
  });
  auto copy = std::make_unique<SampleHistory>();
  int copies = 0;
  bool consistent = true;
  while (!done || copies == 0) {
    ring.CopyNewest(200, copy.get());
    ++copies;
    for (int i = 0; i < copy->m_Count; ++i) {
      consistent = consistent && whole(copy->m_Samples[i]);
      if (i > 0) consistent = consistent && copy->m_Samples[i].m_Flow == copy->m_Samples[i - 1].m_Flow + 1;
    }
  }
  writer.join();
  EXPECT_TRUE(consistent);
  EXPECT_EQ(ring.Newest(1).at(0).m_Flow, kWrites - 1);
}

}  // namespace
