#pragma once

// The serial port of a transport channel (direct and modem links), on termios. COM port n is the
// device file that the COM-port map names; it is opened exclusively, read with poll() on the line
// and the owner's interrupt together, and the line's read time-outs are the first-byte wait of
// the caller and the inter-character gap of the time-out settings.

#include <cstddef>
#include <functional>

#include "common/types.h"
#include "link/transport_result.h"

class CHeatMeter;

// Purge flags and line functions, with the numbers the rest of the program passes.
constexpr DWORD PURGE_TXABORT = 0x0001;
constexpr DWORD PURGE_RXABORT = 0x0002;
constexpr DWORD PURGE_TXCLEAR = 0x0004;
constexpr DWORD PURGE_RXCLEAR = 0x0008;
constexpr DWORD SETRTS = 3;
constexpr DWORD CLRRTS = 4;
constexpr DWORD SETDTR = 5;
constexpr DWORD CLRDTR = 6;

// Stop-bit and parity codes of the connection record.
constexpr int ONESTOPBIT = 0;
constexpr int ONE5STOPBITS = 1;
constexpr int TWOSTOPBITS = 2;
constexpr int NOPARITY = 0;
constexpr int ODDPARITY = 1;
constexpr int EVENPARITY = 2;
constexpr int MARKPARITY = 3;
constexpr int SPACEPARITY = 4;

// Size of the area in which one modem answer is collected.
constexpr int kModemAnswerArea = 2148;

struct CommDcbCache {
  int m_BaudRate = -1;
  int m_ByteSize = -1;
  int m_StopBits = -1;
  int m_Parity = -1;
};

struct CommTimeoutCache {
  long m_ReadInterval = -1;
  long m_ReadMultiplier = -1;
  long m_ReadConstant = -1;
  long m_WriteMultiplier = -1;
  long m_WriteConstant = -1;
};

class CCommPortClass {
 public:
  CCommPortClass() = default;
  virtual ~CCommPortClass();
  CCommPortClass(const CCommPortClass&) = delete;
  CCommPortClass& operator=(const CCommPortClass&) = delete;

  TransportResult Open(int n);
  TransportResult Close();
  BOOL IsOpen() const { return m_hComm >= 0 ? TRUE : FALSE; }
  TransportResult SetCommParams(int baud, int byteSize, int stopBits, int parity);
  TransportResult SetTimeouts(DWORD readInterval, DWORD readMultiplier, DWORD readConstant,
                              DWORD writeMultiplier, DWORD writeConstant);
  TransportResult ApplyTimeouts();
  TransportResult Purge(DWORD flags);
  TransportResult EscapeFunction(DWORD function);
  TransportResult ClearError();
  TransportResult WriteData(const BYTE* data, WORD len);
  // Tells, from the number of bytes a read has put into its buffer so far, whether they complete
  // the answer: the read then ends at once instead of after the inter-character gap.
  using AnswerEnd = std::function<bool(WORD got)>;
  TransportResult ReadData(BYTE* buf, WORD room, WORD* count, DWORD ms, const AnswerEnd& ends = {});
  // Reads and throws away what has already arrived, without waiting; the owner sees the bytes as
  // any bytes received.
  TransportResult DiscardInput();
  // Whether bytes have arrived that no read has taken yet; nothing is read.
  bool InputWaiting() const;
  // 0 expected text found, 1 time-out, 3 interrupted, 4 another complete answer or a failure,
  // 5 the modem answered ERROR. The answer text goes to out, cut to outSize - 1 characters.
  TransportResult ReadModemAnswer(const char* echo, const char* expect1, const char* expect2,
                                  DWORD ms, char* out, std::size_t outSize);
  static int FindString(const BYTE* data, int count, const char* text);

  CHeatMeter* m_pOwner = nullptr;
  int m_bModemMode = 0;
  int m_hComm = -1;
  CommDcbCache m_DcbCache;
  CommTimeoutCache m_TimeoutCache;

 private:
  void ResetCaches();
  // The descriptor, or -1 with the system's reason in *error.
  int OpenDevice(int n, int* error);
  // Runs a line call under the retry rule: an interrupted call is retried once after clearing
  // the line's error state; any other failure is reported with the system text.
  template <class Call>
  TransportResult RunLineCall(Call call);
  TransportResult ApplyLine(int baud, int byteSize, int stopBits, int parity);
  TransportResult ReportErrno(int code);
  int ReadBurst(BYTE* buf, WORD room, const AnswerEnd& ends);
};

// The device of port n can be opened; it is closed again at once.
BOOL gIsComPortPresent(int n);
