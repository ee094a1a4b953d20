#pragma once

// The flow meter: owner of the transport channel and the Modbus master, with one worker thread
// that runs every exchange with the meter. The window queues numbered processes and reads the
// results through copies; the worker reports through the window services.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/event.h"
#include "common/log_file.h"
#include "common/types.h"
#include "engine/calibration_math.h"
#include "engine/device_data.h"
#include "engine/frequencymeter.h"
#include "engine/key_access.h"
#include "engine/param_descriptors.h"
#include "engine/poll_clock.h"
#include "engine/process_request.h"
#include "engine/readings_filter.h"
#include "engine/sample_ring.h"
#include "engine/text_config.h"
#include "engine/window_services.h"
#include "link/heat_meter.h"
#include "link/modbus_protocol.h"
#include "link/transmit_chanel.h"

namespace InterruptType {
inline constexpr int kNone = 0;
inline constexpr int kUser = 1;
inline constexpr int kPreempted = 2;
// AddProcess: queue without interrupting.
inline constexpr int kNoInterrupt = -1;
// AddProcess: queue behind a write that the worker has taken, without interrupting it; pre-empt
// (2) anything else.
inline constexpr int kPreemptUnlessWriting = -2;
}  // namespace InterruptType

// Number 54: the explicit register block of a read or write, not a row of the descriptor table.
inline constexpr int kExplicitBlock = kParamExplicitBlock;

struct ProcessItem {
  int processType = 0;
  PageHandle page = nullptr;
  ProcessArgs args;
};

// The records of one device file as process 7 read them: record j (1-based) at 64 x (j - 1).
struct DeviceFileBuffer {
  int index = -1;
  std::vector<BYTE> bytes;
};

class CQ8 : public CHeatMeter {
 public:
  CQ8();
  virtual ~CQ8();
  CQ8(const CQ8&) = delete;
  CQ8& operator=(const CQ8&) = delete;

  // The owner operations of the link.
  std::string GetPhoneNumber() override;
  std::string GetModemInitString() override;
  void* GetWnd() override;
  int SendQueryTo(BYTE attempts, WORD timeoutS, int a3, int a4) override;
  int GetDialTimeout() override;
  int GetToneDial() override;
  int GetModemType() override;
  int IsWndInitialized() override;
  int GetBaudRate() override;
  int GetByteSize() override;
  int GetReserved2() override;
  int GetReserved1() override;
  int IsModemConnected() override;
  ChannelKind GetChannelKind() override;
  FrameProtocol GetProtocol() override;
  BOOL CheckInterrupt() override;
  int GetInterruptType() override;
  int MyOnCharsRecieved(BYTE* data, int len) override;
  int MyOnCharsTransmitted(BYTE* data, int len) override;
  void AddLog(std::string text) override;
  int ShowMessage(std::string text, std::string caption, UINT type) override;
  CCommPortClass* GetCommPort() override;
  int OnDeviceError(BYTE code, BOOL first) override;
  BYTE GetNetAddress() override;
  int GetInterruptFd() override;
  void OnConnectionLost() override;

  // Window side.
  BOOL Init(CWindowServices* wnd, int mode, const std::string& logDir);
  void SetMode(int mode);
  int GetMode() const { return m_Mode; }
  CTransmitChanel* GetTransmitChanel() { return &m_TransmitChanel; }
  void SetNetAddress(BYTE address) { m_NetAddress = address; }
  void SetModbusOwner();
  // Replaces the electronic keys (tests); the object keeps it for its life.
  void SetKeyAccess(std::unique_ptr<CKeyAccess> keys);

  // A process that takes no arguments; one that takes any is refused (FALSE, nothing queued) and
  // is asked for by its request.
  BOOL StartProcess(int processType, PageHandle page);
  BOOL StartProcess(ProcessRequest request, PageHandle page);
  void AddProcess(ProcessRequest request, PageHandle page, int interruptType);
  BOOL InterruptProcess(int interruptType);
  void ClearProcessQueue();
  // The page switch: the queue emptied and the running process pre-empted (2), unless the worker
  // has taken nothing or a connect runs.
  void ClearAndPreemptUnlessConnecting();
  void StopWorker();
  // As StopWorker; serveWindow runs every few milliseconds while it waits, so that a window that
  // waits here still answers the worker's calls.
  void StopWorker(const std::function<void()>& serveWindow);
  bool WorkerStopped();
  // Tests: called on the worker with each process it takes, before it begins it; the worker waits
  // for it to return. Empty: nothing is called.
  void SetProcessTakenHook(std::function<void(int processType)> hook);
  // Every write is queued so: behind a write the worker has taken, which an interrupt would end
  // between its requests with its value never sent and nothing said; anything else is pre-empted.
  BOOL QueueWrite(ProcessRequest request, PageHandle page);
  // Process 5 for one parameter, or for an explicit register block, with the values to write.
  BOOL WriteParam(PageHandle page, int number, EditValues values);
  BOOL WriteByAddress(PageHandle page, WORD address, WORD count, EditValues values);

  // Copies of what the worker keeps, safe to take from the window thread at any time.
  DeviceData CopyDeviceData();
  RegisterImage CopyReadImage();
  // A register of the meter as last read, from 1002 up as well; 0 when never read.
  WORD GetReadRegister(WORD reg);
  std::vector<FileInfo> CopyFileDirectory();
  // The last file read; the buffer is replaced by the next process 7 and stays alive for as long
  // as the caller holds it.
  std::shared_ptr<const DeviceFileBuffer> GetFileBuffer();
  std::vector<ArchiveRecord> CopyArchive();
  std::string GetDeviceLabel();
  bool HasPassword();
  // Wipes the password entered in this connection, so that the next protected write asks again;
  // queues nothing.
  void ForgetPassword();

  // Flags both threads read.
  std::atomic<int> m_bConnected{0};
  std::atomic<int> m_bBusy{0};
  std::atomic<int> m_bPolling{0};
  std::atomic<int> m_InterruptType{0};
  std::atomic<int> m_ProcessType{0};
  std::atomic<int> m_bFileBusy{0};
  std::atomic<int> m_bArchiveBusy{0};
  std::atomic<int> m_bCalibrating{0};
  std::atomic<int> m_bStableEnough{0};

  // Output switches (SetMode): the window thread may switch them while the worker reads them.
  std::atomic<int> m_bLogToFile{1};
  std::atomic<int> m_bLogToMonitor{1};
  std::atomic<int> m_bMessages{1};
  std::atomic<int> m_bStatusTexts{1};
  std::atomic<int> m_bDeviceLabel{1};

  // Worker-side procedures; public for the later readings and calibration code and for tests
  // that drive one step.
  BOOL MainProcess();
  int ConnectProc(DeviceData* dev);
  BOOL CheckChanel(BOOL force);
  BOOL EstablishConnection(DeviceData* dev);
  BOOL ReadVersion(DeviceData* dev);
  BOOL ReadParams(DeviceData* dev);
  BOOL ReadParamByName(BYTE* image, int number);
  void ShowDeviceDesignation(DeviceData* dev);
  BOOL BreakConnection();
  BOOL DisconnectProc();
  int PurgeChanels();
  BOOL WriteParamByName(int number, BOOL checkAccess);
  BOOL WriteParamData(const EditValues& values, int number);
  BOOL ReadAuthorizationData(DeviceData* dev);
  BOOL WriteAuthorizationData(const BYTE* image);
  BOOL KeyAuthorization(DeviceData* dev);
  BOOL EncryptByKey(BYTE* block, int len, BOOL messages);
  BOOL IsKeyPresent();
  BOOL WriteParamList();
  BOOL WriteRegistersPreset(WORD address, const char* hexText);
  BOOL ReadFileDirectory(DeviceData* dev);
  BOOL ReadDeviceFile(DeviceData* dev, int index);
  BOOL ReadArchives(DeviceData* dev);
  void SortArchiveRecords();
  static void ApplyVersionRules(ParamDescriptor* copy, WORD firmware);

  // The readings poll (process 3 and the idle worker): returns only on a failure, an interrupt or
  // a stop, with 0 or less.
  int CurrentProc();
  // The loop behind the poll and the calibration's data collection: 1 when *stop became non-zero,
  // or when the newest samples are stable for the point and stopWhenStable is set; 0 on a failure
  // or an interrupt.
  BOOL CurrentValuesProc(DeviceData* dev, int point, CSampleRing* history, const std::atomic<int>* stop,
                         BOOL stopWhenStable);
  BOOL ReadCurrentValues(DeviceData* dev);
  BOOL CheckStability(int point, CSampleRing* history, DeviceData* dev);
  BOOL IsStableEnough() const { return m_bStableEnough.load() ? TRUE : FALSE; }
  void ResetFilter();
  // Empties the readings history and has the window re-plot; also the window's graph reset.
  void ClearSamples();
  void FindCalibRecord(DeviceData* dev);
  bool IsFrequencymeterConnected() { return m_Frequencymeter.IsConnected() != 0; }
  int ConnectFrequencymeter();
  void DisconnectFrequencymeter();
  TransportResult PurgeFrequencymeterChanel();
  // The calibration procedure (process 4) and its parts.
  int KalibrProc2(DeviceData* dev);
  void SetKalibrStep(int step);
  BOOL ZeroSetting(DeviceData* dev, CSampleRing* history);
  BOOL ZeroAdjustment(DeviceData* dev, CSampleRing* history);

  // The reference pulse counter, driven from this object's worker. The window sets its channel.
  CFrequencymeter* GetFrequencymeter() { return &m_Frequencymeter; }
  // The settings command: the counter shows itself disconnected at once, and the worker closes
  // its channel before it next talks to it, never under an exchange.
  void RequestFrequencymeterDisconnect() { m_Frequencymeter.RequestDisconnect(); }
  // Replaces the clock of the poll and of the pauses (tests); the object keeps it for its life.
  void SetPollClock(std::unique_ptr<CPollClock> clock);

  // Readings and calibration, as copies for the window.
  void CopySamples(SampleHistory* out) const { m_Samples.CopyTo(out); }
  std::vector<SampleRecord> NewestSamples(int n) const { return m_Samples.Newest(n); }
  int SampleCount() const { return m_Samples.Count(); }
  // The newest values in sample order, with the rise and fall counters.
  SampleRecord GetCurrentSample();
  // The read image as it stood after the last readings read.
  RegisterImage CopyPrevImage();
  // The record of the connected meter; false before any connect.
  bool CopyCalibRecord(DeviceCalibRecord* out);
  void SetCalibPointsAllowed(int upperAllowed, int lowerAllowed);

  // Readings and calibration state both threads touch.
  std::atomic<int> m_KalibrPoint{KalibrPoint::kLower};
  std::atomic<int> m_KalibrStep{KalibrStep::kStart};
  std::atomic<int> m_RefChannel{0};  // 0 to 3: the reference flow calibration uses
  std::atomic<int> m_StableCount{0};
  std::atomic<int> m_bAcceptPoint{0};  // set by the calibration page to end a point's collection

 protected:
  bool IsStopping() const { return m_bStopWorker.load(); }
  // The read image of the connected meter, written only by the worker.
  BYTE* ReadImage();
  ProcessArgs m_Run;  // arguments of the running process

  CTransmitChanel m_TransmitChanel;
  CModbusProtocol m_ModbusProtocol;
  CWindowServices* m_pWnd = nullptr;
  // Auto-reset; the pulse counter is given its address so that one interrupt stops whichever
  // device waits first.
  CEvent m_hInterruptEvent{false};
  // What the worker read, guarded for the window's copies.
  std::mutex m_DataLock;
  DeviceData m_DeviceData;
  std::vector<WORD> m_HighRegisters;  // registers from 1002 up

 private:
  void ThreadProc();
  bool TakeNextProcess();
  void RunTakenProcess();
  // On the worker, as a connect begins.
  void ApplyChannels(const ConnectionChannels& channels);
  void SetProcessText(const std::string& text);
  void SetLinkText(const std::string& text);
  void SetAuxText(const std::string& text);
  void SetDeviceLabel(const std::string& text);
  void ShowResultTexts(int r);
  void StoreRegisters(BYTE* image, int firstReg, int count, const BYTE* hostOrder);
  BOOL ReadRegisters(BYTE* image, int firstReg, int count, BYTE function);
  BOOL ReadRecord(WORD file, WORD record, WORD registers, BYTE* dst);
  // A record of a device file, with its line in the log.
  BOOL ReadFileRecord(WORD file, WORD record, BYTE* dst);
  BOOL FailConnect();
  BOOL RaiseAccessLevel(int required);
  BOOL AuthorizeByPassword();
  BOOL AskContact();
  void ReportMissingLevel(int required);
  void ReportMissingDescriptor(int number);
  BOOL WriteBlockOf(int number, int* first, int* count);
  BOOL VerifyReadBack(const EditValues& values, int number);
  static void StampTime(BYTE* image);
  std::string FormatTrafficLine(const BYTE* data, int len, bool transmit);
  void PrepareTrafficMasks();
  void EndTrafficMasks();
  void WipeRequestBuffers();
  void WriteDeviceLog(const std::string& line);
  // Holds the device log's lines until the end of the caller's scope: the lines of an exchange,
  // and the one that leads to it, reach the file in one write when the exchange ends.
  CLogBatch BatchLog();
  CTextFile* ErrorFile();
  CCritSection* ErrorLock();
  bool WindowUp();

  std::atomic<int> m_Mode{0};
  BYTE m_NetAddress = 1;
  std::string m_LogDir;
  CLogFile m_Log;

  // The password entered in this connection; wiped, not only emptied, when cleared.
  std::string m_Password;
  std::mutex m_PasswordMutex;
  // Traffic of a request that carries or returns the authorization field is masked.
  bool m_bPasswordInFlight = false;
  bool m_bMaskTransmit = false;
  bool m_bMaskReceive = false;
  std::vector<bool> m_TxMask;  // wire positions of the request's password bytes
  size_t m_TxOffset = 0;

  std::mutex m_QueueLock;
  std::deque<ProcessItem> m_ProcessQueue;
  PageHandle m_pProcessPage = nullptr;
  ProcessItem m_Taken;
  std::function<void(int processType)> m_ProcessTakenHook;  // guarded by m_QueueLock
  CEvent m_StopEvent{true};
  std::atomic<bool> m_bStopWorker{false};
  std::atomic<bool> m_bWorkerRunning{false};
  std::thread m_WorkerThread;
  std::mutex m_WorkerDoneMutex;
  std::condition_variable m_WorkerDone;

  std::unique_ptr<CKeyAccess> m_pKeys;

  // ---- readings and calibration ----
  // Between two reads of the access level while the "Доступ" contact is open: the operator needs
  // seconds to close it, and the meter need not be asked more often.
  static constexpr int kContactPauseMs = 250;
  TunesSnapshot Tunes();
  BOOL ReadMeterReadings(DeviceData* dev);
  void MakeSample(BOOL deviceOk, BOOL refOk, int point, const TunesSnapshot& tunes);
  // Waits until ms have passed since *t0, then moves *t0 on; FALSE on an interrupt or the stop.
  // The interrupt is looked at once even when the time has already passed.
  BOOL WaitUntilElapsed(std::uint64_t* t0, int ms);
  BOOL Pause(int ms);
  BOOL WaitForContact();
  BOOL CalibratePoint(DeviceData* dev, int point, bool autoMode);
  BOOL WriteCalibrationPoint(int point);
  void UseConstReferenceFlows(int point);
  // The newest samples a calibration averages, copied into m_pWorkSamples; their count.
  int TakeCalibrationSamples(CSampleRing* history);
  BOOL RefuseCalibration(const char* text);
  float ReadImageFloat(int reg);

  CFrequencymeter m_Frequencymeter;
  std::unique_ptr<CPollClock> m_pClock = gMakeSteadyPollClock();
  CSampleRing m_Samples;
  // The worker's copy of the newest samples for the stability check and the averages.
  std::unique_ptr<SampleHistory> m_pWorkSamples = std::make_unique<SampleHistory>();
  // Guards the sampler's values and the image copy the window reads.
  std::mutex m_ReadingsLock;
  CReadingsSampler m_Sampler;
  SampleRecord m_Sample;
  RegisterImage m_PrevImage;
  std::mutex m_CalibLock;
  CCalibRecords m_CalibRecords;
  DeviceCalibRecord* m_pCalib = nullptr;

  std::shared_ptr<const DeviceFileBuffer> m_pFileBuffer;
  std::vector<ArchiveRecord> m_Archive;
  std::string m_DeviceLabel;
};
