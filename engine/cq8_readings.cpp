// The readings poll: the meter's readings block and the reference flows of the pulse counter
// become samples of the history behind the graphs, the data log and calibration.

#include <algorithm>
#include <cstring>

#include "common/str_format.h"
#include "engine/cq8.h"
#include "engine/query_texts.h"

namespace {

constexpr WORD kStatusClockValid = 0x0001;  // the meter's clock is read with the readings
constexpr int kCategoryConfiguration = 3;

}  // namespace

TunesSnapshot CQ8::Tunes() { return m_pWnd ? m_pWnd->GetTunesSettings() : TunesSnapshot{}; }

void CQ8::SetPollClock(std::unique_ptr<CPollClock> clock) {
  if (clock) m_pClock = std::move(clock);
}

float CQ8::ReadImageFloat(int reg) {
  std::lock_guard<std::mutex> lock(m_DataLock);
  return m_DeviceData.m_Image.GetFloat(reg);
}

int CQ8::CurrentProc() {
  PurgeChanels();
  const std::atomic<int> never{0};
  return CurrentValuesProc(&m_DeviceData, m_KalibrPoint, &m_Samples, &never, FALSE);
}

BOOL CQ8::WaitUntilElapsed(std::uint64_t* t0, int ms) {
  bool looked = false;
  for (;;) {
    if (IsStopping()) return FALSE;
    const std::uint64_t now = m_pClock->TickMs();
    const std::uint64_t elapsed = now - *t0;
    const std::uint64_t period = static_cast<std::uint64_t>(std::max(ms, 0));
    if (elapsed >= period && looked) {
      *t0 = now;
      return TRUE;
    }
    // One blocking wait for the rest of the time: the interrupt ends it at once.
    const int left = elapsed >= period ? 0 : static_cast<int>(period - elapsed);
    if (m_pClock->WaitEvent(m_hInterruptEvent, left)) {
      AddLog(gFormat("Получено прерывание процесса, тип %d, расходомер", m_InterruptType.load()));
      return FALSE;
    }
    looked = true;
  }
}

BOOL CQ8::Pause(int ms) {
  std::uint64_t t0 = m_pClock->TickMs();
  return WaitUntilElapsed(&t0, ms);
}

BOOL CQ8::ReadCurrentValues(DeviceData* dev) {
  const CLogBatch lines = BatchLog();
  AddLog(std::string("Чтение текущих показаний") + "...");
  BOOL r = ReadParamByName(dev->m_Image.m_Bytes, ParamNumber::kReadOnlyStruct);
  std::lock_guard<std::mutex> data(m_DataLock);
  std::lock_guard<std::mutex> readings(m_ReadingsLock);
  m_PrevImage = dev->m_Image;
  return r;
}

BOOL CQ8::ReadMeterReadings(DeviceData* dev) {
  if (m_bConnected != 1) return FALSE;
  BOOL ok = ReadCurrentValues(dev);
  if (ok > 0 && (GetReadRegister(ParamRegister::kStatus) & kStatusClockValid)) {
    ok = ReadParamByName(dev->m_Image.m_Bytes, ParamNumber::kClock);
    if (ok > 0 && m_pWnd && m_pWnd->GetCurrentPageKind() == PageKind::DeviceInfo &&
        m_pWnd->GetInfoPageCategory() == kCategoryConfiguration)
      ok = ReadParamByName(dev->m_Image.m_Bytes, ParamNumber::kClockLimit);
  }
  if (ok > 0) ok = ReadParamByName(dev->m_Image.m_Bytes, ParamNumber::kCoilCurrent);
  return ok;
}

void CQ8::MakeSample(BOOL deviceOk, BOOL refOk, int point, const TunesSnapshot& tunes) {
  MeterReadings meter;
  {
    std::lock_guard<std::mutex> lock(m_DataLock);
    const RegisterImage& image = m_DeviceData.m_Image;
    meter.m_Flow = image.GetFloat(ParamRegister::kFlow);
    meter.m_AdcCode = image.GetFloat(ParamRegister::kAdcCode);
    meter.m_CoilCurrent = image.GetFloat(ParamRegister::kCoilCurrent);
  }
  double flows[kReferenceMeters];
  for (int i = 0; i < kReferenceMeters; ++i) flows[i] = m_Frequencymeter.GetReferenceFlow(i);
  std::lock_guard<std::mutex> lock(m_ReadingsLock);
  m_Sampler.MakeSample(deviceOk > 0, meter, refOk > 0, flows, point, tunes);
}

BOOL CQ8::CurrentValuesProc(DeviceData* dev, int point, CSampleRing* history, const std::atomic<int>* stop,
                            BOOL stopWhenStable) {
  const int stepAtEntry = m_KalibrStep;
  BOOL refOk = FALSE;
  bool firstPass = true;
  std::uint64_t t0 = m_pClock->TickMs();
  {
    std::lock_guard<std::mutex> lock(m_ReadingsLock);
    m_Sampler.ResetTrends();
  }
  while (stop->load() == 0) {
    TunesSnapshot tunes = Tunes();
    // Settings that changed are taken up here: a counter the window let go is connected anew.
    m_Frequencymeter.HandleDisconnectRequest();
    const bool linked = m_bConnected == 1;
    BOOL ok = ReadMeterReadings(dev);
    // A stop ends the poll, and so does the meter's link breaking under this read: the counter,
    // let go with it, is not connected anew.
    if (ok <= 0 && (m_InterruptType != 0 || (linked && m_bConnected != 1))) return FALSE;
    // A disconnect asked for while the meter was read brings settings of its own: a counter that
    // was switched off meanwhile is not connected anew.
    if (m_Frequencymeter.HandleDisconnectRequest()) tunes = Tunes();
    if (tunes.FreqPresent) {
      if (!m_Frequencymeter.IsConnected() && !m_Frequencymeter.Connect()) return FALSE;
      refOk = m_Frequencymeter.ReadAllCounters();
      if (refOk <= 0 && m_InterruptType != 0) return FALSE;
    }
    if (ok <= 0 && refOk <= 0) return FALSE;

    double prev[SampleValue::kCount];
    {
      std::lock_guard<std::mutex> lock(m_ReadingsLock);
      std::memcpy(prev, m_Sampler.CurValues(), sizeof prev);
    }
    MakeSample(ok, refOk, point, tunes);
    if (m_pWnd) m_pWnd->NotifyNewSample();
    // The first sample of a run has no predecessor to count trends against: it is not stored.
    if (firstPass) {
      firstPass = false;
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(m_ReadingsLock);
      m_Sampler.UpdateTrendCounters(prev);
      m_Sample = m_Sampler.Sample();
    }
    history->Add(m_Sample);
    if (CheckStability(point, history, dev)) {
      SetKalibrStep(KalibrStep::kAllInTolerance);
      if (stopWhenStable) {
        if (m_pWnd) m_pWnd->NotifyPages();
        return TRUE;
      }
    } else {
      SetKalibrStep(stepAtEntry);
    }
    if (m_pWnd) m_pWnd->NotifyPages();
    if (!WaitUntilElapsed(&t0, gReadCurrentPeriodMs(tunes))) {
      AddLog(kTextInterruptedByUser);
      return FALSE;
    }
  }
  return TRUE;
}

BOOL CQ8::CheckStability(int point, CSampleRing* history, DeviceData*) {
  const TunesSnapshot tunes = Tunes();
  history->CopyNewest(std::clamp(tunes.KalibrGoodPointsCnt, 0, kSampleHistorySize), m_pWorkSamples.get());
  StabilityResult r = gCheckStability(point, *m_pWorkSamples, ReadImageFloat(ParamRegister::kQ1), m_RefChannel, tunes);
  m_StableCount = r.stableCount;
  m_bStableEnough = r.stableEnough;
  return r.stableEnough;
}

void CQ8::ResetFilter() {
  std::lock_guard<std::mutex> lock(m_ReadingsLock);
  m_Sampler.ResetFilter();
}

void CQ8::ClearSamples() {
  m_Samples.Clear();
  if (m_pWnd) m_pWnd->RequestGraphReplay();
}

SampleRecord CQ8::GetCurrentSample() {
  std::lock_guard<std::mutex> lock(m_ReadingsLock);
  return m_Sampler.Sample();
}

RegisterImage CQ8::CopyPrevImage() {
  std::lock_guard<std::mutex> lock(m_ReadingsLock);
  return m_PrevImage;
}

// ---- the pulse counter, driven from this worker ----

int CQ8::ConnectFrequencymeter() {
  // A disconnect asked for before this connect is answered by it: the connect reads the settings anew.
  m_Frequencymeter.HandleDisconnectRequest();
  return m_Frequencymeter.Connect();
}

void CQ8::DisconnectFrequencymeter() { m_Frequencymeter.Disconnect(); }

TransportResult CQ8::PurgeFrequencymeterChanel() {
  return m_Frequencymeter.IsConnected() ? m_Frequencymeter.GetTransmitChanel()->PurgeInput() : kTrDone;
}
