#include <gtest/gtest.h>

#include "laptopfiles/SendForm.h"
#include "laptopfiles/TokenisedImage.h"

namespace vorlix {
namespace {

using testsupport::b;
using testsupport::TokenisedImage;

TEST(SendForm, ListsATokenisedProgramSendsTextAsItIsAndRefusesABrokenOne) {
  const Text program = TokenisedImage().line(10, b(0xA3) + "1").line(20, b(0x80)).bytes();

  const SendForm listed = sendForm(program);
  EXPECT_EQ(listed.kind, SendForm::Kind::Listing);
  EXPECT_EQ(listed.listing, "10 PRINT1\r\n20 END\r\n");
  EXPECT_EQ(listed.lineCount, 2);

  EXPECT_EQ(sendForm("10 PRINT1\r\n").kind, SendForm::Kind::AsItIs);

  const SendForm refused = sendForm(program.substr(0, program.size() - 1));
  EXPECT_EQ(refused.kind, SendForm::Kind::Refused);
  EXPECT_EQ(refused.broken.offset, 7u);  // the second line's
  EXPECT_EQ(refused.listing, "");
}

}  // namespace
}  // namespace vorlix
