#include "app/window_bridge.h"

#include <atomic>
#include <thread>

#include <QThread>
#include <gtest/gtest.h>

#include "window_test_support.h"

namespace {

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

// A worker that waits for the window when the window begins closing is released at once, and
// the call it was waiting for never runs.
TEST(WindowBridge, ClosingReleasesAWaitingWorkerAndRefusesNewCalls) {
  CWindowBridge bridge;
  std::atomic<int> result{0};
  std::atomic<bool> ran{false};
  std::atomic<bool> started{false};
  std::thread worker([&] {
    started = true;
    result = bridge.Call(
        [&] {
          ran = true;
          return IDOK;
        },
        IDCANCEL);
  });
  // The window thread does not serve events here, as while it waits for the worker at close.
  while (!started) QThread::msleep(1);
  QThread::msleep(20);
  bridge.BeginClosing();
  worker.join();
  EXPECT_EQ(result.load(), IDCANCEL);
  QApplication::processEvents();
  EXPECT_FALSE(ran.load());
  EXPECT_EQ(bridge.Call([] { return IDOK; }, IDCANCEL), IDCANCEL);
  bool posted = false;
  bridge.Post([&] { posted = true; });
  QApplication::processEvents();
  EXPECT_FALSE(posted);
}

}  // namespace
