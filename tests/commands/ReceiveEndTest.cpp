// When a receive command ends: a last 26 and then a quiet line, or a quiet line alone.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "commands/ReceiveEnd.h"
#include "core/ControlBytes.h"

namespace vorlix {
namespace {

using namespace std::chrono_literals;

TEST(ReceiveEnd, OnlyALast26ThenQuietEndsItUnlessQuietAloneWasAskedFor) {
  const std::string end(1, kEndOfFile);
  ReceiveEnd byMark{std::nullopt};
  EXPECT_EQ(byMark.endsAt(), std::nullopt);
  byMark.arrived("a" + end, 1s);
  EXPECT_EQ(byMark.endsAt(), 2s);
  EXPECT_FALSE(byMark.overAt(1999ms));
  EXPECT_TRUE(byMark.overAt(2s));
  byMark.arrived("more", 1500ms);  // the 26 was inside the file
  EXPECT_EQ(byMark.endsAt(), std::nullopt);
  byMark.arrived("", 1600ms);  // nothing came: nothing changes
  EXPECT_EQ(byMark.lastArrival(), 1500ms);

  ReceiveEnd byQuiet{3000ms};
  EXPECT_EQ(byQuiet.endsAt(), std::nullopt);  // the quiet before the first byte counts not
  byQuiet.arrived("x", 10s);
  EXPECT_EQ(byQuiet.endsAt(), 13s);
}

}  // namespace
}  // namespace vorlix
