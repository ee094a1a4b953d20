#pragma once

// The instrument behind a transport channel, as every class of the link sees it: the link asks
// its owner for settings and reports traffic, log lines, boxes and device exceptions only through
// these operations, in this order. The flow meter and the pulse counter implement it. It lives
// with the link because the link calls it; the engine, which implements it, depends on the link.

#include <string>

#include "common/types.h"
#include "link/channel_kind.h"
#include "link/frame_protocols.h"

class CCommPortClass;

class CHeatMeter {
 public:
  virtual std::string GetPhoneNumber() = 0;
  virtual std::string GetModemInitString() = 0;
  // The owner's main window, opaque to the link, which does not use it: the shared-memory
  // channel's subscriber key is a value of its own, unique to this process and channel.
  virtual void* GetWnd() = 0;
  // Sends the prepared request and reads one checked answer: 1 answered, 0 no valid answer after
  // every attempt, -1 stopped or failed without a further attempt.
  virtual int SendQueryTo(BYTE attempts, WORD timeoutS, int a3, int a4) = 0;
  virtual int GetDialTimeout() = 0;
  virtual int GetToneDial() = 0;
  virtual int GetModemType() = 0;
  virtual int IsWndInitialized() = 0;
  virtual int GetBaudRate() = 0;
  virtual int GetByteSize() = 0;
  virtual int GetReserved2() = 0;
  virtual int GetReserved1() = 0;
  virtual int IsModemConnected() = 0;
  virtual ChannelKind GetChannelKind() = 0;
  virtual FrameProtocol GetProtocol() = 0;
  // TRUE when the user asked to stop; the request is consumed by the call.
  virtual BOOL CheckInterrupt() = 0;
  virtual int GetInterruptType() = 0;
  virtual int MyOnCharsRecieved(BYTE* data, int len) = 0;
  virtual int MyOnCharsTransmitted(BYTE* data, int len) = 0;
  // One log line; the owner appends CR LF.
  virtual void AddLog(std::string text) = 0;
  // A box shown on the window thread; its answer, or 0 when the owner shows none.
  virtual int ShowMessage(std::string text, std::string caption, UINT type) = 0;
  virtual CCommPortClass* GetCommPort() = 0;
  // An exception answer of the device; first is TRUE only for the first code that is not quiet
  // since the device-error indicator was last cleared.
  virtual int OnDeviceError(BYTE code, BOOL first) = 0;
  virtual BYTE GetNetAddress() = 0;

  // Not one of the owner operations above: a descriptor that becomes readable when the user asks
  // to stop, so that the link can wait on the line and on the interrupt together in one poll().
  // -1 when the owner has none; the link then checks CheckInterrupt between short waits.
  virtual int GetInterruptFd() { return -1; }
  // Nor this: the link closed its connection because of a failure (an exchange or a reconnect
  // that went wrong). Told before the failure is shown, so that the owner can show its link down
  // under the box rather than after it.
  virtual void OnConnectionLost() {}

 protected:
  ~CHeatMeter() = default;
};
