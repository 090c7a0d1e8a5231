// The arguments as the program reads them: the DOS tails unchanged, the options that stand
// alone, "--" before a tail that begins with "-", and what is refused; the help and the
// refusal as printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "mainflow/CommandLine.h"

namespace vorlix {
namespace {

struct ReadCase {
  std::vector<std::string> arguments;
  CommandAction action;
  std::string tailOrProblem;
};

class ReadCommandLine : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadCommandLine, GivesTheActionAndItsTailOrProblem) {
  const ReadCase& c = GetParam();
  const CommandLine line = readCommandLine(c.arguments);
  EXPECT_EQ(line.action, c.action);
  if (c.action == CommandAction::Run) {
    EXPECT_EQ(line.tail, c.tailOrProblem);
    EXPECT_EQ(line.problem, "");
  } else {
    EXPECT_EQ(line.problem, c.tailOrProblem);
    EXPECT_EQ(line.tail, "");
  }
}

using A = CommandAction;
INSTANTIATE_TEST_SUITE_P(
    Tails, ReadCommandLine,
    ::testing::Values(
        ReadCase{{}, A::Run, ""}, ReadCase{{"2"}, A::Run, "2"}, ReadCase{{"2t"}, A::Run, "2t"},
        ReadCase{{"t"}, A::Run, "t"}, ReadCase{{"7"}, A::Run, "7"}, ReadCase{{"T2"}, A::Run, "T2"},
        ReadCase{{"2", "T"}, A::Run, "2 T"}, ReadCase{{"  3", "x "}, A::Run, "3 x "},
        ReadCase{{"4.6t"}, A::Run, "4.6t"}, ReadCase{{"--"}, A::Run, ""},
        ReadCase{{"--", "-1"}, A::Run, "-1"}, ReadCase{{"--", "--help"}, A::Run, "--help"},
        ReadCase{{"2", "--", "-t"}, A::Run, "2 -t"}, ReadCase{{"--", "--"}, A::Run, "--"}));

INSTANTIATE_TEST_SUITE_P(Options, ReadCommandLine,
                         ::testing::Values(ReadCase{{"--help"}, A::Help, ""},
                                           ReadCase{{"-h"}, A::Help, ""},
                                           ReadCase{{"--version"}, A::Version, ""},
                                           ReadCase{{"-V"}, A::Version, ""},
                                           ReadCase{{"--ports"}, A::Ports, ""}));

INSTANTIATE_TEST_SUITE_P(
    Refused, ReadCommandLine,
    ::testing::Values(
        ReadCase{{"--port"}, A::Refuse, "unknown option '--port'"},
        ReadCase{{"-x"}, A::Refuse, "unknown option '-x'"},
        ReadCase{{"-"}, A::Refuse, "unknown option '-'"},
        ReadCase{{"-v"}, A::Refuse, "unknown option '-v'"},
        ReadCase{{"-hV"}, A::Refuse, "unknown option '-hV'"},
        ReadCase{{"--help=x"}, A::Refuse, "unknown option '--help=x'"},
        ReadCase{{"-1"}, A::Refuse, "unknown option '-1'"},
        ReadCase{{"2", "--prot"}, A::Refuse, "unknown option '--prot'"},
        ReadCase{{"--help", "--bogus"}, A::Refuse, "unknown option '--bogus'"},
        ReadCase{{"--help", "x"}, A::Refuse, "unexpected argument 'x' with '--help'"},
        ReadCase{{"2", "-h"}, A::Refuse, "unexpected argument '2' with '-h'"},
        ReadCase{
            {"--version", "--help"}, A::Refuse, "unexpected argument '--help' with '--version'"},
        ReadCase{{"--ports", "--"}, A::Refuse, "unexpected argument '--' with '--ports'"},
        ReadCase{{"-V", "--", "2"}, A::Refuse, "unexpected argument '--' with '-V'"}));

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(CommandLineHelp, UsageFirstThenOneLinePerOptionUnderOptions) {
  const std::vector<std::string> lines = linesOf(helpText());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], usageLine());
  EXPECT_EQ(usageLine().rfind("Usage: vorlix ", 0), 0u);
  const auto options = std::find(lines.begin(), lines.end(), "Options:");
  ASSERT_NE(options, lines.end());
  const std::vector<std::string> expected = {"-h, --help", "-V, --version", "--ports", "--"};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_LT(static_cast<std::ptrdiff_t>(i + 1), lines.end() - options);
    const std::string& line = options[static_cast<std::ptrdiff_t>(i + 1)];
    EXPECT_EQ(line.substr(line.find_first_not_of(' '), expected[i].size() + 1), expected[i] + " ")
        << line;
  }
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
}

TEST(CommandLineHelp, RefusalNamesTheProblemTheUsageAndTheHelp) {
  EXPECT_EQ(refusalText("unknown option '--port'"),
            "vorlix: unknown option '--port'\n" + usageLine() +
                "\nTry 'vorlix --help' for more information.\n");
}

}  // namespace
}  // namespace vorlix
