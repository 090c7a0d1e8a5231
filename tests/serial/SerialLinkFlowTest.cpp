// The send's flow-controlled writer against the in-memory driver: the laptop's XOFF holds the
// line between any two bytes, what it sends is dropped, a stop or a failure ends the hold, the
// pace spaces the bytes, and the plain writer (the receive's) leaves the buffer alone.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "core/ChannelList.h"
#include "core/ControlBytes.h"
#include "core/StopRequested.h"
#include "serial/FakePortDriver.h"
#include "serial/LinkTestSupport.h"
#include "serial/SerialLink.h"

namespace vorlix::testing {
namespace {

using namespace std::chrono_literals;

const std::string kSpec = "com1:9600,n,8,1,ds,rs,cs,cd";
const std::string kChunk = "abcdefghijklmnopqrstuvwx";
const std::string kXoffByte(1, kXoff);
const std::string kXonByte(1, kXon);

// writeFlowControlled in a thread of its own; what ended it.
class BackgroundSend {
 public:
  BackgroundSend(SerialLink& link, std::string bytes) : link_(link) {
    thread_ = std::thread([this, bytes = std::move(bytes)] {
      SendPace pace = link_.startPace();
      std::string outcome = "done";
      try {
        link_.writeFlowControlled(bytes, pace);
      } catch (const Failure& failure) {
        outcome = "failure " + std::to_string(failure.number());
      } catch (const StopRequested&) {
        outcome = "stopped";
      }
      std::lock_guard lock(mutex_);
      outcome_ = outcome;
      changed_.notify_all();
    });
  }
  ~BackgroundSend() {
    if (!finishedWithin(0ms)) link_.abortWaits();
    thread_.join();
  }
  BackgroundSend(const BackgroundSend&) = delete;
  BackgroundSend& operator=(const BackgroundSend&) = delete;

  bool finishedWithin(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [this] { return !outcome_.empty(); });
  }
  std::string outcome() {
    std::lock_guard lock(mutex_);
    return outcome_;
  }

 private:
  SerialLink& link_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string outcome_;
  std::thread thread_;
};

class SerialLinkFlowTest : public ::testing::Test {
 protected:
  SerialLinkFlowTest() : link_(SerialLink::open(channels_, driver_, kSpec, 1, 1024)) {}

  // The far end answers the `count`-th byte sent with `reply`, once.
  void replyAfter(std::size_t count, const std::string& reply) {
    driver_.onSend([this, count, reply](int, std::uint8_t) {
      if (driver_.sent(1).size() == count) driver_.receive(1, reply);
    });
  }
  // Waits until `count` bytes have been sent (an event: the fake records each byte).
  bool sentReaches(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (driver_.sent(1).size() < count) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  FakePortDriver driver_;
  ChannelList channels_;
  SerialLink& link_;
};

TEST_F(SerialLinkFlowTest, AnXoffAfterAnyByteHoldsTheNextUntilXonAndWhatCameMeanwhileIsDropped) {
  replyAfter(5, kXoffByte + "zz");
  BackgroundSend send(link_, kChunk);
  ASSERT_TRUE(sentReaches(5));
  EXPECT_FALSE(send.finishedWithin(100ms));
  EXPECT_EQ(driver_.sent(1), kChunk.substr(0, 5));
  driver_.receive(1, "q" + kXonByte);
  ASSERT_TRUE(send.finishedWithin(5s));
  EXPECT_EQ(send.outcome(), "done");
  EXPECT_EQ(driver_.sent(1), kChunk);
  EXPECT_EQ(link_.bytesWaiting(), 0);
}

TEST_F(SerialLinkFlowTest, OtherBytesAndAnXonWithoutXoffAreDroppedWithoutAWait) {
  replyAfter(2, "abc" + kXonByte + "d");
  BackgroundSend send(link_, kChunk);
  ASSERT_TRUE(send.finishedWithin(5s));
  EXPECT_EQ(send.outcome(), "done");
  EXPECT_EQ(driver_.sent(1), kChunk);
  EXPECT_EQ(link_.bytesWaiting(), 0);
}

struct HoldEnd {
  std::string name;
  std::function<void(FakePortDriver&, SerialLink&)> end;
  std::string outcome;
};
void PrintTo(const HoldEnd& c, std::ostream* os) {
  *os << c.name;
}

class SerialLinkFlowHold : public SerialLinkFlowTest,
                           public ::testing::WithParamInterface<HoldEnd> {};

TEST_P(SerialLinkFlowHold, EndsTheWaitWithNoFurtherByte) {
  replyAfter(3, kXoffByte);
  BackgroundSend send(link_, kChunk);
  ASSERT_TRUE(sentReaches(3));
  GetParam().end(driver_, link_);
  ASSERT_TRUE(send.finishedWithin(5s));
  EXPECT_EQ(send.outcome(), GetParam().outcome);
  EXPECT_EQ(driver_.sent(1), kChunk.substr(0, 3));
}

INSTANTIATE_TEST_SUITE_P(
    Table, SerialLinkFlowHold,
    ::testing::Values(
        HoldEnd{"a stop request (a signal, Ctrl-\\)",
                [](FakePortDriver&, SerialLink& link) { link.abortWaits(); }, "stopped"},
        HoldEnd{"a line error",
                [](FakePortDriver& d, SerialLink&) { d.receive(1, 'x', lineErrors::kFraming); },
                "failure 57"},
        HoldEnd{"the device going away", [](FakePortDriver& d, SerialLink&) { d.endReception(1); },
                "failure 57"}));

TEST_F(SerialLinkFlowTest, AFailurePendingWhenBytesAreTakenIsReportedAsAReadReportsIt) {
  driver_.onSend([this](int, std::uint8_t) {
    if (driver_.sent(1).size() == 4) {
      driver_.receive(1, 'x', lineErrors::kOverrun);
      driver_.receive(1, "y");
    }
  });
  BackgroundSend send(link_, kChunk);
  ASSERT_TRUE(send.finishedWithin(5s));
  EXPECT_EQ(send.outcome(), "failure 57");
  EXPECT_EQ(driver_.sent(1), kChunk.substr(0, 4));
}

TEST_F(SerialLinkFlowTest, ThePaceSpacesTheBytesTwoForEachWait) {
  SendPace pace = link_.startPace();
  // 48 bytes since the start of which the laptop took 10 in 100 ms: 10 ms a byte.
  const SendPace::Nanos start = pace.nextByteAt();
  for (int i = 0; i < 48; ++i) pace.byteSent(start);
  pace.xoff(start + 100ms);
  pace.xon(pace.nextByteAt());
  const auto begin = std::chrono::steady_clock::now();
  link_.writeFlowControlled("123456", pace);
  const auto took = std::chrono::steady_clock::now() - begin;
  EXPECT_EQ(driver_.sent(1), "123456");
  // The first two go at once, the third and the fifth each one wait of 2 x 10 ms later.
  EXPECT_GE(took, 38ms);
}

TEST_F(SerialLinkFlowTest, ThePlainWriterLeavesWhatArrivedForTheReader) {
  replyAfter(1, kXoffByte + "k");
  link_.writeBytes("abcd");
  EXPECT_EQ(driver_.sent(1), "abcd");
  EXPECT_EQ(link_.readBytes(2), kXoffByte + "k");
}

}  // namespace
}  // namespace vorlix::testing
