// The poll waiter's bounded wait: it gives up after its time, and returns at once for
// something ready or something that turns ready meanwhile.
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "core/posix/PollWaiter.h"

namespace vorlix {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Ready once its eventfd has been written.
class EventReadiness : public Readiness {
 public:
  EventReadiness() : fd_(::eventfd(0, EFD_NONBLOCK)) {}
  ~EventReadiness() override { ::close(fd_); }
  void fire() {
    const std::uint64_t one = 1;
    ASSERT_EQ(::write(fd_, &one, sizeof one), static_cast<ssize_t>(sizeof one));
  }
  bool isReady() override {
    std::uint64_t value = 0;
    return ::read(fd_, &value, sizeof value) == static_cast<ssize_t>(sizeof value) || fired_;
  }
  int wakeDescriptor() const override { return fd_; }

  bool fired_ = false;

 private:
  int fd_;
};

TEST(PollWaiterFor, GivesUpAfterItsTimeWithNothingReady) {
  PollWaiter waiter;
  EventReadiness a, b;
  const auto begin = Clock::now();
  EXPECT_FALSE(waiter.waitForEitherFor(a, b, 60ms));
  EXPECT_GE(Clock::now() - begin, 60ms);
}

TEST(PollWaiterFor, ReturnsForWhatIsReadyOrTurnsReady) {
  PollWaiter waiter;
  EventReadiness a, b;
  b.fired_ = true;
  EXPECT_TRUE(waiter.waitForEitherFor(a, b, 10s));
  b.fired_ = false;
  std::thread later([&] {
    std::this_thread::sleep_for(20ms);
    a.fire();
  });
  const auto begin = Clock::now();
  EXPECT_TRUE(waiter.waitForEitherFor(a, b, 10s));
  EXPECT_LT(Clock::now() - begin, 5s);
  later.join();
}

}  // namespace
}  // namespace vorlix
