// The send's one writer. On virtual time against the in-memory driver: the far end's XOFF holds
// the line between any two bytes, what it sends is dropped, the pace spaces the bytes two for
// each wait, and a long hold is told and its end too. Against laptop-sim's loading laptop on
// virtual time: nothing lost, and the rate of the laptop's own drain, behind an adapter's
// latency too; a hold costs its length and nothing more. On real time: a stop, a line error or a
// device that goes away end a hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/ChannelList.h"
#include "core/ControlBytes.h"
#include "core/FailureOf.h"
#include "core/StopRequested.h"
#include "serial/FakePortDriver.h"
#include "serial/FlowSender.h"
#include "serial/LinkTestSupport.h"
#include "serial/SerialLink.h"
#include "serial/SteadyLinkClock.h"
#include "serial/VirtualLaptop.h"
#include "serial/VirtualLinkClock.h"

namespace vorlix::testsupport {
namespace {

using namespace std::chrono_literals;
using Nanos = LinkClock::Nanos;

const std::string kSpec = "com1:19200,n,8,1,ds,rs,cs,cd";
const std::string kChunk = "abcdefghijklmnopqrstuvwx";
const std::string kXoffByte(1, kXoff);
const std::string kXonByte(1, kXon);

class FlowSenderTest : public ::testing::Test {
 protected:
  FlowSenderTest() : link_(SerialLink::open(channels_, driver_, kSpec, 1, 1024)) {}

  // Records the moment of every byte sent; `reply` runs after the byte with its count.
  void recordSends(std::function<void(std::size_t)> reply = {}) {
    driver_.onSend([this, reply](int, std::uint8_t) {
      sentAt_.push_back(clock_.now());
      if (reply) reply(sentAt_.size());
    });
  }
  Nanos lineTime() const { return characterTime(link_.settings()); }

  FakePortDriver driver_;
  ChannelList channels_;
  SerialLink& link_;
  VirtualLinkClock clock_;
  std::vector<Nanos> sentAt_;
};

// Bytes go two at a time, as a UART takes the second into its holding register while the first
// is on the line: an XOFF that comes with the first of two holds the byte after the second.
TEST_F(FlowSenderTest, AnXoffHoldsTheNextBytesUntilXonAndWhatCameMeanwhileIsDropped) {
  recordSends([this](std::size_t count) {
    if (count == 5) driver_.receive(1, kXoffByte + "zz");
  });
  clock_.at(1s, [this] { driver_.receive(1, "q" + kXonByte); });
  FlowSender sender(link_, clock_);
  sender.send(kChunk);
  EXPECT_EQ(driver_.sent(1), kChunk);
  ASSERT_EQ(sentAt_.size(), kChunk.size());
  EXPECT_LT(sentAt_[5], 1s);
  EXPECT_GE(sentAt_[6], 1s);
  EXPECT_EQ(sender.pauses(), 1);
  EXPECT_FALSE(sender.held());
  EXPECT_EQ(link_.bytesWaiting(), 0);
}

TEST_F(FlowSenderTest, OtherBytesAndAnXonWithoutXoffAreDroppedWithoutAWait) {
  recordSends([this](std::size_t count) {
    if (count == 2) driver_.receive(1, "abc" + kXonByte + "d");
  });
  FlowSender sender(link_, clock_);
  sender.send(kChunk);
  EXPECT_EQ(driver_.sent(1), kChunk);
  EXPECT_LE(sentAt_.back(), sender.pace().byteTime() * static_cast<long>(kChunk.size()));
  EXPECT_EQ(sender.pauses(), 0);
  EXPECT_EQ(link_.bytesWaiting(), 0);
}

TEST_F(FlowSenderTest, TheStartPaceGoesTwoBytesForEachWait) {
  recordSends();
  FlowSender sender(link_, clock_);
  sender.send("123456");
  const Nanos t = sender.pace().byteTime();
  const std::vector<Nanos> expected = {Nanos{0}, Nanos{0}, 2 * t, 2 * t, 4 * t, 4 * t};
  EXPECT_EQ(sentAt_, expected);
  EXPECT_EQ(clock_.sleeps(), 2);
}

// At 19200 bit/s the pace stays at its start however long the far end keeps up, two bytes for
// each wait: four handed ahead would come after an XOFF beyond the laptop's slack.
TEST_F(FlowSenderTest, AFarEndThatKeepsUpStillGetsTwoBytesForEachWait) {
  std::size_t moments = 0;
  Nanos last{-1};
  recordSends([&](std::size_t) {
    if (clock_.now() != last) ++moments;
    last = clock_.now();
  });
  FlowSender sender(link_, clock_);
  sender.send(std::string(12000, 'w'));
  EXPECT_EQ(moments, 6000u);
}

// The PC's UART driver hands a byte over only once the one before has left: a batch of bytes
// returns character times after it began, and the next batch must not wait that long again.
TEST_F(FlowSenderTest, ADriverThatWaitsForItsTransmitterByteByByteKeepsTheLineBusy) {
  recordSends([this](std::size_t) { clock_.sleepUntil(clock_.now() + lineTime()); });
  FlowSender sender(link_, clock_);
  sender.send(std::string(6000, 'u'));
  // The moments the pace gives 6000 bytes without an XOFF, batch by batch; counted from the
  // end of each batch, every batch would cost a character time more.
  SendPace pace(lineTime(), Nanos{0});
  for (int sent = 0; sent < 6000;) {
    const Nanos at = pace.nextByteAt();
    const int count = static_cast<int>(pace.bytesAtOnce());
    for (int k = 0; k < count && sent < 6000; ++k, ++sent) pace.byteSent(at);
  }
  EXPECT_LE(clock_.now(), pace.nextByteAt() + lineTime());
}

TEST_F(FlowSenderTest, AFailurePendingWhenBytesAreTakenIsReportedAsAReadReportsIt) {
  recordSends([this](std::size_t count) {
    if (count == 4) {
      driver_.receive(1, 'x', lineErrors::kOverrun);
      driver_.receive(1, "y");
    }
  });
  FlowSender sender(link_, clock_);
  EXPECT_EQ(failureOf([&] { sender.send(kChunk); }), 57);
  EXPECT_EQ(driver_.sent(1), kChunk.substr(0, 4));
}

// A write that fails in the middle of a batch may have put part of it on the line: the bytes
// handed count the whole batch (bytes 5 and 6 here).
TEST_F(FlowSenderTest, TheBytesHandedCountTheBatchWhoseWriteFailed) {
  recordSends([this](std::size_t count) {
    if (count == 5) driver_.failSendWith(1, 57);
  });
  FlowSender sender(link_, clock_);
  EXPECT_EQ(failureOf([&] { sender.send(kChunk); }), 57);
  EXPECT_EQ(driver_.sent(1), kChunk.substr(0, 5));
  EXPECT_EQ(sender.bytesHanded(), 6);
}

class RecordingWatcher : public FlowSender::HoldWatcher {
 public:
  explicit RecordingWatcher(VirtualLinkClock& clock) : clock_(clock) {}
  void holdLasting(std::int64_t sentBefore) override {
    told.push_back("lasting " + std::to_string(sentBefore) + " at " + ms());
  }
  void holdVeryLong(std::int64_t sentBefore) override {
    told.push_back("very long " + std::to_string(sentBefore) + " at " + ms());
  }
  void holdEnded() override { told.push_back("ended at " + ms()); }
  std::vector<std::string> told;

 private:
  std::string ms() const {
    return std::to_string(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now()).count());
  }
  VirtualLinkClock& clock_;
};

struct HoldCase {
  std::string name;
  std::size_t after;  // the XOFF comes after this many bytes, at 0 ms virtual time or so
  Nanos xonAt;
  std::vector<std::string> told;
};
void PrintTo(const HoldCase& c, std::ostream* os) {
  *os << c.name;
}

class FlowSenderHoldNotice : public FlowSenderTest,
                             public ::testing::WithParamInterface<HoldCase> {};

TEST_P(FlowSenderHoldNotice, IsToldAfterTwoSecondsAgainAfterFiveAndItsEndToo) {
  const HoldCase& c = GetParam();
  recordSends([this, &c](std::size_t count) {
    if (count == c.after) driver_.receive(1, kXoffByte);
  });
  clock_.at(c.xonAt, [this] { driver_.receive(1, kXonByte); });
  RecordingWatcher watcher(clock_);
  FlowSender sender(link_, clock_);
  sender.watchHolds(&watcher);
  sender.send(std::string(100, 'h'));
  EXPECT_EQ(watcher.told, c.told);
  EXPECT_EQ(driver_.sent(1).size(), 100u);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FlowSenderHoldNotice,
    ::testing::Values(
        HoldCase{"a hold of 1.5 s is not told", 70, 1500ms, {}},
        // The XOFF comes 49 ms in: 70 bytes at the start pace, 22 in 16 ms, two a wait.
        HoldCase{"a hold of 3 s is told at 2 s", 70, 3s, {"lasting 70 at 2049", "ended at 3000"}},
        HoldCase{"a hold of 5 s is not told as very long",
                 10,
                 5s,
                 {"lasting 10 at 2005", "ended at 5000"}},
        HoldCase{"a hold of 8 s is told at 2 s and at 5 s, with the bytes sent before it",
                 10,
                 8s,
                 {"lasting 10 at 2005", "very long 10 at 5005", "ended at 8000"}}));

// laptop-sim's loading laptop, as its options set it up.
laptopsim::LoadSettings laptop(Nanos take, Nanos linePause, Nanos latency,
                               std::optional<Nanos> latencyTimer = std::nullopt,
                               std::optional<laptopsim::PeriodicHold> holds = std::nullopt) {
  laptopsim::LoadSettings settings;
  settings.latencyTimer = latencyTimer;
  settings.loader.holds = laptopsim::HoldPlan({}, holds);
  settings.loader.takeTime = take;
  settings.loader.linePause = linePause;
  settings.byteTime = std::chrono::microseconds(520);  // 19200 bit/s, 10 bits a byte
  settings.latency = latency;
  return settings;
}

std::string basicProgram(std::size_t size) {
  std::string text;
  for (int line = 10; text.size() < size; line += 10) {
    text += std::to_string(line) + " PRINT \"THE QUICK BROWN FOX\"; REM " +
            std::to_string(text.size()) + "\r\n";
  }
  return text.substr(0, size);
}

struct LoadCase {
  std::string name;
  laptopsim::LoadSettings settings;
  double leastOfDrain;  // the rate, as a share of what the laptop's program takes when never idle
  Nanos eachHold{};     // the time of each hold, left out of the rate
};
void PrintTo(const LoadCase& c, std::ostream* os) {
  *os << c.name;
}

class FlowSenderIntoLaptop : public FlowSenderTest,
                             public ::testing::WithParamInterface<LoadCase> {};

TEST_P(FlowSenderIntoLaptop, LosesNothingAndKeepsUpWithTheLaptopsDrain) {
  const std::string program = basicProgram(20000);
  VirtualLaptop laptop(driver_, clock_, GetParam().settings);
  FlowSender sender(link_, clock_);
  sender.send(program + std::string(1, kEndOfFile));
  laptop.runUntilOver(60s);
  const laptopsim::LoadCounts& counts = laptop.session().loader().counts();
  ASSERT_TRUE(laptop.session().over());
  EXPECT_EQ(counts.lost, 0u);
  EXPECT_EQ(laptop.session().takeLoaded(), program);
  // The laptop's holds are its own time, not the sender's.
  const Nanos held = GetParam().eachHold * static_cast<long>(counts.holds);
  const double seconds =
      std::chrono::duration<double>(*laptop.session().loader().lastActivity() -
                                    *laptop.session().loader().firstArrival() - held)
          .count();
  const double drain = static_cast<double>(counts.taken) /
                       std::max(std::chrono::duration<double>(counts.busy).count(),
                                static_cast<double>(counts.taken) * 520e-6);
  const double rate = static_cast<double>(counts.taken) / seconds;
  EXPECT_GE(rate, GetParam().leastOfDrain * drain)
      << rate << " B/s of " << drain << ", " << sender.pauses() << " pauses";
}

const Nanos kBasicTake = 300us;
const Nanos kBasicLine = 26'600us;
const Nanos kTextTake = Nanos(1'000'000'000 / 1400);

INSTANTIATE_TEST_SUITE_P(
    Table, FlowSenderIntoLaptop,
    ::testing::Values(
        LoadCase{"BASIC's load", laptop(kBasicTake, kBasicLine, 0ms), 0.97},
        // Behind 17 ms and a 16 ms tick the start pace draws BASIC's first pauses, each a round
        // trip late, before the first measure: about 1% of 20 KB.
        LoadCase{"BASIC's load behind 17 ms", laptop(kBasicTake, kBasicLine, 17ms), 0.96},
        LoadCase{"TEXT's load", laptop(kTextTake, 0ms, 0ms), 0.97},
        LoadCase{"TEXT's load behind 8 ms", laptop(kTextTake, 0ms, 8ms), 0.97},
        // The pace never goes above 22 bytes in 16 ms (1375 B/s), which a laptop that stops at
        // once behind a 16 ms adapter can take: 71% of the line rate.
        LoadCase{"a laptop that keeps up with the line", laptop(520us, 0ms, 0ms), 0.71},
        LoadCase{"BASIC's load behind a 16 ms latency timer",
                 laptop(kBasicTake, kBasicLine, 0ms, 16ms), 0.96},
        LoadCase{"TEXT's load behind a 4 ms latency timer", laptop(kTextTake, 0ms, 0ms, 4ms), 0.97},
        LoadCase{"BASIC's load held for 1 s after every 2 KB",
                 laptop(kBasicTake, kBasicLine, 0ms, 4ms, laptopsim::PeriodicHold{2048, 1s}), 0.97,
                 1s}));

struct FreeHold {
  std::string name;
  std::size_t after;  // the far end holds the line after this many bytes
  Nanos hold;
  Nanos more{};  // what it may cost beyond its length
};
void PrintTo(const FreeHold& c, std::ostream* os) {
  *os << c.name;
}

class FlowSenderAfterAHold : public FlowSenderTest,
                             public ::testing::WithParamInterface<FreeHold> {};

// The moment the last of `size` bytes goes to a far end that takes everything at the line rate
// and, with `hold`, holds the line once.
Nanos lastByteAt(std::size_t size, const std::optional<FreeHold>& hold) {
  FakePortDriver driver;
  ChannelList channels;
  SerialLink& link = SerialLink::open(channels, driver, kSpec, 1, 1024);
  VirtualLinkClock clock;
  std::size_t count = 0;
  driver.onSend([&](int, std::uint8_t) {
    if (!hold || ++count != hold->after) return;
    driver.receive(1, kXoffByte);
    clock.at(clock.now() + hold->hold, [&driver] { driver.receive(1, kXonByte); });
  });
  FlowSender sender(link, clock);
  sender.send(std::string(size, 'f'));
  return clock.now();
}

// A far end that holds the line once, for any time, and otherwise takes everything at the line
// rate: early in a send the hold costs its own length and nothing more.
TEST_P(FlowSenderAfterAHold, CostsItsLengthAndNothingMore) {
  const FreeHold& c = GetParam();
  const Nanos without = lastByteAt(5000, std::nullopt);
  const Nanos with = lastByteAt(5000, c);
  EXPECT_LE(with - c.hold, without + c.more + 10ms)
      << (with - c.hold - without).count() << " ns more";
  EXPECT_GE(with - c.hold, without - 10ms);
}

INSTANTIATE_TEST_SUITE_P(Table, FlowSenderAfterAHold,
                         ::testing::Values(FreeHold{"0.1 s after 40 bytes", 40, 100ms},
                                           FreeHold{"2 s after 40 bytes", 40, 2s},
                                           FreeHold{"60 s after 40 bytes", 40, 60s},
                                           FreeHold{"2 s after 1000 bytes", 1000, 2s},
                                           FreeHold{"10 s after 2000 bytes", 2000, 10s}));

// The sender in a thread of its own on the real clock; what ended it.
class BackgroundSend {
 public:
  BackgroundSend(SerialLink& link, std::string bytes) : link_(link), clock_(link) {
    thread_ = std::thread([this, bytes = std::move(bytes)] {
      std::string outcome = "done";
      try {
        FlowSender sender(link_, clock_);
        sender.send(bytes);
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
  SteadyLinkClock clock_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string outcome_;
  std::thread thread_;
};

// Waits until `count` bytes have been sent (an event: the fake records each byte).
bool sentReaches(const FakePortDriver& driver, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (driver.sent(1).size() < count) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

struct HoldEnd {
  std::string name;
  std::function<void(FakePortDriver&, SerialLink&)> end;
  std::string outcome;
};
void PrintTo(const HoldEnd& c, std::ostream* os) {
  *os << c.name;
}

class FlowSenderHoldEnd : public FlowSenderTest, public ::testing::WithParamInterface<HoldEnd> {};

TEST_P(FlowSenderHoldEnd, EndsTheWaitWithNoFurtherByte) {
  driver_.onSend([this](int, std::uint8_t) {
    if (driver_.sent(1).size() == 4) driver_.receive(1, kXoffByte);
  });
  BackgroundSend send(link_, kChunk);
  ASSERT_TRUE(sentReaches(driver_, 4));
  GetParam().end(driver_, link_);
  ASSERT_TRUE(send.finishedWithin(5s));
  EXPECT_EQ(send.outcome(), GetParam().outcome);
  EXPECT_EQ(driver_.sent(1), kChunk.substr(0, 4));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FlowSenderHoldEnd,
    ::testing::Values(
        HoldEnd{"a stop request (a signal, Ctrl-\\)",
                [](FakePortDriver&, SerialLink& link) { link.abortWaits(); }, "stopped"},
        HoldEnd{"a line error",
                [](FakePortDriver& d, SerialLink&) { d.receive(1, 'x', lineErrors::kFraming); },
                "failure 57"},
        HoldEnd{"the device going away", [](FakePortDriver& d, SerialLink&) { d.endReception(1); },
                "failure 57"}));

TEST_F(FlowSenderTest, TheLinksOwnWriterLeavesWhatArrivedForTheReader) {
  driver_.onSend([this](int, std::uint8_t) {
    if (driver_.sent(1).size() == 1) driver_.receive(1, kXoffByte + "k");
  });
  link_.writeBytes("abcd");
  EXPECT_EQ(driver_.sent(1), "abcd");
  EXPECT_EQ(link_.readBytes(2), kXoffByte + "k");
}

}  // namespace
}  // namespace vorlix::testsupport
