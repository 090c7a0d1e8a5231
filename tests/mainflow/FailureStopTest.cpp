// The failure stop: the error line below the cursor, from column 1, and every channel closed,
// a failing close included.
#include <gtest/gtest.h>

#include "mainflow/FailureStop.h"
#include "transfers/TransferFixture.h"

namespace vorlix {
namespace {

using testing::TransferWorld;

TEST(FailureStop, TheMessageNamesTheNumberAndTheLocation) {
  EXPECT_EQ(errorMessage(57, 612), "Error 57 at pgm-ctr: 612");
  EXPECT_EQ(errorMessage(7, 0), "Error 7 at pgm-ctr: 0");
}

TEST(FailureStop, ShowsTheErrorLineBelowTheCursorAndClosesEveryChannelEvenAFailingOne) {
  TransferWorld world;  // the link is open as channel 1
  world.files.open("OPEN.DO", kFileChannel, OpenMode::Output);
  world.fs.failAlways(testing::FsOp::Close, FsCondition::Io);  // the file's close fails
  world.console.moveCursor(10, 30);
  errorStop(world.console, world.channels, Failure(ErrorNumber::DiskFull, CallSite::OpenLink));
  const std::string message = "Error 61 at pgm-ctr: 200";
  EXPECT_EQ(world.display.rowText(11).substr(0, message.size() + 1), message + " ");
  EXPECT_EQ(world.channels.size(), 0u);
  EXPECT_FALSE(world.driver.started(1));
}

}  // namespace
}  // namespace vorlix
