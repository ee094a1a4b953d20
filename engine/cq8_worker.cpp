// The worker thread of the flow meter, its process queue and the dispatcher.

#include <chrono>
#include <utility>

#include "common/str_format.h"
#include "engine/cq8.h"

namespace {

constexpr int kIdleSleepMs = 50;
constexpr int kInterruptPauseMs = 100;
constexpr int kStopWaitMs = 5000;
constexpr int kStopServeStepMs = 10;

constexpr const char* kResultOk = "Операция успешно завершена!";
constexpr const char* kResultFailed = "Операция завершена НЕ успешно!";
constexpr const char* kResultByUser = "Операция завершена пользователем!";

}  // namespace

BOOL CQ8::StartProcess(int processType, PageHandle page) {
  if (gProcessTakesArguments(processType)) return FALSE;
  return StartProcess(ProcessRequest{processType, {}}, page);
}

BOOL CQ8::StartProcess(ProcessRequest request, PageHandle page) {
  AddProcess(std::move(request), page, InterruptType::kPreempted);
  return TRUE;
}

void CQ8::AddProcess(ProcessRequest request, PageHandle page, int interruptType) {
  ProcessItem item{request.processType, page, std::move(request.args)};
  std::lock_guard<std::mutex> lock(m_QueueLock);
  // The worker takes under this lock, so what it has taken cannot change before this entry is in.
  if (interruptType == InterruptType::kPreemptUnlessWriting)
    interruptType = gIsWriteProcess(m_ProcessType) ? InterruptType::kNoInterrupt : InterruptType::kPreempted;
  // The pause of the interrupt is taken under the lock, so that the worker cannot take a new
  // entry before the interrupted step has seen the interrupt. The idle poll makes way for
  // anything queued: an entry that leaves a running process alone must not wait behind a poll
  // that the worker began after that process ended, which has no end of its own.
  if (m_bPolling)
    InterruptProcess(interruptType == InterruptType::kNoInterrupt ? InterruptType::kPreempted : interruptType);
  else if (interruptType != InterruptType::kNoInterrupt && m_bBusy)
    InterruptProcess(interruptType);
  m_ProcessQueue.push_back(std::move(item));
}

BOOL CQ8::InterruptProcess(int interruptType) {
  AddLog(gFormat("Вызвано прерывание процесса, тип %d", interruptType));
  m_InterruptType = interruptType;
  m_hInterruptEvent.Set();
  std::this_thread::sleep_for(std::chrono::milliseconds(kInterruptPauseMs));
  return TRUE;
}

void CQ8::ClearProcessQueue() {
  std::lock_guard<std::mutex> lock(m_QueueLock);
  m_ProcessQueue.clear();
}

void CQ8::ClearAndPreemptUnlessConnecting() {
  // Decided under the lock, so the worker cannot take the next entry between the look and the
  // interrupt; a connect it has taken counts as running from the take on.
  std::lock_guard<std::mutex> lock(m_QueueLock);
  const int taken = m_ProcessType;
  if (taken == 0 || (taken == ProcessType::kConnect && m_bBusy)) return;
  m_ProcessQueue.clear();
  InterruptProcess(InterruptType::kPreempted);
}

void CQ8::SetProcessTakenHook(std::function<void(int processType)> hook) {
  std::lock_guard<std::mutex> lock(m_QueueLock);
  m_ProcessTakenHook = std::move(hook);
}

void CQ8::StopWorker() { StopWorker(nullptr); }

void CQ8::StopWorker(const std::function<void()>& serveWindow) {
  if (!m_WorkerThread.joinable()) return;
  m_bStopWorker = true;
  m_StopEvent.Set();
  m_hInterruptEvent.Set();
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWaitMs);
  std::unique_lock<std::mutex> lock(m_WorkerDoneMutex);
  while (m_bWorkerRunning && std::chrono::steady_clock::now() < until) {
    // The window keeps serving the worker's calls while it waits, so neither waits for the other.
    if (serveWindow) {
      lock.unlock();
      serveWindow();
      lock.lock();
    }
    m_WorkerDone.wait_for(lock, std::chrono::milliseconds(kStopServeStepMs));
  }
  if (!m_bWorkerRunning) {
    lock.unlock();
    m_WorkerThread.join();
  }
}

bool CQ8::WorkerStopped() {
  std::lock_guard<std::mutex> lock(m_WorkerDoneMutex);
  return !m_bWorkerRunning;
}

bool CQ8::TakeNextProcess() {
  bool interrupted = false;
  std::function<void(int processType)> hook;
  {
    std::lock_guard<std::mutex> lock(m_QueueLock);
    if (m_ProcessQueue.empty()) {
      m_ProcessType = 0;
      // Decided under the lock: a process queued from now on sees the poll and interrupts it.
      if (m_bConnected == 1 || IsFrequencymeterConnected()) m_bPolling = 1;
    } else {
      m_Taken = std::move(m_ProcessQueue.front());
      m_ProcessQueue.pop_front();
      // Busy from the take on, under the lock: a request queued from now on finds the process it
      // pre-empts, not an idle worker.
      if (m_Taken.processType != ProcessType::kDisconnect) m_bBusy = 1;
      m_ProcessType = m_Taken.processType;
      m_pProcessPage = m_Taken.page;
      hook = m_ProcessTakenHook;
    }
    // An interrupt signalled before this point belongs to what ran before and is dropped.
    m_InterruptType = 0;
    interrupted = m_hInterruptEvent.Wait(0);
  }
  // Logged outside the lock: the log line is a call into the window.
  if (interrupted) AddLog("Получено прерывание процесса, тип 0, расходомер");
  if (hook) hook(m_ProcessType);
  return m_ProcessType != 0;
}

void CQ8::RunTakenProcess() {
  if (m_pWnd) m_pWnd->KickIdle();
  m_Run = std::move(m_Taken.args);
  if (m_bStatusTexts && WindowUp()) m_pWnd->ThreadUpdateErrorIcon();
  MainProcess();
  m_bBusy = 0;
  if (m_bStatusTexts && WindowUp()) m_pWnd->ThreadUpdateErrorIcon();
  if (m_pWnd) m_pWnd->KickIdle();
}

void CQ8::ThreadProc() {
  while (!IsStopping()) {
    // A disconnect of the counter that the window asked for is carried out here, between
    // exchanges, whether or not anything polls.
    m_Frequencymeter.HandleDisconnectRequest();
    if (TakeNextProcess()) {
      RunTakenProcess();
      continue;
    }
    if (m_bPolling) {
      int r = CurrentProc();
      if (r <= 0 && m_InterruptType == 0 && !IsStopping() && m_TransmitChanel.m_Kind == ChannelKind::kIp) {
        DisconnectProc();
        // The link went down without a process: the window's commands follow it as after one.
        if (m_pWnd) m_pWnd->KickIdle();
      }
      m_bPolling = 0;
    }
    m_StopEvent.Wait(kIdleSleepMs);
  }
  std::lock_guard<std::mutex> lock(m_WorkerDoneMutex);
  m_bWorkerRunning = false;
  m_WorkerDone.notify_all();
}

void CQ8::SetProcessText(const std::string& text) {
  if (m_bStatusTexts && WindowUp()) m_pWnd->ThreadSetProcessText(text);
}

void CQ8::SetLinkText(const std::string& text) {
  if (m_bStatusTexts && WindowUp()) m_pWnd->ThreadSetLinkText(text);
}

void CQ8::SetAuxText(const std::string& text) {
  if (m_bStatusTexts && WindowUp()) m_pWnd->ThreadSetAuxText(text);
}

void CQ8::SetDeviceLabel(const std::string& text) {
  {
    std::lock_guard<std::mutex> lock(m_DataLock);
    m_DeviceLabel = text;
  }
  if (m_bDeviceLabel && WindowUp()) m_pWnd->ThreadSetDeviceLabel(text);
}

void CQ8::ShowResultTexts(int r) {
  if (!m_bStatusTexts || !WindowUp() || !m_pWnd->IsTreeCreated()) return;
  SetLinkText(m_bConnected == 1 || IsFrequencymeterConnected() ? "Связь установлена" : "");
  switch (m_InterruptType) {
    case InterruptType::kNone: SetProcessText(r != 0 ? kResultOk : kResultFailed); break;
    case InterruptType::kUser: SetProcessText(kResultByUser); break;
    default: SetProcessText(""); break;
  }
  SetAuxText("");
}

BOOL CQ8::MainProcess() {
  SetProcessText("");
  SetAuxText("");
  int r = 0;
  switch (m_ProcessType) {
    case ProcessType::kConnect:
      // The channels are the worker's alone here: whatever ran before on them has ended.
      if (m_Run.m_Channels) ApplyChannels(*m_Run.m_Channels);
      m_bStableEnough = 0;
      r = ConnectProc(&m_DeviceData);
      break;
    case ProcessType::kReadInfo:
      SetProcessText("Получение инф.о приборе...");
      PurgeChanels();
      r = ReadParams(&m_DeviceData);
      if (m_pWnd) {
        m_pWnd->RefreshInfoPage();
        m_pWnd->RefreshFilePages();
      }
      break;
    case ProcessType::kCurrent:
      r = CurrentProc();
      break;
    case ProcessType::kKalibr:
      SetProcessText("Выполнение калибровки...");
      m_bCalibrating = 1;
      PurgeChanels();
      r = KalibrProc2(&m_DeviceData);
      m_bCalibrating = 0;
      break;
    case ProcessType::kWriteParam:
      PurgeChanels();
      r = ReadParamByName(ReadImage(), ParamNumber::kAccessLevel);
      if (r > 0) r = WriteParamByName(m_Run.m_ParamNumber, TRUE);
      if (gIsCalibrationPoint(m_Run.m_ParamNumber) && r != 0) {
        r = ReadParamByName(ReadImage(), ParamNumber::kCoefK);
        if (r != 0) r = ReadParamByName(ReadImage(), ParamNumber::kCoefB);
      }
      if (r != 0 && m_pWnd) m_pWnd->RefreshInfoPage();
      break;
    case ProcessType::kWriteParamList:
      PurgeChanels();
      r = WriteParamList();
      break;
    case ProcessType::kReadFile:
      m_bFileBusy = 1;
      PurgeChanels();
      r = ReadDeviceFile(&m_DeviceData, m_Run.m_FileIndex);
      m_bFileBusy = 0;
      if (r != 0 && m_pWnd) {
        PageKind kind = m_pWnd->GetPageKind(m_pProcessPage);
        if (kind == PageKind::Files && m_pWnd->HasPage(PageKind::Files)) m_pWnd->ShowFile();
        if (kind == PageKind::Files3 && m_pWnd->HasPage(PageKind::Files3)) m_pWnd->ShowArchive();
      }
      break;
    case ProcessType::kReadArchives:
      m_bArchiveBusy = 1;
      PurgeChanels();
      r = ReadArchives(&m_DeviceData);
      m_bArchiveBusy = 0;
      if (r != 0 && m_pWnd && m_pWnd->HasPage(PageKind::Files2)) m_pWnd->BuildEventFilter();
      break;
    case ProcessType::kDisconnect:
      r = DisconnectProc();
      break;
    case ProcessType::kWritePreset:
      PurgeChanels();
      r = WriteRegistersPreset(m_Run.m_Preset.address, m_Run.m_Preset.hex.c_str());
      break;
    default:
      ShowMessage("Ошибка выполнения CHeatMeter::MainProcess!", kCaptionError, MB_ICONEXCLAMATION);
      r = 0;
      break;
  }
  ShowResultTexts(r);
  return r;
}
