/*
 * Drives a serial port through termios behind an interface of Win32-like calls. Opening takes an
 * exclusive hold on the device, and line settings and time-outs are cached so that repeating them
 * costs nothing. The descriptor is non-blocking: reads and writes take what the driver gives and
 * wait in between through gWaitLine, which also lets the owner stop them. Reading is layered, with
 * bursts bounded by a silent gap, a timed read that returns one burst, and a modem dialogue that
 * gathers bursts until an answer is complete. Failures come back as TransportResult, mostly after
 * a report to the owner.
 */
#include "link/comm_port_class.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

#include "common/str_format.h"
#include "link/com_port_map.h"
#include "link/heat_meter.h"
#include "link/line_wait.h"
#include "link/link_report.h"
#include "link/serial_speed.h"
#include "common/system.h"

namespace {

// With the pause after each failed try, a port that cannot be opened holds the caller for about
// 2.5 seconds.
constexpr int kOpenTries = 5;
constexpr auto kOpenRetryPause = std::chrono::milliseconds(500);
// Inter-character gap that ends a read: a modem's answers come slower than a meter's frames.
constexpr DWORD kGapModemMs = 50;
constexpr DWORD kGapDirectMs = 5;
// Writes have no time-out of their own; this only keeps a line that never drains from holding
// the worker for good.
constexpr DWORD kWriteStallMs = 30000;
// What is thrown away before a request is read in pieces of this size.
constexpr int kDiscardChunk = 256;

constexpr const char* kTextOpening = "Попытка открытия СОМ%d!";
constexpr const char* kTextOpened = "Успешно!";
constexpr const char* kTextNotReady =
    "Последовательный порт не готов!Возможно, он занят другим приложением!";
constexpr const char* kTextClosing = "Закрытие СОМ-порта!";
// The code put into this text and the next is an errno value, although the wording names Win32
// functions.
constexpr const char* kTextWriteFailed = "Ошибка выполнения WriteFile (код %d)!";
constexpr const char* kTextReadFailed = "Ошибка выполнения ReadFile (код %d)!";
constexpr const char* kTextReadOverflow = "Переполнение буфера в CCommPortClass::ReadData!";

struct SpeedCode {
  int baud;
  speed_t code;
};

// Speeds that termios has a constant for. A speed missing here is not refused: ApplyLine sets it
// through gSetCustomLineSpeed.
constexpr SpeedCode kSpeedCodes[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// Leaves *code untouched when the speed is not in the table. ApplyLine relies on this to keep its
// starting value.
bool findSpeedCode(int baud, speed_t* code) {
  for (const auto& s : kSpeedCodes) {
    if (s.baud == baud) {
      *code = s.code;
      return true;
    }
  }
  return false;
}

bool sizeFlag(int byteSize, tcflag_t* flag) {
  switch (byteSize) {
    case 5: *flag = CS5; return true;
    case 6: *flag = CS6; return true;
    case 7: *flag = CS7; return true;
    case 8: *flag = CS8; return true;
    default: return false;
  }
}

// termios has no 1.5 stop bits; two is the nearest a UART can do.
bool stopFlag(int stopBits, tcflag_t* flag) {
  if (stopBits == ONESTOPBIT) *flag = 0;
  else if (stopBits == ONE5STOPBITS || stopBits == TWOSTOPBITS) *flag = CSTOPB;
  else return false;
  return true;
}

// The table is indexed by the parity constant in the order none, odd, even, mark, space, so the
// range check must come before the lookup. CMSPAR turns odd into mark and even into space.
bool parityFlags(int parity, tcflag_t* flags) {
  constexpr tcflag_t table[] = {0, PARENB | PARODD, PARENB, PARENB | CMSPAR | PARODD,
                                PARENB | CMSPAR};
  if (parity < NOPARITY || parity > SPACEPARITY) return false;
  *flags = table[parity];
  return true;
}

// A pseudo-terminal or an adapter without modem lines refuses these; that is not an error.
bool lineHasNoModemControl(int code) {
  return code == ENOTTY || code == EINVAL || code == ENOSYS || code == EOPNOTSUPP;
}

}  // namespace

// Does not go through Close, so nothing is logged to the owner during destruction. Exclusive mode
// belongs to the terminal and not to the descriptor, so it is lifted explicitly; closing releases
// the lock.
CCommPortClass::~CCommPortClass() {
  if (m_hComm >= 0) {
    ioctl(m_hComm, TIOCNXCL);
    close(m_hComm);
  }
}

// The caches describe one open device. Without this, settings made on the previous device could be
// taken as already applied to the next.
void CCommPortClass::ResetCaches() {
  m_DcbCache = CommDcbCache{};
  m_TimeoutCache = CommTimeoutCache{};
}

// The code comes in as an argument because calls made while reporting may change errno. The fixed
// result lets callers return this call directly.
TransportResult CCommPortClass::ReportErrno(int code) {
  gLinkReport(m_pOwner, gGetSystemErrorText(code));
  return kTrError;
}

// For system calls that return 0 on success. An interrupted call is repeated once; a second
// interruption is reported like any other failure.
template <class Call>
TransportResult CCommPortClass::RunLineCall(Call call) {
  if (call() == 0) return kTrDone;
  if (errno == EINTR) {
    ClearError();
    if (call() == 0) return kTrDone;
  }
  return ReportErrno(errno);
}

int CCommPortClass::OpenDevice(int n, int* error) {
  const std::string path = gComPortPath(n);
  // O_NONBLOCK keeps open from waiting for a carrier and makes a full output queue show as EAGAIN,
  // on which WriteData depends. O_NOCTTY keeps the port from becoming the controlling terminal of
  // the process.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  // TIOCEXCL keeps other programs out (it does not bind a privileged user); the lock also keeps
  // out a second opening by ourselves or by a privileged program that honours it.
  if (flock(fd, LOCK_EX | LOCK_NB) < 0 || ioctl(fd, TIOCEXCL) < 0) {
    // A device that does not support the lock or TIOCEXCL is used without it; with any other error
    // the descriptor is closed before the failure is returned.
    if (errno != ENOTTY && errno != EINVAL) {
      // A lock held elsewhere says "would block"; what it means is that the port is busy.
      *error = errno == EWOULDBLOCK ? EBUSY : errno;
      close(fd);
      return -1;
    }
  }
  return fd;
}

TransportResult CCommPortClass::Open(int n) {
  gLinkLog(m_pOwner, gFormat(kTextOpening, n));
  ResetCaches();
  // The old descriptor has to go first: its own lock would make a second opening of the same port
  // fail as busy.
  Close();
  int error = 0;
  for (int attempt = 0; attempt < kOpenTries; ++attempt) {
    const int fd = OpenDevice(n, &error);
    if (fd >= 0) {
      m_hComm = fd;
      gLinkLog(m_pOwner, kTextOpened);
      return kTrDone;
    }
    // The next try overwrites the error, so the message after the loop gives the reason of the
    // last one.
    std::this_thread::sleep_for(kOpenRetryPause);
  }
  // The box stays as it always was; the log and the monitor say which device and why.
  gLinkLog(m_pOwner, gComPortOpenFailureText(n, error));
  gLinkReport(m_pOwner, kTextNotReady);
  return kTrError;
}

// May be called on a port that is already closed: it then does nothing, logs nothing and still
// succeeds.
TransportResult CCommPortClass::Close() {
  if (m_hComm >= 0) {
    ioctl(m_hComm, TIOCNXCL);
    close(m_hComm);
    m_hComm = -1;
    ResetCaches();
    gLinkLog(m_pOwner, kTextClosing);
  }
  return kTrDone;
}

// Settings equal to the cached ones return at once and leave the queues alone. After a change both
// queues are emptied, so bytes received under the old settings are not read as data under the new
// ones.
TransportResult CCommPortClass::SetCommParams(int baud, int byteSize, int stopBits, int parity) {
  if (m_DcbCache.m_BaudRate == baud && m_DcbCache.m_ByteSize == byteSize &&
      m_DcbCache.m_StopBits == stopBits && m_DcbCache.m_Parity == parity)
    return kTrDone;
  m_DcbCache = {baud, byteSize, stopBits, parity};
  const TransportResult r = ApplyLine(baud, byteSize, stopBits, parity);
  if (r != kTrDone) return r;
  return Purge(PURGE_TXCLEAR | PURGE_RXCLEAR);
}

TransportResult CCommPortClass::ApplyLine(int baud, int byteSize, int stopBits, int parity) {
  if (m_hComm < 0) return ReportErrno(EBADF);
  termios tio{};
  // The current settings are read first and only the needed bits changed, so whatever else the
  // driver keeps in the structure survives.
  TransportResult r = RunLineCall([&] { return tcgetattr(m_hComm, &tio); });
  if (r != kTrDone) return r;
  tcflag_t size = 0, stop = 0, par = 0;
  // Stands in for a speed without a constant: for 31250 baud the line is first set with B38400,
  // and the real speed follows below.
  speed_t code = B38400;
  const bool standardSpeed = findSpeedCode(baud, &code);
  if (!sizeFlag(byteSize, &size) || !stopFlag(stopBits, &stop) || !parityFlags(parity, &par) ||
      baud <= 0)
    return ReportErrno(EINVAL);
  // Binary line: no character processing, no echo, no software or hardware flow control.
  tio.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  tio.c_oflag &= ~OPOST;
  tio.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  // CREAD turns the receiver on. CLOCAL makes the driver ignore the carrier line, so a cable
  // without it works and its loss does not hang up the port.
  tio.c_cflag |= size | stop | par | CREAD | CLOCAL;
  // With both at zero a read returns at once with what is there. All waiting is done by poll and
  // gWaitLine.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, code);
  cfsetospeed(&tio, code);
  r = RunLineCall([&] { return tcsetattr(m_hComm, TCSANOW, &tio); });
  if (r != kTrDone) return r;
  if (!standardSpeed) {
    r = RunLineCall([&] { return gSetCustomLineSpeed(m_hComm, baud); });
    if (r != kTrDone) return r;
  }
  r = EscapeFunction(SETDTR);
  if (r != kTrDone) return r;
  return EscapeFunction(SETRTS);
}

TransportResult CCommPortClass::SetTimeouts(DWORD readInterval, DWORD readMultiplier,
                                            DWORD readConstant, DWORD writeMultiplier,
                                            DWORD writeConstant) {
  const CommTimeoutCache wanted{readInterval, readMultiplier, readConstant, writeMultiplier,
                                writeConstant};
  if (m_TimeoutCache.m_ReadInterval == wanted.m_ReadInterval &&
      m_TimeoutCache.m_ReadMultiplier == wanted.m_ReadMultiplier &&
      m_TimeoutCache.m_ReadConstant == wanted.m_ReadConstant &&
      m_TimeoutCache.m_WriteMultiplier == wanted.m_WriteMultiplier &&
      m_TimeoutCache.m_WriteConstant == wanted.m_WriteConstant)
    return kTrDone;
  m_TimeoutCache = wanted;
  if (m_hComm < 0) return ReportErrno(EBADF);
  // The reads themselves apply the gap through poll(); the line needs no setting for it.
  return Purge(PURGE_TXCLEAR | PURGE_RXCLEAR);
}

// Runs before each write and timed read, so a change of m_bModemMode takes effect at the next one.
// Direct mode asks for an interval of 5 and a constant of 6, modem mode for 50 and 51.
TransportResult CCommPortClass::ApplyTimeouts() {
  const DWORD gap = m_bModemMode ? kGapModemMs : kGapDirectMs;
  return SetTimeouts(gap, 0, gap + 1, 0, 0);
}

// Clear and abort flags have the same effect here: the chosen kernel queues are dropped. With
// neither direction asked for, the line is not touched.
TransportResult CCommPortClass::Purge(DWORD flags) {
  const bool tx = flags & (PURGE_TXCLEAR | PURGE_TXABORT);
  const bool rx = flags & (PURGE_RXCLEAR | PURGE_RXABORT);
  if (!tx && !rx) return kTrDone;
  const int queue = tx && rx ? TCIOFLUSH : (tx ? TCOFLUSH : TCIFLUSH);
  return RunLineCall([&] { return tcflush(m_hComm, queue); });
}

TransportResult CCommPortClass::EscapeFunction(DWORD function) {
  int bits = 0;
  // TIOCMBIS raises the given lines and TIOCMBIC drops them; both leave the other modem lines as
  // they are.
  unsigned long request = TIOCMBIS;
  switch (function) {
    case SETDTR: bits = TIOCM_DTR; break;
    case CLRDTR: bits = TIOCM_DTR; request = TIOCMBIC; break;
    case SETRTS: bits = TIOCM_RTS; break;
    case CLRRTS: bits = TIOCM_RTS; request = TIOCMBIC; break;
    default: return ReportErrno(EINVAL);
  }
  return RunLineCall([&] {
    const int r = ioctl(m_hComm, request, &bits);
    return r < 0 && m_hComm >= 0 && lineHasNoModemControl(errno) ? 0 : r;
  });
}

TransportResult CCommPortClass::ClearError() {
  // termios keeps no error state that a caller must clear before the line works again.
  return kTrDone;
}

TransportResult CCommPortClass::WriteData(const BYTE* data, WORD len) {
  TransportResult r = ApplyTimeouts();
  if (r != kTrDone) return r;
  r = EscapeFunction(SETDTR);
  if (r != kTrDone) return r;
  r = EscapeFunction(SETRTS);
  if (r != kTrDone) return r;
  WORD sent = 0;
  bool retried = false;
  // The driver may take only part of the data, so the loop goes on from sent until all of it is
  // accepted.
  while (sent < len) {
    const ssize_t n = write(m_hComm, data + sent, len - sent);
    if (n > 0) {
      sent = static_cast<WORD>(sent + n);
      continue;
    }
    if (n < 0 && errno == EAGAIN) {
      // The stall limit starts anew at each wait, so a slow line that keeps draining is not cut
      // off.
      const LineWait w = gWaitLine(m_hComm, POLLOUT, m_pOwner, kWriteStallMs);
      if (w == LineWait::kStopped) return kTrStopped;
      if (w == LineWait::kReadable) continue;
      // A wait that ran out has no errno of its own; this gives the common report below a code to
      // show.
      errno = ETIMEDOUT;
    } else if (n < 0 && errno == EINTR && !retried) {
      retried = true;
      ClearError();
      continue;
    }
    const int code = errno;
    gLinkReport(m_pOwner, gFormat(kTextWriteFailed, code));
    return kTrError;
  }
  // The owner hears of the data once, after the driver has accepted all of it. Some bytes may
  // still be queued and not yet on the wire.
  if (m_pOwner) m_pOwner->MyOnCharsTransmitted(const_cast<BYTE*>(data), len);
  return kTrDone;
}

// Reads what has arrived and what follows within the inter-character gap, or up to the end of a
// complete answer. Bytes read, 0 when the line had nothing after all, -1 with errno on a failure.
int CCommPortClass::ReadBurst(BYTE* buf, WORD room, const AnswerEnd& ends) {
  const DWORD gap = m_TimeoutCache.m_ReadInterval > 0 ? static_cast<DWORD>(m_TimeoutCache.m_ReadInterval)
                                                      : kGapDirectMs;
  int got = 0;
  bool retried = false;
  while (got < room) {
    const ssize_t n = read(m_hComm, buf + got, room - got);
    if (n > 0) {
      got += static_cast<int>(n);
      // The predicate gets the number of bytes in this burst so far. When it finds the answer
      // complete, the wait for the gap is saved.
      if (ends && ends(static_cast<WORD>(got))) break;
      pollfd p{m_hComm, POLLIN, 0};
      // More input within the gap continues the burst. In direct mode 5 ms of silence ends it, and
      // so does a full buffer.
      if (got < room && poll(&p, 1, static_cast<int>(gap)) > 0) continue;
      break;
    }
    if (n < 0 && errno == EAGAIN) break;
    if (n < 0 && errno == EINTR && !retried) {
      retried = true;
      continue;
    }
    // Bytes already in hand are delivered first; a failure that lasts shows up at the next read.
    if (got > 0) break;
    // A line that reports itself readable and gives nothing has hung up.
    if (n == 0) errno = EIO;
    return -1;
  }
  return got;
}

// Returns after the first burst that brings bytes, which need not be a whole answer. *count is
// added to, not set, so a caller that gathers pieces must pass buf at its current end and room for
// what is left.
TransportResult CCommPortClass::ReadData(BYTE* buf, WORD room, WORD* count, DWORD ms,
                                         const AnswerEnd& ends) {
  const DWORD start = gTickMs();
  TransportResult r = ApplyTimeouts();
  if (r != kTrDone) return r;
  for (;;) {
    if (m_pOwner && m_pOwner->CheckInterrupt()) return kTrStopped;
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
    // gives 32 ms.
    const DWORD elapsed = gTickMs() - start;
    if (elapsed >= ms) return kTrTimeout;
    if (room == 0) {
      gLinkReport(m_pOwner, kTextReadOverflow);
      return kTrError;
    }
    const LineWait w = gWaitLine(m_hComm, POLLIN, m_pOwner, ms - elapsed);
    if (w == LineWait::kStopped) return kTrStopped;
    // Time running out is decided in one place, at the top of the loop, after the owner has had
    // another chance to interrupt.
    if (w == LineWait::kTimeout) continue;
    const int n = ReadBurst(buf, room, ends);
    if (n < 0) {
      const int code = errno;
      gLinkReport(m_pOwner, gFormat(kTextReadFailed, code));
      return kTrError;
    }
    if (n == 0) continue;
    if (m_pOwner) m_pOwner->MyOnCharsRecieved(buf, n);
    *count = static_cast<WORD>(*count + n);
    return kTrDone;
  }
}

// Reads the old input instead of flushing it as Purge does, so that the owner still sees the bytes
// that are dropped.
TransportResult CCommPortClass::DiscardInput() {
  if (m_hComm < 0) return kTrError;
  BYTE scratch[kDiscardChunk];
  for (;;) {
    const ssize_t n = read(m_hComm, scratch, sizeof scratch);
    if (n < 0 && errno == EINTR) continue;
    // Nothing more waiting, or a line that fails: the write or read that follows tells.
    if (n <= 0) return kTrDone;
    if (m_pOwner) m_pOwner->MyOnCharsRecieved(scratch, static_cast<int>(n));
  }
}

bool CCommPortClass::InputWaiting() const {
  pollfd p{m_hComm, POLLIN, 0};
  // poll also returns a positive count for a hang-up or an error alone, so POLLIN is tested
  // separately.
  return m_hComm >= 0 && poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
}

// Gives the offset of the first match or -1; an empty text matches at 0. The data is compared by
// length, so zero bytes in it do not end the search.
int CCommPortClass::FindString(const BYTE* data, int count, const char* text) {
  const int len = static_cast<int>(std::strlen(text));
  if (len == 0 || len > count) return len == 0 ? 0 : -1;
  for (int i = 0; i + len <= count; ++i)
    if (std::memcmp(data + i, text, len) == 0) return i;
  return -1;
}

namespace {

bool startsWithCrLf(const BYTE* p, int n) { return n >= 2 && p[0] == '\r' && p[1] == '\n'; }

// Matches an answer such as "\r\nOK\r\n". At least three bytes are needed because the opening pair
// alone would also pass as the closing one.
bool verboseComplete(const BYTE* p, int n) {
  return startsWithCrLf(p, n) && n >= 3 && p[n - 2] == '\r' && p[n - 1] == '\n';
}

// Matches an answer such as "0\r". Input that starts with CR LF is left to the verbose test, so a
// verbose answer still arriving is not taken for a numeric one.
bool numericComplete(const BYTE* p, int n) {
  return !startsWithCrLf(p, n) && n >= 2 && p[n - 1] == '\r';
}

}  // namespace

// Gathers bursts in one area and looks at the whole of it after each, because echo and answer may
// arrive in any number of pieces.
TransportResult CCommPortClass::ReadModemAnswer(const char* echo, const char* expect1,
                                                const char* expect2, DWORD ms, char* out,
                                                std::size_t outSize) {
  const DWORD start = gTickMs();
  BYTE area[kModemAnswerArea];
  WORD got = 0;
  for (;;) {
    if (m_pOwner && m_pOwner->CheckInterrupt()) return kTrStopped;
    if (gTickMs() - start > ms) return kTrTimeout;
    const WORD before = got;
    const TransportResult r = ReadData(area + got, static_cast<WORD>(kModemAnswerArea - got), &got, ms);
    if (r == kTrStopped) return kTrStopped;
    // A full area or a failing line has been reported once; reading on would only repeat it.
    if (r == kTrError) return kTrError;
    if (r != kTrDone || got == before) continue;

    // The echo must be cut off before the tests: "AT\r" alone would pass as a numeric answer. With
    // "AT\r\r\nOK\r\n" the answer starts at 3 and is 6 bytes long. If no echo is found, everything
    // received counts as the answer.
    const int echoAt = echo ? FindString(area, got, echo) : -1;
    const int from = echoAt >= 0 ? echoAt + static_cast<int>(std::strlen(echo)) : 0;
    const BYTE* answer = area + from;
    const int n = got - from;
    const bool verbose = verboseComplete(answer, n);
    if (!verbose && !numericComplete(answer, n)) continue;

    // The text is copied before it is judged, so the caller also gets an answer that leads to an
    // error. It is cut to outSize - 1 bytes and always terminated.
    if (out && outSize > 0) {
      const std::size_t copied = std::min<std::size_t>(static_cast<std::size_t>(n), outSize - 1);
      std::memcpy(out, answer, copied);
      out[copied] = '\0';
    }
    // The expected texts are tried before the error test, so they win if the answer holds both.
    if ((expect1 && FindString(answer, n, expect1) >= 0) ||
        (expect2 && FindString(answer, n, expect2) >= 0))
      return kTrDone;
    // The modem's own error, in words or as result code 4, is told apart from a complete answer
    // that was not expected, such as "\r\nBUSY\r\n", which gives kTrError.
    if (verbose ? FindString(answer, n, "\r\nERROR\r\n") >= 0 : FindString(answer, n, "4\r") >= 0)
      return kTrModemError;
    return kTrError;
  }
}

// Tests by opening and locking the device, then lets go of it at once. FALSE therefore covers a
// port that is missing, one that access is refused to and one whose lock is held, including by
// this program.
BOOL gIsComPortPresent(int n) {
  const std::string path = gComPortPath(n);
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FALSE;
  const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
  close(fd);
  return free ? TRUE : FALSE;
}
