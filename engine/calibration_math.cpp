/*
 * Turns collected samples into the numbers a calibration writes. A point's average starts from the
 * newest samples of the history, is taken either plainly or over the middle half by ratio, and is
 * then narrowed to float by a separate step that refuses values out of range. The averaging and
 * value functions keep no state and report failure as FALSE; CCalibRecords alone holds data
 * between calls, and its upper average feeds the sorting for the lower point.
 */
#include "engine/calibration_math.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "common/str_format.h"

DeviceCalibRecord* CCalibRecords::FindOrCreate(const std::string& identity) {
  // Cut one short of the array, so the zero-filled identity keeps its terminator after the memcpy.
  // Designations that differ only beyond that length share a record.
  std::string key = identity.substr(0, kIdentityLen - 1);
  DeviceCalibRecord* found = nullptr;
  for (auto& r : m_Records)
    if (key == r.identity) found = &r;
  if (found == nullptr) {
    found = &m_Records.emplace_back();
    std::memcpy(found->identity, key.data(), key.size());
  }
  found->upperAllowed = 1;
  found->lowerAllowed = 1;
  return found;
}

// The FLT_MAX test matters because a double such as 1e39 is finite yet has no float counterpart.
bool gIsFiniteFloat(double value) { return std::isfinite(value) && std::fabs(value) <= FLT_MAX; }

// With 40 samples held and 100 wanted the result is 40; a negative setting gives 0.
int gCalibrationSampleCount(const SampleHistory& history, int goodPointsCnt) {
  return std::max(0, std::min(history.m_Count, goodPointsCnt));
}

namespace {

// A channel outside 0 to 3 falls to the nearest end instead of indexing past the array.
double& refFlowOf(SampleRecord& s, int refChannel) { return s.m_RefFlow[std::clamp(refChannel, 0, 3)]; }
double refFlowOf(const SampleRecord& s, int refChannel) { return s.m_RefFlow[std::clamp(refChannel, 0, 3)]; }

// The n newest samples, oldest first; n is cut to what the history holds.
std::vector<const SampleRecord*> newestSamples(const SampleHistory& history, int n) {
  int count = std::clamp(history.m_Count, 0, kSampleHistorySize);
  n = std::clamp(n, 0, count);
  std::vector<const SampleRecord*> out;
  out.reserve(n);
  // With 10 samples held and n = 3 this takes indices 7, 8 and 9. The pointers lead into history,
  // which must outlive them.
  for (int i = count - n; i < count; ++i) out.push_back(&history.m_Samples[i]);
  return out;
}

// Averages samples first to first + n - 1, a range the caller must keep inside the vector. The
// result is zeroed before the count is tested, so it holds zeros even on FALSE.
BOOL meanOf(const std::vector<const SampleRecord*>& samples, size_t first, size_t n, int refChannel,
            SampleRecord* result) {
  *result = SampleRecord{};
  if (n == 0) return FALSE;
  double flow = 0, adc = 0, ref = 0;
  for (size_t i = first; i < first + n; ++i) {
    flow += samples[i]->m_Flow;
    adc += samples[i]->m_AdcCode;
    ref += refFlowOf(*samples[i], refChannel);
  }
  result->m_Flow = flow / static_cast<double>(n);
  result->m_AdcCode = adc / static_cast<double>(n);
  refFlowOf(*result, refChannel) = ref / static_cast<double>(n);
  return TRUE;
}

}  // namespace

BOOL gAverageSamples(const SampleHistory& history, int n, int refChannel, SampleRecord* result) {
  auto samples = newestSamples(history, n);
  return meanOf(samples, 0, samples.size(), refChannel, result);
}

BOOL gAverageSamplesSorted(const SampleHistory& history, const DeviceCalibRecord* calib, BOOL lowerPoint, int n,
                           int refChannel, SampleRecord* result) {
  auto samples = newestSamples(history, n);
  // Read once from the stored upper average, so for the lower point the upper one has to be
  // averaged and recorded beforehand.
  double qUpper = calib ? refFlowOf(calib->upper, refChannel) : 0;
  std::vector<double> ratio(samples.size());
  for (size_t i = 0; i < samples.size(); ++i) {
    double q = refFlowOf(*samples[i], refChannel);
    // For the lower point with qUpper 10, q 2 and ADC code 400 the ratio is 8 / 400 = 0.02.
    ratio[i] = (lowerPoint ? qUpper - q : q) / samples[i]->m_AdcCode;
  }
  // An exchange sort, as the meter's makers calibrate: equal ratios may change places, and the
  // middle half below depends on that order.
  for (size_t i = 0; i < samples.size(); ++i)
    for (size_t j = i + 1; j < samples.size(); ++j)
      if (ratio[j] < ratio[i]) {
        std::swap(ratio[i], ratio[j]);
        // Samples move together with their ratios; otherwise the middle half would be picked from
        // the unsorted order.
        std::swap(samples[i], samples[j]);
      }
  // Ten samples give first = 2 and m = 5, so indices 2 to 6 are averaged; seven give indices 1 to
  // 3.
  size_t first = samples.size() / 4;
  // A single sample has no middle half; it is its own average.
  size_t m = std::max<size_t>(samples.size() / 2, samples.empty() ? 0 : 1);
  return meanOf(samples, first, m, refChannel, result);
}

// An averageType other than kSortedRatios means plain means, for which calib and point play no
// part.
BOOL gAveragePoint(const SampleHistory& history, const DeviceCalibRecord* calib, int point, int n, int refChannel,
                   int averageType, SampleRecord* result) {
  if (averageType == KalibrAverageType::kSortedRatios)
    return gAverageSamplesSorted(history, point == KalibrPoint::kLower ? calib : nullptr,
                                 point == KalibrPoint::kLower, n, refChannel, result);
  return gAverageSamples(history, n, refChannel, result);
}

BOOL gCalibrationPointValues(const SampleRecord& average, int refChannel, float* q, float* u) {
  double qv = refFlowOf(average, refChannel);
  // Both values are tested before either is stored, so a refusal leaves q and u as they were.
  if (!gIsFiniteFloat(qv) || !gIsFiniteFloat(average.m_AdcCode)) return FALSE;
  *q = static_cast<float>(qv);
  *u = static_cast<float>(average.m_AdcCode);
  return TRUE;
}

BOOL gMeanAdcCode(const SampleHistory& history, int n, double* mean) {
  SampleRecord avg;
  // Channel 0 serves only to fill the argument: the ADC mean doesn't depend on it.
  if (!gAverageSamples(history, n, 0, &avg)) return FALSE;
  *mean = avg.m_AdcCode;
  return TRUE;
}

BOOL gZeroSettingValue(double oldOffset, double meanAdc, float* value) {
  double v = oldOffset + meanAdc;
  if (!gIsFiniteFloat(v)) return FALSE;
  *value = static_cast<float>(v);
  return TRUE;
}

std::string gZeroSettingMessage(double oldOffset, double meanAdc, double value) {
  return gFormat("Старое %f, текущее среднее %f, будет записано %f", oldOffset, meanAdc, value);
}

// With (q1, u1) = (10, 1100) and means (2, 300) the value is (3000 - 2200) / 8 = 100, where the
// line crosses zero flow. A NaN input passes the dq test but is refused by gIsFiniteFloat.
BOOL gZeroAdjustmentValue(double q1, double u1, double qMean, double uMean, float* value) {
  double dq = q1 - qMean;
  if (dq == 0) return FALSE;
  double v = (q1 * uMean - qMean * u1) / dq;
  if (!gIsFiniteFloat(v)) return FALSE;
  *value = static_cast<float>(v);
  return TRUE;
}

BOOL gConstReferenceFlow(int point, const TunesSnapshot& tunes, double* flow) {
  switch (point) {
    case KalibrPoint::kUpper:
      *flow = tunes.FreqConstFlowVal_Hi;
      return TRUE;
    case KalibrPoint::kLower:
      *flow = tunes.FreqConstFlowVal_Lo;
      return TRUE;
    case KalibrPoint::kZero:
    case KalibrPoint::kZeroAdjust:
      *flow = 0;
      return TRUE;
    default:
      return FALSE;
  }
}
