#include "serial/PaceMatrix.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "core/ChannelList.h"
#include "core/ControlBytes.h"
#include "laptop-sim/LaptopProfile.h"
#include "laptop-sim/SeededRandom.h"
#include "laptop-sim/TextLoadFilter.h"
#include "serial/FakePortDriver.h"
#include "serial/FlowSender.h"
#include "serial/SerialLink.h"
#include "serial/VirtualLaptop.h"
#include "serial/VirtualLinkClock.h"

namespace vorlix::testsupport::pacematrix {

namespace {

using namespace std::chrono_literals;

constexpr Nanos kBasicTake = 300us;
constexpr Nanos kBasicLine = 26'600us;

Nanos takeAtRate(long bytesPerSecond) {
  return Nanos(1'000'000'000 / bytesPerSecond);
}

// Printable filler for a line of `length` bytes that ends in CR LF and starts with `number`.
std::string line(int number, std::size_t length) {
  std::string text = std::to_string(number) + " PRINT \"";
  const std::string words = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG ";
  while (text.size() + 3 < length) text += words[text.size() % words.size()];
  text.resize(std::max<std::size_t>(length, 3) - 2);
  return text + "\r\n";
}

std::string linesOf(std::size_t size, const std::function<std::size_t()>& nextLength) {
  std::string text;
  for (int number = 10; text.size() < size; number += 10) text += line(number, nextLength());
  return text;
}

// What the laptop stores of `program`: TEXT's load changes lone line ends.
std::string stored(const laptopsim::LoadSettings& settings, const std::string& program) {
  if (!settings.loader.textLoad) return program;
  laptopsim::TextLoadFilter filter;
  std::string out;
  for (char c : program) filter.put(static_cast<std::uint8_t>(c), out);
  return out;
}

Load loadFrom(const laptopsim::LoadSession& session, const std::string& program,
              std::string loaded) {
  const laptopsim::LoadCounts& counts = session.loader().counts();
  Load load;
  load.bytes = program.size();
  load.lost = counts.lost;
  load.xoffs = counts.xoffSent;
  load.whole = session.over() && counts.lost == 0 && loaded == program;
  const auto last = session.loader().lastActivity();
  load.seconds = last ? std::chrono::duration<double>(*last).count() : 0.0;
  return load;
}

std::string percent(double share) {
  char text[16];
  std::snprintf(text, sizeof text, "%.1f%%", share * 100);
  return text;
}

}  // namespace

std::vector<Profile> standardProfiles() {
  return {
      {"BASIC (0.3 ms a byte, 26.6 ms a line)",
       [](laptopsim::LoadSettings& s, long) {
         s.loader.takeTime = kBasicTake;
         s.loader.linePause = kBasicLine;
       },
       [](const std::string& program) { return program.rfind("lines", 0) == 0; }},
      {"TEXT (1400 B/s)",
       [](laptopsim::LoadSettings& s, long) { s.loader.takeTime = takeAtRate(1400); },
       {}},
  };
}

std::vector<Profile> laptopSimProfiles() {
  std::vector<Profile> out;
  for (const laptopsim::LaptopProfile& laptop : laptopsim::laptopProfiles()) {
    const bool text = laptop.textLoad;
    const bool own = laptop.batchEvery.has_value() || laptop.latencyTimer.has_value();
    out.push_back(
        {"laptop-sim " + std::string(laptop.name),
         [&laptop](laptopsim::LoadSettings& cell, long bitsPerSecond) {
           laptopsim::LoadSettings s = laptop.loadSettings({bitsPerSecond, 1, Nanos{}});
           s.latency = cell.latency;
           if (cell.latencyTimer) s.latencyTimer = cell.latencyTimer;
           if (!cell.loader.holds.empty()) s.loader.holds = cell.loader.holds;
           cell = s;
         },
         [text](const std::string& program) { return text || program.rfind("lines", 0) == 0; },
         !own});
  }
  return out;
}

std::vector<Program> standardPrograms(std::size_t size) {
  // Lengths from seeded streams: every run of the matrix loads the same programs.
  std::uint64_t line = 0;
  auto from = [&line](std::uint64_t seed, std::uint64_t least, std::uint64_t spread) {
    return [&line, seed, least, spread] {
      return static_cast<std::size_t>(least + laptopsim::seededNumber(seed, line++) % spread);
    };
  };
  return {
      {"lines of 42 B", linesOf(size, [] { return std::size_t{42}; })},
      {"lines of 20-75 B", linesOf(size, from(2075, 20, 56))},
      {"TEXT document", linesOf(size, from(7, 2, 400))},
  };
}

std::vector<Latency> standardLatencies() {
  std::vector<Latency> out;
  for (int ms : {0, 1, 4, 8, 16}) out.push_back({std::to_string(ms) + " ms", Nanos(ms * 1ms), {}});
  for (int ms : {1, 4, 8, 16})
    out.push_back({std::to_string(ms) + " ms tick", Nanos{}, Nanos(ms * 1ms)});
  return out;
}

std::vector<Holds> standardHolds() {
  return {
      {"no hold", [](std::size_t) { return laptopsim::HoldPlan(); }},
      {"1 s hold",
       [](std::size_t size) {
         return laptopsim::HoldPlan({{size / 3, 1s}}, std::nullopt);
       }},
      // One in each third of the load, at least a buffer's worth from its ends, so that no
      // hold begins while another lasts.
      {"3 random holds",
       [](std::size_t size) {
         std::vector<laptopsim::Hold> holds;
         const std::size_t third = size / 3;
         for (std::size_t i = 0; i < 3; ++i) {
           const std::uint64_t where = laptopsim::seededNumber(size, 2 * i);
           const std::uint64_t length = laptopsim::seededNumber(size, 2 * i + 1);
           const std::size_t at = i * third + 128 + where % (third - 256);
           holds.push_back({at, Nanos(std::chrono::milliseconds(100 + length % 1400))});
         }
         return laptopsim::HoldPlan(holds, std::nullopt);
       }},
  };
}

Axes standardAxes(std::size_t programSize) {
  std::vector<Profile> profiles = standardProfiles();
  for (Profile& profile : laptopSimProfiles()) profiles.push_back(std::move(profile));
  return {
      profiles, standardPrograms(programSize), standardLatencies(), standardHolds(), {19200, 9600}};
}

double CellResult::share() const {
  if (!bestPace) return vorlix.whole ? 1.0 : 0.0;
  return vorlix.whole ? bestFixed.seconds / vorlix.seconds : 0.0;
}

double CellResult::shareWithinTop() const {
  if (!bestPaceWithinTop) return vorlix.whole ? 1.0 : 0.0;
  return vorlix.whole ? bestFixedWithinTop.seconds / vorlix.seconds : 0.0;
}

double CellResult::shareOfLineRate() const {
  return vorlix.whole ? lineRate.seconds / vorlix.seconds : 0.0;
}

laptopsim::LoadSettings cellSettings(const Profile& profile, const Latency& latency,
                                     const Holds& holds, long bitsPerSecond,
                                     std::size_t programSize) {
  laptopsim::LoadSettings settings;
  settings.byteTime = laptopsim::byteTimeAt(bitsPerSecond);
  settings.latency = latency.fixed;
  settings.latencyTimer = latency.timer;
  settings.loader.holds = holds.plan(programSize);
  profile.configure(settings, bitsPerSecond);
  return settings;
}

Nanos toldLatency(const laptopsim::LoadSettings& settings) {
  if (settings.batches) return SendPace::kSlowestAdapter;
  return settings.latency + settings.latencyTimer.value_or(Nanos{});
}

Load loadByVorlix(const laptopsim::LoadSettings& settings, long bitsPerSecond,
                  const std::string& program, SendTrace* trace) {
  FakePortDriver driver;
  ChannelList channels;
  SerialLink& link = SerialLink::open(
      channels, driver, "com1:" + std::to_string(bitsPerSecond) + ",n,8,1,ds,rs,cs,cd", 1, 1024);
  VirtualLinkClock clock;
  VirtualLaptop laptop(driver, clock, settings);
  FlowSender sender(link, clock, std::nullopt, toldLatency(settings));
  if (trace != nullptr) sender.traceTo(trace);
  sender.send(program + std::string(1, kEndOfFile));
  laptop.runUntilOver(std::chrono::hours(1));
  return loadFrom(laptop.session(), stored(settings, program), laptop.session().takeLoaded());
}

Load loadAtFixedPace(const laptopsim::LoadSettings& settings, double pace,
                     const std::string& program, SendTrace* trace) {
  laptopsim::LoadSession session(settings);
  const std::string bytes = program + std::string(1, kEndOfFile);
  const Nanos gap(static_cast<std::int64_t>(1e9 / pace));
  Nanos now{};
  Nanos next{};
  if (trace != nullptr) trace->pace(now, 0, pace, "fixed");
  bool held = false;
  std::size_t i = 0;
  std::string loaded;
  while (!session.over()) {
    session.advance(now);
    loaded += session.takeLoaded();
    for (char signal : session.takeSignals(now)) {
      if (signal == kXoff && !held) {
        held = true;
        if (trace != nullptr) trace->xoff(now, static_cast<std::int64_t>(i));
      }
      if (signal == kXon && held) {
        held = false;
        if (trace != nullptr) trace->xon(now, static_cast<std::int64_t>(i));
        next = std::max(next, now);
      }
    }
    if (!held && i < bytes.size() && now >= next) {
      session.lineRead(std::string_view(bytes).substr(i, 1), now);
      ++i;
      // A byte late by the model's steps keeps the pace; one after a pause starts it anew.
      next = (now - next < gap / 2 ? next : now) + gap;
      continue;
    }
    std::optional<Nanos> at = session.nextEvent();
    if (const auto due = session.nextSignalDue()) at = at ? std::min(*at, *due) : *due;
    if (!held && i < bytes.size()) at = at ? std::min(*at, next) : next;
    if (!at) break;
    now = std::max(now, *at);
  }
  loaded += session.takeLoaded();
  return loadFrom(session, stored(settings, program), loaded);
}

namespace {

// One profile, program, pattern of holds and speed, over every latency.
class Group {
 public:
  Group(const Axes& axes, const Profile& profile, const Program& program, const Holds& holds,
        long speed)
      : axes_(axes), profile_(profile), program_(program), holds_(holds), speed_(speed) {}

  std::vector<CellResult> run() {
    std::vector<CellResult> out;
    for (const Latency& latency : axes_.latencies) {
      if (!profile_.holdsAndLatencies && &latency != &axes_.latencies.front()) continue;
      out.push_back(cell(latency));
    }
    return out;
  }

 private:
  laptopsim::LoadSettings settings(const Latency& latency) const {
    return cellSettings(profile_, latency, holds_, speed_, program_.text.size());
  }
  // Whether a fixed pace loads whole behind 16 ms, whatever latency the cell has.
  bool wholeBehind16(double pace) {
    const auto found = behind16_.find(pace);
    if (found != behind16_.end()) return found->second;
    const bool whole =
        loadAtFixedPace(settings({"16 ms", Nanos(16ms), {}}), pace, program_.text).whole;
    behind16_.emplace(pace, whole);
    return whole;
  }
  CellResult cell(const Latency& latency) {
    const laptopsim::LoadSettings s = settings(latency);
    const double lineRate = static_cast<double>(speed_) / 10;
    CellResult r;
    r.name = profile_.name + ", " + program_.name + ", " + latency.name + ", " + holds_.name +
             ", " + std::to_string(speed_);
    r.vorlix = loadByVorlix(s, speed_, program_.text);
    r.vorlixTop = std::min(lineRate, SendPace::safeTop(toldLatency(s)).value_or(lineRate));
    r.lineRatePace = lineRate;
    r.lineRate = loadAtFixedPace(s, lineRate, program_.text);
    std::set<double> tried;
    auto consider = [&](double pace) {
      if (pace > lineRate || !tried.insert(pace).second) return;
      const Load load = loadAtFixedPace(s, pace, program_.text);
      if (!load.whole || !wholeBehind16(pace)) return;
      if (!r.bestPace || load.seconds < r.bestFixed.seconds) {
        r.bestPace = pace;
        r.bestFixed = load;
      }
      if (pace <= r.vorlixTop &&
          (!r.bestPaceWithinTop || load.seconds < r.bestFixedWithinTop.seconds)) {
        r.bestPaceWithinTop = pace;
        r.bestFixedWithinTop = load;
      }
    };
    // A coarse sweep from a quarter of the line rate to all of it and the top itself, then a
    // fine one about each best.
    for (int step = 0; step <= 30; ++step) consider(lineRate * (0.25 + 0.025 * step));
    consider(r.vorlixTop);
    auto fineAbout = [&](std::optional<double> best) {
      if (!best) return;
      const double around = *best;
      for (int step = -5; step <= 5; ++step) consider(around * (1 + 0.005 * step));
    };
    fineAbout(r.bestPace);
    fineAbout(r.bestPaceWithinTop);
    return r;
  }

  const Axes& axes_;
  const Profile& profile_;
  const Program& program_;
  const Holds& holds_;
  long speed_;
  std::map<double, bool> behind16_;
};

}  // namespace

std::vector<CellResult> runMatrix(const Axes& axes, unsigned threads) {
  std::vector<Group> groups;
  for (const Profile& profile : axes.profiles)
    for (const Program& program : axes.programs) {
      if (profile.loads && !profile.loads(program.name)) continue;
      for (const Holds& holds : axes.holds) {
        if (!profile.holdsAndLatencies && &holds != &axes.holds.front()) continue;
        for (long speed : axes.speeds) groups.emplace_back(axes, profile, program, holds, speed);
      }
    }
  std::vector<std::vector<CellResult>> results(groups.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t g = next++; g < groups.size(); g = next++) results[g] = groups[g].run();
  };
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < std::max(1u, threads); ++t) pool.emplace_back(work);
  for (std::thread& thread : pool) thread.join();
  std::vector<CellResult> out;
  for (auto& group : results) out.insert(out.end(), group.begin(), group.end());
  return out;
}

std::string table(const std::vector<CellResult>& cells) {
  std::string out =
      "cell | vorlix B/s, XOFFs | best fixed pace: B/s loaded (paced at), XOFFs | best fixed pace "
      "within vorlix's top: B/s loaded (paced at) | line rate B/s, XOFFs | vorlix / best fixed | "
      "vorlix / best fixed within top | vorlix / line rate\n";
  char row[640];
  for (const CellResult& c : cells) {
    std::snprintf(row, sizeof row,
                  "%s | %s%.0f, %zu | %.0f (%.0f), %zu | %.0f (%.0f) | %.0f, %zu | %s | %s | %s\n",
                  c.name.c_str(), c.vorlix.whole ? "" : "NOT WHOLE ", c.vorlix.rate(),
                  c.vorlix.xoffs, c.bestFixed.rate(), c.bestPace.value_or(0), c.bestFixed.xoffs,
                  c.bestFixedWithinTop.rate(), c.bestPaceWithinTop.value_or(0), c.lineRate.rate(),
                  c.lineRate.xoffs, percent(c.share()).c_str(), percent(c.shareWithinTop()).c_str(),
                  percent(c.shareOfLineRate()).c_str());
    out += row;
  }
  return out;
}

const CellResult& worstCell(const std::vector<CellResult>& cells) {
  return *std::min_element(
      cells.begin(), cells.end(),
      [](const CellResult& a, const CellResult& b) { return a.share() < b.share(); });
}

const CellResult& worstCellWithinTop(const std::vector<CellResult>& cells) {
  return *std::min_element(cells.begin(), cells.end(),
                           [](const CellResult& a, const CellResult& b) {
                             return a.shareWithinTop() < b.shareWithinTop();
                           });
}

}  // namespace vorlix::testsupport::pacematrix
