#include "laptop-sim/LaptopProfile.h"

#include <array>
#include <chrono>

#include "laptop-sim/SeededRandom.h"

namespace vorlix::laptopsim {

namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;

// VirtualT runs the laptop's CPU a batch at a time and sleeps about 25 ms between batches.
// At the line rate the firmware's XOFF and XON come one batch apart, and 49 bytes are sent
// between them: 25.6 ms of the line.
constexpr Nanos kEmulatorBatch = microseconds(25'600);

// TEXT's load takes about 1520 bytes a second, evenly. A sender at 1400 never drew an XOFF
// from the emulated firmware; behind paces of 1550 and 1700 it took 1274 and 896 bytes a
// second, and only a program close to 1520 does that in the emulator's batches: at 1500 the
// first would be 1177, at 1540 1438.
constexpr Nanos kTextTake = byteTimeAtRate(1520);

// BASIC's LOAD spends most of its time on each byte as it comes and a little at each CR: 39.2
// ms for a line of 42 bytes, 1070 bytes a second. If it stored a line in one go, as long as a
// batch or more, the emulated firmware would have drawn XOFF from a sender at 1070 bytes a
// second at about every line, and it did twice in 10 KB.
constexpr Nanos kBasicTake = microseconds(800);
constexpr Nanos kBasicLinePause = microseconds(5'600);
// The same time for a line of 42 bytes, part of it growing with the line: a line of 250 bytes
// stores for 28.5 ms, one of 10 for 2.1 ms.
constexpr Nanos kBasicLineBase = microseconds(1'000);
constexpr Nanos kBasicLinePerByte = microseconds(110);

constexpr LaptopProfile textProfile(std::string_view name, std::string_view about) {
  LaptopProfile profile{name, about};
  profile.takeTime = kTextTake;
  profile.textLoad = true;
  return profile;
}

constexpr LaptopProfile basicProfile(std::string_view name, std::string_view about) {
  LaptopProfile profile{name, about};
  profile.takeTime = kBasicTake;
  profile.linePause = kBasicLinePause;
  return profile;
}

constexpr std::array kProfiles = [] {
  LaptopProfile firmwareText =
      textProfile("firmware-text", "TEXT's load as VirtualT runs it: 1520 B/s, 25.6 ms batches");
  firmwareText.batchEvery = kEmulatorBatch;
  LaptopProfile firmwareBasic = basicProfile(
      "firmware-basic", "BASIC's LOAD as VirtualT runs it: 0.8 ms a byte, 5.6 ms a line, batches");
  firmwareBasic.batchEvery = kEmulatorBatch;
  LaptopProfile growing = basicProfile(
      "basic-growing", "BASIC's LOAD, 0.8 ms a byte, each line stored in 1 ms + 0.11 ms a byte");
  growing.linePause = kBasicLineBase;
  growing.linePausePerByte = kBasicLinePerByte;
  LaptopProfile lateXon = textProfile("late-xon", "TEXT's load whose XON leaves 20 ms late");
  lateXon.xonDelay = milliseconds(20);
  LaptopProfile holds =
      basicProfile("basic-holds", "BASIC's LOAD stopping 1 s at random, once in 2048 bytes");
  holds.holds = RandomHolds{2048, milliseconds(1000)};
  LaptopProfile usb =
      basicProfile("basic-usb", "BASIC's LOAD behind a USB adapter's 16 ms latency timer");
  usb.latencyTimer = milliseconds(16);
  return std::array{
      firmwareText,
      firmwareBasic,
      textProfile("text", "TEXT's load on the laptop itself: 1520 B/s"),
      basicProfile("basic", "BASIC's LOAD on the laptop itself: 0.8 ms a byte, 5.6 ms a line"),
      growing,
      lateXon,
      holds,
      usb,
  };
}();

}  // namespace

LoadSettings LaptopProfile::loadSettings(const ProfileRun& run) const {
  LoadSettings settings;
  settings.loader.textLoad = textLoad;
  settings.loader.takeTime = takeTime;
  settings.loader.linePause = linePause;
  settings.loader.linePausePerByte = linePausePerByte;
  if (holds) {
    RandomHolds random = *holds;
    random.seed = seededNumber(run.seed, 1);
    settings.loader.holds = HoldPlan({}, std::nullopt, random);
  }
  settings.byteTime = byteTimeAt(run.bitsPerSecond);
  settings.latencyTimer = latencyTimer;
  settings.start = run.start;
  settings.xonDelay = xonDelay;
  if (batchEvery) {
    // Where the load's start falls in the emulator's cycle is chance.
    const auto phase = static_cast<Nanos::rep>(seededNumber(run.seed, 0) %
                                               static_cast<std::uint64_t>(batchEvery->count()));
    settings.batches = CpuBatches(*batchEvery, run.start + Nanos{phase});
  }
  return settings;
}

std::span<const LaptopProfile> laptopProfiles() {
  return kProfiles;
}

const LaptopProfile* findLaptopProfile(std::string_view name) {
  for (const LaptopProfile& profile : kProfiles) {
    if (profile.name == name) return &profile;
  }
  return nullptr;
}

}  // namespace vorlix::laptopsim
