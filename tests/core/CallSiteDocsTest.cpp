// Every error number and every location number the program can show is explained to users in
// README.md, and README lists no other.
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

std::set<int> enumValues(const std::string& header) {
  std::set<int> values;
  std::string code = sourceFile(header);
  std::regex entry(R"(\b[A-Z]\w+ = (\d+),)");
  for (auto it = std::sregex_iterator(code.begin(), code.end(), entry);
       it != std::sregex_iterator(); ++it) {
    int number = std::stoi((*it)[1]);
    if (number != 0) values.insert(number);
  }
  return values;
}

TEST(CallSiteDocs, ReadmeListsEveryErrorNumberAndNoOther) {
  std::set<int> inCode = enumValues("src/core/ErrorNumber.h");
  ASSERT_GT(inCode.size(), 15u);

  std::string readme = sourceFile("README.md");
  auto section = readme.find("### Error numbers");
  ASSERT_NE(section, std::string::npos);
  auto end = readme.find("### Locations", section);
  std::set<int> documented;
  std::istringstream lines(readme.substr(section, end - section));
  std::string line;
  std::regex row(R"(^\| (\d+) \|)");
  while (std::getline(lines, line)) {
    std::smatch m;
    if (std::regex_search(line, m, row)) documented.insert(std::stoi(m[1]));
  }
  EXPECT_EQ(documented, inCode);
}

TEST(CallSiteDocs, ReadmeListsEveryLocationAndNoOther) {
  std::set<int> inCode = enumValues("src/core/CallSite.h");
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
