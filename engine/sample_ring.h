#pragma once

// The readings history behind the graphs, the data log and calibration: the newest 5000 samples.
// The worker appends while the window replays graphs and writes the data log, so every reader
// takes a copy under the ring's lock and never sees a sample half written or the order shifting.
// Appending costs the same whether the ring is full or not.

#include <memory>
#include <mutex>
#include <vector>

#include "engine/device_data.h"
#include "engine/window_services.h"

class CSampleRing {
 public:
  CSampleRing();
  CSampleRing(const CSampleRing&) = delete;
  CSampleRing& operator=(const CSampleRing&) = delete;

  // A full ring drops its oldest sample.
  void Add(const SampleRecord& sample);
  void Clear();
  int Count() const;
  // The whole history, oldest first, in the layout the pages read.
  void CopyTo(SampleHistory* out) const;
  // The newest n samples (all there are when fewer), oldest first, into out's first places.
  void CopyNewest(int n, SampleHistory* out) const;
  std::vector<SampleRecord> Newest(int n) const;
  // Without a pulse counter: every stored sample takes the point's fixed reference flow.
  void SetConstReferenceFlows(int point, const TunesSnapshot& tunes);

 private:
  SampleRecord& At(int i) { return m_Samples[(m_First + i) % kSampleHistorySize]; }
  const SampleRecord& At(int i) const { return m_Samples[(m_First + i) % kSampleHistorySize]; }

  mutable std::mutex m_Lock;
  std::unique_ptr<SampleRecord[]> m_Samples;
  int m_First = 0;
  int m_Count = 0;
};
