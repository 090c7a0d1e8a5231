// Lines for standard error within 80 columns: broken at blanks only, phrases kept together.
#include <gtest/gtest.h>

#include <string>

#include "commands/WrappedText.h"

namespace vorlix {
namespace {

TEST(WrappedText, BreaksAtTheLastBlankThatFitsAndNeverInsideAWord) {
  EXPECT_EQ(wrappedAtWords("one two three", 7), "one two\nthree\n");
  EXPECT_EQ(wrappedAtWords("one two three", 8), "one two\nthree\n");
  EXPECT_EQ(wrappedAtWords("one two three", 13), "one two three\n");
  EXPECT_EQ(wrappedAtWords("a /a/very/long/path b", 5), "a\n/a/very/long/path\nb\n");
  EXPECT_EQ(wrappedAtWords(std::string("x keep") + kKeptBlank + "this", 8), "x\nkeep this\n");
  EXPECT_EQ(wrappedAtWords(""), "");
}

}  // namespace
}  // namespace vorlix
