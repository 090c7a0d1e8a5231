// Every error number and every location number the program can show is explained to users in
// README.md, and README lists no other; every location is in the table of where it can be
// reported once, and README says of exactly those that are never reported that they are not.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/CallSite.h"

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

TEST(CallSiteDocs, EveryLocationIsInTheReportingTableOnce) {
  const std::set<int> inCode = enumValues("src/core/CallSite.h");
  ASSERT_GT(inCode.size(), 30u);
  std::map<int, int> rows;
  for (const CallSiteReporting& entry : kCallSites) ++rows[locationNumber(entry.site)];
  for (int location : inCode) {
    EXPECT_EQ(rows[location], 1) << "location " << location;
  }
  EXPECT_EQ(rows.size(), inCode.size()) << "the table has a location the enum lacks";
}

// A README row of a location that no failure carries says so ("never reported", or "no longer
// reported" for one that was reported once); no other row does.
TEST(CallSiteDocs, ReadmeMarksExactlyTheLocationsThatAreNeverReported) {
  std::map<int, Reporting> reporting;
  for (const CallSiteReporting& entry : kCallSites) {
    reporting[locationNumber(entry.site)] = entry.reporting;
  }
  std::string readme = sourceFile("README.md");
  auto section = readme.find("### Locations");
  ASSERT_NE(section, std::string::npos);
  std::istringstream lines(readme.substr(section));
  std::string line;
  std::regex range(R"(^\| (\d+)(?:-(\d+))?(?:, (\d+))? \|)");
  int rowsSeen = 0;
  while (std::getline(lines, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, range)) continue;
    ++rowsSeen;
    const bool marked = line.find("never reported") != std::string::npos ||
                        line.find("no longer reported") != std::string::npos;
    std::vector<int> locations;
    const int first = std::stoi(m[1]);
    for (int n = first; n <= (m[2].matched ? std::stoi(m[2]) : first); ++n) locations.push_back(n);
    if (m[3].matched) locations.push_back(std::stoi(m[3]));
    for (int location : locations) {
      ASSERT_EQ(reporting.count(location), 1u) << line;
      EXPECT_EQ(marked, reporting[location] == Reporting::Never) << line;
    }
  }
  EXPECT_GT(rowsSeen, 30);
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
