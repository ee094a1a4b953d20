#include "link/transmit_chanel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <poll.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "common/checksums.h"
#include "common/event.h"
#include "link_test_owner.h"
#include "pty_pair.h"

namespace {

// An entry in the COM-port map, not a real port. The test with bad settings takes the next number
// for a pair of its own.
constexpr int kCom = 61;

// Appends the checksum low byte first, as Modbus RTU sends it: 0x1234 would go out as 0x34, 0x12.
// Register values, by contrast, travel high byte first.
std::vector<BYTE> withCrc(std::vector<BYTE> f) {
  const WORD crc = gCrc16Modbus(f.data(), static_cast<WORD>(f.size()));
  f.push_back(static_cast<BYTE>(crc & 0xFF));
  f.push_back(static_cast<BYTE>(crc >> 8));
  return f;
}

// Read quantity holding registers from 0 of meter 1.
std::vector<BYTE> readRequest(WORD quantity) {
  // Six bytes and the checksum make eight, the length that later tests pass to WriteData directly.
  return withCrc({0x01, 0x03, 0x00, 0x00, static_cast<BYTE>(quantity >> 8), static_cast<BYTE>(quantity)});
}

// The third byte counts data bytes, two per register, so it has room for at most 127 registers.
// Two registers 0x1701 and 0x0042 give 01 03 04 17 01 00 42 and the checksum, nine bytes in all.
std::vector<BYTE> readAnswer(const std::vector<WORD>& regs) {
  std::vector<BYTE> f = {0x01, 0x03, static_cast<BYTE>(regs.size() * 2)};
  for (WORD r : regs) {
    f.push_back(static_cast<BYTE>(r >> 8));
    f.push_back(static_cast<BYTE>(r));
  }
  return withCrc(f);
}

// A direct line whose device side the test plays.
class DirectLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_Pty.Ok());
    m_Channel.m_Kind = ChannelKind::kDirect;
    m_Channel.m_ComPort = kCom;
    m_Channel.m_BaudRate = 19200;
    m_Channel.m_ByteSize = 8;
    ASSERT_TRUE(m_Channel.Connect());
  }
  // Also takes the request off the master, which shows that it left in full and keeps it out of
  // later reads there. A failed ASSERT leaves this helper but not the test that called it.
  void Send(const std::vector<BYTE>& request) {
    ASSERT_EQ(m_Channel.WriteData(request.data(), static_cast<WORD>(request.size())), kTrDone);
    EXPECT_EQ(m_Pty.Read(m_Channel.m_OutLen).size(), m_Channel.m_OutLen);
  }
  // The buffer has MAX_FRAME bytes whatever room says, so a test can announce less room than there
  // is and check that the limit is kept.
  TransportResult Read(std::vector<BYTE>* answer, DWORD ms = 60000, WORD room = MAX_FRAME) {
    std::vector<BYTE> dst(MAX_FRAME);
    WORD len = 0;
    const TransportResult r = m_Channel.ReadData(dst.data(), room, &len, ms);
    if (answer) answer->assign(dst.begin(), dst.begin() + len);
    return r;
  }

  // Declared before the channel, so the port is mapped before Connect looks it up and the master
  // is closed after the channel is gone.
  CPtyPair m_Pty{kCom};
  CTransmitChanel m_Channel;
  CLinkTestOwner m_Owner{&m_Channel};
};

TEST_F(DirectLineTest, AnswerIsReadWholeAndChecked) {
  Send(readRequest(2));
  const auto answer = readAnswer({0x1701, 0x0042});
  m_Pty.Write(answer);
  std::vector<BYTE> got;
  ASSERT_EQ(Read(&got), kTrDone);
  EXPECT_EQ(got, answer);
  EXPECT_EQ(m_Owner.AllReceived(), answer);
}

TEST_F(DirectLineTest, ReadResultsForWhatTheLineBrings) {
  const auto answer = readAnswer({0x1701, 0x0042});
  // An adapter may send the request back ahead of the answer. A whole echo, eight bytes before the
  // nine of the answer, is skipped; a stray 01 03 in front is not, and the frame counts as
  // incomplete.
  std::vector<BYTE> echoed = readRequest(2);
  echoed.insert(echoed.end(), answer.begin(), answer.end());
  std::vector<BYTE> partialEcho(answer.begin(), answer.end());
  partialEcho.insert(partialEcho.begin(), {0x01, 0x03});
  std::vector<BYTE> badCrc = answer;
  // Flipping all bits of the last byte guarantees a wrong checksum, whatever the right one was.
  badCrc.back() ^= 0xFF;
  struct {
    const char* name;
    std::vector<BYTE> line;
    TransportResult result;
  } rows[] = {
      {"nothing", {}, kTrTimeout},
      {"half a frame", std::vector<BYTE>(answer.begin(), answer.begin() + 4), kTrIncomplete},
      {"damaged checksum", badCrc, kTrIncomplete},
      {"echo, then the answer", echoed, kTrDone},
      {"part of an echo, then the answer", partialEcho, kTrIncomplete},
  };
  for (const auto& r : rows) {
    Send(readRequest(2));
    m_Pty.Write(r.line);
    EXPECT_EQ(Read(nullptr, 300), r.result) << r.name;
  }
}

// What waits on the line before a request (an answer that came after its read gave up, say) is no
// answer to it: it is thrown away before the request goes out, in the monitor's view.
TEST_F(DirectLineTest, WhatWaitsBeforeARequestIsNoAnswerToIt) {
  const auto stale = readAnswer({0x1111, 0x1111});
  const auto answer = readAnswer({0x2222, 0x2222});
  m_Pty.Write(stale);
  // Waits until the stale bytes have reached the channel's side; otherwise the request could go
  // out first and they would arrive as its answer.
  pollfd p{m_Channel.m_CommPort.m_hComm, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  Send(readRequest(2));
  m_Pty.Write(answer);
  std::vector<BYTE> got;
  ASSERT_EQ(Read(&got), kTrDone);
  EXPECT_EQ(got, answer);
  std::vector<BYTE> seen = stale;
  seen.insert(seen.end(), answer.begin(), answer.end());
  EXPECT_EQ(m_Owner.AllReceived(), seen);
}

// An owner that tells when it first hears anything.
class CHearingOwner : public CLinkTestOwner {
 public:
  using CLinkTestOwner::CLinkTestOwner;
  int MyOnCharsRecieved(BYTE* data, int len) override {
    // Signals before passing the bytes on; the other thread may then write the rest while this
    // call is still running.
    m_Heard.Set();
    return CLinkTestOwner::MyOnCharsRecieved(data, len);
  }
  CEvent m_Heard;
};

// A request whose read was stopped may still be answered, here in two parts, the second once the
// first has been heard: the next request waits until that answer is whole (at most until it was
// due) and lets it pass, so it gets its own.
TEST_F(DirectLineTest, LateAnswerOfAnAbandonedRequestIsLetPass) {
  CHearingOwner owner(&m_Channel);
  Send(readRequest(2));
  // Set before the read starts, so Read gives up at once and the request stays unanswered.
  owner.Interrupt();
  EXPECT_EQ(Read(nullptr, 60000), kTrStopped);
  const auto late = readAnswer({0x1111, 0x1111});
  // Three of nine bytes. WriteData inside the next Send reports them, which wakes the thread to
  // write the other six while that call is still waiting for the whole answer.
  m_Pty.Write(std::vector<BYTE>(late.begin(), late.begin() + 3));
  std::thread lateMeter([&] {
    owner.m_Heard.Wait(60000);
    m_Pty.Write(std::vector<BYTE>(late.begin() + 3, late.end()));
  });
  Send(readRequest(2));
  // Joined before the new answer is written, so that the two answers cannot mix on the line.
  lateMeter.join();
  const auto answer = readAnswer({0x2222, 0x2222});
  m_Pty.Write(answer);
  std::vector<BYTE> got;
  ASSERT_EQ(Read(&got), kTrDone);
  EXPECT_EQ(got, answer);
}

// An owner that tells when the channel first asks for its interrupt once armed: the channel has
// begun to wait.
class CAskedOwner : public CLinkTestOwner {
 public:
  using CLinkTestOwner::CLinkTestOwner;
  BOOL CheckInterrupt() override {
    if (m_bArmed.exchange(false)) m_Asked.Set();
    return CLinkTestOwner::CheckInterrupt();
  }
  std::atomic<bool> m_bArmed{false};
  CEvent m_Asked;
};

// A wait for a stopped request's late answer is itself stopped, before the next request or in the
// purge: the next request, sent after all, still waits for that answer first and does not take
// it for its own.
TEST_F(DirectLineTest, StoppedWaitForALateAnswerLeavesItOwed) {
  CAskedOwner owner(&m_Channel);
  const auto next = readRequest(3);
  struct {
    const char* name;
    std::function<TransportResult()> stoppedWait;
  } rows[] = {
      {"the next request's", [&] { return m_Channel.WriteData(next.data(), static_cast<WORD>(next.size())); }},
      {"the purge's", [&] { return m_Channel.PurgeInput(); }},
  };
  for (const auto& r : rows) {
    Send(readRequest(2));
    owner.Interrupt();
    EXPECT_EQ(Read(nullptr, 60000), kTrStopped) << r.name;
    owner.Interrupt();
    EXPECT_EQ(r.stoppedWait(), kTrStopped) << r.name;
    EXPECT_TRUE(m_Pty.Read(1, 100).empty()) << r.name;
    std::thread lateMeter([&] {
      // Without a wait the late answer comes once the request is out, as it would from a meter.
      owner.m_Asked.Wait(2000);
      m_Pty.Write(readAnswer({0x1111, 0x1111}));
    });
    owner.m_bArmed = true;
    Send(next);
    lateMeter.join();
    const auto answer = readAnswer({0x2222, 0x2222, 0x2222});
    m_Pty.Write(answer);
    std::vector<BYTE> got;
    ASSERT_EQ(Read(&got), kTrDone) << r.name;
    EXPECT_EQ(got, answer) << r.name;
  }
}

TEST_F(DirectLineTest, StopEndsTheRead) {
  Send(readRequest(2));
  std::thread stopper([this] { m_Owner.Interrupt(); });
  EXPECT_EQ(Read(nullptr, 600000), kTrStopped);
  stopper.join();
}

TEST_F(DirectLineTest, AnswerLongerThanTheRoomIsAnOverflow) {
  Send(readRequest(10));
  m_Pty.Write(readAnswer(std::vector<WORD>(10, 7)));
  // The answer has 25 bytes (3 + 20 + 2) against a room of 5.
  EXPECT_EQ(Read(nullptr, 60000, 5), kTrError);
  EXPECT_TRUE(m_Owner.Shown("Возможно переполнение буфера в CTransmitChanel::ReadData!\r\n"));
}

TEST_F(DirectLineTest, RefusedFrameIsNotSent) {
  const BYTE one = 0x01;
  EXPECT_EQ(m_Channel.WriteData(&one, 1), kTrError);
  // A refused frame leaves the length of the last output at zero, and the read below confirms that
  // nothing reached the line.
  EXPECT_EQ(m_Channel.m_OutLen, 0);
  EXPECT_TRUE(m_Owner.Shown("Ошибка выполнения CTransmitChanel::Send(1.2)!"));
  EXPECT_TRUE(m_Pty.Read(1, 100).empty());
}

TEST_F(DirectLineTest, PulseCounterFramingCountsAPartialFrameAsTimeout) {
  m_Channel.m_Protocol = FrameProtocol::kPulseCounter;
  Send({0xFD, 0x80, 0x00, 0x01, 0x00, 0xFE});
  m_Pty.Write(std::vector<BYTE>{0xFD, 0x00});
  // The start of a frame gives kTrIncomplete with the default framing of this fixture, but a plain
  // time-out here.
  EXPECT_EQ(Read(nullptr, 300), kTrTimeout);
}

TEST_F(DirectLineTest, PurgeEndsAtAWholeFrameAndKeepsItOutOfTheInput) {
  Send(readRequest(2));
  const auto answer = readAnswer({1, 2});
  m_Pty.Write(answer);
  EXPECT_EQ(m_Channel.PurgeInput(), kTrDone);
  // The purged bytes were seen by the monitor but are no answer to anything later.
  EXPECT_EQ(m_Owner.AllReceived(), answer);
  Send(readRequest(2));
  EXPECT_EQ(Read(nullptr, 300), kTrTimeout);
  // With nothing on the line there is no frame to end at, so the purge runs into its time-out.
  EXPECT_EQ(m_Channel.PurgeInput(), kTrTimeout);
}

TEST_F(DirectLineTest, DisconnectClosesAndConnectOpensAgain) {
  EXPECT_EQ(m_Channel.Disconnect(), 1);
  EXPECT_EQ(m_Channel.m_CommPort.m_hComm, -1);
  ASSERT_TRUE(m_Channel.Connect());
  // Shows that the reopened port carries data and that the settings outlived Disconnect.
  Send(readRequest(1));
}

TEST(TransmitChanel, DirectLineWithBadSettingsIsClosedAgain) {
  CPtyPair pty(kCom + 1);
  CTransmitChanel channel;
  CLinkTestOwner owner(&channel);
  channel.m_ComPort = kCom + 1;
  channel.m_ByteSize = 0;  // as the channel is built, before a connection record sets it
  EXPECT_FALSE(channel.Connect());
  // The port itself exists and is mapped, so the byte size is what Connect fails on; no descriptor
  // may stay open afterwards.
  EXPECT_EQ(channel.m_CommPort.m_hComm, -1);
  EXPECT_FALSE(owner.m_Boxes.empty());
}

TEST(TransmitChanel, UnknownKindIsRefusedByEveryOperation) {
  CTransmitChanel channel;
  CLinkTestOwner owner(&channel);
  channel.m_Kind = ChannelKind::kUsb;
  EXPECT_FALSE(channel.Connect());
  EXPECT_TRUE(owner.Shown("Ошибка выполнения CTransmitChanel::Connect!"));
  const auto request = readRequest(1);
  EXPECT_EQ(channel.WriteData(request.data(), 8), kTrError);
  EXPECT_TRUE(owner.Shown("Ошибка выполнения CTransmitChanel::WriteData!"));
  BYTE dst[16];
  WORD len = 0;
  EXPECT_EQ(channel.ReadData(dst, sizeof dst, &len, 1000), kTrError);
  EXPECT_TRUE(owner.Shown("Ошибка выполнения CTransmitChanel::ReadData!"));
  // Returns 1 as after a normal closing, though the box is shown; the result alone does not reveal
  // the unknown kind.
  EXPECT_EQ(channel.Disconnect(), 1);
  EXPECT_TRUE(owner.Shown("Ошибка выполнения CTransmitChanel::Disconnect!"));
  // Neither this nor PurgeInput treats the unknown kind as a failure.
  EXPECT_TRUE(channel.CheckReconnectTcp());
  EXPECT_EQ(channel.PurgeInput(), kTrDone);
}

TEST(TransmitChanel, ChannelWithoutOwnerIsSilent) {
  CTransmitChanel channel;
  channel.m_Kind = ChannelKind::kUsb;
  // With no owner there is nobody to show a box to, so the failure must come back through the
  // result alone.
  EXPECT_FALSE(channel.Connect());
  const BYTE one = 1;
  EXPECT_EQ(channel.WriteData(&one, 1), kTrError);
}

TEST(TransmitChanel, SharedMemoryWriteWithoutConnectIsAnError) {
  CTransmitChanel channel;
  CLinkTestOwner owner(&channel);
  channel.m_Kind = ChannelKind::kMap;
  const auto request = readRequest(1);
  EXPECT_EQ(channel.WriteData(request.data(), 8), kTrError);
  EXPECT_EQ(owner.m_Boxes.size(), 1u);
}

TEST(TransmitChanel, ReconnectFailureIsLoggedWithoutBox) {
  CTransmitChanel channel;
  CLinkTestOwner owner(&channel);
  channel.m_Kind = ChannelKind::kIp;
  channel.m_bTcp = 1;
  // CSocketClass answers a bad address with a box when it is opened directly; a reconnect must put
  // this message in the log and not in a box.
  channel.m_IpAddress = "not an address";
  channel.m_Port = 502;
  EXPECT_FALSE(channel.CheckReconnectTcp());
  EXPECT_TRUE(owner.Logged(
      "Ошибка выполнения при вызове CTransmitChanel::CheckReconnectTcp (при установке соединения)!"));
  EXPECT_FALSE(owner.Shown(
      "Ошибка выполнения при вызове CTransmitChanel::CheckReconnectTcp (при установке соединения)!"));
}

}  // namespace
