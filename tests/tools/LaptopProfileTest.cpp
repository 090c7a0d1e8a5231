#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "laptop-sim/LaptopProfile.h"
#include "laptop-sim/LineBytes.h"
#include "tools/PlainSender.h"

namespace vorlix::laptopsim {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

constexpr Nanos kLineByte = byteTimeAt(19200);

// Lines of the given lengths, CR LF included, that look like a BASIC program's (a line too
// short for a PRINT is a number and letters).
std::string programLines(const std::vector<std::size_t>& lengths) {
  std::string text;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    std::string line = std::to_string(10 * (i + 1)) + " PRINT \"";
    const bool print = line.size() + 3 <= lengths[i];
    if (!print) line = std::to_string(10 * (i + 1)) + " ";
    line.resize(lengths[i] - (print ? 3 : 2), static_cast<char>('A' + i % 26));
    text += line + (print ? "\"\r\n" : "\r\n");
  }
  return text;
}

// `count` lengths from `low` to `high` that add up to `total`.
std::vector<std::size_t> spreadLengths(std::size_t count, std::size_t low, std::size_t high,
                                       std::size_t total) {
  std::vector<std::size_t> lengths(count);
  for (std::size_t i = 0; i < count; ++i) lengths[i] = low + (i * 7) % (high - low + 1);
  std::size_t sum = std::accumulate(lengths.begin(), lengths.end(), std::size_t{0});
  for (std::size_t i = 0; sum != total; i = (i + 1) % count) {
    if (sum < total && lengths[i] < high) {
      ++lengths[i];
      ++sum;
    } else if (sum > total && lengths[i] > low) {
      --lengths[i];
      --sum;
    }
  }
  return lengths;
}

// Lines from `low` to `high` bytes, in no order, `total` bytes in all.
std::vector<std::size_t> variedLengths(std::size_t low, std::size_t high, std::size_t total) {
  std::vector<std::size_t> lengths;
  std::size_t sum = 0;
  for (std::size_t i = 0; sum + 2 * high < total; ++i) {
    lengths.push_back(low + (i * 37) % (high - low + 1));
    sum += lengths.back();
  }
  const std::size_t rest = total - sum;
  lengths.push_back(rest / 2);
  lengths.push_back(rest - rest / 2);
  return lengths;
}

std::string withEnd(std::string text) {
  return text + static_cast<char>(kEndOfFile);
}

// The loads of the firmware's traces: a Model 100 ROM in VirtualT at 19200 bit/s, fed by a
// plain sender that looks for XOFF before every byte, at a fixed pace or at the line rate. The
// figures come from those traces: the bytes sent at the first XOFF, the mean bytes and time
// from one XOFF to the next, the mean time from an XOFF to its XON, the bytes a second of the
// whole load, and the XOFF count. `batchPhase` is when the emulator's first batch came after
// the first byte, read off the first XOFF, which came one batch later.
struct FirmwareLoad {
  const char* name;
  std::string bytes;
  std::optional<long> pace;  // bytes a second; none: the line rate
  Nanos batchPhase;
  std::size_t firstXoff;
  double xoffSpacingBytes;
  double xoffSpacingMs;
  double pauseMs;
  double rate;
  std::size_t xoffs;
};

struct Figures {
  std::size_t firstXoff = 0;
  double xoffSpacingBytes = 0;
  double xoffSpacingMs = 0;
  double pauseMs = 0;
  double rate = 0;
  std::size_t xoffs = 0;
};

Figures figuresOf(const PlainSend& send) {
  std::vector<SeenSignal> xoffs;
  std::vector<double> pauses;
  for (std::size_t i = 0; i < send.signals.size(); ++i) {
    if (send.signals[i].byte != static_cast<char>(kXoff)) continue;
    xoffs.push_back(send.signals[i]);
    if (i + 1 < send.signals.size()) {
      pauses.push_back(
          std::chrono::duration<double, std::milli>(send.signals[i + 1].at - send.signals[i].at)
              .count());
    }
  }
  Figures f;
  f.rate = send.rate();
  f.xoffs = xoffs.size();
  if (xoffs.empty()) return f;
  f.firstXoff = xoffs.front().sent;
  if (xoffs.size() > 1) {
    const auto gaps = static_cast<double>(xoffs.size() - 1);
    f.xoffSpacingBytes = static_cast<double>(xoffs.back().sent - xoffs.front().sent) / gaps;
    f.xoffSpacingMs =
        std::chrono::duration<double, std::milli>(xoffs.back().at - xoffs.front().at).count() /
        gaps;
  }
  if (!pauses.empty()) {
    f.pauseMs =
        std::accumulate(pauses.begin(), pauses.end(), 0.0) / static_cast<double>(pauses.size());
  }
  return f;
}

std::vector<FirmwareLoad> firmwareLoads() {
  // TEXT: a document of 120 lines of 55 to 59 bytes. BASIC: 260 lines of 40 to 44 bytes, and
  // a program of lines from 22 to 75 bytes.
  const std::string text = withEnd(programLines(spreadLengths(120, 55, 59, 6971)));
  const std::string uniform = withEnd(programLines(spreadLengths(260, 40, 44, 10963)));
  const std::string varied = withEnd(programLines(variedLengths(22, 75, 10023)));
  return {
      {"TEXT at the line rate", text, std::nullopt, microseconds(7'380), 63, 49.33, 50.85, 25.39,
       971, 141},
      {"TEXT at 1400 B/s", text, 1400, microseconds(7'380), 0, 0, 0, 0, 1400, 0},
      // Two earlier runs of the same load, of which only the rate and the XOFF count were kept:
      // above TEXT's pace, where the rate falls off a cliff.
      {"TEXT at 1550 B/s", text, 1550, microseconds(7'380), 0, 0, 0, 0, 1274, 48},
      {"TEXT at 1700 B/s", text, 1700, microseconds(7'380), 0, 0, 0, 0, 896, 146},
      {"BASIC, lines of 40 to 44 B, at the line rate", uniform, std::nullopt, microseconds(19'270),
       86, 49.34, 51.33, 25.87, 964, 221},
      {"BASIC, lines of 22 to 75 B, at the line rate", varied, std::nullopt, microseconds(8'340),
       65, 49.31, 50.13, 24.66, 987, 203},
      {"BASIC, lines of 22 to 75 B, at 1070 B/s", varied, 1070, microseconds(8'340), 0, 0, 0, 0,
       1070, 2},
  };
}

Figures replay(const LaptopProfile& profile, const FirmwareLoad& load) {
  LoadSettings settings = profile.loadSettings({.bitsPerSecond = 19200});
  if (settings.batches) settings.batches = CpuBatches(settings.batches->every(), load.batchPhase);
  LoadSession session(settings);
  const std::optional<Nanos> every =
      load.pace ? std::optional<Nanos>(byteTimeAtRate(*load.pace)) : std::nullopt;
  const PlainSend send =
      sendPlainly(session, load.bytes, kLineByte, every, std::chrono::seconds(60));
  EXPECT_EQ(send.sent, load.bytes.size());
  EXPECT_EQ(session.end(), LoadEnd::EndOfFile);
  EXPECT_EQ(session.loader().counts().lost, 0u);
  return figuresOf(send);
}

void expectWithin5Percent(double sim, double firmware, const char* what) {
  EXPECT_NEAR(sim, firmware, 0.05 * firmware) << what;
}

TEST(LaptopProfile, FirmwareProfilesReproduceTheFirmwaresLoadsWithin5Percent) {
  for (const FirmwareLoad& load : firmwareLoads()) {
    SCOPED_TRACE(load.name);
    const bool text = std::string(load.name).starts_with("TEXT");
    const Figures sim = replay(*findLaptopProfile(text ? "firmware-text" : "firmware-basic"), load);
    expectWithin5Percent(sim.rate, load.rate, "rate");
    if (load.pace && load.xoffs <= 2) {
      EXPECT_LE(sim.xoffs, load.xoffs) << "behind a pace the laptop keeps up with, XOFF is rare";
      continue;
    }
    if (load.pace) {
      // Above what the laptop takes, the pauses come and set the rate (how many of them, and
      // how short, was seen to vary with the batches' timing).
      EXPECT_GT(sim.xoffs, load.xoffs / 2);
      continue;
    }
    expectWithin5Percent(static_cast<double>(sim.firstXoff), static_cast<double>(load.firstXoff),
                         "first XOFF");
    expectWithin5Percent(sim.xoffSpacingBytes, load.xoffSpacingBytes, "bytes between XOFFs");
    expectWithin5Percent(sim.xoffSpacingMs, load.xoffSpacingMs, "time between XOFFs");
    expectWithin5Percent(sim.pauseMs, load.pauseMs, "pause");
    expectWithin5Percent(static_cast<double>(sim.xoffs), static_cast<double>(load.xoffs),
                         "XOFF count");
  }
}

TEST(LaptopProfile, TheTableNamesEachLaptopOnceAndFindsItByName) {
  std::set<std::string_view> names;
  for (const LaptopProfile& profile : laptopProfiles()) {
    EXPECT_TRUE(names.insert(profile.name).second) << profile.name;
    EXPECT_FALSE(profile.about.empty()) << profile.name;
    EXPECT_GT(profile.takeTime, Nanos{}) << profile.name;
    EXPECT_EQ(findLaptopProfile(profile.name), &profile);
  }
  for (const char* name : {"firmware-text", "firmware-basic", "text", "basic", "basic-growing",
                           "late-xon", "basic-holds", "basic-usb"}) {
    EXPECT_TRUE(names.contains(name)) << name;
  }
  EXPECT_EQ(findLaptopProfile("basic2"), nullptr);
  EXPECT_EQ(findLaptopProfile(""), nullptr);
}

// Where a load starts in the emulator's cycle is chance, and the seed picks it. The first XOFF
// comes with the first batch that brings 42 bytes: the first batch, if it comes late enough, or
// else the second, which brings a whole batch of the line (49 bytes) more.
TEST(LaptopProfile, TheSeedPicksTheBatchPhaseAndSoTheFirstXoff) {
  const LaptopProfile& profile = *findLaptopProfile("firmware-text");
  const std::string text = withEnd(programLines(spreadLengths(20, 55, 59, 1140)));
  std::set<Nanos::rep> phases;
  std::set<std::size_t> firstXoffs;
  for (std::uint64_t seed = 0; seed < 40; ++seed) {
    SCOPED_TRACE(seed);
    const LoadSettings settings = profile.loadSettings({.seed = seed, .start = milliseconds(3)});
    ASSERT_TRUE(settings.batches.has_value());
    EXPECT_EQ(settings.batches->firstAt(),
              profile.loadSettings({.seed = seed, .start = milliseconds(3)}).batches->firstAt())
        << "the same seed, the same run";
    const Nanos phase = settings.batches->firstAt() - milliseconds(3);
    EXPECT_GE(phase, Nanos{});
    EXPECT_LT(phase, *profile.batchEvery);
    phases.insert(phase.count());
    LoadSession session(profile.loadSettings({.seed = seed}));
    const PlainSend send =
        sendPlainly(session, text, kLineByte, std::nullopt, std::chrono::seconds(10));
    ASSERT_FALSE(send.signals.empty());
    EXPECT_EQ(send.signals.front().byte, static_cast<char>(kXoff));
    EXPECT_GE(send.signals.front().sent, 42u);
    EXPECT_LE(send.signals.front().sent, 99u);
    firstXoffs.insert(send.signals.front().sent);
  }
  EXPECT_GT(phases.size(), 30u);
  EXPECT_GT(firstXoffs.size(), 20u);
}

std::string basicLines(std::size_t length, std::size_t bytes) {
  return withEnd(programLines(std::vector<std::size_t>(bytes / length, length)));
}

// Every laptop of the table takes a BASIC program whole from a sender that minds its XOFF, at
// the line rate and behind a pace.
TEST(LaptopProfile, EveryLaptopLoadsAProgramWholeFromACarefulSender) {
  const std::string program = basicLines(42, 6000);
  for (const LaptopProfile& profile : laptopProfiles()) {
    for (const std::optional<long> pace : {std::optional<long>(), std::optional<long>(900)}) {
      SCOPED_TRACE(std::string(profile.name) + (pace ? " at 900 B/s" : " at the line rate"));
      LoadSession session(profile.loadSettings({.seed = 11}));
      const std::optional<Nanos> every =
          pace ? std::optional<Nanos>(byteTimeAtRate(*pace)) : std::nullopt;
      const PlainSend send =
          sendPlainly(session, program, kLineByte, every, std::chrono::minutes(2));
      EXPECT_EQ(session.end(), LoadEnd::EndOfFile);
      EXPECT_EQ(session.loader().counts().lost, 0u);
      EXPECT_EQ(session.takeLoaded(), program.substr(0, program.size() - 1));
      EXPECT_GT(send.rate(), 300.0);
      EXPECT_LE(send.rate(), pace ? static_cast<double>(*pace) + 1 : 1921.0);
    }
  }
}

struct GrowingCase {
  std::size_t lineLength;
  double low;  // basic-growing's rate at the line rate, as a share of basic's
  double high;
};

// Behind the same taking of each byte, a short line stores in less time than BASIC's fixed
// 5.6 ms and a long one in more: 2.1 ms for 10 bytes, 28.5 ms for 250.
TEST(LaptopProfile, BasicGrowingStoresShortLinesFasterAndLongOnesSlowerThanBasic) {
  const GrowingCase cases[] = {{12, 1.2, 1.4}, {42, 0.98, 1.02}, {240, 0.85, 0.94}};
  for (const GrowingCase& c : cases) {
    SCOPED_TRACE(c.lineLength);
    const std::string program = basicLines(c.lineLength, 8000);
    double rates[2] = {};
    int i = 0;
    for (const char* name : {"basic", "basic-growing"}) {
      LoadSession session(findLaptopProfile(name)->loadSettings({}));
      rates[i++] =
          sendPlainly(session, program, kLineByte, std::nullopt, std::chrono::minutes(1)).rate();
      EXPECT_EQ(session.loader().counts().lost, 0u);
    }
    EXPECT_GE(rates[1] / rates[0], c.low) << rates[1] << " B/s against " << rates[0];
    EXPECT_LE(rates[1] / rates[0], c.high) << rates[1] << " B/s against " << rates[0];
  }
}

double meanPauseMs(const PlainSend& send) {
  return figuresOf(send).pauseMs;
}

TEST(LaptopProfile, ALateXonMakesEveryPause20MsLongerThanTexts) {
  const std::string text = withEnd(programLines(spreadLengths(40, 55, 59, 2300)));
  LoadSession onTime(findLaptopProfile("text")->loadSettings({}));
  LoadSession late(findLaptopProfile("late-xon")->loadSettings({}));
  const PlainSend a = sendPlainly(onTime, text, kLineByte, std::nullopt, std::chrono::seconds(30));
  const PlainSend b = sendPlainly(late, text, kLineByte, std::nullopt, std::chrono::seconds(30));
  ASSERT_GT(figuresOf(a).xoffs, 5u);
  EXPECT_NEAR(meanPauseMs(b) - meanPauseMs(a), 20.0, 0.5);
  EXPECT_LT(b.rate(), a.rate());
}

TEST(LaptopProfile, HoldsAndTheUsbTimerComeFromTheirProfiles) {
  const std::string program = basicLines(42, 20'000);
  LoadSession held(findLaptopProfile("basic-holds")->loadSettings({.seed = 4}));
  sendPlainly(held, program, kLineByte, std::nullopt, std::chrono::minutes(2));
  // One arrival in 2048 holds: about 10 in 20 KB.
  EXPECT_GE(held.loader().counts().holds, 3u);
  EXPECT_LE(held.loader().counts().holds, 25u);
  EXPECT_EQ(held.loader().counts().lost, 0u);
  LoadSession again(findLaptopProfile("basic-holds")->loadSettings({.seed = 4}));
  sendPlainly(again, program, kLineByte, std::nullopt, std::chrono::minutes(2));
  EXPECT_EQ(again.loader().counts().holds, held.loader().counts().holds) << "the same seed";

  const LoadSettings usb = findLaptopProfile("basic-usb")->loadSettings({.start = milliseconds(7)});
  EXPECT_EQ(usb.latencyTimer, milliseconds(16));
  LoadSession session(usb);
  const PlainSend send =
      sendPlainly(session, program, kLineByte, std::nullopt, std::chrono::minutes(1));
  ASSERT_FALSE(send.signals.empty());
  for (const SeenSignal& signal : send.signals) {
    EXPECT_EQ((signal.at - milliseconds(7)) % milliseconds(16), Nanos{}) << "between the ticks";
  }
}

}  // namespace
}  // namespace vorlix::laptopsim
