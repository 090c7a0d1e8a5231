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

// Lines of the given lengths, CR LF included, that look like a BASIC program's.
std::string programLines(const std::vector<std::size_t>& lengths) {
  std::string text;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    std::string line = std::to_string(10 * (i + 1)) + " PRINT \"";
    line.append(lengths[i] - line.size() - 3, static_cast<char>('A' + i % 26));
    text += line + "\"\r\n";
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
    std::printf(
        "%-46s first XOFF %3zu (%3zu), XOFF every %5.2f B (%5.2f) %5.2f ms (%5.2f), "
        "pause %5.2f ms (%5.2f), %6.1f B/s (%4.0f), %3zu XOFF (%3zu)\n",
        load.name, sim.firstXoff, load.firstXoff, sim.xoffSpacingBytes, load.xoffSpacingBytes,
        sim.xoffSpacingMs, load.xoffSpacingMs, sim.pauseMs, load.pauseMs, sim.rate, load.rate,
        sim.xoffs, load.xoffs);
    expectWithin5Percent(sim.rate, load.rate, "rate");
    if (load.pace) {
      // Behind a pace the laptop keeps up with, XOFF is rare.
      EXPECT_LE(sim.xoffs, load.xoffs);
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

}  // namespace
}  // namespace vorlix::laptopsim
