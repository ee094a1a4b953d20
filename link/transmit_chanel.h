#pragma once

// One transport channel to one instrument: its settings, its three sub-channels (serial port,
// socket, shared-memory channel) and the operations that open and close the link, write one
// framed request and read back one whole, checked answer. Every operation runs on the caller's
// thread and blocks until it ends; the channel reports only through its owner.

#include <string>

#include "common/types.h"
#include "link/channel_kind.h"
#include "link/comm_port_class.h"
#include "link/frame_protocols.h"
#include "link/map_file.h"
#include "link/socket_class.h"
#include "link/transport_result.h"

class CHeatMeter;

// What a connection chooses of a channel: its kind and framing, where it leads and how long and
// how often a request is tried. The modem's type, initialisation string, dialling mode and dial
// time-out are the channel's own and stay as they are.
struct ChannelSettings {
  ChannelKind kind = ChannelKind::kDirect;
  FrameProtocol protocol = FrameProtocol::kModbusRtu;
  int bTcp = 0;
  std::string ipAddress;
  std::string phone;
  int port = 0;
  int comPort = 0;
  int baudRate = 0;
  int reserved1 = 0;
  int reserved2 = 0;
  WORD answerTimeout = 3;
  BYTE attempts = 5;
  int byteSize = 0;
  int parity = 0;
  int stopBits = 0;
  int mapNumber = 0;  // the shared-memory channel's subscriber number
};

class CTransmitChanel {
 public:
  CTransmitChanel() = default;
  // Closes what is still open without a word to the owner, which may be half torn down by now;
  // an owner that wants a modem hung up calls Disconnect first.
  virtual ~CTransmitChanel();
  CTransmitChanel(const CTransmitChanel&) = delete;
  CTransmitChanel& operator=(const CTransmitChanel&) = delete;

  int SetOwner(CHeatMeter* owner);
  void ApplySettings(const ChannelSettings& s);
  BOOL Connect();
  int Disconnect();
  BOOL PrepareBufferByProtocol(const BYTE* frame, WORD n);
  TransportResult WriteData(const BYTE* frame, WORD n);
  TransportResult ReadData(BYTE* dst, WORD room, WORD* len, DWORD ms);
  BOOL CheckReconnectTcp();
  TransportResult PurgeInput();

  ChannelKind m_Kind = ChannelKind::kDirect;
  int m_bTcp = 0;
  FrameProtocol m_Protocol = FrameProtocol::kModbusRtu;
  std::string m_IpAddress;
  std::string m_InitString;
  std::string m_Phone;
  int m_Port = 0;
  int m_ComPort = 1;
  int m_BaudRate = 115200;
  int m_bToneDial = 1;
  int m_Reserved1 = 0;
  int m_Reserved2 = 0;
  int m_DialTimeout = 120;
  WORD m_AnswerTimeout = 3;
  BYTE m_Attempts = 5;
  int m_ByteSize = 0;
  int m_Parity = 0;
  int m_StopBits = 0;
  int m_ModemType = 0;
  int m_PppMarkers = PppMarkers::kBoth;
  int m_bModemConnected = 0;
  CHeatMeter* m_pOwner = nullptr;
  CCommPortClass m_CommPort;
  CMapFile m_MapFile;
  CSocketClass m_Socket;
  WORD m_TransactionId = 0;
  BYTE m_InBuf[MAX_FRAME] = {};
  WORD m_InLen = 0;
  BYTE m_OutBuf[MAX_FRAME] = {};
  WORD m_OutLen = 0;
  BYTE m_Sequence = 0;

 private:
  BOOL ConnectSerial();
  BOOL ConnectModem();
  TransportResult SubRead(DWORD ms);
  bool KnownKind() const;
  TransportResult SettleOwedAnswers(bool sentAgain);
  TransportResult AwaitOwedAnswers(int count);
  bool AnswerArriving() const;
  TransportResult DiscardFor(DWORD ms);
  DWORD LateAnswerWaitMs() const;
  void DiscardWaitingInput();

  // Requests sent whose answers have not been read, all of them the request in m_OutBuf (it was
  // sent again): such an answer may still come, the last one due by m_AnswerDueMs (the tick
  // count) after a read that waited m_AnswerWaitMs.
  int m_OwedAnswers = 0;
  DWORD m_AnswerDueMs = 0;
  DWORD m_AnswerWaitMs = 0;
};
