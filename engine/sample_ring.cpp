/*
 * Holds the samples in a fixed array used as a circle: m_First is the slot of the oldest, and
 * At(i) counts on from it, so copies come out in time order wherever the array wraps. The methods
 * that touch samples take m_Lock, which is not recursive, so code holding it must not call another
 * of them.
 */
#include "engine/sample_ring.h"

#include <algorithm>

#include "engine/calibration_math.h"

CSampleRing::CSampleRing() : m_Samples(std::make_unique<SampleRecord[]>(kSampleHistorySize)) {}

void CSampleRing::Add(const SampleRecord& sample) {
  std::lock_guard<std::mutex> lock(m_Lock);
  if (m_Count < kSampleHistorySize) {
    At(m_Count++) = sample;
    return;
  }
  // Full: the new sample overwrites the oldest, and the next slot becomes the oldest, slot 0
  // following the last one.
  m_Samples[m_First] = sample;
  m_First = (m_First + 1) % kSampleHistorySize;
}

void CSampleRing::Clear() {
  std::lock_guard<std::mutex> lock(m_Lock);
  m_First = 0;
  m_Count = 0;
}

int CSampleRing::Count() const {
  std::lock_guard<std::mutex> lock(m_Lock);
  return m_Count;
}

void CSampleRing::CopyTo(SampleHistory* out) const { CopyNewest(kSampleHistorySize, out); }

void CSampleRing::CopyNewest(int n, SampleHistory* out) const {
  std::lock_guard<std::mutex> lock(m_Lock);
  n = std::clamp(n, 0, m_Count);
  for (int i = 0; i < n; ++i) out->m_Samples[i] = At(m_Count - n + i);
  // Places past the copy read as empty samples, as in a history that never held more.
  for (int i = n; i < out->m_Count && i < kSampleHistorySize; ++i) out->m_Samples[i] = SampleRecord{};
  // Set last, because the loop above needs the old count to know which places to clear.
  out->m_Count = n;
}

std::vector<SampleRecord> CSampleRing::Newest(int n) const {
  std::lock_guard<std::mutex> lock(m_Lock);
  n = std::clamp(n, 0, m_Count);
  std::vector<SampleRecord> out;
  out.reserve(n);
  for (int i = m_Count - n; i < m_Count; ++i) out.push_back(At(i));
  return out;
}

void CSampleRing::SetConstReferenceFlows(int point, const TunesSnapshot& tunes) {
  double flow;
  if (!gConstReferenceFlow(point, tunes, &flow)) return;
  std::lock_guard<std::mutex> lock(m_Lock);
  for (int i = 0; i < m_Count; ++i)
    for (double& ref : At(i).m_RefFlow) ref = flow;
}
