// The .CO header rules, and whether a program fits beside the loader on each model.
#include <gtest/gtest.h>

#include "laptopfiles/CoImage.h"
#include "laptopfiles/CoLoader.h"

namespace vorlix::testsupport {
namespace {

std::string coFile(int start, int length, int entry, std::size_t bytes) {
  std::string file;
  for (const int word : {start, length, entry}) {
    file += static_cast<char>(word & 0xFF);
    file += static_cast<char>((word >> 8) & 0xFF);
  }
  return file + std::string(bytes, '\xC9');
}

TEST(CoImage, AGoodFileGivesItsHeaderAndBytesAndWritesBackTheSame) {
  const std::string file = coFile(0xDAC0, 3, 0xDAC1, 3);
  const CoReading read = readCoImage(file);
  ASSERT_EQ(read.problem, "");
  EXPECT_EQ(read.image.start, 0xDAC0);
  EXPECT_EQ(read.image.length, 3);
  EXPECT_EQ(read.image.entry, 0xDAC1);
  EXPECT_EQ(read.image.program, "\xC9\xC9\xC9");
  EXPECT_EQ(read.image.fileBytes(), file);
}

struct RefusalCase {
  std::string file;
  std::string problem;
};

TEST(CoImage, ARefusalGivesTheNumbers) {
  const RefusalCase cases[] = {
      {"\x01\x02\x03", "has 3 bytes, fewer than the 6 of a .CO header"},
      {coFile(60000, 10, 60000, 9), "its header gives a length of 10 bytes, but 9 follow it"},
      {coFile(60000, 10, 60000, 11), "its header gives a length of 10 bytes, but 11 follow it"},
      {coFile(65530, 10, 65530, 10),
       "start 65530 plus length 10 is 65540, beyond the 65536 bytes of memory"},
  };
  for (const RefusalCase& c : cases) EXPECT_EQ(readCoImage(c.file).problem, c.problem);
  // Up to the very last byte of memory is a file, if not one that fits on a laptop.
  EXPECT_EQ(readCoImage(coFile(65526, 10, 0, 10)).problem, "");
}

struct FitCase {
  LaptopModel model;
  int start;
  int length;
  std::string problem;  // its beginning; "" fits
};

TEST(CoImage, AProgramMustLeaveTheSystemAreaAndRoomBelowItForTheLoader) {
  const FitCase cases[] = {
      {LaptopModel::Model100, 62960 - 100, 100, ""},
      {LaptopModel::Model100, 62960 - 99, 100,
       "start 62861 plus length 100 is 62961, above 62960, the top of BASIC on the Model 100"},
      {LaptopModel::Tandy200, 62960 - 100, 100,
       "start 62860 plus length 100 is 62960, above 61104, the top of BASIC on the Tandy 200"},
      {LaptopModel::Tandy200, 61104 - 100, 100, ""},
      {LaptopModel::Model100, 32768 + 2048 + 1000, 1000, ""},
      {LaptopModel::Model100, 32768 + 2048 + 999, 1000, "start 35815 is below 35816: on the "},
      {LaptopModel::Tandy200, 40960, 100, "start 40960 is below 43108: on the Tandy 200"},
  };
  for (const FitCase& c : cases) {
    CoImage image;
    image.start = static_cast<std::uint16_t>(c.start);
    image.length = static_cast<std::uint16_t>(c.length);
    const std::string problem = coFitProblem(image, laptopMemory(c.model));
    EXPECT_EQ(problem.substr(0, c.problem.size()), c.problem) << problem;
    EXPECT_EQ(problem.empty(), c.problem.empty()) << problem;
  }
  EXPECT_EQ(largestCoProgram(laptopMemory(LaptopModel::Model100)), (62960u - 32768 - 2048) / 2);
}

TEST(CoImage, TheLaptopNameComesFromTheFileName) {
  EXPECT_EQ(coName("dir/game.co"), "GAME");
  EXPECT_EQ(coName("TEXT2.CO"), "TEXT2");
  EXPECT_EQ(coName("ab"), "AB");
  for (const char* bad : {"", ".co", "toolong.co", "1abc.co", "a-b.co", "dir/"}) {
    EXPECT_EQ(coName(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace vorlix::testsupport
