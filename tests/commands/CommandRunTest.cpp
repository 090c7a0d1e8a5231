// What both commands do around their transfer: the link opened as the full screen opens it, the
// steps told once, and each way out (done, failed, stopped) with its channels closed, its
// summary and its failure line; and the exit status a shell sees.
#include <gtest/gtest.h>

#include <string>

#include "commands/CommandRun.h"
#include "commands/CommandWorld.h"
#include "commands/ErrorMeaning.h"
#include "commands/LaptopSteps.h"
#include "commands/TransferReport.h"
#include "serial/SerialLink.h"

namespace vorlix {
namespace {

using testsupport::CommandWorld;

TransferOptions sendOf(const std::string& file) {
  TransferOptions o;
  o.kind = CommandKind::Send;
  o.file = file;
  o.portNumber = 1;
  o.fast = true;
  return o;
}

class CommandRunTest : public ::testing::Test, public CommandWorld {
 protected:
  CommandServices services_ = services();
};

TEST_F(CommandRunTest, TheLinkOpensOnChannelOneAtTheOptionsSpeedAndFailuresNameThePort) {
  const TransferOptions options = sendOf("prog.ba");
  CommandRun run(options, services_);
  SerialLink& link = run.openLink();
  EXPECT_EQ(run.subject(), CommandRun::Subject::Port);
  EXPECT_EQ(&channels.get<SerialLink>(1), &link);
  ASSERT_TRUE(driver.startedWith(1).has_value());
  EXPECT_EQ(driver.startedWith(1)->speed, 19200);
  EXPECT_EQ(run.failed(57), CommandOutcome::Failed);
  EXPECT_EQ(channels.size(), 0u);
  EXPECT_FALSE(driver.started(1));
  EXPECT_EQ(status.text, failureLine(57, "COM1: /dev/ttyUSB0"))
      << "no summary before the transfer started";
}

TEST_F(CommandRunTest, TheStepsAreToldOnceWithThePortInASentenceUnlessQuiet) {
  const TransferOptions options = sendOf("prog.ba");
  CommandRun run(options, services_);
  run.tellSteps();
  EXPECT_EQ(status.text, laptopSteps(options, "COM1 (/dev/ttyUSB0)"));

  status.text.clear();
  TransferOptions quiet = sendOf("prog.ba");
  quiet.quiet = true;
  CommandRun quietRun(quiet, services_);
  quietRun.tellSteps();
  EXPECT_EQ(status.text, "");
}

struct SubjectCase {
  CommandKind kind;
  std::string file;
  std::string named;
};

class CommandRunFailure : public ::testing::TestWithParam<SubjectCase> {};

// A failure after the transfer started: the channels closed, the summary cut short, then the
// failure line naming the file or the standard stream.
TEST_P(CommandRunFailure, NamesTheFileOrTheStreamAfterTheSummary) {
  CommandWorld world;
  CommandServices services = world.services();
  TransferOptions options = sendOf(GetParam().file);
  options.kind = GetParam().kind;
  CommandRun run(options, services);
  run.openLink();
  run.about(CommandRun::Subject::File);
  run.started();
  run.progress().update(std::chrono::seconds(1), 5);
  EXPECT_EQ(run.failed(61), CommandOutcome::Failed);
  EXPECT_EQ(world.channels.size(), 0u);
  const std::string& text = world.status.text;
  const std::string line = failureLine(61, GetParam().named);
  ASSERT_GE(text.size(), line.size()) << text;
  EXPECT_EQ(text.substr(text.size() - line.size()), line);
  EXPECT_NE(text.find(summaryText(run.progress().figures(), TransferEnd::Failed) + "\n"),
            std::string::npos)
      << text;
}

INSTANTIATE_TEST_SUITE_P(Subjects, CommandRunFailure,
                         ::testing::Values(SubjectCase{CommandKind::Send, "prog.ba", "prog.ba"},
                                           SubjectCase{CommandKind::Send, "-", "standard input"},
                                           SubjectCase{CommandKind::Receive, "-",
                                                       "standard output"}));

TEST_F(CommandRunTest, AStopClosesTheChannelsAndEndsWithAStoppedSummaryOnlyOnceStarted) {
  const TransferOptions options = sendOf("prog.ba");
  CommandRun before(options, services_);
  before.openLink();
  EXPECT_EQ(before.stopped(), CommandOutcome::Stopped);
  EXPECT_EQ(channels.size(), 0u);
  EXPECT_EQ(status.text, "");

  CommandRun during(options, services_);
  during.openLink();
  during.started();
  during.progress().update(std::chrono::seconds(2), 7);
  EXPECT_EQ(during.stopped(), CommandOutcome::Stopped);
  EXPECT_EQ(channels.size(), 0u);
  EXPECT_EQ(status.text, summaryText(during.progress().figures(), TransferEnd::Stopped) + "\n");
}

TEST_F(CommandRunTest, ATransferThatEndedWellClosesItsChannelsAndGivesItsSummary) {
  const TransferOptions options = sendOf("prog.ba");
  CommandRun run(options, services_);
  run.openLink();
  run.started();
  run.progress().update(std::chrono::seconds(1), 9);
  EXPECT_EQ(run.done(), CommandOutcome::Done);
  EXPECT_EQ(run.subject(), CommandRun::Subject::File) << "the file closes first";
  EXPECT_EQ(channels.size(), 0u);
  EXPECT_FALSE(driver.started(1));
  EXPECT_EQ(status.text, summaryText(run.progress().figures(), TransferEnd::Done) + "\n");
}

TEST(ExitStatus, AsAShellExpectsFromACommandLine) {
  EXPECT_EQ(exitStatus(CommandOutcome::Done, 0), 0);
  EXPECT_EQ(exitStatus(CommandOutcome::Failed, 0), 1);
  EXPECT_EQ(exitStatus(CommandOutcome::Stopped, 2), 130);   // SIGINT, Ctrl-C
  EXPECT_EQ(exitStatus(CommandOutcome::Stopped, 15), 143);  // SIGTERM
  EXPECT_EQ(exitStatus(CommandOutcome::Stopped, 1), 129);   // SIGHUP
  EXPECT_EQ(exitStatus(CommandOutcome::Stopped, 0), 130);
}

}  // namespace
}  // namespace vorlix
