// The failure line: every error number the program can show has words of its own.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "commands/ErrorMeaning.h"

namespace vorlix {
namespace {

std::set<int> errorNumbersInCode() {
  std::ifstream in(std::string(VORLIX_SOURCE_DIR) + "/src/core/ErrorNumber.h");
  std::stringstream text;
  text << in.rdbuf();
  const std::string code = text.str();
  std::set<int> numbers;
  const std::regex entry(R"(\b[A-Z]\w+ = (\d+),)");
  for (auto it = std::sregex_iterator(code.begin(), code.end(), entry);
       it != std::sregex_iterator(); ++it) {
    numbers.insert(std::stoi((*it)[1]));
  }
  return numbers;
}

TEST(ErrorMeaning, EveryNumberTheProgramCanShowHasItsOwnWords) {
  const std::set<int> numbers = errorNumbersInCode();
  ASSERT_GT(numbers.size(), 15u);
  std::set<std::string> seen;
  for (int number : numbers) {
    const std::string words = errorMeaning(number);
    EXPECT_NE(words, "unknown error") << number;
    EXPECT_TRUE(seen.insert(words).second) << number << ": " << words;
  }
  EXPECT_EQ(errorMeaning(99), "unknown error");
  EXPECT_EQ(failureLine(68, "COM1: /dev/ttyUSB0"),
            "vorlix: error 68: no such serial port (COM1: /dev/ttyUSB0)\n");
  EXPECT_EQ(failureLine(53, "prog.ba"), "vorlix: error 53: file not found (prog.ba)\n");
}

}  // namespace
}  // namespace vorlix
