/*
 * Plays the program around the link: its overrides return fixed or test-set values, append what
 * they are told to public lists, or pass a send on to m_OnSend. The lists are not emptied here, so
 * a test that counts entries over several steps clears them itself.
 */
#pragma once

// An owner that remembers what the link told it (log lines, boxes, device exceptions) and answers
// the settings a test gives it. Sending is a hook, so a test can script the line behind it.

#include <functional>
#include <string>
#include <vector>

#include "common/types.h"
#include "link/heat_meter.h"

struct RecordedBox {
  std::string text;
  std::string caption;
  UINT type;
};

// Both values are kept as the link passed them, so a test can check whether the link took this
// error as the first one.
struct RecordedDeviceError {
  BYTE code;
  BOOL first;
};

class CRecordingOwner : public CHeatMeter {
 public:
  std::vector<std::string> m_Logs;
  std::vector<RecordedBox> m_Boxes;
  std::vector<RecordedDeviceError> m_DeviceErrors;
  // Read again at each call, so a test may change the framing or the address between two requests.
  int m_Protocol = 0;
  BYTE m_NetAddress = 1;
  std::function<int(BYTE attempts, WORD timeoutS)> m_OnSend;

  std::string GetPhoneNumber() override { return {}; }
  std::string GetModemInitString() override { return {}; }
  void* GetWnd() override { return nullptr; }
  // Without a hook the result is 0, the same value the register model's owner returns for a send
  // that failed.
  int SendQueryTo(BYTE attempts, WORD timeoutS, int, int) override {
    return m_OnSend ? m_OnSend(attempts, timeoutS) : 0;
  }
  int GetDialTimeout() override { return 120; }
  int GetToneDial() override { return 1; }
  int GetModemType() override { return 0; }
  int IsWndInitialized() override { return 1; }
  int GetBaudRate() override { return 115200; }
  int GetByteSize() override { return 8; }
  int GetReserved2() override { return 0; }
  int GetReserved1() override { return 0; }
  int IsModemConnected() override { return 0; }
  int GetChannelKind() override { return 0; }
  int GetProtocol() override { return m_Protocol; }
  BOOL CheckInterrupt() override { return FALSE; }
  int GetInterruptType() override { return 0; }
  int MyOnCharsRecieved(BYTE*, int) override { return 0; }
  int MyOnCharsTransmitted(BYTE*, int) override { return 0; }
  void AddLog(std::string text) override { m_Logs.push_back(std::move(text)); }
  // Answers at once with IDOK, so a box cannot hold up a test.
  int ShowMessage(std::string text, std::string caption, UINT type) override {
    m_Boxes.push_back({std::move(text), std::move(caption), type});
    return IDOK;
  }
  CCommPortClass* GetCommPort() override { return nullptr; }
  int OnDeviceError(BYTE code, BOOL first) override {
    m_DeviceErrors.push_back({code, first});
    return 0;
  }
  BYTE GetNetAddress() override { return m_NetAddress; }

  virtual ~CRecordingOwner() = default;
};
