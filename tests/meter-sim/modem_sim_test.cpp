/*
 * Feeds command text straight into the modem simulator, with no line or thread between, and checks
 * what it replies and what it passes on to the meter. Echo, reply form, call state and time of the
 * last data live in the modem between calls, so the order of commands counts. Line speed and time
 * are arguments, which lets the tests choose both without a real line or any waiting.
 */
#include "tools/meter-sim/modem_sim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Clock = CModemSim::Clock;

// Keeps the two outputs of one Feed apart: text for the caller and bytes for the meter.
struct Heard {
  std::string reply;
  std::string toMeter;
};

// Tests that set no modem speed leave lineSpeed at 0. Passing the time in lets guard times be
// tested without sleeping.
Heard Say(CModemSim* modem, const std::string& text, int lineSpeed = 0,
          Clock::time_point now = Clock::now()) {
  std::vector<BYTE> reply, toMeter;
  modem->Feed(reinterpret_cast<const BYTE*>(text.data()), text.size(), lineSpeed, now, &reply, &toMeter);
  return {std::string(reply.begin(), reply.end()), std::string(toMeter.begin(), toMeter.end())};
}

TEST(ModemSim, AnswersInWordsOrNumbers) {
  CModemSim modem;
  modem.SetDialResult(SimDialResult::NoCarrier);
  // The rows are one conversation and cannot be reordered: echo is on until ATE0, replies are
  // numbers between ATV0 and ATV1, and ATZ restores the echo for the last row.
  struct {
    const char* say;
    const char* reply;
  } rows[] = {
      {"AT\r", "AT\r\r\nOK\r\n"},       {"ATE0\r", "ATE0\r\r\nOK\r\n"},  {"AT\r", "\r\nOK\r\n"},
      {"ATV0\r", "0\r"},                {"ATDP123\r", "3\r"},            {"ATQ\r", "0\r"},
      {"ATY\r", "4\r"},                 {"ATV1\r", "\r\nOK\r\n"},        {"ATDT123\r", "\r\nNO CARRIER\r\n"},
      {"hello\r", "\r\nERROR\r\n"},     {"AT+CBST=7,0,1\r", "\r\nOK\r\n"}, {"ATZ\r", "\r\nOK\r\n"},
      {"AT\r", "AT\r\r\nOK\r\n"},  // the reset turned the echo back on
  };
  for (const auto& r : rows) EXPECT_EQ(Say(&modem, r.say).reply, r.reply) << r.say;
}

TEST(ModemSim, DialResultsOnRequest) {
  struct {
    SimDialResult result;
    const char* reply;
  } rows[] = {
      {SimDialResult::Connect, "\r\nCONNECT\r\n"},   {SimDialResult::Busy, "\r\nBUSY\r\n"},
      {SimDialResult::NoDialtone, "\r\nNO DIALTONE\r\n"}, {SimDialResult::Error, "\r\nERROR\r\n"},
      {SimDialResult::Silent, ""},
  };
  for (const auto& r : rows) {
    // A new modem for each result, as one that has connected would take the next command as data.
    CModemSim modem;
    Say(&modem, "ATE0\r");
    modem.SetDialResult(r.result);
    EXPECT_EQ(Say(&modem, "ATDT5551234\r").reply, r.reply);
    EXPECT_EQ(modem.IsOnline(), r.result == SimDialResult::Connect);
  }
}

TEST(ModemSim, HearsOnlyAtItsSpeed) {
  CModemSim modem;
  modem.SetSpeed(19200);
  EXPECT_EQ(Say(&modem, "AT\r", 9600).reply, "");
  EXPECT_EQ(Say(&modem, "AT\r", 115200).reply, "");
  EXPECT_EQ(Say(&modem, "AT\r", 19200).reply, "AT\r\r\nOK\r\n");
}

TEST(ModemSim, CommandErrorOnRequest) {
  CModemSim modem;
  // Only the chosen command fails; ATE0 is still carried out.
  modem.SetErrorOn("Z");
  EXPECT_EQ(Say(&modem, "ATZ\r").reply, "ATZ\r\r\nERROR\r\n");
  EXPECT_EQ(Say(&modem, "ATE0\r").reply, "ATE0\r\r\nOK\r\n");
}

TEST(ModemSim, EscapeNeedsTheGuardTimeAndPlusSignsInDataReachTheMeter) {
  CModemSim modem;
  // Last data at 10 ms and "+++" at 1100 ms leave 1090 ms of silence, more than the guard time of
  // 1000.
  modem.SetGuardMs(1000);
  const Clock::time_point t0 = Clock::now();
  Say(&modem, "ATE0\r", 0, t0);
  ASSERT_EQ(Say(&modem, "ATD1\r", 0, t0).reply, "\r\nCONNECT\r\n");
  // Data right after other data: the plus signs are the meter's.
  Heard h = Say(&modem, "ab+++cd", 0, t0 + std::chrono::milliseconds(10));
  EXPECT_EQ(h.toMeter, "ab+++cd");
  EXPECT_EQ(h.reply, "");
  // After a second of silence they escape to command mode; the carrier stays.
  h = Say(&modem, "+++", 0, t0 + std::chrono::milliseconds(1100));
  EXPECT_EQ(h.reply, "\r\nOK\r\n");
  EXPECT_EQ(h.toMeter, "");
  EXPECT_FALSE(modem.IsOnline());
  // ATO returns to the call that is still up. After ATH there is no call left, so the same command
  // gives NO CARRIER.
  EXPECT_EQ(Say(&modem, "ATO\r", 0, t0 + std::chrono::milliseconds(1200)).reply, "\r\nCONNECT\r\n");
  EXPECT_TRUE(modem.IsOnline());
  Say(&modem, "+++", 0, t0 + std::chrono::milliseconds(2300));
  EXPECT_EQ(Say(&modem, "ATH\r", 0, t0 + std::chrono::milliseconds(2400)).reply, "\r\nOK\r\n");
  EXPECT_EQ(Say(&modem, "ATO\r", 0, t0 + std::chrono::milliseconds(2500)).reply, "\r\nNO CARRIER\r\n");
}

}  // namespace
