#pragma once

// The arithmetic of a calibration: the averages of the collected samples, the meter's calibration
// points and zero offset computed from them, and the record of each meter's averaged points.
// Every value that goes to the meter comes out of here checked: a result that is not a finite
// number a 32-bit float can hold is refused, never written.

#include <deque>
#include <string>

#include "common/types.h"
#include "engine/device_data.h"
#include "engine/param_descriptors.h"
#include "engine/window_services.h"

// The point whose criteria a readings check applies, and which a calibration collects.
namespace KalibrPoint {
inline constexpr int kZero = 0;
inline constexpr int kUpper = 1;
inline constexpr int kLower = 2;
inline constexpr int kZeroAdjust = 3;
inline constexpr int kCount = 4;
}  // namespace KalibrPoint

// The steps shown on the calibration page.
namespace KalibrStep {
inline constexpr int kStart = 0;
inline constexpr int kContactOpen = 1;
inline constexpr int kCollectZero = 2;
inline constexpr int kWritingZero = 3;
inline constexpr int kZeroWritten = 4;
inline constexpr int kCollectUpper = 5;
inline constexpr int kCollectLower = 6;
inline constexpr int kUpperWritten = 8;
inline constexpr int kLowerWritten = 9;
inline constexpr int kAllInTolerance = 10;
inline constexpr int kCollectZeroAdjust = 11;
inline constexpr int kWritingZeroAdjust = 12;
inline constexpr int kZeroAdjustWritten = 13;
}  // namespace KalibrStep

// What a calibration does at each point: the steps it shows while collecting, while writing and
// once written, and the parameters the result goes to (0: none; the zero points write
// "Уст.нуля").
struct KalibrPointRow {
  int point;
  int collectStep;
  int writingStep;
  int writtenStep;
  int qParam;
  int uParam;
};
inline constexpr KalibrPointRow kKalibrPointRows[KalibrPoint::kCount] = {
    {KalibrPoint::kZero, KalibrStep::kCollectZero, KalibrStep::kWritingZero, KalibrStep::kZeroWritten, 0, 0},
    {KalibrPoint::kUpper, KalibrStep::kCollectUpper, KalibrStep::kCollectLower, KalibrStep::kUpperWritten,
     ParamNumber::kQ2, ParamNumber::kU2},
    {KalibrPoint::kLower, KalibrStep::kCollectLower, KalibrStep::kCollectLower, KalibrStep::kLowerWritten,
     ParamNumber::kQ1, ParamNumber::kU1},
    {KalibrPoint::kZeroAdjust, KalibrStep::kCollectZeroAdjust, KalibrStep::kWritingZeroAdjust,
     KalibrStep::kZeroAdjustWritten, 0, 0},
};

// "KalibrAverageType".
namespace KalibrAverageType {
inline constexpr int kPlainMeans = 0;
inline constexpr int kSortedRatios = 1;
}  // namespace KalibrAverageType

constexpr int kIdentityLen = kDeviceTextSize;

struct DeviceCalibRecord {
  SampleRecord upper;  // flow, ADC code and the chosen reference flow; the rest 0
  SampleRecord lower;
  int upperAllowed = 1;  // the calibration page offers the point
  int lowerAllowed = 1;
  char identity[kIdentityLen] = {};  // the meter's designation, the key of the record
};

// The records of the meters seen in this run, found by identity; a record keeps its address for
// the life of the list.
class CCalibRecords {
 public:
  // The record of the meter with this identity, created zeroed when new; both points offered again.
  DeviceCalibRecord* FindOrCreate(const std::string& identity);
  size_t Size() const { return m_Records.size(); }

 private:
  std::deque<DeviceCalibRecord> m_Records;
};

// A value the meter takes as a 32-bit float: finite and within the float's range.
bool gIsFiniteFloat(double value);
// The samples a calibration point averages: the newest "KalibrGoodPointsCnt", or all there are.
int gCalibrationSampleCount(const SampleHistory& history, int goodPointsCnt);

// Means of flow, ADC code and reference flow refChannel over the n newest samples; the other fields
// 0. FALSE when there is no sample to average (n below 1 or an empty history).
BOOL gAverageSamples(const SampleHistory& history, int n, int refChannel, SampleRecord* result);
// The same over the middle half of the n newest samples ordered by their ratio of reference flow to
// ADC code: Q / U for the upper point, (Qupper - Q) / U for the lower point, Qupper being the upper
// average of calib (0 without one).
BOOL gAverageSamplesSorted(const SampleHistory& history, const DeviceCalibRecord* calib, BOOL lowerPoint, int n,
                           int refChannel, SampleRecord* result);
// Average by the chosen "KalibrAverageType" for point 1 or 2.
BOOL gAveragePoint(const SampleHistory& history, const DeviceCalibRecord* calib, int point, int n, int refChannel,
                   int averageType, SampleRecord* result);

// The calibration point the meter receives from an average: Q (reference flow refChannel) and U
// (ADC code). FALSE when either is no finite float.
BOOL gCalibrationPointValues(const SampleRecord& average, int refChannel, float* q, float* u);
// The mean ADC code (filtered) of the n newest samples; FALSE without samples.
BOOL gMeanAdcCode(const SampleHistory& history, int n, double* mean);
// Zero setting: the meter's offset "Уст.нуля" moves by the ADC code measured at zero flow.
BOOL gZeroSettingValue(double oldOffset, double meanAdc, float* value);
// The box that shows the operator the zero setting about to be written.
std::string gZeroSettingMessage(double oldOffset, double meanAdc, double value);
// Zero adjustment: the ADC code at zero flow on the line through (qMean, uMean) and (q1, u1).
// FALSE when the two flows coincide, so that the line has no slope to extrapolate by.
BOOL gZeroAdjustmentValue(double q1, double u1, double qMean, double uMean, float* value);

// The reference flow of a point without a pulse counter: the fixed upper or lower flow of the
// settings, 0 at zero and at the zero adjustment. FALSE for any other point (values unchanged).
BOOL gConstReferenceFlow(int point, const TunesSnapshot& tunes, double* flow);
