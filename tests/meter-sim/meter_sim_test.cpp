// The simulator end to end over its channels, with a small client of the test's own.

#include "tools/meter-sim/meter_sim.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/checksums.h"
#include "tools/meter-sim/shared_block.h"
#include "tools/meter-sim/sim_codec.h"
#include "link/shm_remover.h"
#include "meter-sim/sim_client.h"

namespace {

using Bytes = std::vector<BYTE>;

// Address 1 is fixed here. The result is a bare request; each test wraps it with gSimEncodeAnswer,
// which frames requests just as well as answers.
Bytes ReadRequest(WORD start, WORD count, BYTE fn = 4) {
  Bytes b = {1, fn, 0, 0, 0, 0};
  gPutBe16(&b[2], start);
  gPutBe16(&b[4], count);
  return b;
}

// Serves as the stop condition for Collect. At least n, not exactly n, so that the wait also ends
// when one read brings more than was expected; comparing the whole result then shows the surplus.
bool HasLength(const Bytes& b, size_t n) { return b.size() >= n; }

TEST(MeterSim, AnswersModbusTcpWithTheRequestsTransaction) {
  CMeterSim sim;
  // Port 0 asks for any free port, so that runs side by side do not collide; sim.Port() tells
  // which one was taken.
  ASSERT_TRUE(sim.StartTcp("127.0.0.1", 0)) << sim.LastError();
  int fd = Connect(SOCK_STREAM, sim.Port());
  ASSERT_GE(fd, 0);
  Bytes req = gSimEncodeAnswer(SimFraming::ModbusTcp, ReadRequest(0, 1), 0x0A0B);
  ASSERT_EQ(send(fd, req.data(), req.size(), 0), static_cast<ssize_t>(req.size()));
  Bytes got = Collect(fd, [](const Bytes& b) { return HasLength(b, 11); });
  // The transaction 0A 0B comes back unchanged. The length 5 counts the unit and four bytes behind
  // it, so the frame is 6 + 5 = 11 bytes.
  EXPECT_EQ(got, (Bytes{0x0A, 0x0B, 0, 0, 0, 5, 1, 4, 2, 0x17, 0x01}));
  close(fd);
  // The entry is waited for before Log()[0] is touched; the arrival of the answer is not taken as
  // proof that it has been logged.
  ASSERT_TRUE(sim.WaitForLog(1, kSimWaitMs));
  EXPECT_EQ(sim.Log()[0].channel, SimChannel::Tcp);
  EXPECT_TRUE(sim.Log()[0].answered);
}

// Every framing the meter speaks on a stream, each over TCP.
TEST(MeterSim, SpeaksEveryFramingOverTcp) {
  for (SimFraming f : {SimFraming::Rtu, SimFraming::Ascii, SimFraming::Ppp, SimFraming::RtuX25}) {
    // The framing is fixed when the channel starts, so each one gets a simulator of its own.
    CMeterSim sim;
    ASSERT_TRUE(sim.StartTcp("127.0.0.1", 0, f)) << sim.LastError();
    int fd = Connect(SOCK_STREAM, sim.Port());
    ASSERT_GE(fd, 0);
    Bytes req = gSimEncodeAnswer(f, ReadRequest(0, 1), 0);
    send(fd, req.data(), req.size(), 0);
    // The expected answer is encoded first because its length depends on the framing, and that
    // length tells Collect when to stop.
    Bytes want = gSimEncodeAnswer(f, {1, 4, 2, 0x17, 0x01}, 0);
    EXPECT_EQ(Collect(fd, [&](const Bytes& b) { return HasLength(b, want.size()); }), want) << gSimFramingName(f);
    close(fd);
  }
}

// Each fault against what a Modbus TCP client would see.
TEST(MeterSim, FaultsSpoilTheAnswerAsAsked) {
  const Bytes good = gSimEncodeAnswer(SimFraming::Rtu, {1, 4, 2, 0x17, 0x01}, 0);
  const Bytes request = gSimEncodeAnswer(SimFraming::Rtu, ReadRequest(0, 1), 0);
  Bytes badCrc = good;
  // The answer is five bytes and a two-byte CRC, so index 5 is the first CRC byte. One flipped bit
  // spoils the check and leaves the data intact.
  badCrc[5] ^= 0x01;
  // With an echo the client first gets its own request back and then the good answer, in one
  // stream. Noise likewise puts four stray bytes in front of an undamaged answer.
  Bytes echoed = request;
  echoed.insert(echoed.end(), good.begin(), good.end());
  Bytes noisy = {0x55, 0xAA, 0x00, 0x13};
  noisy.insert(noisy.end(), good.begin(), good.end());
  struct {
    SimFaultKind kind;
    Bytes wire;  // what arrives before the client gives up
  } rows[] = {
      {SimFaultKind::BadChecksum, badCrc},
      {SimFaultKind::Truncated, Bytes(good.begin(), good.begin() + 3)},
      {SimFaultKind::Echo, echoed},
      {SimFaultKind::Noise, noisy},
      {SimFaultKind::LateAnswer, good},
      {SimFaultKind::NoAnswer, {}},
  };
  CMeterSim sim;
  ASSERT_TRUE(sim.StartTcp("127.0.0.1", 0, SimFraming::Rtu)) << sim.LastError();
  int fd = Connect(SOCK_STREAM, sim.Port());
  ASSERT_GE(fd, 0);
  size_t seen = 0;
  for (const auto& r : rows) {
    // The 1 limits the fault to one request, and the last field is the function it applies to,
    // where 0 also matches the reads sent here.
    sim.AddFault({r.kind, 1, 50, 0});
    send(fd, request.data(), request.size(), 0);
    // One simulator serves all rows, so the log grows by one entry per row. For NoAnswer this
    // entry is the only sign that the request was handled before the next fault is added.
    ASSERT_TRUE(sim.WaitForLog(++seen, kSimWaitMs));
    Bytes got = Collect(fd, [&](const Bytes& b) { return r.wire.empty() || HasLength(b, r.wire.size()); });
    EXPECT_EQ(got, r.wire) << gSimFaultName(r.kind);
    EXPECT_EQ(sim.Log().back().fault, gSimFaultName(r.kind));
  }
  // The fault was for one request each: the meter is well again.
  send(fd, request.data(), request.size(), 0);
  EXPECT_EQ(Collect(fd, [&](const Bytes& b) { return HasLength(b, good.size()); }), good);
  close(fd);
}

TEST(MeterSim, StaleTransactionAndDroppedConnection) {
  CMeterSim sim;
  ASSERT_TRUE(sim.StartTcp("127.0.0.1", 0)) << sim.LastError();
  int fd = Connect(SOCK_STREAM, sim.Port());
  ASSERT_GE(fd, 0);
  // The stale answer carries the transaction before the one asked. Asking with 0x0100 makes the
  // step down to 0x00FF change both bytes.
  sim.AddFault({SimFaultKind::StaleTransaction, 1, 0, 0});
  Bytes req = gSimEncodeAnswer(SimFraming::ModbusTcp, ReadRequest(0, 1), 0x0100);
  send(fd, req.data(), req.size(), 0);
  Bytes got = Collect(fd, [](const Bytes& b) { return HasLength(b, 11); });
  ASSERT_EQ(got.size(), 11u);
  EXPECT_EQ(gGetBe16(got.data()), 0x00FF);
  sim.AddFault({SimFaultKind::DropConnection, 1, 0, 0});
  send(fd, req.data(), req.size(), 0);
  // A closed connection also makes the socket readable, so poll puts a limit on the wait and recv
  // then returns 0, the sign of an orderly close.
  pollfd p{fd, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, kSimWaitMs), 1);
  BYTE b;
  EXPECT_EQ(recv(fd, &b, 1, 0), 0) << "the meter closed the connection";
  close(fd);
  // A new connection is served.
  fd = Connect(SOCK_STREAM, sim.Port());
  ASSERT_GE(fd, 0);
  send(fd, req.data(), req.size(), 0);
  EXPECT_EQ(Collect(fd, [](const Bytes& x) { return HasLength(x, 11); }).size(), 11u);
  close(fd);
}

// A held answer comes only when the test lets it go; the request behind it is answered after it.
TEST(MeterSim, HeldAnswerWaitsForItsRelease) {
  CMeterSim sim;
  ASSERT_TRUE(sim.StartTcp("127.0.0.1", 0)) << sim.LastError();
  // Gives register 1 a value of its own, so that the two answers can be told apart by their data
  // as well as by their transaction.
  sim.SetRegister(1, 0x1111);
  int fd = Connect(SOCK_STREAM, sim.Port());
  ASSERT_GE(fd, 0);
  // No fault is set yet, so nothing can be held; a timeout of 0 only asks for the present state.
  EXPECT_FALSE(sim.WaitForHeldAnswer(0));
  sim.AddFault({SimFaultKind::HeldAnswer, 1, 0, 0});
  const Bytes first = gSimEncodeAnswer(SimFraming::ModbusTcp, ReadRequest(0, 1), 1);
  const Bytes second = gSimEncodeAnswer(SimFraming::ModbusTcp, ReadRequest(1, 1), 2);
  send(fd, first.data(), first.size(), 0);
  // The second request is sent only once the first answer is known to be held. Otherwise the poll
  // below might find silence merely because nothing had been handled yet.
  ASSERT_TRUE(sim.WaitForHeldAnswer(kSimWaitMs));
  send(fd, second.data(), second.size(), 0);
  pollfd p{fd, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 100), 0) << "nothing passes the held answer";
  sim.ReleaseHeldAnswer();
  const Bytes got = Collect(fd, [](const Bytes& b) { return HasLength(b, 22); });
  ASSERT_EQ(got.size(), 22u);
  // Two answers of 11 bytes each, in the order of the requests: the second transaction is at byte
  // 11 and its register value at 11 + 9 = 20.
  EXPECT_EQ(gGetBe16(got.data()), 1);
  EXPECT_EQ(gGetBe16(got.data() + 11), 2);
  EXPECT_EQ(gGetBe16(got.data() + 20), 0x1111);
  EXPECT_EQ(sim.Log().front().fault, "held answer");
  close(fd);
}

TEST(MeterSim, FaultsKeepToTheirFunction) {
  CMeterSim sim;
  ASSERT_TRUE(sim.StartTcp("127.0.0.1", 0)) << sim.LastError();
  int fd = Connect(SOCK_STREAM, sim.Port());
  ASSERT_GE(fd, 0);
  // The fault is bound to function 0x14 and good for one request. The read that follows must
  // neither trigger it nor use it up.
  sim.AddFault({SimFaultKind::NoAnswer, 1, 0, 0x14});
  const Bytes fileRequest = {1, 0x14, 7, 6, 0, 1, 0, 0, 0, 5};
  auto ask = [&](const Bytes& adu, size_t n) {
    Bytes req = gSimEncodeAnswer(SimFraming::ModbusTcp, adu, 7);
    send(fd, req.data(), req.size(), 0);
    return Collect(fd, [n](const Bytes& b) { return HasLength(b, n); });
  };
  EXPECT_EQ(ask(ReadRequest(0, 1), 11).size(), 11u) << "a read is not the faulty function";
  ASSERT_TRUE(sim.WaitForLog(1, kSimWaitMs));
  // Sent by hand and not through ask, because no answer is due; the log entry shows that the
  // request arrived and was left unanswered.
  Bytes req = gSimEncodeAnswer(SimFraming::ModbusTcp, fileRequest, 7);
  send(fd, req.data(), req.size(), 0);
  ASSERT_TRUE(sim.WaitForLog(2, kSimWaitMs));
  EXPECT_FALSE(sim.Log()[1].answered);
  // MBAP 6, unit, 0x14, lengths 12 and 11, reference type, five registers.
  EXPECT_EQ(ask(fileRequest, 6 + 15).size(), 6u + 15);
  close(fd);
}

// The program's verbose lines never show the authorization field, which may hold the password;
// the in-process log keeps it for the tests that check what reached the meter.
TEST(MeterSim, TrafficLinesHideThePassword) {
  CMeterSim sim;
  sim.SetPassword("secret");
  std::vector<std::string> lines;
  // The callback may run on another thread than the test, so the list is filled under a lock.
  std::mutex linesLock;
  // Password and callback are set before the start, so that they are in place for the very first
  // request.
  sim.SetTrafficCallback([&](const std::string& line) {
    std::lock_guard<std::mutex> g(linesLock);
    lines.push_back(line);
  });
  ASSERT_TRUE(sim.StartTcp("127.0.0.1", 0)) << sim.LastError();
  int fd = Connect(SOCK_STREAM, sim.Port());
  ASSERT_GE(fd, 0);
  // 10 registers from 201: "secret" and its NUL low byte first in each register, then zeros.
  Bytes adu = {1, 0x10, 0, 201, 0, 10, 20, 0x65, 0x73, 0x72, 0x63, 0x74, 0x65};
  // Seven header bytes and 20 data bytes. The padding supplies the NUL behind "secret", the rest
  // of the password bytes and the two time stamp registers.
  adu.resize(7 + 20, 0);
  Bytes req = gSimEncodeAnswer(SimFraming::ModbusTcp, adu, 1);
  send(fd, req.data(), req.size(), 0);
  EXPECT_EQ(Collect(fd, [](const Bytes& b) { return HasLength(b, 12); }).size(), 12u);
  ASSERT_TRUE(sim.WaitForLog(1, kSimWaitMs));
  // After Stop no more lines are expected, so the list can be read below without the lock. Access
  // level and log can still be asked for.
  sim.Stop();
  close(fd);
  EXPECT_EQ(sim.AccessLevel(), 1);
  ASSERT_EQ(sim.Log()[0].values.size(), 10u);
  EXPECT_EQ(sim.Log()[0].values[0], 0x6573);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("values hidden"), std::string::npos) << lines[0];
  // 6573 is how the first register, "se", would look in hex; the log entry above does hold it, the
  // printed line must not.
  EXPECT_EQ(lines[0].find("6573"), std::string::npos) << lines[0];
}

TEST(MeterSim, GathersAsciiRequestsSplitIntoDatagrams) {
  CMeterSim sim;
  ASSERT_TRUE(sim.StartUdp("127.0.0.1", 0, SimFraming::Ascii)) << sim.LastError();
  int fd = Connect(SOCK_DGRAM, sim.Port());
  ASSERT_GE(fd, 0);
  // Neither datagram is a whole frame: the first has only the colon and two bytes, the second the
  // rest up to CR LF. The check byte is FA because 01 + 04 + 01 = 06 and 0x100 - 0x06 = 0xFA.
  send(fd, ":0104", 5, 0);
  send(fd, "00000001FA\r\n", 12, 0);
  const Bytes want = gSimEncodeAnswer(SimFraming::Ascii, {1, 4, 2, 0x17, 0x01}, 0);
  EXPECT_EQ(Collect(fd, [&](const Bytes& b) { return HasLength(b, want.size()); }), want);
  close(fd);
}

TEST(MeterSim, AnswersUdpDatagramsToTheirSender) {
  CMeterSim sim;
  ASSERT_TRUE(sim.StartUdp("127.0.0.1", 0, SimFraming::Rtu)) << sim.LastError();
  int fd = Connect(SOCK_DGRAM, sim.Port());
  ASSERT_GE(fd, 0);
  Bytes req = gSimEncodeAnswer(SimFraming::Rtu, ReadRequest(0, 1), 0);
  // The socket has a fixed peer, so send needs no address, and the answer has to come back from
  // the port that was asked.
  send(fd, req.data(), req.size(), 0);
  EXPECT_EQ(Collect(fd, [](const Bytes& b) { return HasLength(b, 7); }),
            gSimEncodeAnswer(SimFraming::Rtu, {1, 4, 2, 0x17, 0x01}, 0));
  close(fd);
}

// Returns a descriptor that the caller closes, or -1 if the device cannot be opened. O_NOCTTY
// keeps the line from becoming the test's controlling terminal, and raw mode keeps the driver from
// echoing bytes or changing CR and LF, which would damage binary frames.
int OpenLine(const std::string& path) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
  if (fd < 0) return -1;
  termios t{};
  tcgetattr(fd, &t);
  cfmakeraw(&t);
  cfsetispeed(&t, B9600);
  cfsetospeed(&t, B9600);
  tcsetattr(fd, TCSANOW, &t);
  return fd;
}

TEST(MeterSim, AnswersRtuOnItsPseudoTerminal) {
  CMeterSim sim;
  ASSERT_TRUE(sim.StartSerial()) << sim.LastError();
  int fd = OpenLine(sim.DevicePath());
  ASSERT_GE(fd, 0) << sim.DevicePath();
  // The request arrives in two pieces, as a slow line delivers it.
  Bytes req = gSimEncodeAnswer(SimFraming::Rtu, ReadRequest(0, 2), 0);
  // Three bytes end in the middle of the start address, so the simulator has to keep them until
  // the other five arrive.
  ASSERT_EQ(write(fd, req.data(), 3), 3);
  ASSERT_EQ(write(fd, req.data() + 3, req.size() - 3), static_cast<ssize_t>(req.size() - 3));
  // The last argument is false wherever Collect reads from a terminal here and left out for
  // sockets. Nine bytes are three of header, two registers and the CRC.
  Bytes got = Collect(fd, [](const Bytes& b) { return HasLength(b, 9); }, false);
  EXPECT_EQ(got, gSimEncodeAnswer(SimFraming::Rtu, {1, 4, 4, 0x17, 0x01, 0x03, 0x0C}, 0));
  close(fd);
}

// The program opens its line exclusively and opens it again after every failure.
TEST(MeterSim, PseudoTerminalOpensAgainAfterAnExclusiveClient) {
  CMeterSim sim;
  ASSERT_TRUE(sim.StartSerial()) << sim.LastError();
  const Bytes req = gSimEncodeAnswer(SimFraming::Rtu, ReadRequest(0, 1), 0);
  const Bytes want = gSimEncodeAnswer(SimFraming::Rtu, {1, 4, 2, 0x17, 0x01}, 0);
  for (int round = 0; round < 2; ++round) {
    int fd = OpenLine(sim.DevicePath());
    ASSERT_GE(fd, 0) << "round " << round << ": " << std::strerror(errno);
    // While the line is marked exclusive, further opens fail with EBUSY for ordinary users. If the
    // mark outlived the close, the open in the second round would fail.
    ASSERT_EQ(ioctl(fd, TIOCEXCL), 0);
    write(fd, req.data(), req.size());
    EXPECT_EQ(Collect(fd, [&](const Bytes& b) { return HasLength(b, want.size()); }, false), want);
    close(fd);
  }
}

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(MeterSim, ModemDialsThenPassesTheMeterThrough) {
  CMeterSim sim;
  // Without a guard time "+++" is taken as an escape right after data, so the test needs no
  // pauses.
  sim.SetModemGuardMs(0);
  ASSERT_TRUE(sim.StartModem()) << sim.LastError();
  int fd = OpenLine(sim.DevicePath());
  ASSERT_GE(fd, 0);
  // Sends the text and reads until the given ending has appeared, then returns everything
  // received, echo included, so that the comparisons are exact.
  auto say = [&](const std::string& s, const std::string& until) {
    write(fd, s.data(), s.size());
    return Text(Collect(fd, [&](const Bytes& b) { return Text(b).find(until) != std::string::npos; }, false));
  };
  EXPECT_EQ(say("ATZ\r", "OK\r\n"), "ATZ\r\r\nOK\r\n");
  // This command is still echoed, because the echo goes off only once it has been carried out.
  EXPECT_EQ(say("ATE0\r", "OK\r\n"), "ATE0\r\r\nOK\r\n");
  // The echo has to be off by now: an echoed ATV0 would itself contain "0\r" and end the wait
  // before the reply.
  EXPECT_EQ(say("ATV0\r", "0\r"), "0\r");
  EXPECT_EQ(say("ATV1\r", "OK\r\n"), "\r\nOK\r\n");
  sim.SetModemDialResult(SimDialResult::Busy);
  EXPECT_EQ(say("ATDT5551234\r", "BUSY\r\n"), "\r\nBUSY\r\n");
  sim.SetModemDialResult(SimDialResult::Connect);
  EXPECT_EQ(say("ATDT5551234\r", "CONNECT\r\n"), "\r\nCONNECT\r\n");
  EXPECT_TRUE(sim.IsModemOnline());
  Bytes req = gSimEncodeAnswer(SimFraming::Rtu, ReadRequest(0, 1), 0);
  // Once connected, the same line carries RTU frames to the meter, and the answer comes back
  // without any modem text around it.
  write(fd, req.data(), req.size());
  EXPECT_EQ(Collect(fd, [](const Bytes& b) { return HasLength(b, 7); }, false),
            gSimEncodeAnswer(SimFraming::Rtu, {1, 4, 2, 0x17, 0x01}, 0));
  // Leaves data mode but not yet the call, which the ATH that follows ends.
  EXPECT_EQ(say("+++", "OK\r\n"), "\r\nOK\r\n");
  EXPECT_EQ(say("ATH\r", "OK\r\n"), "\r\nOK\r\n");
  EXPECT_FALSE(sim.IsModemOnline());
  close(fd);
}

TEST(MeterSim, ModemReadsTheSpeedTheLineRunsAt) {
  CMeterSim sim;
  sim.SetModemSpeed(19200);
  ASSERT_TRUE(sim.StartModem()) << sim.LastError();
  int fd = OpenLine(sim.DevicePath());
  ASSERT_GE(fd, 0);
  termios t{};
  tcgetattr(fd, &t);
  // OpenLine has set 9600, which a modem at 19200 would not hear. The new speed must be set before
  // the command is written.
  cfsetispeed(&t, B19200);
  cfsetospeed(&t, B19200);
  tcsetattr(fd, TCSANOW, &t);
  write(fd, "AT\r", 3);
  Bytes got = Collect(fd, [](const Bytes& b) { return Text(b).find("OK\r\n") != std::string::npos; }, false);
  EXPECT_EQ(Text(got), "AT\r\r\nOK\r\n");
  close(fd);
}

TEST(MeterSim, SharedMemoryAnswersTheOtherSubscriber) {
  // The process number spreads parallel runs over channels 900 to 989; process 12345, for example,
  // gets 900 + 15 = 915.
  const int channel = 900 + getpid() % 90;  // away from the channels people use
  // Declared first, so it is destroyed last, after both users of the block are gone, and also when
  // an ASSERT leaves the test early.
  const CShmRemover remover(CSharedBlock::NameOf(channel));
  CMeterSim sim;
  ASSERT_TRUE(sim.StartSharedMemory(channel)) << sim.LastError();
  // This second block plays the program's side: it puts a request in and takes the answer out of
  // the same channel.
  CSharedBlock program;
  ASSERT_TRUE(program.Attach(channel)) << program.Error();
  Bytes req = gSimEncodeAnswer(SimFraming::Rtu, ReadRequest(0, 1), 0);
  ASSERT_TRUE(program.PutFrame(req.data(), req.size()));
  Bytes got;
  // The wait has a deadline, so a simulator that stays silent makes the comparison fail instead of
  // hanging the test.
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSimWaitMs);
  while (!program.TakeFrame(&got) && std::chrono::steady_clock::now() < until) usleep(1000);
  // Register bytes as they stand in the program's image: low byte first.
  EXPECT_EQ(got, gSimEncodeAnswer(SimFraming::Rtu, {1, 4, 2, 0x01, 0x17}, 0));
  program.Detach();
  sim.Stop();
}

TEST(MeterSim, StopsAndStartsAgainOnAnotherChannel) {
  CMeterSim sim;
  ASSERT_TRUE(sim.StartTcp("127.0.0.1", 0));
  // Noted before the next start, because the old port is what must refuse a connection afterwards.
  WORD port = sim.Port();
  // There is no Stop in between: starting another channel closes the one in use.
  ASSERT_TRUE(sim.StartSerial());
  EXPECT_EQ(sim.Channel(), SimChannel::Serial);
  EXPECT_LT(Connect(SOCK_STREAM, port), 0) << "the TCP side is closed";
  CMeterSim other;
  // A start that fails returns false and leaves the reason in LastError.
  EXPECT_FALSE(other.StartTcp("no-such-address", 0));
  EXPECT_FALSE(other.LastError().empty());
}

}  // namespace
