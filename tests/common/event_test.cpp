#include "common/event.h"

#include <poll.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

bool readable(const CEvent& e) {
  pollfd p{e.Fd(), POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

// One table, one loop: each row is a sequence of steps and what the last check gives.
TEST(Event, SetAndTaken) {
  enum Step { kSet, kReset, kCheck, kConsumeByPoll };
  struct {
    const char* name;
    bool manual;
    std::vector<Step> steps;
    bool last;
  } rows[] = {
      {"auto: set, checked", false, {kSet, kCheck}, true},
      {"auto: a check takes it", false, {kSet, kCheck, kCheck}, false},
      {"auto: two sets are one", false, {kSet, kSet, kCheck, kCheck}, false},
      {"auto: taken by a line wait", false, {kSet, kConsumeByPoll, kCheck}, false},
      {"auto: set again after it was taken", false, {kSet, kCheck, kSet, kCheck}, true},
      {"auto: reset", false, {kSet, kReset, kCheck}, false},
      {"manual: stays set", true, {kSet, kCheck, kConsumeByPoll, kCheck}, true},
      {"manual: reset", true, {kSet, kCheck, kReset, kCheck}, false},
      {"manual: set after a reset", true, {kSet, kReset, kSet, kCheck}, true},
      {"never set", false, {kCheck}, false},
  };
  for (const auto& r : rows) {
    CEvent e(r.manual);
    bool last = false;
    for (Step s : r.steps) {
      switch (s) {
        case kSet:
          e.Set();
          break;
        case kReset:
          e.Reset();
          break;
        case kCheck:
          last = e.Wait(0);
          break;
        case kConsumeByPoll:
          // As the link's waits take it: the descriptor polled with the line's, then consumed.
          ASSERT_TRUE(readable(e)) << r.name;
          ASSERT_TRUE(e.Consume()) << r.name;
          break;
      }
    }
    EXPECT_EQ(last, r.last) << r.name;
    EXPECT_EQ(readable(e), r.manual && r.last) << r.name << ": the descriptor tells the same";
  }
}

// Two threads hand a turn to each other through two events, each only checking without waiting:
// a set that a check could miss would leave both spinning.
TEST(Event, CheckWithoutWaitSeesEverySetOfAnotherThread) {
  constexpr int kTurns = 2000;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  CEvent ping(false);
  CEvent pong(false);
  auto awaitTurn = [&](CEvent& e) {
    while (!e.Wait(0))
      if (std::chrono::steady_clock::now() > deadline) return false;
    return true;
  };
  int answered = 0;
  std::thread other([&] {
    for (int i = 0; i < kTurns && awaitTurn(ping); ++i) {
      ++answered;
      pong.Set();
    }
  });
  int turns = 0;
  for (; turns < kTurns; ++turns) {
    ping.Set();
    if (!awaitTurn(pong)) break;
  }
  if (turns < kTurns) ping.Set();  // lets the other side end
  other.join();
  EXPECT_EQ(turns, kTurns);
  EXPECT_EQ(answered, kTurns);
  EXPECT_FALSE(ping.Wait(0));
  EXPECT_FALSE(pong.Wait(0));
}

// A set from another thread ends a wait with no limit, and one made while nobody waits is kept
// for the next wait.
TEST(Event, WaitEndsAtASetFromAnotherThread) {
  CEvent e(false);
  std::thread setter([&] { e.Set(); });
  EXPECT_TRUE(e.Wait(-1));
  setter.join();
  e.Set();
  EXPECT_TRUE(e.Wait(60000));
  EXPECT_FALSE(e.Wait(0));
}

}  // namespace
