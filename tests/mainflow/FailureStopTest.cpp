// The failure stop: the message on the row below the cursor, the screen below it blanked so
// that the shell's prompt starts on a clean row, and every channel closed even when a close
// fails.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/FakeDisplay.h"
#include "console/FakeKeyboard.h"
#include "mainflow/FailureStop.h"

namespace vorlix {
namespace {

using testsupport::FakeDisplay;
using testsupport::FakeKeyboard;

class RecordingChannel : public Channel {
 public:
  RecordingChannel(std::vector<int>& closed, int number, bool fails)
      : closed_(closed), number_(number), fails_(fails) {}
  void close() override {
    closed_.push_back(number_);
    if (fails_) throw Failure(ErrorNumber::DeviceIoError);
  }

 private:
  std::vector<int>& closed_;
  int number_;
  bool fails_;
};

std::string padded(const std::string& text) {
  return text + std::string(80 - text.size(), ' ');
}

// A transfer screen as a receive leaves it: the cursor behind the counter on row 20, and the
// rows below still in use.
void drawTransferScreen(Console& console) {
  console.clearScreen();
  console.moveCursor(10, 19);
  console.printText("Receive file: NOTES.DO");
  console.moveCursor(22, 10);
  console.printText("Press any key to end transfer...");
  console.moveCursor(25, 1);
  console.printText("row 25");
  console.moveCursor(20, 24);
  console.printText("Bytes:");
  console.moveCursor(20, 29);
  console.printText(" 1500");
}

struct StopCase {
  Position cursor;  // where the failure left the cursor
  int messageRow;
};

class FailureStopTable : public ::testing::TestWithParam<StopCase> {};

TEST_P(FailureStopTable, MessageBelowTheCursorAndNothingOldBelowIt) {
  const StopCase& c = GetParam();
  FakeDisplay display;
  FakeKeyboard keyboard;
  Console console(display, keyboard);
  drawTransferScreen(console);
  console.moveCursor(c.cursor.row, c.cursor.column);
  std::vector<std::string> before;
  for (int row = 1; row <= Console::kRows; ++row) before.push_back(console.rowText(row));
  const int scrolled = c.cursor.row >= 24 ? 1 : 0;  // a message below row 24 scrolls first
  ChannelList channels;

  errorStop(console, channels, Failure(ErrorNumber::DiskFull, CallSite::ReceiveWriteBlock));

  const std::string message = "Error 61 at pgm-ctr: 506";
  EXPECT_EQ(console.rowText(c.messageRow), padded(message));
  EXPECT_EQ(display.rowText(c.messageRow), padded(message));
  for (int row = 1; row < c.messageRow; ++row) {
    EXPECT_EQ(console.rowText(row), before[static_cast<std::size_t>(row - 1 + scrolled)])
        << "row " << row;
  }
  for (int row = c.messageRow + 1; row <= Console::kRows; ++row) {
    EXPECT_EQ(display.rowText(row), padded("")) << "row " << row;
  }
  EXPECT_EQ(console.cursor(), (Position{c.messageRow, static_cast<int>(message.size()) + 1}));
  EXPECT_EQ(display.cursor, console.cursor());
  EXPECT_FALSE(display.unflushed);
}

INSTANTIATE_TEST_SUITE_P(Cursors, FailureStopTable,
                         ::testing::Values(StopCase{{20, 34}, 21},  // behind the counter
                                           StopCase{{22, 42}, 23},  // behind the key prompt
                                           StopCase{{1, 1}, 2},     // a start-up failure
                                           StopCase{{24, 9}, 24},   // the row scrolls up
                                           StopCase{{25, 7}, 24}));

TEST(FailureStop, ClosesEveryChannelWhenOneCloseFails) {
  FakeDisplay display;
  FakeKeyboard keyboard;
  Console console(display, keyboard);
  std::vector<int> closed;
  ChannelList channels;
  channels.add(1, std::make_unique<RecordingChannel>(closed, 1, false));
  channels.add(2, std::make_unique<RecordingChannel>(closed, 2, true));

  errorStop(console, channels, Failure(ErrorNumber::DeviceUnavailable, CallSite::OpenLink));

  EXPECT_EQ(closed, (std::vector<int>{2, 1}));  // the most recent first, on past the failure
  EXPECT_EQ(channels.size(), 0u);
  EXPECT_EQ(console.rowText(2), padded("Error 68 at pgm-ctr: 200"));
}

}  // namespace
}  // namespace vorlix
