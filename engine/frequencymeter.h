#pragma once

// The network pulse counter that measures up to four reference meters for calibration and the
// readings graphs. It is a second owner of a link beside the flow meter, with its own channel in
// the pulse-counter framing and its own log, and it is driven from the flow meter's worker: it
// has no thread of its own.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "common/log_file.h"
#include "common/types.h"
#include "engine/counter_block.h"
#include "engine/window_services.h"
#include "link/heat_meter.h"
#include "link/transmit_chanel.h"

class CEvent;

// What each request is judged for.
enum CounterRequestKind {
  kCounterRequestPermission = 0,
  kCounterRequestVersion = 1,
  kCounterRequestRead = 2,
  kCounterRequestMaskSet = 4,
  kCounterRequestNoCheck = 5,
};

constexpr int kReferenceMeters = 4;
constexpr int kCounterInputs = 16;
constexpr int kCounterBlocks = kReferenceMeters * kCounterInputs;
constexpr BYTE kCounterNetAddress = 128;
// A counter answer: 0xFD, 0x00, sequence, byte 3, pulse count (4), clock count (4), sum, 0xFE.
constexpr WORD kCounterAnswerLen = 14;

class CFrequencymeter : public CHeatMeter {
 public:
  CFrequencymeter();
  virtual ~CFrequencymeter() = default;
  CFrequencymeter(const CFrequencymeter&) = delete;
  CFrequencymeter& operator=(const CFrequencymeter&) = delete;

  // The owner operations.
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

  // Set by the flow meter object when it starts: the main window's services, the flow meter
  // itself (whose interrupt type the counter reports) and its interrupt event, which stops
  // whichever device waits first.
  void SetOwners(CWindowServices* wnd, CHeatMeter* meter, CEvent* interruptEvent);
  // The log "FreqLog.log" in dir, created anew.
  void SetLogPath(const std::string& dir);
  int SetMode(int mode);

  BOOL Connect();
  BOOL ReadAllCounters();
  BOOL Disconnect();
  // The window thread must not close a socket that the worker may be using: it only asks, and the
  // worker carries the disconnect out before its next exchange with the counter.
  void RequestDisconnect();
  // On the worker: TRUE when a requested disconnect was carried out.
  BOOL HandleDisconnectRequest();
  BOOL CheckChanel(BOOL force);

  BOOL EnableRS232();
  BOOL ReadVersion();
  BOOL ReadCounter();
  BOOL ResetCounter();
  BOOL SetMask(BYTE flag, BYTE n, WORD value);

  BOOL Execute();
  BOOL CheckAck();
  BOOL ProcessAnswer();
  void ClearData();

  // Reference flow i of a sample: the flow of meter i's block on its counter, 0 for a meter
  // without a counter.
  double GetReferenceFlow(int meter) const;
  const CounterBlock* GetBlock(int meter, int counter) const;
  BOOL IsConnected() const { return m_bConnected.load() ? TRUE : FALSE; }
  // -1 for a meter without a counter.
  int GetCounterNo(int meter) const { return meter >= 0 && meter < kReferenceMeters ? m_CounterNo[meter] : -1; }
  BYTE GetVersion() const { return m_Version; }
  CTransmitChanel* GetTransmitChanel() { return &m_TransmitChanel; }
  void SetNetAddress(BYTE address) { m_NetAddress = address; }

 private:
  BOOL BuildAndExecute(BYTE command, const BYTE* data, int dataLen, int kind, BYTE noDataCommand,
                       const std::string& logLine);
  bool HasWindow();
  CTextFile* ErrorFile();
  CCritSection* ErrorLock();
  // Holds the counter log's lines until the end of the caller's scope, as the meter's are held:
  // a request's lines reach the file in one write when it ends.
  CLogBatch BatchLog();
  BOOL PointSocketAtMeter(int meter);
  TunesSnapshot Tunes();
  std::string FormatTrafficLine(const BYTE* data, int len, bool transmit);
  int TakeCounterReading();

  CTransmitChanel m_TransmitChanel;
  // Switches of SetMode, switched on the window thread while the worker reads them.
  std::atomic<int> m_Mode{0};
  std::atomic<int> m_bLogToFile{0};
  std::atomic<int> m_bLogToMonitor{0};
  std::atomic<int> m_bMessages{0};
  std::atomic<int> m_bLamps{0};
  std::atomic<int> m_bPageRefresh{0};
  CLogFile m_Log;
  std::string m_LogDir;
  CWindowServices* m_pWnd = nullptr;
  CHeatMeter* m_pMeter = nullptr;
  CEvent* m_phInterruptEvent = nullptr;
  BYTE m_NetAddress = kCounterNetAddress;
  DWORD m_PermissionCode = kDefaultCounterPermissionCode;
  int m_RequestKind = 0;
  BYTE m_bNoDataCommand = 0;
  std::atomic<BYTE> m_bConnected{0};
  std::atomic<bool> m_bDisconnectRequested{false};
  // Keeps a disconnect request and the end of a connect apart.
  std::mutex m_StateLock;
  BYTE m_Answer[MAX_FRAME];
  BYTE m_Request[MAX_FRAME];
  WORD m_RequestLen = 0;
  WORD m_AnswerLen = 0;
  BYTE m_Version = 0;
  int m_CounterNo[kReferenceMeters] = {0, -1, -1, -1};
  int m_CurCounter = 0;
  int m_CurMeter = 0;
  // The settings of the exchange in hand, taken once per connect or poll.
  TunesSnapshot m_Tunes;
  // Index meter x 16 + counter; allocated once, a reading allocates nothing.
  std::unique_ptr<CounterBlock> m_Blocks[kCounterBlocks];
};
