#pragma once
// The serial link's behaviour seen from the far end of the line, for any driver. A test
// program includes this once and instantiates LinkBehaviour with its benches:
//   INSTANTIATE_TEST_SUITE_P(Fake, LinkBehaviour, ::testing::Values(BenchKind{...}), benchName);
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "core/ChannelList.h"
#include "core/posix/EventFd.h"
#include "core/posix/PollWaiter.h"
#include "serial/LinkBench.h"
#include "serial/LinkTestSupport.h"
#include "serial/SerialLink.h"
#include "serial/SerialLinkTestPeer.h"

namespace vorlix::testsupport {

inline std::string benchName(const ::testing::TestParamInfo<BenchKind>& info) {
  return info.param.name;
}

class LinkBehaviour : public ::testing::TestWithParam<BenchKind> {
 protected:
  void SetUp() override { bench_ = GetParam().make(); }

  static std::string systemSpec(int port) {
    return "com" + std::to_string(port) + ":19200,n,8,1,ds,rs,cs,cd";
  }
  SerialLink& open(int port = 1, int channel = 1) {
    return SerialLink::open(channels_, bench_->driver(), systemSpec(port), channel, 1024);
  }
  FarEnd& far(int port = 1) { return bench_->farEnd(port); }

  std::unique_ptr<LinkBench> bench_;
  ChannelList channels_;  // after bench_: its links close before the driver goes
};

class NeverReady : public Readiness {
 public:
  bool isReady() override { return false; }
  int wakeDescriptor() const override { return -1; }
};

class QuietKeyboard : public Readiness {
 public:
  bool isReady() override { return false; }
  int wakeDescriptor() const override { return never_.fd(); }

 private:
  EventFd never_;
};

TEST_P(LinkBehaviour, EveryByteValueComesInUnchanged) {
  SerialLink& link = open();
  const std::string sent = everyByteValue() + everyByteValue();
  far().send(sent);
  ASSERT_TRUE(waitUntil([&] { return link.bytesWaiting() == 512; })) << link.bytesWaiting();
  EXPECT_EQ(link.readBytes(512), sent);
  EXPECT_EQ(SerialLinkTestPeer::pendingError(link), 0);
}

TEST_P(LinkBehaviour, EveryByteValueGoesOutUnchangedAndNothingElse) {
  SerialLink& link = open();
  link.writeBytes(everyByteValue());
  EXPECT_EQ(far().collect(256), everyByteValue());
  link.writeBytes("");
  EXPECT_EQ(far().collectRest(), "");
}

TEST_P(LinkBehaviour, ReadWaitsUntilAllBytesHaveArrived) {
  SerialLink& link = open();
  BackgroundRead read(link, 3);
  far().send("ab");
  EXPECT_FALSE(read.finishedWithin(std::chrono::milliseconds(100)));
  far().send("c");
  ASSERT_TRUE(read.finishedWithin(std::chrono::seconds(5)));
  EXPECT_EQ(read.failure(), 0);
  EXPECT_EQ(read.bytes(), "abc");
}

TEST_P(LinkBehaviour, ArrivalsWakeAWaiter) {
  SerialLink& link = open();
  NeverReady keyboard;
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    far().send("k");
  });
  PollWaiter waiter;
  waiter.waitForEither(link.arrivals(), keyboard);
  sender.join();
  EXPECT_TRUE(link.arrivals().isReady());
  EXPECT_EQ(link.readBytes(1), "k");
  EXPECT_FALSE(link.arrivals().isReady());
}

// A receive waits for bytes alone; the device going away must end that wait as well, and its
// take then fails once the bytes that came before are taken.
TEST_P(LinkBehaviour, ADeviceThatGoesAwayWakesAWaiterAndTheTakeAfterItsBytesFails) {
  SerialLink& link = open();
  far().send("ab");
  ASSERT_TRUE(waitUntil([&] { return link.bytesWaiting() == 2; }));
  EXPECT_EQ(link.takeReceived(), "ab");
  // A keyboard that never wakes: the waiter sleeps until a descriptor says something happened.
  QuietKeyboard keyboard;
  std::thread pull([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    far().goAway();
  });
  PollWaiter waiter;
  const auto start = std::chrono::steady_clock::now();
  const std::chrono::seconds limit(20);
  EXPECT_TRUE(waiter.waitForEitherFor(link.arrivals(), keyboard, limit));
  pull.join();
  // Woken by the end, not by the time running out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, limit / 2);
  EXPECT_TRUE(link.arrivals().isReady());
  try {
    link.takeReceived();
    ADD_FAILURE() << "expected 57";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), 57);
  }
}

TEST_P(LinkBehaviour, FullBufferDropsTheNextByteAndReportsOverflowOnce) {
  SerialLink& link = open();
  std::string sent;
  for (int i = 0; i < SerialLink::kBufferSize + 1; ++i) sent.push_back(static_cast<char>(i % 251));
  far().send(sent);
  ASSERT_TRUE(waitUntil([&] { return SerialLinkTestPeer::pendingError(link) == 69; }));
  EXPECT_EQ(link.bytesWaiting(), SerialLink::kBufferSize);
  EXPECT_EQ(failureOf([&] { link.readBytes(1); }), 69);
  EXPECT_EQ(link.bytesWaiting(), SerialLink::kBufferSize);  // nothing taken by the failed read
  EXPECT_EQ(link.readBytes(SerialLink::kBufferSize), sent.substr(0, SerialLink::kBufferSize));
  far().send("z");
  EXPECT_EQ(link.readBytes(1), "z");
}

TEST_P(LinkBehaviour, ReopenStartsEmptyWithNoPendingError) {
  SerialLink& first = open();
  far().send(std::string(SerialLink::kBufferSize + 1, 'x'));
  ASSERT_TRUE(waitUntil([&] { return SerialLinkTestPeer::pendingError(first) == 69; }));
  channels_.closeAll();
  far().sendWhileClosed("stale");

  SerialLink& second = open();
  EXPECT_EQ(second.bytesWaiting(), 0);
  EXPECT_EQ(SerialLinkTestPeer::pendingError(second), 0);
  far().send("new");
  EXPECT_EQ(second.readBytes(3), "new");
}

TEST_P(LinkBehaviour, TwoPortsWorkIndependently) {
  SerialLink& one = open(1, 1);
  SerialLink& two = open(2, 2);
  far(1).send("one");
  far(2).send("second");
  EXPECT_EQ(two.readBytes(6), "second");
  EXPECT_EQ(one.readBytes(3), "one");
  one.writeBytes("to1");
  two.writeBytes("to2");
  EXPECT_EQ(far(1).collect(3), "to1");
  EXPECT_EQ(far(2).collect(3), "to2");
  EXPECT_EQ(far(1).collectRest(), "");
  EXPECT_EQ(far(2).collectRest(), "");
}

TEST_P(LinkBehaviour, SamePortOnAnotherChannelIs55) {
  SerialLink& link = open(1, 1);
  EXPECT_EQ(failureOf([&] { open(1, 2); }), 55);
  EXPECT_EQ(channels_.size(), 1u);
  far().send("still");
  EXPECT_EQ(link.readBytes(5), "still");
}

TEST_P(LinkBehaviour, MissingPortIs68BeforeTheRestIsRead) {
  EXPECT_EQ(failureOf([&] {
              SerialLink::open(channels_, bench_->driver(), "COM3:not a speed", 1, 1024);
            }),
            68);
  EXPECT_EQ(channels_.size(), 0u);
}

TEST_P(LinkBehaviour, BytesBeforeTheDeviceWentAwayAreReadThenReadsFailWith57) {
  SerialLink& link = open();
  far().send("ab");
  ASSERT_TRUE(waitUntil([&] { return link.bytesWaiting() == 2; }));
  far().goAway();
  EXPECT_EQ(link.readBytes(2), "ab");
  EXPECT_EQ(failureOf([&] { link.readBytes(1); }), 57);
  EXPECT_EQ(failureOf([&] { link.readBytes(1); }), 57);
  EXPECT_EQ(link.readBytes(0), "");
  channels_.closeAll();  // closing a link whose device went away cannot fail
}

TEST_P(LinkBehaviour, ReadWaitingWhenTheDeviceGoesAwayFailsWith57) {
  SerialLink& link = open();
  BackgroundRead read(link, 1);
  EXPECT_FALSE(read.finishedWithin(std::chrono::milliseconds(30)));
  far().goAway();
  ASSERT_TRUE(read.finishedWithin(std::chrono::seconds(5)));
  EXPECT_EQ(read.failure(), 57);
}

TEST_P(LinkBehaviour, ByteWithAFramingErrorIsDroppedAndTheNextIsKept) {
  if (!bench_->makesLineErrors()) GTEST_SKIP() << "this far end cannot make line errors";
  SerialLink& link = open();
  far().sendWithErrors('x', lineErrors::kFraming);
  far().send("y");
  ASSERT_TRUE(waitUntil([&] { return link.bytesWaiting() == 1; }));
  EXPECT_EQ(failureOf([&] { link.readBytes(1); }), 57);
  EXPECT_EQ(link.readBytes(1), "y");
}

}  // namespace vorlix::testsupport
