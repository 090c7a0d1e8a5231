#include <gtest/gtest.h>

#include "serial/pc/machine/Pic8259.h"

namespace vorlix {
namespace {

TEST(Pic8259, MaskedRequestWaitsUntilUnmasked) {
  Pic8259 pic(0xB8);
  pic.raise(4);
  EXPECT_EQ(pic.read(Pic8259::kCommandPort), 0x10);
  EXPECT_FALSE(pic.pending().has_value());
  pic.write(Pic8259::kMaskPort, 0xA8);
  EXPECT_EQ(pic.read(Pic8259::kMaskPort), 0xA8);
  EXPECT_EQ(pic.pending(), 4);
  EXPECT_EQ(pic.acknowledge(), 0x0C);
  EXPECT_EQ(pic.requests(), 0);
  EXPECT_EQ(pic.inService(), 0x10);
}

TEST(Pic8259, InServiceLineHoldsOffItselfAndLowerLinesNotHigherOnes) {
  Pic8259 pic(0x00);
  pic.raise(4);
  ASSERT_EQ(pic.acknowledge(), 0x0C);
  pic.raise(4);  // a new edge while in service is kept
  pic.raise(5);
  EXPECT_FALSE(pic.pending().has_value());
  pic.raise(3);
  EXPECT_EQ(pic.acknowledge(), 0x0B);
  EXPECT_EQ(pic.inService(), 0x18);
  pic.write(Pic8259::kCommandPort, 0x20);  // ends IRQ3, the highest in service
  EXPECT_EQ(pic.inService(), 0x10);
  EXPECT_FALSE(pic.pending().has_value());
  pic.write(Pic8259::kCommandPort, 0x20);
  EXPECT_EQ(pic.acknowledge(), 0x0C);
  pic.write(Pic8259::kCommandPort, 0x64);  // specific end of IRQ4
  EXPECT_EQ(pic.acknowledge(), 0x0D);
}

TEST(Pic8259, WouldTakeALineOnlyWhenNothingAboveItIsBusy) {
  Pic8259 pic(0xB8 & ~0x08);  // IRQ3 unmasked, IRQ4 masked
  EXPECT_TRUE(pic.wouldTake(3));
  EXPECT_FALSE(pic.wouldTake(4));
  pic.write(Pic8259::kMaskPort, 0xA0);
  EXPECT_TRUE(pic.wouldTake(4));
  pic.raise(3);
  EXPECT_FALSE(pic.wouldTake(4));  // IRQ3 comes first
  ASSERT_EQ(pic.acknowledge(), 0x0B);
  EXPECT_FALSE(pic.wouldTake(4));  // IRQ3 in service
  EXPECT_FALSE(pic.wouldTake(3));
  EXPECT_TRUE(pic.wouldTake(1));
  pic.write(Pic8259::kCommandPort, 0x20);
  EXPECT_TRUE(pic.wouldTake(4));
}

TEST(Pic8259, OtherCommandsLeaveTheStateAlone) {
  Pic8259 pic(0x00);
  pic.raise(3);
  ASSERT_TRUE(pic.acknowledge().has_value());
  pic.write(Pic8259::kCommandPort, 0x0B);  // read-select command
  pic.write(Pic8259::kCommandPort, 0x11);  // initialisation word
  EXPECT_EQ(pic.inService(), 0x08);
  EXPECT_FALSE(pic.acknowledge().has_value());
}

}  // namespace
}  // namespace vorlix
