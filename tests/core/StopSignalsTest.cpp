#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/StopRequested.h"
#include "core/posix/PollWaiter.h"
#include "core/posix/StopSignals.h"

namespace vorlix {
namespace {

class AbortCounting : public Channel {
 public:
  explicit AbortCounting(std::atomic<int>& aborts) : aborts_(aborts) {}
  void close() override {}
  void abortWaits() override { ++aborts_; }

 private:
  std::atomic<int>& aborts_;
};

class NeverReady : public Readiness {
 public:
  bool isReady() override { return false; }
  int wakeDescriptor() const override { return -1; }
};

TEST(StopSignals, TerminationSignalEndsAWaitAndAbortsChannels) {
  ChannelList channels;
  std::atomic<int> aborts{0};
  channels.add(1, std::make_unique<AbortCounting>(aborts));
  StopSignals signals(channels);
  PollWaiter waiter(signals.stopDescriptor());
  NeverReady a, b;
  std::thread sender([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    kill(getpid(), SIGTERM);
  });
  EXPECT_THROW(waiter.waitForEither(a, b), StopRequested);
  sender.join();
  EXPECT_TRUE(signals.stopRequested());
  EXPECT_EQ(signals.signalNumber(), SIGTERM);
  EXPECT_EQ(aborts.load(), 1);
  EXPECT_THROW(waiter.checkStop(), StopRequested);
}

TEST(PollWaiter, CheckStopIsQuietWithoutAStop) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  PollWaiter waiter(fds[0]);
  EXPECT_NO_THROW(waiter.checkStop());
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace vorlix
