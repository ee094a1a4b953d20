#include "app/window_bridge.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <QThread>
#include <gtest/gtest.h>

#include "window_test_support.h"

namespace {

// Waits, without serving the window thread's events, until done() holds or the generous limit
// has passed: the window thread stands still as it does while it waits for the worker at close.
bool waitWithoutServing(const std::function<bool()>& done, int limitMs = 10000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QThread::msleep(1);
  }
  return true;
}

TEST(WindowBridge, CallOnTheWindowThreadRunsAtOnce) {
  CWindowBridge bridge;
  bool ranHere = false;
  EXPECT_EQ(bridge.Call(
                [&] {
                  ranHere = QThread::currentThread() == qApp->thread();
                  return 7;
                },
                -1),
            7);
  EXPECT_TRUE(ranHere);
}

TEST(WindowBridge, PostOnTheWindowThreadRunsAtOnce) {
  CWindowBridge bridge;
  bool ran = false;
  bridge.Post([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST(WindowBridge, WorkerCallRunsOnTheWindowThreadAndGetsTheResult) {
  CWindowBridge bridge;
  std::atomic<int> result{0};
  std::atomic<bool> onWindowThread{false};
  std::thread worker([&] {
    result = bridge.Call(
        [&] {
          onWindowThread = QThread::currentThread() == qApp->thread();
          return IDNO;
        },
        IDCANCEL);
  });
  EXPECT_TRUE(gWaitFor([&] { return result.load() != 0; }));
  worker.join();
  EXPECT_EQ(result.load(), IDNO);
  EXPECT_TRUE(onWindowThread.load());
}

// A worker's posts return while the window thread stands still; the window thread runs them later,
// in the order they were made.
TEST(WindowBridge, WorkerPostsWithoutWaitingForTheWindow) {
  CWindowBridge bridge;
  std::vector<int> order;
  std::atomic<bool> posted{false};
  std::thread worker([&] {
    for (int i = 1; i <= 3; ++i) bridge.Post([&order, i] { order.push_back(i); });
    posted = true;
  });
  const bool returned = waitWithoutServing([&] { return posted.load(); });
  // A worker that waited is released, so the test never hangs.
  if (!returned) bridge.BeginClosing();
  worker.join();
  ASSERT_TRUE(returned);
  EXPECT_TRUE(order.empty());
  EXPECT_TRUE(gWaitFor([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// Posts and calls travel in one queue: a call made after a post runs after it, and a post made
// after a call after that.
TEST(WindowBridge, PostsAndCallsRunInTheOrderTheyWereMade) {
  CWindowBridge bridge;
  std::vector<int> order;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    bridge.Post([&] { order.push_back(1); });
    bridge.Call(
        [&] {
          order.push_back(2);
          return 0;
        },
        0);
    bridge.Post([&] { order.push_back(3); });
    bridge.Post([&] { order.push_back(4); });
    bridge.Call(
        [&] {
          order.push_back(5);
          return 0;
        },
        0);
    done = true;
  });
  const bool finished = gWaitFor([&] { return done.load(); });
  if (!finished) bridge.BeginClosing();
  worker.join();
  ASSERT_TRUE(finished);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4, 5}));
}

// A worker that waits for the window when the window begins closing is released at once, and
// the call it was waiting for never runs.
TEST(WindowBridge, ClosingReleasesAWaitingWorkerAndRefusesNewCalls) {
  CWindowBridge bridge;
  std::atomic<int> result{0};
  std::atomic<bool> ran{false};
  std::thread worker([&] {
    result = bridge.Call(
        [&] {
          ran = true;
          return IDOK;
        },
        IDCANCEL);
  });
  // The window thread does not serve events here, as while it waits for the worker at close.
  const bool waiting = waitWithoutServing([&] { return bridge.WaitingCalls() == 1; });
  bridge.BeginClosing();
  worker.join();
  ASSERT_TRUE(waiting);
  EXPECT_EQ(result.load(), IDCANCEL);
  EXPECT_EQ(bridge.WaitingCalls(), 0);
  QApplication::processEvents();
  EXPECT_FALSE(ran.load());
  EXPECT_EQ(bridge.Call([] { return IDOK; }, IDCANCEL), IDCANCEL);
  bool posted = false;
  bridge.Post([&] { posted = true; });
  QApplication::processEvents();
  EXPECT_FALSE(posted);
}

// What a worker posted before the window began closing is dropped, not run on a closing window.
TEST(WindowBridge, PostsQueuedBeforeClosingAreDropped) {
  CWindowBridge bridge;
  std::atomic<bool> posted{false};
  bool ran = false;
  std::thread worker([&] {
    bridge.Post([&] { ran = true; });
    posted = true;
  });
  const bool returned = waitWithoutServing([&] { return posted.load(); });
  if (!returned) bridge.BeginClosing();
  worker.join();
  ASSERT_TRUE(returned);
  bridge.BeginClosing();
  QApplication::processEvents();
  EXPECT_FALSE(ran);
}

}  // namespace
