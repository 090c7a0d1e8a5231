// Every location number the program can show is explained to users in README.md.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace vorlix {
namespace {

std::string sourceFile(const std::string& relative) {
  std::ifstream in(std::string(VORLIX_SOURCE_DIR) + "/" + relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(CallSiteDocs, ReadmeListsEveryLocationAndNoOther) {
  std::set<int> inCode;
  std::string code = sourceFile("src/core/CallSite.h");
  std::regex entry(R"(\b[A-Z]\w+ = (\d+),)");
  for (auto it = std::sregex_iterator(code.begin(), code.end(), entry); it != std::sregex_iterator();
       ++it) {
    int number = std::stoi((*it)[1]);
    if (number != 0) inCode.insert(number);
  }
  ASSERT_GT(inCode.size(), 30u);

  std::string readme = sourceFile("README.md");
  auto section = readme.find("### Locations");
  ASSERT_NE(section, std::string::npos);
  std::set<int> documented;
  std::istringstream lines(readme.substr(section));
  std::string line;
  std::regex range(R"(^\| (\d+)(?:-(\d+))?(?:, (\d+))? \|)");
  while (std::getline(lines, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, range)) continue;
    int first = std::stoi(m[1]);
    int last = m[2].matched ? std::stoi(m[2]) : first;
    for (int n = first; n <= last; ++n) documented.insert(n);
    if (m[3].matched) documented.insert(std::stoi(m[3]));
  }
  EXPECT_EQ(documented, inCode);
}

}  // namespace
}  // namespace vorlix
