#include <gtest/gtest.h>

#include <vector>

#include "diskfiles/NameCoding.h"

namespace vorlix {
namespace {

TEST(NameCoding, LinuxSpellingOfCodePageNames) {
  EXPECT_EQ(linuxName("NOTES.DO"), "NOTES.DO");
  EXPECT_EQ(linuxName("CAF\x90.DO"), "CAF\xC3\x89.DO");  // É
  EXPECT_EQ(linuxName("caf\x82.do"), "caf\xC3\xA9.do");  // é
  EXPECT_EQ(linuxName("\x01"), "\xE2\x98\xBA");          // ☺
  EXPECT_EQ(linuxName("\x7F"), "\xE2\x8C\x82");          // ⌂
  EXPECT_EQ(linuxName("\xFE"), "\xE2\x96\xA0");          // ■
  EXPECT_EQ(linuxName(Text("A\0B", 3)), std::nullopt);
}

TEST(NameCoding, EveryByteComesBackFromItsLinuxSpelling) {
  for (int b = 1; b < 256; ++b) {
    Text name(1, static_cast<char>(b));
    auto linux = linuxName(name);
    ASSERT_TRUE(linux.has_value()) << b;
    ListedName listed = listedName(*linux);
    EXPECT_EQ(listed.text, name) << b;
    EXPECT_TRUE(listed.exact()) << b;
  }
}

struct ListingCase {
  const char* linux;
  Text shown;
  std::vector<std::size_t> standIns;
};

TEST(NameCoding, ListedNamesWithStandIns) {
  const std::vector<ListingCase> table = {
      {"caf\xC3\xA9.do", "caf\x82.do", {}},
      {"bad\xFF.do", "bad\xFE.do", {3}},            // not UTF-8: one per byte
      {"\xFF\xFE", "\xFE\xFE", {0, 1}},             // two invalid bytes
      {"x\xC3", "x\xFE", {1}},                      // cut-off sequence
      {"\xC3(", "\xFE(", {0}},                      // bad continuation byte
      {"snow\xE2\x98\x83.do", "snow\xFE.do", {4}},  // ☃: one for the character
      {"\xF0\x9F\x98\x80", "\xFE", {0}},            // an emoji
      {"\x01\x7F", "\x01\x7F", {}},                 // raw control codes are themselves
      {"\xE2\x98\xBA", "\x01", {}},                 // ☺ is the code page's byte 1
      {"\xE2\x96\xA0.do", "\xFE.do", {}},           // a real ■ is exact
      {"\xC0\xAE", "\xFE\xFE", {0, 1}},             // over-long form is invalid
  };
  for (const auto& c : table) {
    ListedName listed = listedName(c.linux);
    EXPECT_EQ(listed.text, c.shown) << c.linux;
    EXPECT_EQ(listed.standIns, c.standIns) << c.linux;
  }
}

}  // namespace
}  // namespace vorlix
