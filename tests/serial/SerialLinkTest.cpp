// The link's own rules against the in-memory driver: the order of the open's checks, the
// receive steps, the pending error, the read's argument checks, writes, close and aborts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/ChannelList.h"
#include "serial/FakePortDriver.h"
#include "serial/LinkSpec.h"
#include "serial/LinkTestSupport.h"
#include "serial/SerialLink.h"
#include "serial/SerialLinkTestPeer.h"

namespace vorlix::testsupport {
namespace {

const std::string kSpec1 = "com1:9600,n,8,1,ds,rs,cs,cd";

class PlainChannel : public Channel {
 public:
  void close() override {}
};

class SerialLinkTest : public ::testing::Test {
 protected:
  SerialLink& open(const std::string& spec = kSpec1, int channel = 1) {
    return SerialLink::open(channels_, driver_, spec, channel, 1024);
  }
  bool called(const std::string& call) const {
    const auto calls = driver_.calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
  bool startedAny() const {
    const auto calls = driver_.calls();
    return std::any_of(calls.begin(), calls.end(),
                       [](const std::string& c) { return c.rfind("start", 0) == 0; });
  }

  FakePortDriver driver_;
  ChannelList channels_;
};

// --- open ---

struct OpenCase {
  std::string name;
  std::function<void(FakePortDriver&, ChannelList&)> arrange;
  std::string spec;
  int failure;
  bool asksForPort;
};
void PrintTo(const OpenCase& c, std::ostream* os) {
  *os << c.name;
}

class SerialLinkOpenOrder : public SerialLinkTest,
                            public ::testing::WithParamInterface<OpenCase> {};

TEST_P(SerialLinkOpenOrder, FailsWithTheFirstCheckThatFailsAndLeavesNothingOpen) {
  const OpenCase& c = GetParam();
  c.arrange(driver_, channels_);
  const std::size_t before = channels_.size();
  EXPECT_EQ(failureOf([&] { open(c.spec); }), c.failure);
  EXPECT_EQ(channels_.size(), before);
  EXPECT_EQ(called("hasPort 1") || called("hasPort 3"), c.asksForPort);
  EXPECT_FALSE(driver_.started(1));
  EXPECT_FALSE(driver_.started(3));
}

const auto noArrangement = [](FakePortDriver&, ChannelList&) {};
const auto channelOneTaken = [](FakePortDriver&, ChannelList& channels) {
  channels.add(1, std::make_unique<PlainChannel>());
};
const auto port3Missing = [](FakePortDriver& driver, ChannelList&) { driver.setPresent(3, false); };

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialLinkOpenOrder,
    ::testing::Values(
        OpenCase{"DeviceNameIsReadFirst", channelOneTaken, "COM5:9600,N,8,1", 64, false},
        OpenCase{"LptIsNoDevice", noArrangement, "LPT1:9600,N,8,1", 64, false},
        OpenCase{"ChannelBeforePort",
                 [](FakePortDriver& d, ChannelList& l) {
                   d.setPresent(3, false);
                   l.add(1, std::make_unique<PlainChannel>());
                 },
                 "COM3:9600,N,8,1", 55, false},
        OpenCase{"MissingPortBeforeTheRest", port3Missing, "COM3:fast,N,8,1,RTS", 68, true},
        OpenCase{"FieldFault", noArrangement, "COM1:9601,N,8,1", 64, true},
        OpenCase{"OptionFault", noArrangement, "com1:9600,n,8,1,ds,rts", 64, true},
        OpenCase{"RequiredLineMissing",
                 [](FakePortDriver& d, ChannelList&) { d.failStartWith(1, 24); }, "COM1:9600,N,8,1",
                 24, true},
        OpenCase{"DeviceMayNotBeOpened",
                 [](FakePortDriver& d, ChannelList&) { d.failStartWith(1, 75); }, kSpec1, 75,
                 true}),
    [](const auto& tested) { return tested.param.name; });

TEST_F(SerialLinkTest, PortOpenOnAnotherChannelIs55BeforeTheTextIsRead) {
  open(kSpec1, 1);
  EXPECT_EQ(failureOf([&] { open("COM1:bad", 2); }), 55);
  EXPECT_EQ(channels_.size(), 1u);
  EXPECT_EQ(driver_.calls(), (std::vector<std::string>{"hasPort 1", "start 1", "hasPort 1"}));
}

TEST_F(SerialLinkTest, OpenHandsTheSettingsToTheDriverAndJoinsTheList) {
  const std::string spec = "com2:1200,e,7,2,cs250,ds,cd,pe";
  SerialLink& link = open(spec, 1);
  ASSERT_TRUE(driver_.startedWith(2).has_value());
  EXPECT_EQ(*driver_.startedWith(2), readLinkSpec(spec));
  EXPECT_EQ(link.settings(), readLinkSpec(spec));
  EXPECT_EQ(&channels_.get<SerialLink>(1), &link);
  EXPECT_EQ(link.bytesWaiting(), 0);
  EXPECT_EQ(SerialLinkTestPeer::pendingError(link), 0);
}

TEST_F(SerialLinkTest, AfterAFailedStartThePortOpensAgain) {
  driver_.failStartWith(1, 24);
  EXPECT_EQ(failureOf([&] { open(); }), 24);
  driver_.failStartWith(1, 0);
  open();
  EXPECT_TRUE(driver_.started(1));
}

// --- receive steps ---

struct ReceiveCase {
  std::string name;
  std::string spec;
  std::uint8_t byte;
  std::uint8_t errors;
  int stored;  // the byte that lands in the buffer, -1 for none
  int pending;
};
void PrintTo(const ReceiveCase& c, std::ostream* os) {
  *os << c.name;
}

class SerialLinkReceive : public SerialLinkTest,
                          public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(SerialLinkReceive, StoresOrDropsAsTheLineErrorsSay) {
  const ReceiveCase& c = GetParam();
  SerialLink& link = open(c.spec);
  driver_.receive(1, c.byte, c.errors);
  EXPECT_EQ(link.bytesWaiting(), c.stored < 0 ? 0 : 1);
  EXPECT_EQ(SerialLinkTestPeer::pendingError(link), c.pending);
  if (c.pending != 0) {
    EXPECT_EQ(failureOf([&] { link.readBytes(1); }), c.pending);
  }
  if (c.stored >= 0) {
    EXPECT_EQ(link.readBytes(1), std::string(1, static_cast<char>(c.stored)));
  }
}

using namespace lineErrors;
const std::string k8N1 = "COM1:9600,N,8,1,RS,DS";
const std::string k8N1Pe = "COM1:9600,N,8,1,RS,DS,PE";

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialLinkReceive,
    ::testing::Values(ReceiveCase{"Clean", k8N1, 0xA5, 0, 0xA5, 0},
                      ReceiveCase{"Overrun", k8N1, 'a', kOverrun, -1, 57},
                      ReceiveCase{"Framing", k8N1, 'a', kFraming, -1, 57},
                      ReceiveCase{"Break", k8N1, 0, kBreak, -1, 57},
                      ReceiveCase{"ParityKeptWithoutPE", k8N1, 'p', kParity, 'p', 0},
                      ReceiveCase{"ParityKeptWhateverElse", k8N1, 'q',
                                  kParity | kFraming | kOverrun, 'q', 0},
                      ReceiveCase{"ParityReportedWithPE", k8N1Pe, 'p', kParity, -1, 57},
                      ReceiveCase{"FramingWithPE", k8N1Pe, 'f', kFraming, -1, 57},
                      ReceiveCase{"SevenBitsMasked", "COM1:9600,E,7,1,RS,DS", 0xC1, 0, 0x41, 0},
                      ReceiveCase{"FiveBitsMasked", "COM1:9600,N,5,1,RS,DS", 0xFF, 0, 0x1F, 0}),
    [](const auto& tested) { return tested.param.name; });

TEST_F(SerialLinkTest, LaterErrorReplacesOneNotYetReported) {
  SerialLink& link = open();
  driver_.receive(1, 'x', kFraming);
  driver_.receive(1, std::string(SerialLink::kBufferSize + 1, 'b'));
  EXPECT_EQ(SerialLinkTestPeer::pendingError(link), 69);
  EXPECT_EQ(failureOf([&] { link.readBytes(1); }), 69);
  EXPECT_EQ(link.readBytes(2), "bb");  // reported once: the next read goes on
}

TEST_F(SerialLinkTest, AfterAnOverflowLaterBytesAreStoredOnceThereIsRoom) {
  SerialLink& link = open();
  std::string first;
  for (int i = 0; i < SerialLink::kBufferSize; ++i) first.push_back(static_cast<char>(i));
  driver_.receive(1, first);
  driver_.receive(1, "lost");
  EXPECT_EQ(link.bytesWaiting(), SerialLink::kBufferSize);
  EXPECT_EQ(failureOf([&] { link.readBytes(1); }), 69);
  EXPECT_EQ(link.readBytes(10), first.substr(0, 10));
  driver_.receive(1, "kept");
  EXPECT_EQ(link.bytesWaiting(), SerialLink::kBufferSize - 10 + 4);
  // The ring wraps: the newest bytes come out last, after the rest of the first fill.
  EXPECT_EQ(link.readBytes(SerialLink::kBufferSize - 6), first.substr(10) + "kept");
}

TEST_F(SerialLinkTest, AnErrorDuringAReadLosesWhatThatReadTookButNotWhatIsWaiting) {
  SerialLink& link = open();
  {
    BackgroundRead read(link, 3);
    driver_.receive(1, "ab");
    EXPECT_FALSE(read.finishedWithin(std::chrono::milliseconds(30)));
    driver_.receive(1, 'x', kBreak);
    ASSERT_TRUE(read.finishedWithin(std::chrono::seconds(5)));
    EXPECT_EQ(read.failure(), 57);
  }
  driver_.receive(1, "cd");
  driver_.receive(1, 'y', kFraming);
  EXPECT_EQ(failureOf([&] { link.readBytes(1); }), 57);
  EXPECT_EQ(link.bytesWaiting(), 2);
  EXPECT_EQ(link.readBytes(2), "cd");
}

// --- read arguments ---

struct ReadCase {
  std::string name;
  int n;
  bool errorPending;
  int failure;
};
void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

class SerialLinkReadArguments : public SerialLinkTest,
                                public ::testing::WithParamInterface<ReadCase> {};

TEST_P(SerialLinkReadArguments, AreCheckedBeforeAnythingIsTaken) {
  const ReadCase& c = GetParam();
  SerialLink& link = open();
  driver_.receive(1, "abc");
  if (c.errorPending) driver_.receive(1, 'x', kOverrun);
  Text got = "unchanged";
  EXPECT_EQ(failureOf([&] { got = link.readBytes(c.n); }), c.failure);
  if (c.failure == 0) {
    EXPECT_EQ(got, "");
  }
  EXPECT_EQ(link.bytesWaiting(), 3);
  EXPECT_EQ(SerialLinkTestPeer::pendingError(link), c.errorPending ? 57 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SerialLinkReadArguments,
                         ::testing::Values(ReadCase{"ZeroWithBytes", 0, false, 0},
                                           ReadCase{"ZeroWithErrorPending", 0, true, 0},
                                           ReadCase{"Negative", -1, false, 5},
                                           ReadCase{"MostNegative", -32768, true, 5},
                                           ReadCase{"TooLong", 32751, false, 15},
                                           ReadCase{"TooLongWithErrorPending", 32767, true, 15}),
                         [](const auto& tested) { return tested.param.name; });

TEST_F(SerialLinkTest, ReadZeroWithNothingWaitingReturnsAtOnce) {
  SerialLink& link = open();
  EXPECT_EQ(link.readBytes(0), "");
}

TEST_F(SerialLinkTest, TheLongestReadIsAllowedAndFilledAsBytesArrive) {
  SerialLink& link = open();
  std::string sent;
  for (int i = 0; i < SerialLink::kMaxRead; ++i) sent.push_back(static_cast<char>(i * 7));
  std::thread farEnd([&] {
    for (std::size_t i = 0; i < sent.size();) {
      if (link.bytesWaiting() < SerialLink::kBufferSize) {
        driver_.receive(1, static_cast<std::uint8_t>(sent[i++]));
      } else {
        std::this_thread::yield();
      }
    }
  });
  const Text got = link.readBytes(SerialLink::kMaxRead);
  farEnd.join();
  EXPECT_EQ(got, sent);
  EXPECT_EQ(SerialLinkTestPeer::pendingError(link), 0);
}

// --- the device going away, aborts ---

TEST_F(SerialLinkTest, AfterReceptionEndedAPendingErrorIsStillReportedFirst) {
  SerialLink& link = open();
  driver_.receive(1, "a");
  driver_.receive(1, 'x', kFraming);
  driver_.endReception(1);
  EXPECT_EQ(failureOf([&] { link.readBytes(1); }), 57);  // the line error
  EXPECT_EQ(link.readBytes(1), "a");
  EXPECT_EQ(failureOf([&] { link.readBytes(1); }), 57);  // the device is gone
}

TEST_F(SerialLinkTest, AbortWakesAWaitingReadAndEveryLaterWait) {
  SerialLink& link = open();
  {
    BackgroundRead read(link, 1);
    EXPECT_FALSE(read.finishedWithin(std::chrono::milliseconds(30)));
    link.abortWaits();
    ASSERT_TRUE(read.finishedWithin(std::chrono::seconds(5)));
    EXPECT_TRUE(read.stopped());
  }
  EXPECT_TRUE(called("abort"));
  EXPECT_THROW(link.readBytes(1), StopRequested);
  driver_.receive(1, "ok");
  EXPECT_EQ(link.readBytes(2), "ok");  // bytes that are there need no wait
}

TEST_F(SerialLinkTest, ListStopRequestReachesTheLink) {
  SerialLink& link = open();
  channels_.requestStop();
  EXPECT_THROW(link.readBytes(1), StopRequested);
  EXPECT_TRUE(called("abort"));
}

// --- write ---

TEST_F(SerialLinkTest, WriteSendsEachByteInOrderThroughTheDriver) {
  SerialLink& link = open();
  link.writeBytes(std::string("\x11\x13\x1A\0A", 5));
  EXPECT_EQ(driver_.sent(1), std::string("\x11\x13\x1A\0A", 5));
  const auto calls = driver_.calls();
  EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                          [](const std::string& c) { return c.rfind("send 1 ", 0) == 0; }),
            5);
}

TEST_F(SerialLinkTest, BytesKeepArrivingWhileAWriteIsUnderway) {
  SerialLink& link = open();
  driver_.onSend([&](int port, std::uint8_t byte) {
    if (byte == '2') driver_.receive(port, 0x13);
  });
  link.writeBytes("123");
  EXPECT_EQ(driver_.sent(1), "123");
  EXPECT_EQ(link.readBytes(1), "\x13");
}

TEST_F(SerialLinkTest, EmptyWriteCallsNothing) {
  SerialLink& link = open();
  const auto before = driver_.calls().size();
  link.writeBytes("");
  EXPECT_EQ(driver_.calls().size(), before);
}

TEST_F(SerialLinkTest, WriteFailuresComeFromTheDriver) {
  SerialLink& link = open();
  for (int number : {24, 57}) {
    driver_.failSendWith(1, number);
    EXPECT_EQ(failureOf([&] { link.writeBytes("x"); }), number);
  }
  EXPECT_EQ(driver_.sent(1), "");
}

// --- close ---

TEST_F(SerialLinkTest, CloseStopsThePortKeepingDtrOnlyWithDT) {
  open("COM1:9600,N,8,1,RS,DS,DT", 1);
  open("COM2:9600,N,8,1,RS,DS", 2);
  channels_.closeAll();
  EXPECT_EQ(driver_.lastStopKeptDtr(1), std::optional<bool>(true));
  EXPECT_EQ(driver_.lastStopKeptDtr(2), std::optional<bool>(false));
  EXPECT_FALSE(driver_.started(1));
  EXPECT_FALSE(driver_.started(2));
}

TEST_F(SerialLinkTest, CloseCannotFail) {
  open();
  driver_.failStopWith(1, 57);
  EXPECT_NO_THROW(channels_.closeAll());
  EXPECT_EQ(channels_.size(), 0u);
}

TEST_F(SerialLinkTest, CloseThrowsAwayUnreadBytesAndTheReopenedLinkStartsEmpty) {
  open();
  driver_.receive(1, "unread");
  driver_.receive(1, 'x', kFraming);
  channels_.closeAll();
  driver_.receive(1, "while closed");
  SerialLink& second = open();
  EXPECT_EQ(second.bytesWaiting(), 0);
  EXPECT_EQ(SerialLinkTestPeer::pendingError(second), 0);
}

}  // namespace
}  // namespace vorlix::testsupport
