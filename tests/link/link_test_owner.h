/*
 * Lets link code run in tests without a window or a real device. Given a channel, the object
 * registers itself as its owner, and the link then calls the overrides below. The getters read the
 * channel's fields at each call, so a test may change a setting until it is asked for; without a
 * channel they return fixed defaults or members the test can set. The callbacks append copies to
 * public vectors, which tests search, join or clear. These vectors have no lock, so another thread
 * should use only Interrupt.
 */
#pragma once

// An owner for the tests of the link and of the engine's devices: it answers the settings from the
// channel it is bound to, as the device objects do (or those a test gives it), records every log
// line, box, device exception and piece of traffic, and has an interrupt that another thread can
// raise, readable on a descriptor like the engine's. Sending is a hook, so a test can script the
// line behind it.

#include <functional>
#include <string>
#include <vector>

#include "common/event.h"
#include "common/types.h"
#include "link/heat_meter.h"
#include "link/transmit_chanel.h"
#include "link_enums_print.h"

struct LinkBox {
  std::string text;
  std::string caption;
  UINT type;
};

struct LinkDeviceError {
  BYTE code;
  BOOL first;
};

class CLinkTestOwner : public CHeatMeter {
 public:
  // The channel is optional: the map file tests use the owner alone and set it on the CMapFile
  // themselves.
  explicit CLinkTestOwner(CTransmitChanel* channel = nullptr) : m_pChannel(channel) {
    if (channel) channel->SetOwner(this);
  }
  virtual ~CLinkTestOwner() = default;

  std::vector<std::string> m_Logs;
  std::vector<LinkBox> m_Boxes;
  // Each callback adds one piece, so the vector's size counts the calls; AllReceived joins the
  // pieces when only the bytes matter.
  std::vector<std::vector<BYTE>> m_Received;
  std::vector<std::vector<BYTE>> m_Transmitted;
  std::vector<LinkDeviceError> m_DeviceErrors;
  CEvent m_Interrupt;
  // When false, GetInterruptFd gives -1 while CheckInterrupt goes on working, so a test can have
  // an interrupt that is seen only by polling.
  bool m_bInterruptFd = true;
  int m_InterruptType = 0;
  FrameProtocol m_Protocol = FrameProtocol::kModbusRtu;  // without a channel
  BYTE m_NetAddress = 1;
  void* m_Wnd = nullptr;
  // Without a hook nothing answers: -1, stopped.
  std::function<int(BYTE attempts, WORD timeoutS)> m_OnSend;

  void Interrupt() { m_Interrupt.Set(); }
  // Matches a whole line, while LoggedPart finds text anywhere inside one.
  bool Logged(const std::string& text) const {
    for (const auto& l : m_Logs)
      if (l == text) return true;
    return false;
  }
  bool LoggedPart(const std::string& part) const {
    for (const auto& l : m_Logs)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }
  bool Shown(const std::string& text) const {
    for (const auto& b : m_Boxes)
      if (b.text == text) return true;
    return false;
  }
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& b : m_Boxes) texts.push_back(b.text);
    return texts;
  }
  std::vector<BYTE> AllReceived() const {
    std::vector<BYTE> all;
    for (const auto& piece : m_Received) all.insert(all.end(), piece.begin(), piece.end());
    return all;
  }
  std::vector<BYTE> AllTransmitted() const {
    std::vector<BYTE> all;
    for (const auto& piece : m_Transmitted) all.insert(all.end(), piece.begin(), piece.end());
    return all;
  }
  // Built from the byte range, so zero bytes stay in the text and do not end it.
  std::string TransmittedText() const {
    const auto all = AllTransmitted();
    return std::string(all.begin(), all.end());
  }

  std::string GetPhoneNumber() override { return m_pChannel ? m_pChannel->m_Phone : ""; }
  std::string GetModemInitString() override { return m_pChannel ? m_pChannel->m_InitString : ""; }
  void* GetWnd() override { return m_Wnd; }
  // The hook gets only the attempts and the time-out; the last two arguments are dropped.
  int SendQueryTo(BYTE attempts, WORD timeoutS, int, int) override {
    return m_OnSend ? m_OnSend(attempts, timeoutS) : -1;
  }
  int GetDialTimeout() override { return m_pChannel ? m_pChannel->m_DialTimeout : 120; }
  int GetToneDial() override { return m_pChannel ? m_pChannel->m_bToneDial : 1; }
  int GetModemType() override { return m_pChannel ? m_pChannel->m_ModemType : 0; }
  int IsWndInitialized() override { return 1; }
  int GetBaudRate() override { return m_pChannel ? m_pChannel->m_BaudRate : 115200; }
  int GetByteSize() override { return m_pChannel ? m_pChannel->m_ByteSize : 8; }
  int GetReserved2() override { return 0; }
  int GetReserved1() override { return 0; }
  int IsModemConnected() override { return m_pChannel ? m_pChannel->m_bModemConnected : 0; }
  ChannelKind GetChannelKind() override { return m_pChannel ? m_pChannel->m_Kind : ChannelKind::kDirect; }
  FrameProtocol GetProtocol() override { return m_pChannel ? m_pChannel->m_Protocol : m_Protocol; }
  // A wait of 0 makes this a poll that returns at once.
  BOOL CheckInterrupt() override { return m_Interrupt.Wait(0); }
  int GetInterruptType() override { return m_InterruptType; }
  // Copies the bytes, as the buffer belongs to the caller and may be used again after the return.
  int MyOnCharsRecieved(BYTE* data, int len) override {
    m_Received.emplace_back(data, data + len);
    return 0;
  }
  int MyOnCharsTransmitted(BYTE* data, int len) override {
    m_Transmitted.emplace_back(data, data + len);
    return 0;
  }
  void AddLog(std::string text) override { m_Logs.push_back(std::move(text)); }
  // Answers IDOK at once, so a box never holds up a test.
  int ShowMessage(std::string text, std::string caption, UINT type) override {
    m_Boxes.push_back({std::move(text), std::move(caption), type});
    return IDOK;
  }
  // Points into the bound channel, so it is valid only as long as that channel lives; null without
  // one.
  CCommPortClass* GetCommPort() override { return m_pChannel ? &m_pChannel->m_CommPort : nullptr; }
  int OnDeviceError(BYTE code, BOOL first) override {
    m_DeviceErrors.push_back({code, first});
    return 0;
  }
  BYTE GetNetAddress() override { return m_NetAddress; }
  int GetInterruptFd() override { return m_bInterruptFd ? m_Interrupt.Fd() : -1; }

 private:
  // Not owned and never deleted here. It is set only by the constructor, and null selects the
  // defaults in the getters.
  CTransmitChanel* m_pChannel;
};
