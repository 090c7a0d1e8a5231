#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "core/FailureOf.h"
#include "core/StopRequested.h"
#include "core/posix/PollWaiter.h"
#include "core/posix/StopSignals.h"
#include "support/DescriptorLimit.h"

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

// Every signal that would end the program by default ends a wait the clean way instead.
TEST(StopSignals, EachEndingSignalEndsAWaitAndAbortsChannels) {
  for (int number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,
                     SIGVTALRM, SIGXCPU, SIGRTMIN, SIGRTMAX}) {
    SCOPED_TRACE(sigabbrev_np(number));
    ChannelList channels;
    std::atomic<int> aborts{0};
    channels.add(1, std::make_unique<AbortCounting>(aborts));
    StopSignals signals(channels);
    PollWaiter waiter(signals.stopDescriptor());
    EXPECT_NO_THROW(waiter.checkStop());
    NeverReady a, b;
    std::thread sender([number] { kill(getpid(), number); });
    EXPECT_THROW(waiter.waitForEither(a, b), StopRequested);
    sender.join();
    EXPECT_TRUE(signals.stopRequested());
    EXPECT_EQ(signals.signalNumber(), number);
    EXPECT_EQ(aborts.load(), 1);
    EXPECT_THROW(waiter.checkStop(), StopRequested);
  }
}

// The watcher is ended through a descriptor of its own: no signal is sent at shutdown, so
// none of them can end the watching early, and one sent after a first stop changes nothing.
TEST(StopSignals, ShutdownNeedsNoSignalAndLaterSignalsChangeNothing) {
  ChannelList channels;
  {
    StopSignals idle(channels);
    EXPECT_FALSE(idle.stopRequested());
  }
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGUSR2));
  StopSignals signals(channels);
  kill(getpid(), SIGUSR1);
  PollWaiter waiter(signals.stopDescriptor());
  NeverReady a, b;
  EXPECT_THROW(waiter.waitForEither(a, b), StopRequested);
  kill(getpid(), SIGTERM);
  EXPECT_THROW(waiter.waitForEither(a, b), StopRequested);
  EXPECT_EQ(signals.signalNumber(), SIGUSR1);
}

// With one descriptor refused, whichever it is, there are no signals to watch: start-up fails
// at its own location, and what was opened before the refusal is closed again.
TEST(StopSignals, ARefusedDescriptorFailsAtItsLocationAndLeavesNothingOpen) {
  ChannelList channels;
  const int openBefore = testsupport::DescriptorLimit::openCount();
  {
    StopSignals signals(channels);
    ASSERT_EQ(testsupport::DescriptorLimit::openCount(), openBefore + 3);
  }
  for (int spare : {0, 1, 2}) {
    SCOPED_TRACE(spare);
    testsupport::CaughtFailure caught;
    {
      testsupport::DescriptorLimit limit(spare);
      caught = testsupport::failureOf([&] { StopSignals signals(channels); });
    }
    EXPECT_EQ(caught, (testsupport::CaughtFailure{7, CallSite::StopSignalsEvent}));
    EXPECT_EQ(testsupport::DescriptorLimit::openCount(), openBefore);
  }
  testsupport::DescriptorLimit limit(3);
  EXPECT_EQ(testsupport::failureOf([&] { StopSignals signals(channels); }), 0);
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
