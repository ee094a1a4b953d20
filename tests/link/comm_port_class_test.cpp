/*
 * Runs a serial port object against a pseudo-terminal pair, with the test playing the device at
 * the far end of the line. The fixture opens the port on the pty, sets the line parameters and
 * then the time-outs, and the tests push bytes from the far end and read them back through the
 * port. A recording owner keeps the log lines, message boxes and data pieces that the port
 * reports, and can also raise the interrupt that stops a wait. The table from COM numbers to
 * device paths is shared by the whole process, so tests that set a path by hand put it back.
 */
#include "link/comm_port_class.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>

#include "link/com_port_map.h"
#include "link/link_report.h"
#include "link/serial_speed.h"
#include "link_test_owner.h"
#include "pty_pair.h"
#include "common/system.h"

namespace {

// Tests that need further ports take other numbers (42 and 44 for more ptys, 77 and 79 for mapped
// paths), so that one path does not replace another in the shared table.
constexpr int kCom = 41;

std::vector<BYTE> bytes(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

class CommPortTest : public ::testing::Test {
 protected:
  // The owner is attached before Open because Open already logs through it. A fatal failure in
  // here keeps the test body from running, so the tests can rely on an open, configured port.
  void SetUp() override {
    ASSERT_TRUE(m_Pty.Ok());
    m_Port.m_pOwner = &m_Owner;
    ASSERT_EQ(m_Port.Open(kCom), kTrDone);
    ASSERT_EQ(m_Port.SetCommParams(9600, 8, ONESTOPBIT, NOPARITY), kTrDone);
    // Time-outs that change purge the line, as settings do; the channel applies them at connect.
    ASSERT_EQ(m_Port.ApplyTimeouts(), kTrDone);
  }

  // Call this before the modem's text is written: a change of time-outs purges the line and would
  // drop bytes that already wait there.
  void EnterModemMode() {
    m_Port.m_bModemMode = 1;
    ASSERT_EQ(m_Port.ApplyTimeouts(), kTrDone);
  }

  // Reads one piece, as the channel's read loop does.
  std::vector<BYTE> ReadPiece(TransportResult expected = kTrDone, DWORD ms = 5000) {
    BYTE buf[256] = {};
    // ReadData adds to the count it is given, so the count has to start at zero.
    WORD count = 0;
    // This is EXPECT because ASSERT cannot be used in a function that returns a value. Callers
    // still get whatever was read when the result differs.
    EXPECT_EQ(m_Port.ReadData(buf, sizeof buf, &count, ms), expected);
    return std::vector<BYTE>(buf, buf + count);
  }

  // Members are destroyed in reverse order: the port goes first, while the owner it points to and
  // the pty still exist.
  CPtyPair m_Pty{kCom};
  CLinkTestOwner m_Owner;
  CCommPortClass m_Port;
};

// The default device is numbered one below the COM port, so 12 gives ttyS11. The test ends with
// port 12 back on that default.
TEST(ComPortMap, MappedPathWinsOverTheDefaultDevice) {
  EXPECT_EQ(gComPortPath(1), "/dev/ttyS0");
  EXPECT_EQ(gComPortPath(12), "/dev/ttyS11");
  gSetComPortPath(12, "/dev/ttyUSB0");
  EXPECT_EQ(gComPortPath(12), "/dev/ttyUSB0");
  gSetComPortPath(12, "");
  EXPECT_EQ(gComPortPath(12), "/dev/ttyS11");
}

TEST_F(CommPortTest, OpenLogsTheAttemptAndWritesReachTheLine) {
  EXPECT_TRUE(m_Owner.Logged("Попытка открытия СОМ41!"));
  EXPECT_TRUE(m_Owner.Logged("Успешно!"));
  const std::vector<BYTE> frame = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD};
  ASSERT_EQ(m_Port.WriteData(frame.data(), static_cast<WORD>(frame.size())), kTrDone);
  EXPECT_EQ(m_Pty.Read(frame.size()), frame);
  // One write is reported to the owner as one piece, holding the same bytes that reached the line.
  ASSERT_EQ(m_Owner.m_Transmitted.size(), 1u);
  EXPECT_EQ(m_Owner.m_Transmitted[0], frame);
  EXPECT_TRUE(m_Owner.m_Boxes.empty());
}

// The second burst is written after the first has been read, so the two cannot run together into
// one piece.
TEST_F(CommPortTest, BurstsAreReturnedOneByOneAndReported) {
  m_Pty.Write("first");
  EXPECT_EQ(ReadPiece(), bytes("first"));
  m_Pty.Write("second burst");
  EXPECT_EQ(ReadPiece(), bytes("second burst"));
  ASSERT_EQ(m_Owner.m_Received.size(), 2u);
  EXPECT_EQ(m_Owner.m_Received[1], bytes("second burst"));
}

// The line goes on after the answer (the next bytes are written the moment the read has seen the
// answer whole), yet the read ends at the answer's last byte and leaves the rest on the line.
TEST_F(CommPortTest, ReadEndsAtTheLastByteOfAWholeAnswer) {
  const std::vector<BYTE> answer = bytes("answer");
  m_Pty.Write(answer);
  // The read passes in the number of bytes it has so far. Below 6 the answer is unfinished. At 6
  // the callback puts more bytes on the line before it returns true, so they can already be
  // waiting when the read stops. A count above 6 returns false, because the read would then have
  // taken bytes beyond the answer.
  const CCommPortClass::AnswerEnd ends = [&](WORD got) {
    if (got < answer.size()) return false;
    m_Pty.Write("more");
    return got == answer.size();
  };
  BYTE buf[64] = {};
  WORD count = 0;
  ASSERT_EQ(m_Port.ReadData(buf, sizeof buf, &count, 60000, ends), kTrDone);
  EXPECT_EQ(std::vector<BYTE>(buf, buf + count), answer);
  EXPECT_EQ(ReadPiece(), bytes("more"));
}

TEST_F(CommPortTest, WhatWaitsIsDiscardedWithoutWaitingAndReported) {
  // An empty line is a success, and nothing is reported for it.
  EXPECT_EQ(m_Port.DiscardInput(), kTrDone);
  EXPECT_TRUE(m_Owner.m_Received.empty());
  m_Pty.Write("stale");
  // DiscardInput does not wait, so the test waits until the bytes have reached the port's
  // descriptor. Without this the discard could run too early and find nothing.
  pollfd p{m_Port.m_hComm, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  EXPECT_EQ(m_Port.DiscardInput(), kTrDone);
  EXPECT_EQ(m_Owner.AllReceived(), bytes("stale"));
  ReadPiece(kTrTimeout, 100);
}

TEST_F(CommPortTest, ReadAddsToTheCountAfterWhatIsThere) {
  BYTE buf[16] = {};
  // The count is both input and output: it starts at 3, two bytes arrive, and 3 + 2 gives 5.
  WORD count = 3;
  m_Pty.Write("xy");
  ASSERT_EQ(m_Port.ReadData(buf, sizeof buf, &count, 5000), kTrDone);
  EXPECT_EQ(count, 5);
}

TEST_F(CommPortTest, NothingArrivingEndsWithTimeout) {
  EXPECT_TRUE(ReadPiece(kTrTimeout, 100).empty());
  EXPECT_TRUE(m_Owner.m_Received.empty());
}

TEST_F(CommPortTest, InterruptStopsAWaitingRead) {
  // This interrupt is raised before the read begins, so the read has to notice one that is already
  // pending.
  m_Owner.Interrupt();
  ReadPiece(kTrStopped);
  // Raised from another thread while the read waits: the line and the interrupt are one wait.
  std::thread stopper([this] { m_Owner.Interrupt(); });
  ReadPiece(kTrStopped, 60000);
  // The thread must be joined before its object is destroyed, or the program terminates. ReadPiece
  // uses EXPECT, so a wrong result does not skip this line.
  stopper.join();
}

TEST_F(CommPortTest, InterruptIsSeenAlsoWithoutADescriptor) {
  // With no descriptor to wait on, the read has to find out about the interrupt in some other way
  // than through its wait on the line.
  m_Owner.m_bInterruptFd = false;
  std::thread stopper([this] { m_Owner.Interrupt(); });
  ReadPiece(kTrStopped, 60000);
  stopper.join();
}

TEST_F(CommPortTest, NoRoomIsAnOverflow) {
  m_Pty.Write("x");
  // An array needs at least one element; the room passed to ReadData is what is zero. A waiting
  // byte with no room for it is an error, not a time-out.
  BYTE buf[1];
  WORD count = 0;
  EXPECT_EQ(m_Port.ReadData(buf, 0, &count, 1000), kTrError);
  EXPECT_TRUE(m_Owner.Shown("Переполнение буфера в CCommPortClass::ReadData!"));
}

TEST_F(CommPortTest, LineThatHungUpFailsTheReadAtOnce) {
  // The test closes the far end of this line, so it uses a pair, an owner and a port of its own.
  CPtyPair other(kCom + 1);
  CLinkTestOwner owner;
  CCommPortClass port;
  port.m_pOwner = &owner;
  ASSERT_EQ(port.Open(kCom + 1), kTrDone);
  ASSERT_EQ(port.SetCommParams(9600, 8, ONESTOPBIT, NOPARITY), kTrDone);
  ASSERT_EQ(port.ApplyTimeouts(), kTrDone);
  other.CloseMaster();
  BYTE buf[16];
  WORD count = 0;
  EXPECT_EQ(port.ReadData(buf, sizeof buf, &count, 60000), kTrError);
  // The log line goes on with an error code, so just the text before it is compared.
  EXPECT_TRUE(owner.LoggedPart("Ошибка выполнения ReadFile (код "));
}

TEST_F(CommPortTest, SameLineSettingsAreNotAppliedAgain) {
  // Applying settings purges the line, so pending input tells whether they were applied.
  m_Pty.Write("kept");
  ASSERT_EQ(m_Port.SetCommParams(9600, 8, ONESTOPBIT, NOPARITY), kTrDone);
  EXPECT_EQ(ReadPiece(), bytes("kept"));

  m_Pty.Write("dropped");
  ASSERT_EQ(m_Port.SetCommParams(19200, 8, ONESTOPBIT, NOPARITY), kTrDone);
  ReadPiece(kTrTimeout, 200);

  // After closing and opening again the same settings reach the line once more.
  ASSERT_EQ(m_Port.Close(), kTrDone);
  EXPECT_TRUE(m_Owner.Logged("Закрытие СОМ-порта!"));
  ASSERT_EQ(m_Port.Open(kCom), kTrDone);
  m_Pty.Write("dropped too");
  // These are the settings that were last applied, so the purge shows that Close and Open made the
  // port forget them.
  ASSERT_EQ(m_Port.SetCommParams(19200, 8, ONESTOPBIT, NOPARITY), kTrDone);
  ReadPiece(kTrTimeout, 200);
}

TEST_F(CommPortTest, StandardAndOtherSpeedsReachTheLine) {
  // On Linux 14400, 56000 and 250000 have no termios speed constant, so they need another route
  // than the standard speeds. The value is read back from the descriptor and not from what the
  // port remembers.
  for (int baud : {1200, 9600, 115200, 14400, 56000, 250000, 1000000}) {
    ASSERT_EQ(m_Port.SetCommParams(baud, 8, ONESTOPBIT, NOPARITY), kTrDone) << baud;
    EXPECT_EQ(gGetLineSpeed(m_Port.m_hComm), baud);
  }
}

TEST_F(CommPortTest, SettingsTheLineCannotTakeAreRefused) {
  struct {
    // Each row breaks one value: data bits outside 5 to 8, a stop-bit code above 2, a parity code
    // above 4, or a speed of zero.
    int baud, byteSize, stopBits, parity;
  } rows[] = {{9600, 0, ONESTOPBIT, NOPARITY},
              {9600, 9, ONESTOPBIT, NOPARITY},
              {9600, 8, 3, NOPARITY},
              {9600, 8, ONESTOPBIT, 5},
              {0, 8, ONESTOPBIT, NOPARITY}};
  for (const auto& r : rows) {
    // Counting before the call shows that each refusal opens exactly one box.
    const size_t boxes = m_Owner.m_Boxes.size();
    EXPECT_EQ(m_Port.SetCommParams(r.baud, r.byteSize, r.stopBits, r.parity), kTrError)
        << r.baud << " " << r.byteSize << " " << r.stopBits << " " << r.parity;
    EXPECT_EQ(m_Owner.m_Boxes.size(), boxes + 1);
  }
  // Every data size, stop-bit and parity code of the connection record is accepted.
  for (int size = 5; size <= 8; ++size)
    for (int stop = ONESTOPBIT; stop <= TWOSTOPBITS; ++stop)
      for (int parity = NOPARITY; parity <= SPACEPARITY; ++parity)
        EXPECT_EQ(m_Port.SetCommParams(9600, size, stop, parity), kTrDone) << size << stop << parity;
}

TEST_F(CommPortTest, PortHeldElsewhereIsNotReady) {
  // Present means that the port can be opened now: the answer is false while the fixture holds it
  // and true after Close.
  EXPECT_FALSE(gIsComPortPresent(kCom));
  CLinkTestOwner owner;
  CCommPortClass second;
  second.m_pOwner = &owner;
  EXPECT_EQ(second.Open(kCom), kTrError);
  EXPECT_TRUE(owner.Shown("Последовательный порт не готов!Возможно, он занят другим приложением!"));
  EXPECT_TRUE(owner.Logged("Не удалось открыть СОМ41 (" + m_Pty.SlavePath() + "): " + gGetSystemErrorText(EBUSY)));
  EXPECT_EQ(second.m_hComm, -1);
  m_Port.Close();
  EXPECT_TRUE(gIsComPortPresent(kCom));
}

// A refused device names the group that owns it: the user must be in it to use the port.
TEST(ComPortMap, RefusedDeviceNamesItsGroup) {
  // mkstemp writes the real name over the X characters, so the path has to be a writable array.
  char path[] = "/tmp/q8-port-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  const group* dialout = getgrnam("dialout");
  // A user id of -1 leaves the file's owner as it is and changes the group alone. Where the group
  // is missing or the process may not assign it, the test is skipped.
  if (dialout == nullptr || chown(path, static_cast<uid_t>(-1), dialout->gr_gid) != 0) {
    unlink(path);
    GTEST_SKIP() << "the test cannot give its device to the group dialout";
  }
  gSetComPortPath(79, path);
  const std::string device = std::string("СОМ79 (") + path + "): ";
  struct Case {
    int code;
    std::string text;
  };
  // The error code is passed in, so no open has to fail here. The hint about the group belongs to
  // EACCES alone; membership would not help with a missing or busy device.
  const Case cases[] = {
      {EACCES, "Не удалось открыть " + device + gGetSystemErrorText(EACCES) +
                   " Пользователь должен входить в группу \"dialout\", которой принадлежит устройство."},
      {ENOENT, "Не удалось открыть " + device + gGetSystemErrorText(ENOENT)},
      {EBUSY, "Не удалось открыть " + device + gGetSystemErrorText(EBUSY)},
  };
  for (const Case& c : cases) EXPECT_EQ(gComPortOpenFailureText(79, c.code), c.text) << c.code;
  gSetComPortPath(79, "");
  unlink(path);
}

TEST(CommPort, MissingDeviceIsNotPresent) {
  gSetComPortPath(77, "/dev/nonexistent-q8-port");
  EXPECT_FALSE(gIsComPortPresent(77));
  gSetComPortPath(77, "");
}

TEST(CommPort, PortWithoutOwnerIsSilent) {
  CPtyPair pty(kCom + 3);
  // No owner is set, so opening, configuring and reading all have to work with nobody to report
  // to.
  CCommPortClass port;
  ASSERT_EQ(port.Open(kCom + 3), kTrDone);
  ASSERT_EQ(port.SetCommParams(9600, 8, ONESTOPBIT, NOPARITY), kTrDone);
  ASSERT_EQ(port.ApplyTimeouts(), kTrDone);
  pty.Write("abc");
  BYTE buf[8];
  WORD count = 0;
  EXPECT_EQ(port.ReadData(buf, sizeof buf, &count, 5000), kTrDone);
  EXPECT_EQ(count, 3);
}

TEST(CommPort, FindStringLooksForWholeText) {
  // The text has 9 bytes. The OK line starts at index 3 and ends at index 8, so it is found with a
  // count of 9; with a count of 8 its last byte lies outside and the result is -1.
  const std::string data = "AT\r\r\nOK\r\n";
  const BYTE* p = reinterpret_cast<const BYTE*>(data.data());
  struct {
    const char* text;
    int count;
    int at;
  } rows[] = {{"AT\r", 9, 0}, {"\r\nOK\r\n", 9, 3}, {"\r\nOK\r\n", 8, -1}, {"ERROR", 9, -1}, {"K", 9, 6}};
  for (const auto& r : rows) EXPECT_EQ(CCommPortClass::FindString(p, r.count, r.text), r.at) << r.text;
}

TEST_F(CommPortTest, ModemAnswersAreJudged) {
  EnterModemMode();
  struct {
    const char* echo;
    // The echo may be there or not; when it is, it is left out of the returned answer. A null
    // second expectation means that just one text counts as success. CONNECT is matched as a part
    // of the line, so the speed after it does no harm and is returned too.
    const char* line;
    const char* expect1;
    const char* expect2;
    TransportResult result;
    const char* answer;
  } rows[] = {
      {"AT\r", "AT\r\r\nOK\r\n", "\r\nOK\r\n", "0\r", kTrDone, "\r\nOK\r\n"},
      {"AT\r", "\r\nOK\r\n", "\r\nOK\r\n", "0\r", kTrDone, "\r\nOK\r\n"},
      {"AT\r", "0\r", "\r\nOK\r\n", "0\r", kTrDone, "0\r"},
      {"AT\r", "4\r", "\r\nOK\r\n", "0\r", kTrModemError, "4\r"},
      {"ATZ\r", "ATZ\r\r\nERROR\r\n", "\r\nOK\r\n", "0\r", kTrModemError, "\r\nERROR\r\n"},
      {"ATDT1\r", "\r\nBUSY\r\n", "CONNECT", nullptr, kTrError, "\r\nBUSY\r\n"},
      {"ATDT1\r", "\r\nCONNECT 9600\r\n", "CONNECT", nullptr, kTrDone, "\r\nCONNECT 9600\r\n"},
  };
  for (const auto& r : rows) {
    // The rows share one line, so each read has to consume its whole answer or the next row would
    // begin with the rest.
    m_Pty.Write(r.line);
    char out[kModemAnswerArea] = {};
    EXPECT_EQ(m_Port.ReadModemAnswer(r.echo, r.expect1, r.expect2, 5000, out, sizeof out), r.result)
        << r.line;
    EXPECT_STREQ(out, r.answer) << r.line;
  }
}

TEST_F(CommPortTest, UnfinishedModemAnswerTimesOut) {
  EnterModemMode();
  for (const char* line : {"\r\nOK", "\r\n", "AT\r"}) {
    // Pieces must not add up: an OK without its line end, followed by the bare line end of the
    // next row, would make a finished answer.
    ASSERT_EQ(m_Port.Purge(PURGE_RXCLEAR), kTrDone);
    m_Pty.Write(line);
    char out[64] = {};
    EXPECT_EQ(m_Port.ReadModemAnswer("AT\r", "\r\nOK\r\n", "0\r", 300, out, sizeof out), kTrTimeout)
        << line;
  }
}

TEST_F(CommPortTest, ModemAnswerIsCutToTheCallersBuffer) {
  EnterModemMode();
  m_Pty.Write("\r\nCONNECT 115200/V42bis/LAPM\r\n");
  char out[8];
  // The filler would expose a missing terminator. Of the 8 bytes, 7 hold text (CR, LF and CONNE)
  // and the last is the zero. The cut text no longer contains CONNECT, so success shows that the
  // answer was judged before it was cut.
  std::memset(out, 'z', sizeof out);
  ASSERT_EQ(m_Port.ReadModemAnswer("ATD\r", "CONNECT", nullptr, 5000, out, sizeof out), kTrDone);
  EXPECT_STREQ(out, "\r\nCONNE");
}

TEST_F(CommPortTest, FullAnswerAreaEndsTheWaitWithOneBox) {
  EnterModemMode();
  // This is 100 bytes more than the answer area holds, with no line end among them. The overflow
  // must end the wait at once and be shown a single time.
  m_Pty.Write(std::string(kModemAnswerArea + 100, 'x'));
  char out[64] = {};
  EXPECT_EQ(m_Port.ReadModemAnswer("AT\r", "\r\nOK\r\n", "0\r", 10000, out, sizeof out), kTrError);
  EXPECT_EQ(m_Owner.m_Boxes.size(), 1u);
  EXPECT_TRUE(m_Owner.Shown("Переполнение буфера в CCommPortClass::ReadData!"));
}

TEST_F(CommPortTest, ModemAnswerWaitStops) {
  m_Owner.Interrupt();
  char out[8];
  EXPECT_EQ(m_Port.ReadModemAnswer("AT\r", "\r\nOK\r\n", "0\r", 60000, out, sizeof out), kTrStopped);
}

}  // namespace
