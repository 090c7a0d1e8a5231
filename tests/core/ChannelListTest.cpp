#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ChannelList.h"
#include "core/FailureOf.h"

namespace vorlix {
namespace {

using testsupport::CaughtFailure;
using testsupport::failureOf;

class RecordingChannel : public Channel {
 public:
  RecordingChannel(std::string name, std::vector<std::string>& log, int failWith = 0)
      : name_(std::move(name)), log_(log), failWith_(failWith) {}
  void close() override {
    log_.push_back(name_);
    if (failWith_ != 0) throw Failure(static_cast<ErrorNumber>(failWith_));
  }
  void abortWaits() override { log_.push_back("abort " + name_); }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  int failWith_;
};

TEST(ChannelList, ClosesMostRecentFirstAndEmpties) {
  std::vector<std::string> log;
  ChannelList list;
  list.add(1, std::make_unique<RecordingChannel>("link", log));
  list.add(2, std::make_unique<RecordingChannel>("file", log));
  list.closeAll();
  EXPECT_EQ(log, (std::vector<std::string>{"file", "link"}));
  EXPECT_EQ(list.size(), 0u);
  list.closeAll();  // nothing open: nothing happens
  EXPECT_EQ(log.size(), 2u);
}

TEST(ChannelList, NumberAlreadyOpenIs55) {
  std::vector<std::string> log;
  ChannelList list;
  list.add(1, std::make_unique<RecordingChannel>("link", log));
  EXPECT_EQ(failureOf([&] { list.add(1, std::make_unique<RecordingChannel>("again", log)); }), 55);
  EXPECT_EQ(list.size(), 1u);
}

TEST(ChannelList, CloseAllStopsAtFirstFailureLeavingTheRestOpen) {
  std::vector<std::string> log;
  ChannelList list;
  list.add(1, std::make_unique<RecordingChannel>("link", log));
  list.add(2, std::make_unique<RecordingChannel>("file", log, 61));
  EXPECT_EQ(failureOf([&] { list.closeAll(); }), 61);
  EXPECT_EQ(log, (std::vector<std::string>{"file"}));
  EXPECT_TRUE(list.isOpen(1));
  EXPECT_TRUE(list.isOpen(2));
  // The failure stop's close goes on past the failing channel.
  list.closeAllIgnoringFailures();
  EXPECT_EQ(log, (std::vector<std::string>{"file", "file", "link"}));
  EXPECT_EQ(list.size(), 0u);
}

TEST(ChannelList, GetOfAChannelNotOpenIs52) {
  std::vector<std::string> log;
  ChannelList list;
  list.add(1, std::make_unique<RecordingChannel>("link", log));
  EXPECT_NO_THROW(list.get<RecordingChannel>(1));
  EXPECT_EQ(failureOf([&] { list.get<RecordingChannel>(2); }), 52);
}

TEST(ChannelList, StopRequestReachesOpenAndLaterChannels) {
  std::vector<std::string> log;
  ChannelList list;
  list.add(1, std::make_unique<RecordingChannel>("link", log));
  list.requestStop();
  list.add(2, std::make_unique<RecordingChannel>("file", log));
  EXPECT_EQ(log, (std::vector<std::string>{"abort link", "abort file"}));
}

TEST(AtSite, AttachesTheLocationOnlyOnce) {
  EXPECT_EQ(failureOf([] {
              atSite(CallSite::OpenLink, [] {
                atSite(CallSite::ReceiveOpenFile, [] { throw Failure(ErrorNumber::FileNotFound); });
              });
            }),
            (CaughtFailure{53, CallSite::ReceiveOpenFile}));
  EXPECT_EQ(atSite(CallSite::OpenLink, [] { return 7; }), 7);
}

}  // namespace
}  // namespace vorlix
