#include <gtest/gtest.h>

#include <vector>

#include "laptopfiles/ProgramRecogniser.h"
#include "laptopfiles/TokenisedImage.h"

namespace vorlix {
namespace {

using testsupport::b;
using testsupport::TokenisedImage;

TEST(ProgramRecogniser, CountsAFileAsTokenisedOnlyWhenNoTextCouldBeIt) {
  const Text program = TokenisedImage().line(10, b(0xA3)).end().bytes();
  struct Case {
    const char* what;
    Text bytes;
    bool tokenised;
  };
  const std::vector<Case> cases = {
      {"a tokenised program", program, true},
      {"one saved low in memory", TokenisedImage(0x0101).line(1, "A").bytes(), false},
      {"an empty program", Text(2, '\0'), true},
      {"an ASCII program", "10 PRINT\"HELLO\"\r\n20 GOTO 10\r\n\x1a", false},
      {"a document of graphics characters", "A" + b(0x9F) + b(0xF0) + "\r\n", false},
      {"the same with a 0 byte in it", "A" + b(0x9F) + Text(1, '\0'), true},
      {"one byte", b(0x80), false},
      {"nothing", "", false},
      {"too long for the laptop's memory", program + Text(kLongestProgram, '\0'), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(looksTokenised(c.bytes), c.tokenised) << c.what;
  }
  EXPECT_TRUE(mayBeTokenised(program.substr(0, 2)));
  EXPECT_FALSE(mayBeTokenised("10"));
}

}  // namespace
}  // namespace vorlix
