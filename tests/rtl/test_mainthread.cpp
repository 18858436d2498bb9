// The main-thread queue: calls from other threads run on the main thread, in order,
// only when it checks for them; errors travel back to a waiting caller.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "rtl/MainThread.h"

namespace korvel {
namespace {

TEST(MainThread, SynchronizeRunsOnTheMainThreadWhenItChecks) {
  ASSERT_TRUE(IsMainThread());
  std::atomic<bool> ran{false}, returned{false};
  std::thread::id where;
  std::thread worker([&] {
    EXPECT_FALSE(IsMainThread());
    EXPECT_FALSE(CheckSynchronize());  // not the main thread: nothing runs here
    Synchronize([&] {
      where = std::this_thread::get_id();
      ran = true;
    });
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(ran);  // waits for the main thread
  EXPECT_FALSE(returned);
  while (!returned) CheckSynchronize(10);
  worker.join();
  EXPECT_TRUE(ran);
  EXPECT_EQ(where, std::this_thread::get_id());
  EXPECT_FALSE(CheckSynchronize());  // nothing left
}

TEST(MainThread, OrderErrorsAndTheWakeHandler) {
  std::vector<std::string> order;
  std::atomic<int> wakes{0};
  auto previous = SetWakeMainThread([&] { ++wakes; });
  std::string caught;
  std::thread worker([&] {
    Queue([&] { order.push_back("queued"); });
    try {
      Synchronize([&] {
        order.push_back("sync");
        throw std::runtime_error("boom");
      });
    } catch (const std::runtime_error& e) {
      caught = e.what();
    }
  });
  while (caught.empty()) CheckSynchronize(10);
  worker.join();
  SetWakeMainThread(previous);
  EXPECT_EQ(order, (std::vector<std::string>{"queued", "sync"}));
  EXPECT_EQ(caught, "boom");
  EXPECT_EQ(wakes, 2);

  // A failing queued call leaves the calls behind it queued.
  Queue([] { throw std::runtime_error("queued failure"); });
  bool second = false;
  Queue([&] { second = true; });
  EXPECT_THROW(CheckSynchronize(), std::runtime_error);
  EXPECT_FALSE(second);
  EXPECT_TRUE(CheckSynchronize());
  EXPECT_TRUE(second);

  // On the main thread Synchronize runs at once.
  bool now = false;
  Synchronize([&] { now = true; });
  EXPECT_TRUE(now);
}

}  // namespace
}  // namespace korvel
