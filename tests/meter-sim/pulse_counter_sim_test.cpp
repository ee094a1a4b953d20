/*
 * Checks the simulated pulse counter on two levels. Three tests hand an unescaped request straight
 * to Answer() and inspect the returned wire frame, so no socket takes part; the last test sends
 * escaped bytes over UDP and TCP and compares what comes back. Expected answers are built with
 * CPulseCounterSim::Frame, which has its own test against literal bytes. Tests of counts use the
 * manual clock, so time moves only through AdvanceClock().
 */
#include "tools/meter-sim/pulse_counter_sim.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "common/bytes.h"
#include "meter-sim/sim_client.h"

namespace {

using Bytes = std::vector<BYTE>;

// A request as the program builds it before escaping: 0xFD, address, sequence, command, data,
// the low byte of the sum of address .. last data byte, 0xFE.
Bytes Request(BYTE sequence, BYTE command, const Bytes& data = {}, BYTE address = 0x80) {
  Bytes r = {0xFD, address, sequence, command};
  for (BYTE b : data) r.push_back(b);
  unsigned sum = 0;
  // The sum starts at index 1 because the opening 0xFD stays outside it: sequence 3 with command 1
  // gives 0x80 + 0x03 + 0x01 = 0x84.
  for (size_t i = 1; i < r.size(); ++i) sum += r[i];
  r.push_back(static_cast<BYTE>(sum));
  r.push_back(0xFE);
  return r;
}

Bytes Ack(BYTE sequence) { return CPulseCounterSim::Frame({0x00, sequence, '*', 'U'}); }
Bytes Nack(BYTE sequence) { return CPulseCounterSim::Frame({0x00, sequence, '*', 'N'}); }

Bytes Le32(DWORD v) {
  Bytes b(4);
  gPutLe32(b.data(), v);
  return b;
}

// Each marker leaves as 0xFF followed by 0xFF minus its value: FD gives FF 02, FE gives FF 01, FF
// gives FF 00.
TEST(PulseCounterSim, FramesEscapeTheMarkersInsideAndSumTheInnerBytes) {
  // Sum of 00 05 FD is 0x102: its low byte 0x02 follows; 0xFD inside goes out as FF 02.
  EXPECT_EQ(CPulseCounterSim::Frame({0x00, 0x05, 0xFD}), (Bytes{0xFD, 0x00, 0x05, 0xFF, 0x02, 0x02, 0xFE}));
  // FE + FF = 0x1FD: the sum byte is itself a marker and escaped too.
  EXPECT_EQ(CPulseCounterSim::Frame({0xFE, 0xFF}), (Bytes{0xFD, 0xFF, 0x01, 0xFF, 0x00, 0xFF, 0x02, 0xFE}));
}

TEST(PulseCounterSim, AnswersEachCommand) {
  CPulseCounterSim counter;
  counter.SetManualClock(true);
  counter.SetVersion(0x21);
  struct {
    const char* name;
    Bytes request;
    Bytes answer;
  } rows[] = {
      {"permission", Request(1, 0x05, Le32(CPulseCounterSim::kDefaultPermission)), Ack(1)},
      {"wrong permission", Request(2, 0x05, Le32(0x12345678)), Nack(2)},
      {"version", Request(3, 0x01), CPulseCounterSim::Frame({0x00, 3, 0x01, 0x21})},
      {"reset counter 3", Request(4, 0x02, {3}), Ack(4)},
      {"mask 1 with the flag set", Request(5, 0x11, {0xFF, 0xFF}), Ack(5)},
      {"mask 2 with the flag clear", Request(6, 0x1A, {0x34, 0x12}), Ack(6)},
      {"counter 16 does not exist", Request(7, 0x00, {16}), Nack(7)},
      {"unknown command", Request(8, 0x33), Nack(8)},
      {"another address", Request(9, 0x01, {}, 0x81), {}},
  };
  // The rows share one counter, so the masks stored by requests 5 and 6 are still there for the
  // checks below.
  for (const auto& r : rows) EXPECT_EQ(counter.Answer(r.request), r.answer) << r.name;
  EXPECT_EQ(counter.Mask(1), 0xFFFF);
  EXPECT_EQ(counter.Mask(2), 0x1234);
  Bytes badSum = Request(10, 0x01);
  // Without data the sum sits at index 4. Here 0x8B becomes 0x8A, and the counter stays silent
  // instead of sending a Nack.
  badSum[4] ^= 0x01;
  EXPECT_TRUE(counter.Answer(badSum).empty());
}

TEST(PulseCounterSim, CountsAtTheSetRateStampedWithItsClock) {
  CPulseCounterSim counter;
  counter.SetManualClock(true);
  counter.SetRate(3, 400.0);
  // 16 pulses in one second on top of 4294967290 make 4294967306, which is 10 modulo 2^32.
  counter.SetCount(7, 4294967290u);
  counter.SetRate(7, 16.0);
  counter.AdvanceClock(1.0);
  Bytes a = counter.Answer(Request(0x10, 0x00, {3}));
  Bytes want = {0x00, 0x10, 0x00};
  for (BYTE b : Le32(400)) want.push_back(b);
  // The clock stamp follows the count; one second of advance reads as 20000.
  for (BYTE b : Le32(20000)) want.push_back(b);
  EXPECT_EQ(a, CPulseCounterSim::Frame(want));
  EXPECT_EQ(counter.Count(7), 10u) << "the count wraps past 2^32";
  counter.Answer(Request(0x11, 0x02, {3}));
  counter.AdvanceClock(0.5);
  EXPECT_EQ(counter.Count(3), 200u) << "counting again from the reset";
  EXPECT_EQ(counter.Count(0), 0u);
}

TEST(PulseCounterSim, SequenceEchoAndFaults) {
  CPulseCounterSim counter;
  // The fault serves one request: the first echo is 0x42 - 1, the next answer carries its own
  // 0x43.
  counter.AddFault({SimFaultKind::StaleTransaction, 1, 0, 0});
  Bytes a = counter.Answer(Request(0x42, 0x01));
  ASSERT_GE(a.size(), 3u);
  EXPECT_EQ(a[2], 0x41);
  EXPECT_EQ(counter.Answer(Request(0x43, 0x01))[2], 0x43);
  counter.AddFault({SimFaultKind::NoAnswer, 1, 0, 0});
  EXPECT_TRUE(counter.Answer(Request(0x44, 0x01)).empty());
  counter.SetNackCommand(0x02);
  EXPECT_EQ(counter.Answer(Request(0x45, 0x02, {0})), Nack(0x45));
  // Unanswered requests are logged too, so index 2 is the silenced 0x44.
  ASSERT_EQ(counter.Log().size(), 4u);
  EXPECT_FALSE(counter.Log()[2].answered);
  EXPECT_EQ(counter.Log()[2].fault, "no answer");
}

// `want` is a minimum: surplus bytes of the last read stay in the result and make the caller's
// comparison fail.
Bytes Exchange(int fd, const Bytes& wire, size_t want) {
  send(fd, wire.data(), wire.size(), 0);
  return Collect(fd, [want](const Bytes& got) { return got.size() >= want; });
}

TEST(PulseCounterSim, ServesUdpAndTcpWithEscapedFrames) {
  for (bool tcp : {false, true}) {
    CPulseCounterSim counter;
    ASSERT_TRUE(tcp ? counter.StartTcp() : counter.StartUdp()) << counter.LastError();
    int fd = Connect(tcp ? SOCK_STREAM : SOCK_DGRAM, counter.Port());
    ASSERT_GE(fd, 0);
    // Sequence 0xFD must be escaped on the wire; the answer echoes it escaped as well.
    Bytes wire = {0xFD, 0x80, 0xFF, 0x02, 0x01, static_cast<BYTE>(0x80 + 0xFD + 0x01), 0xFE};
    // The sum covers the unescaped sequence: 0x80 + 0xFD + 0x01 = 0x17E, sent as 0x7E. Version
    // 0x21 is what a counter reports without SetVersion().
    Bytes want = CPulseCounterSim::Frame({0x00, 0xFD, 0x01, 0x21});
    EXPECT_EQ(Exchange(fd, wire, want.size()), want) << (tcp ? "tcp" : "udp");
    // Waiting first keeps Log()[0] from being read before the entry exists.
    ASSERT_TRUE(counter.WaitForLog(1, 10000));
    EXPECT_EQ(counter.Log()[0].sequence, 0xFD);
    close(fd);
  }
}

}  // namespace
