// The calibration procedure: for each point, readings are collected until they are stable or the
// operator accepts them, averaged, and written to the meter under its access levels.

#include <algorithm>

#include "common/str_format.h"
#include "engine/cq8.h"
#include "engine/query_texts.h"

namespace {

// Calibrates the meter on the worker thread, either at one point or at consecutive points up to
// the last. For each point it waits for the access contact, collects samples into the shared
// history, averages the newest ones and writes the result through the parameter-write methods. A
// failed exchange, a refusal or an interrupt returns FALSE up the chain and ends the run; points
// already written are not rolled back. The calibration record is reached only under m_CalibLock.
constexpr const char* kTextBadPoint = "Неверно задана точка калибровки!";
constexpr const char* kTextNoSamples = "Нет измерений для усреднения: значение в прибор не записано!";
constexpr const char* kTextBadValue =
    "Вычисленное значение не является допустимым числом: значение в прибор не записано!";
constexpr const char* kTextSameFlow =
    "Расход при подстройке нуля равен расходу нижней точки: значение в прибор не записано!";

}  // namespace

// The step is stored even without a window, because CurrentValuesProc saves it at entry and
// restores it whenever the samples are not stable.
void CQ8::SetKalibrStep(int step) {
  m_KalibrStep = step;
  if (m_pWnd && !IsStopping()) m_pWnd->SendKalibrStep();
}

void CQ8::FindCalibRecord(DeviceData* dev) {
  std::lock_guard<std::mutex> lock(m_CalibLock);
  m_pCalib = m_CalibRecords.FindOrCreate(dev->m_Text);
}

// Hands out a copy so that averaging runs without the lock; with no record selected, out stays
// untouched.
bool CQ8::CopyCalibRecord(DeviceCalibRecord* out) {
  std::lock_guard<std::mutex> lock(m_CalibLock);
  if (m_pCalib == nullptr) return false;
  *out = *m_pCalib;
  return true;
}

void CQ8::SetCalibPointsAllowed(int upperAllowed, int lowerAllowed) {
  std::lock_guard<std::mutex> lock(m_CalibLock);
  if (m_pCalib == nullptr) return;
  m_pCalib->upperAllowed = upperAllowed;
  m_pCalib->lowerAllowed = lowerAllowed;
}

BOOL CQ8::RefuseCalibration(const char* text) {
  AddLog(text);
  ShowMessage(text, kCaptionError, MB_ICONERROR);
  return FALSE;
}

// Clamps the count as CheckStability does, so the average covers the same number of newest samples
// that stability was judged on. Callers must use the returned count, which is what the work buffer
// really holds.
int CQ8::TakeCalibrationSamples(CSampleRing* history) {
  history->CopyNewest(std::clamp(Tunes().KalibrGoodPointsCnt, 0, kSampleHistorySize), m_pWorkSamples.get());
  return m_pWorkSamples->m_Count;
}

void CQ8::UseConstReferenceFlows(int point) {
  if (!Tunes().FreqPresent) m_Samples.SetConstReferenceFlows(point, Tunes());
  if (m_pWnd) m_pWnd->RequestGraphReplay();
}

// Rereads the access level after each pause until it reaches the contact level; a failed read or
// an interrupted pause gives up.
BOOL CQ8::WaitForContact() {
  for (;;) {
    if (!ReadParamByName(ReadImage(), ParamNumber::kAccessLevel)) return FALSE;
    if (GetReadRegister(ParamRegister::kAccessLevel) >= AccessLevel::kContact) return TRUE;
    SetKalibrStep(KalibrStep::kContactOpen);
    if (!Pause(kContactPauseMs)) {
      AddLog(kTextInterruptedByUser);
      return FALSE;
    }
  }
}

int CQ8::KalibrProc2(DeviceData* dev) {
  SetKalibrStep(KalibrStep::kStart);
  int point = m_Run.m_FirstKalibrPoint;
  const bool autoMode = m_Run.m_bAutoKalibr != 0;
  if (point < KalibrPoint::kZero || point >= KalibrPoint::kCount) return RefuseCalibration(kTextBadPoint);
  for (; point < KalibrPoint::kCount; ++point) {
    if (!CalibratePoint(dev, point, autoMode)) return FALSE;
    if (!autoMode) break;
  }
  return TRUE;
}

BOOL CQ8::CalibratePoint(DeviceData* dev, int point, bool autoMode) {
  const KalibrPointRow& row = kKalibrPointRows[point];
  UseConstReferenceFlows(point);
  if (!WaitForContact()) return FALSE;
  // Cleared after the contact wait, since an acceptance left from earlier would end the collection
  // loop before its first sample.
  m_bAcceptPoint = 0;
  ResetFilter();
  m_KalibrPoint = point;
  // Must precede CurrentValuesProc, which falls back to the step it finds at entry.
  SetKalibrStep(row.collectStep);
  // Stability ends the collection only in automatic mode; otherwise it just changes the step shown
  // and the operator's flag ends the loop.
  if (!CurrentValuesProc(dev, point, &m_Samples, &m_bAcceptPoint, autoMode ? TRUE : FALSE)) return FALSE;
  BOOL written = FALSE;
  switch (point) {
    case KalibrPoint::kZero:
      SetKalibrStep(row.writingStep);
      written = ZeroSetting(dev, &m_Samples);
      break;
    case KalibrPoint::kUpper:
    case KalibrPoint::kLower:
      // Repeated because the samples collected since the first call were not in the history then.
      UseConstReferenceFlows(point);
      SetKalibrStep(row.writingStep);
      written = WriteCalibrationPoint(point);
      break;
    default:
      SetKalibrStep(row.writingStep);
      written = ZeroAdjustment(dev, &m_Samples);
      break;
  }
  if (!written) return FALSE;
  SetKalibrStep(row.writtenStep);
  // Keeps this point's samples out of the next point's stability check and average.
  ClearSamples();
  return TRUE;
}

BOOL CQ8::WriteCalibrationPoint(int point) {
  const KalibrPointRow& row = kKalibrPointRows[point];
  const TunesSnapshot tunes = Tunes();
  const int n = TakeCalibrationSamples(&m_Samples);
  const int refChannel = m_RefChannel;
  DeviceCalibRecord calib;
  const bool haveCalib = CopyCalibRecord(&calib);
  SampleRecord average;
  if (!gAveragePoint(*m_pWorkSamples, haveCalib ? &calib : nullptr, point, n, refChannel, tunes.KalibrAverageType,
                     &average))
    return RefuseCalibration(kTextNoSamples);
  float q = 0, u = 0;
  if (!gCalibrationPointValues(average, refChannel, &q, &u)) return RefuseCalibration(kTextBadValue);
  m_Run.m_EditImage.m_Image.SetFloat(gParamRegister(row.qParam), q);
  m_Run.m_EditImage.m_Image.SetFloat(gParamRegister(row.uParam), u);
  m_Run.m_ParamList = {row.qParam, row.uParam};
  if (!WriteParamList()) return FALSE;
  std::lock_guard<std::mutex> lock(m_CalibLock);
  if (m_pCalib) (point == KalibrPoint::kUpper ? m_pCalib->upper : m_pCalib->lower) = average;
  return TRUE;
}

BOOL CQ8::ZeroSetting(DeviceData* dev, CSampleRing* history) {
  const int n = TakeCalibrationSamples(history);
  double mean = 0;
  if (!gMeanAdcCode(*m_pWorkSamples, n, &mean))
    return RefuseCalibration(kTextNoSamples);
  if (!ReadParamByName(dev->m_Image.m_Bytes, ParamNumber::kZeroSetting)) return FALSE;
  const double old = ReadImageFloat(ParamRegister::kZeroSetting);
  float value = 0;
  if (!gZeroSettingValue(old, mean, &value)) return RefuseCalibration(kTextBadValue);
  // The operator sees what is written even in a silent mode; the answer changes nothing.
  if (WindowUp() && !IsStopping())
    m_pWnd->ThreadMessageBox(gZeroSettingMessage(old, mean, old + mean), kCaptionInfo, MB_ICONINFORMATION);
  m_Run.m_EditImage.m_Image.SetFloat(ParamRegister::kZeroSetting, value);
  return WriteParamByName(ParamNumber::kZeroSetting, TRUE);
}

BOOL CQ8::ZeroAdjustment(DeviceData*, CSampleRing* history) {
  const int refChannel = m_RefChannel;
  const int n = TakeCalibrationSamples(history);
  SampleRecord average;
  if (!gAverageSamples(*m_pWorkSamples, n, refChannel, &average))
    return RefuseCalibration(kTextNoSamples);
  const double q1 = ReadImageFloat(ParamRegister::kQ1);
  const double u1 = ReadImageFloat(ParamRegister::kU1);
  const double qMean = average.m_RefFlow[std::clamp(refChannel, 0, 3)];
  float value = 0;
  if (!gZeroAdjustmentValue(q1, u1, qMean, average.m_AdcCode, &value))
    return RefuseCalibration(q1 == qMean ? kTextSameFlow : kTextBadValue);
  m_Run.m_EditImage.m_Image.SetFloat(ParamRegister::kZeroSetting, value);
  return WriteParamByName(ParamNumber::kZeroSetting, TRUE);
}
