// The arguments as the program reads them: the DOS tails unchanged, the options that stand
// alone, "--" before a tail that begins with "-", and what is refused; the help and the
// refusal as printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/TransferArguments.h"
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

// The commands: their options as read, and what is refused (with the command's usage).
struct TransferCase {
  std::vector<std::string> arguments;
  std::string problem;  // empty: taken, as `expected`
  TransferOptions expected = {};
};

void PrintTo(const TransferCase& c, std::ostream* os) {
  for (const std::string& argument : c.arguments) *os << "'" << argument << "' ";
}

class ReadTransferCommand : public ::testing::TestWithParam<TransferCase> {};

TEST_P(ReadTransferCommand, GivesTheOptionsOrTheProblem) {
  const TransferCase& c = GetParam();
  const CommandLine line = readCommandLine(c.arguments);
  ASSERT_TRUE(line.command.has_value());
  EXPECT_EQ(*line.command, c.arguments[0] == "send" ? CommandKind::Send : CommandKind::Receive);
  if (c.problem.empty()) {
    EXPECT_EQ(line.action, CommandAction::Transfer) << line.problem;
    EXPECT_EQ(line.transfer, c.expected);
  } else {
    EXPECT_EQ(line.action, CommandAction::Refuse);
    EXPECT_EQ(line.problem, c.problem);
  }
}

TransferOptions sendOf(const std::string& file) {
  TransferOptions options;
  options.kind = CommandKind::Send;
  options.file = file;
  return options;
}
TransferOptions receiveOf(const std::string& file) {
  TransferOptions options = sendOf(file);
  options.kind = CommandKind::Receive;
  return options;
}
template <class Change>
TransferOptions with(TransferOptions options, Change change) {
  change(options);
  return options;
}

using O = TransferOptions;
using namespace std::chrono_literals;
INSTANTIATE_TEST_SUITE_P(
    Taken, ReadTransferCommand,
    ::testing::Values(
        TransferCase{{"send", "prog.ba"}, "", sendOf("prog.ba")},
        TransferCase{{"send", "-"}, "", sendOf("-")},
        TransferCase{{"receive", "-"}, "", receiveOf("-")},
        TransferCase{{"send", "-p", "2", "-s", "19200", "x"},
                     "",
                     with(sendOf("x"),
                          [](O& o) {
                            o.portNumber = 2;
                            o.fast = true;
                          })},
        TransferCase{{"send", "--port=4", "--speed=9600", "x"},
                     "",
                     with(sendOf("x"), [](O& o) { o.portNumber = 4; })},
        TransferCase{{"receive", "x", "--port", "/dev/ttyUSB0"},
                     "",
                     with(receiveOf("x"), [](O& o) { o.devicePath = "/dev/ttyUSB0"; })},
        TransferCase{
            {"send", "-p", "5", "x"}, "", with(sendOf("x"), [](O& o) { o.devicePath = "5"; })},
        TransferCase{{"send", "--eof", "x"},
                     "",
                     with(sendOf("x"), [](O& o) { o.endOfFile = EndOfFileChoice::Always; })},
        TransferCase{{"send", "--eof", "--no-eof", "-q", "x"},
                     "",
                     with(sendOf("x"),
                          [](O& o) {
                            o.endOfFile = EndOfFileChoice::Never;
                            o.quiet = true;
                          })},
        TransferCase{{"send", "--raw", "x"}, "", with(sendOf("x"), [](O& o) { o.raw = true; })},
        TransferCase{{"receive", "--raw", "x"}, "unknown option '--raw'"},
        TransferCase{{"receive", "--append", "--until-quiet", "2.5", "--quiet", "log.do"},
                     "",
                     with(receiveOf("log.do"),
                          [](O& o) {
                            o.append = true;
                            o.untilQuiet = 2500ms;
                            o.quiet = true;
                          })},
        TransferCase{{"send", "--latency", "26", "x"},
                     "",
                     with(sendOf("x"), [](O& o) { o.xoffLatency = 26ms; })},
        TransferCase{
            {"send", "--latency=0", "x"}, "", with(sendOf("x"), [](O& o) { o.xoffLatency = 0ms; })},
        TransferCase{{"receive", "--until-quiet=1", "x"},
                     "",
                     with(receiveOf("x"), [](O& o) { o.untilQuiet = 1000ms; })},
        TransferCase{{"send", "-p/tmp/x", "-s19200", "x"},
                     "",
                     with(sendOf("x"),
                          [](O& o) {
                            o.devicePath = "/tmp/x";
                            o.fast = true;
                          })},
        TransferCase{{"send", "-qp3", "x"},
                     "",
                     with(sendOf("x"),
                          [](O& o) {
                            o.quiet = true;
                            o.portNumber = 3;
                          })},
        TransferCase{{"receive", "-qs", "19200", "-qq", "x"},
                     "",
                     with(receiveOf("x"),
                          [](O& o) {
                            o.quiet = true;
                            o.fast = true;
                          })},
        TransferCase{{"send", "--", "-odd-name"}, "", sendOf("-odd-name")}));

INSTANTIATE_TEST_SUITE_P(
    Refused, ReadTransferCommand,
    ::testing::Values(
        TransferCase{{"send"}, "missing FILE to send (or - for standard input)"},
        TransferCase{{"receive"}, "missing FILE to receive into (or - for standard output)"},
        TransferCase{{"send", "a", "b"}, "unexpected argument 'b'"},
        TransferCase{{"send", "--append", "x"}, "unknown option '--append'"},
        TransferCase{{"receive", "--eof", "x"}, "unknown option '--eof'"},
        TransferCase{{"receive", "--until-quiet", "0", "x"},
                     "invalid time '0' for '--until-quiet' (seconds, up to 3600)"},
        TransferCase{{"receive", "--until-quiet", "-1", "x"},
                     "invalid time '-1' for '--until-quiet' (seconds, up to 3600)"},
        TransferCase{{"receive", "--until-quiet", "1s", "x"},
                     "invalid time '1s' for '--until-quiet' (seconds, up to 3600)"},
        TransferCase{{"receive", "x", "--until-quiet"},
                     "option '--until-quiet' needs a value (SECONDS)"},
        TransferCase{{"send", "-s", "1200", "x"}, "invalid speed '1200' (9600 or 19200)"},
        TransferCase{{"send", "--latency", "1001", "x"},
                     "invalid latency '1001' for '--latency' (milliseconds, 0 to 1000)"},
        TransferCase{{"send", "--latency=-1", "x"},
                     "invalid latency '-1' for '--latency' (milliseconds, 0 to 1000)"},
        TransferCase{{"send", "--latency", "4.5", "x"},
                     "invalid latency '4.5' for '--latency' (milliseconds, 0 to 1000)"},
        TransferCase{{"receive", "--latency", "4", "x"}, "unknown option '--latency'"},
        TransferCase{{"send", "--port=", "x"}, "invalid port '' (1 to 4, or a device's path)"},
        TransferCase{{"send", "--quiet=yes", "x"}, "option '--quiet' takes no value"},
        TransferCase{{"send", "-x", "x"}, "unknown option '-x'"},
        TransferCase{{"send", "-qx", "x"}, "unknown option '-qx'"},
        TransferCase{{"send", "-s1200", "x"}, "invalid speed '1200' (9600 or 19200)"},
        TransferCase{{"send", "-qs"}, "option '-s' needs a value (BPS)"},
        TransferCase{{"receive", "--append", "-"},
                     "'--append' needs a FILE, not standard output"}));

TEST(CommandLine, AWordThatNamesNoCommandIsStillATail) {
  EXPECT_EQ(readCommandLine({"sendx"}).action, CommandAction::Run);
  EXPECT_EQ(readCommandLine({"--", "send"}).tail, "send");
  const CommandLine help = readCommandLine({"receive", "--help"});
  EXPECT_EQ(help.action, CommandAction::Help);
  EXPECT_EQ(help.command, CommandKind::Receive);
}

TEST(CommandLineHelp, EachCommandsHelpListsItsOwnOptionsWithin80Columns) {
  for (CommandKind kind : {CommandKind::Send, CommandKind::Receive}) {
    const std::string help = helpText(kind);
    const std::vector<std::string> lines = linesOf(help);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Usage: vorlix " + commandName(kind) + " [OPTION]... FILE|-");
    for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
    for (const char* shared : {"--port N|PATH", "--speed BPS", "--quiet", "-p,", "-s,", "-q,"}) {
      EXPECT_NE(help.find(shared), std::string::npos) << shared;
    }
    const bool send = kind == CommandKind::Send;
    EXPECT_EQ(help.find("--no-eof") != std::string::npos, send);
    EXPECT_EQ(help.find("--append") != std::string::npos, !send);
    EXPECT_EQ(help.find("--until-quiet SECONDS") != std::string::npos, !send);
  }
  EXPECT_EQ(refusalText("unknown option '-x'", CommandKind::Send),
            "vorlix: unknown option '-x'\nUsage: vorlix send [OPTION]... FILE|-\n"
            "Try 'vorlix send --help' for more information.\n");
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
