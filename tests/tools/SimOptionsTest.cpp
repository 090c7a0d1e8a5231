#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "laptop-sim/SimOptions.h"

namespace vorlix::laptopsim {
namespace {

using std::chrono::milliseconds;

TEST(SimOptions, ReadsEveryOptionAndTheTransfersInOrder) {
  const ParsedOptions parsed =
      parseSimOptions({"--speed",     "19200", "--rate=50000", "--lag",     "7",     "--no-eof",
                       "--start-now", "save",  "a.do",         "--drain",   "300",   "--raw",
                       "--quiet-ms",  "250",   "--text-load",  "--out",     "o.txt", "load",
                       "--repeat",    "3",     "--link",       "/tmp/com1", "save",  "b.ba"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  const SimOptions& o = *parsed.options;
  EXPECT_EQ(o.speed, 19200);
  EXPECT_EQ(o.rate, 50000);
  EXPECT_EQ(o.lag, 7);
  EXPECT_FALSE(o.sendEof);
  EXPECT_TRUE(o.startNow);
  EXPECT_EQ(o.drain, 300);
  EXPECT_TRUE(o.raw);
  EXPECT_EQ(o.quietMs, 250);
  EXPECT_TRUE(o.textLoad);
  EXPECT_EQ(o.out, "o.txt");
  EXPECT_EQ(o.repeat, 3);
  EXPECT_EQ(o.link, "/tmp/com1");
  ASSERT_EQ(o.actions.size(), 3u);
  EXPECT_EQ(o.actions[0].kind, ActionKind::Save);
  EXPECT_EQ(o.actions[0].file, "a.do");
  EXPECT_EQ(o.actions[1].kind, ActionKind::Load);
  EXPECT_EQ(o.actions[2].file, "b.ba");
}

TEST(SimOptions, DefaultsPaceEverythingAtTheLineRate) {
  const ParsedOptions parsed = parseSimOptions({"load"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  const SimOptions& o = *parsed.options;
  EXPECT_EQ(o.speed, 9600);
  EXPECT_TRUE(o.sendEof);
  EXPECT_FALSE(o.startNow);
  EXPECT_EQ(o.repeat, 1);
  EXPECT_EQ(lineByteTime(o), Nanos{1'041'666});  // 10 bits at 9600 bit/s
  EXPECT_EQ(saveByteTime(o), lineByteTime(o));
  EXPECT_EQ(takeTime(o), lineByteTime(o));
  EXPECT_EQ(quietTime(o), std::nullopt) << "a normal load waits for its 26";
}

TEST(SimOptions, RatesAndQuietTimesBecomeDurations) {
  SimOptions o =
      *parseSimOptions({"--speed", "19200", "--rate", "100000", "--drain", "50", "load"}).options;
  EXPECT_EQ(lineByteTime(o), Nanos{520'833});
  EXPECT_EQ(saveByteTime(o), Nanos{10'000});
  EXPECT_EQ(takeTime(o), milliseconds(20));
  o.raw = true;
  EXPECT_EQ(quietTime(o), milliseconds(kRawQuietMs));
  o.quietMs = 0;
  EXPECT_EQ(quietTime(o), std::nullopt);
  o.raw = false;
  o.quietMs = 40;
  EXPECT_EQ(quietTime(o), milliseconds(40));
}

TEST(SimOptions, DrainProfilesAndTheLatency) {
  SimOptions basic =
      *parseSimOptions({"--drain-profile", "basic", "--latency", "8", "load"}).options;
  EXPECT_EQ(basic.latencyMs, 8);
  EXPECT_EQ(takeTime(basic), std::chrono::microseconds(300));
  EXPECT_EQ(linePause(basic), std::chrono::microseconds(26'600));
  SimOptions text = *parseSimOptions({"--drain-profile=text", "load"}).options;
  EXPECT_EQ(takeTime(text), Nanos{714'285});  // 1400 bytes/s
  EXPECT_EQ(linePause(text), Nanos{});
  EXPECT_EQ(text.latencyMs, 0);
  SimOptions plain = *parseSimOptions({"--drain", "300", "load"}).options;
  EXPECT_EQ(linePause(plain), Nanos{});
}

TEST(SimOptions, HoldsTheLatencyTimerAndALateOpen) {
  const ParsedOptions parsed =
      parseSimOptions({"--hold", "100:50", "--hold=3000:20", "--hold-every", "2048:1000",
                       "--latency-timer", "16", "--opens-after=50", "load"});
  ASSERT_TRUE(parsed.options) << parsed.error;
  const SimOptions& o = *parsed.options;
  const HoldPlan plan = holdPlan(o);
  EXPECT_EQ(plan.after(99), std::nullopt);
  EXPECT_EQ(plan.after(100), milliseconds(50));
  EXPECT_EQ(plan.after(2048), milliseconds(1000));
  EXPECT_EQ(plan.after(3000), milliseconds(20));
  EXPECT_EQ(plan.after(4096), milliseconds(1000));
  EXPECT_EQ(latencyTimer(o), milliseconds(16));
  EXPECT_EQ(o.opensAfter, 50);
  EXPECT_FALSE(o.opensWhenTold);
  EXPECT_TRUE(parseSimOptions({"--opens-when-told", "load"}).options->opensWhenTold);

  const SimOptions plain = *parseSimOptions({"load"}).options;
  EXPECT_TRUE(holdPlan(plain).empty());
  EXPECT_EQ(latencyTimer(plain), std::nullopt);
  EXPECT_EQ(plain.opensAfter, 0) << "open before the first byte";
  EXPECT_EQ(latencyTimer(*parseSimOptions({"--latency-timer", "0", "load"}).options), std::nullopt);
}

struct AloneLine {
  std::vector<std::string> args;
  bool help;
  bool version;
};

TEST(SimOptions, HelpAndVersionNeedNoTransfer) {
  const AloneLine lines[] = {{{"--help"}, true, false},
                             {{"-h"}, true, false},
                             {{"--version"}, false, true},
                             {{"-V"}, false, true},
                             {{"--speed", "19200", "-V"}, false, true}};
  for (const AloneLine& line : lines) {
    const ParsedOptions parsed = parseSimOptions(line.args);
    ASSERT_TRUE(parsed.options) << line.args[0] << ": " << parsed.error;
    EXPECT_EQ(parsed.options->help, line.help) << line.args[0];
    EXPECT_EQ(parsed.options->version, line.version) << line.args[0];
  }
}

TEST(SimOptions, TheHelpGivesEveryOptionALineOfItsOwn) {
  const std::string usage = simUsage();
  EXPECT_EQ(usage.rfind(simUsageLine() + "\n", 0), 0u);
  EXPECT_EQ(simUsageLine(), "Usage: laptop-sim [OPTION]... TRANSFER...");
  for (const char* option : {"--speed BPS",        "--rate BYTES",       "--lag N",
                             "--no-eof",           "--start-now",        "--drain BYTES",
                             "--drain-profile P",  "--hold AT:MS",       "--hold-every BYTES:MS",
                             "--opens-after N",    "--opens-when-told",  "--latency MS",
                             "--latency-timer MS", "--xon-delay MS",     "--profile NAME",
                             "--seed N",           "--hold-random N:MS", "--raw",
                             "--quiet-ms MS",      "--text-load",        "--out FILE",
                             "--repeat N",         "--link PATH",        "-h, --help",
                             "-V, --version"}) {
    EXPECT_NE(usage.find("\n  " + std::string(option) + "  "), std::string::npos) << option;
  }
  for (const LaptopProfile& profile : laptopProfiles()) {
    EXPECT_NE(usage.find("\n  " + std::string(profile.name) + " "), std::string::npos)
        << profile.name;
    EXPECT_NE(usage.find(std::string(profile.about) + "\n"), std::string::npos) << profile.name;
  }
  const auto options = usage.find("\nOptions:\n");
  const auto exitStatus = usage.find("\nExit status:\n  0  ");
  EXPECT_NE(options, std::string::npos);
  EXPECT_NE(exitStatus, std::string::npos);
  EXPECT_LT(options, exitStatus);
}

struct BadLine {
  std::vector<std::string> args;
  std::string mentions;
};

void PrintTo(const BadLine& line, std::ostream* os) {
  *os << '[';
  for (const auto& arg : line.args) *os << ' ' << arg;
  *os << " ]";
}

class SimOptionsErrors : public testing::TestWithParam<BadLine> {};

TEST_P(SimOptionsErrors, AreRefusedWithAMessage) {
  const ParsedOptions parsed = parseSimOptions(GetParam().args);
  EXPECT_FALSE(parsed.options);
  EXPECT_NE(parsed.error.find(GetParam().mentions), std::string::npos) << parsed.error;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, SimOptionsErrors,
    testing::Values(
        BadLine{{}, "nothing to do"}, BadLine{{"--speed", "9600"}, "nothing to do"},
        BadLine{{"save"}, "save needs"}, BadLine{{"load", "--speed"}, "--speed needs"},
        BadLine{{"load", "--speed", "96x"}, "96x"}, BadLine{{"load", "--speed", "0"}, "--speed"},
        BadLine{{"load", "--drain", "-5"}, "--drain"}, BadLine{{"load", "--lag", ""}, "--lag"},
        BadLine{{"load", "--raw=1"}, "takes no value"},
        BadLine{{"load", "--fast"}, "unknown option '--fast'"},
        BadLine{{"load", "--fast=3"}, "unknown option '--fast'"},
        BadLine{{"-x", "load"}, "unknown option '-x'"},
        BadLine{{"-", "load"}, "unknown option '-'"},
        BadLine{{"load", "unload"}, "unknown transfer 'unload'"},
        BadLine{{"load", "--version=2"}, "--version takes no value"},
        BadLine{{"load", "--drain-profile", "fast"}, "fast"},
        BadLine{{"load", "--drain-profile", "text", "--drain", "300"}, "exclude each other"},
        BadLine{{"load", "--latency", "-1"}, "--latency"},
        BadLine{{"load", "--latency-timer", "-1"}, "--latency-timer"},
        BadLine{{"load", "--latency-timer", "10001"}, "--latency-timer: not a number from 0 to"},
        BadLine{{"load", "--hold", "5"}, "--hold: AT:MS"},
        BadLine{{"load", "--hold", "0:5"}, "'0:5'"}, BadLine{{"load", "--hold", "5:0"}, "'5:0'"},
        BadLine{{"load", "--hold", "a:b"}, "--hold"}, BadLine{{"load", "--hold", "5:"}, "--hold"},
        BadLine{{"load", "--hold"}, "--hold needs a value"},
        BadLine{{"load", "--hold-every", "2048"}, "--hold-every: BYTES:MS"},
        BadLine{{"load", "--hold-every", "2048:-1"}, "--hold-every"},
        BadLine{{"load", "--opens-after", "x"}, "--opens-after"},
        BadLine{{"load", "--opens-after", "-3"}, "--opens-after"},
        BadLine{{"load", "--profile", "fast"}, "--profile: one of firmware-text, firmware-basic"},
        BadLine{{"load", "--profile"}, "--profile needs a value"},
        BadLine{{"load", "--profile", "text", "--drain", "300"},
                "--profile and --drain exclude each other"},
        BadLine{{"load", "--drain-profile", "basic", "--profile", "basic"},
                "--profile and --drain-profile exclude each other"},
        BadLine{{"load", "--seed", "-1"}, "--seed"}, BadLine{{"load", "--seed", "x"}, "--seed"},
        BadLine{{"load", "--hold-random", "0:10"}, "--hold-random: N:MS"},
        BadLine{{"load", "--hold-random", "100"}, "--hold-random: N:MS"},
        BadLine{{"load", "--xon-delay", "-2"}, "--xon-delay"}));

TEST(SimOptions, LaterLoadsOfARunGetNumberedFiles) {
  EXPECT_EQ(loadOutputPath("out.bin", 1), "out.bin");
  EXPECT_EQ(loadOutputPath("out.bin", 2), "out.bin.2");
  EXPECT_EQ(loadOutputPath("out.bin", 12), "out.bin.12");
  EXPECT_EQ(loadOutputPath("", 3), "");
}

}  // namespace
}  // namespace vorlix::laptopsim
