#include "laptop-sim/SimOptions.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <utility>

namespace vorlix::laptopsim {

namespace {

constexpr long kMaxSpeed = 10'000'000;
constexpr long kMaxRate = 1'000'000'000;
constexpr long kMaxLatencyMs = 10'000;
constexpr long kMaxHoldMs = 86'400'000;

// BASIC's LOAD reads a line byte by byte and then stores it. These figures give about 1070
// bytes/s for lines of 42 bytes, the rate and the mean line of a 10,964-byte program loaded by
// a Model 100's BASIC at 19200 bit/s; the pause is long enough that at the line rate the
// buffer fills to its XOFF level at about every line, as it does there.
constexpr Nanos kBasicTake = std::chrono::microseconds(300);
constexpr Nanos kBasicLinePause = std::chrono::microseconds(26'600);
// TEXT's load of a document takes about 1400 bytes/s at 19200 bit/s, evenly.
constexpr long kTextRate = 1400;

std::optional<DrainProfile> parseProfile(const std::string& text) {
  if (text == "basic") return DrainProfile::Basic;
  if (text == "text") return DrainProfile::Text;
  return std::nullopt;
}

std::optional<long> parseNumber(const std::string& text, long low, long high) {
  long value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

// "COUNT:MS": a count of bytes from 1 and a time in milliseconds from 1.
std::optional<std::pair<std::size_t, Nanos>> parseCountAndTime(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  const auto count = parseNumber(text.substr(0, colon), 1, kMaxRate);
  const auto ms = parseNumber(text.substr(colon + 1), 1, kMaxHoldMs);
  if (!count || !ms) return std::nullopt;
  return std::pair{static_cast<std::size_t>(*count), Nanos{std::chrono::milliseconds(*ms)}};
}

struct NumberOption {
  long low;
  long high;
  std::function<void(SimOptions&, long)> set;
};

std::map<std::string, NumberOption> numberOptions() {
  return {
      {"--speed", {1, kMaxSpeed, [](SimOptions& o, long v) { o.speed = v; }}},
      {"--rate", {1, kMaxRate, [](SimOptions& o, long v) { o.rate = v; }}},
      {"--lag", {0, kMaxRate, [](SimOptions& o, long v) { o.lag = v; }}},
      {"--drain", {1, kMaxRate, [](SimOptions& o, long v) { o.drain = v; }}},
      {"--quiet-ms", {0, 86'400'000, [](SimOptions& o, long v) { o.quietMs = v; }}},
      {"--repeat", {0, kMaxRate, [](SimOptions& o, long v) { o.repeat = v; }}},
      {"--latency", {0, kMaxLatencyMs, [](SimOptions& o, long v) { o.latencyMs = v; }}},
      {"--latency-timer", {0, kMaxLatencyMs, [](SimOptions& o, long v) { o.latencyTimerMs = v; }}},
      {"--opens-after", {0, kMaxRate, [](SimOptions& o, long v) { o.opensAfter = v; }}},
      {"--seed", {0, kMaxRate, [](SimOptions& o, long v) { o.seed = v; }}},
      {"--xon-delay", {0, kMaxLatencyMs, [](SimOptions& o, long v) { o.xonDelayMs = v; }}},
  };
}

// Options with a value that is not a plain number.
bool takesText(const std::string& name) {
  return name == "--out" || name == "--link" || name == "--drain-profile" || name == "--profile" ||
         name == "--hold" || name == "--hold-every" || name == "--hold-random";
}

std::string profileNames() {
  std::string names;
  for (const LaptopProfile& profile : laptopProfiles()) {
    names += (names.empty() ? "" : ", ") + std::string(profile.name);
  }
  return names;
}

std::optional<std::string> setText(SimOptions& options, const std::string& name,
                                   const std::string& value) {
  if (name == "--out") {
    options.out = value;
  } else if (name == "--link") {
    options.link = value;
  } else if (name == "--drain-profile") {
    options.drainProfile = parseProfile(value);
    if (!options.drainProfile) return "--drain-profile: basic or text, not '" + value + "'";
  } else if (name == "--profile") {
    options.profile = findLaptopProfile(value);
    if (!options.profile) return "--profile: one of " + profileNames() + ", not '" + value + "'";
  } else {
    const auto parsed = parseCountAndTime(value);
    if (!parsed) {
      const std::string count = name == "--hold" ? "AT" : name == "--hold-random" ? "N" : "BYTES";
      return name + ": " + count + ":MS with " + count + " from 1 and MS from 1 to " +
             std::to_string(kMaxHoldMs) + ", not '" + value + "'";
    }
    if (name == "--hold") {
      options.holds.push_back({parsed->first, parsed->second});
    } else if (name == "--hold-random") {
      options.holdRandom = RandomHolds{parsed->first, parsed->second};
    } else {
      options.holdEvery = PeriodicHold{parsed->first, parsed->second};
    }
  }
  return std::nullopt;
}

bool setFlag(SimOptions& options, const std::string& name) {
  if (name == "--no-eof") {
    options.sendEof = false;
  } else if (name == "--start-now") {
    options.startNow = true;
  } else if (name == "--raw") {
    options.raw = true;
  } else if (name == "--text-load") {
    options.textLoad = true;
  } else if (name == "--opens-when-told") {
    options.opensWhenTold = true;
  } else if (name == "--help" || name == "-h") {
    options.help = true;
  } else if (name == "--version" || name == "-V") {
    options.version = true;
  } else {
    return false;
  }
  return true;
}

ParsedOptions failed(std::string message) {
  return {std::nullopt, std::move(message)};
}

}  // namespace

ParsedOptions parseSimOptions(const std::vector<std::string>& args) {
  SimOptions options;
  const std::map<std::string, NumberOption> table = numberOptions();
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::optional<std::string> value;
    if (name.starts_with("--")) {
      if (const auto eq = name.find('='); eq != std::string::npos) {
        value = name.substr(eq + 1);
        name.resize(eq);
      }
    }
    const bool takesValue = table.contains(name) || takesText(name);
    if (takesValue && !value) {
      if (i + 1 == args.size()) return failed(name + " needs a value");
      value = args[++i];
    }
    if (const auto number = table.find(name); number != table.end()) {
      const auto& [low, high, set] = number->second;
      const auto parsed = parseNumber(*value, low, high);
      if (!parsed) {
        return failed(name + ": not a number from " + std::to_string(low) + " to " +
                      std::to_string(high) + ": '" + *value + "'");
      }
      set(options, *parsed);
    } else if (takesText(name)) {
      if (auto error = setText(options, name, *value)) return failed(std::move(*error));
    } else if (value) {
      if (SimOptions probe; !setFlag(probe, name)) return failed("unknown option '" + name + "'");
      return failed(name + " takes no value");
    } else if (name == "save") {
      if (i + 1 == args.size()) return failed("save needs the file to send");
      options.actions.push_back({ActionKind::Save, args[++i]});
    } else if (name == "load") {
      options.actions.push_back({ActionKind::Load, {}});
    } else if (setFlag(options, name)) {
      continue;
    } else if (name.starts_with("-")) {
      return failed("unknown option '" + name + "'");
    } else {
      return failed("unknown transfer '" + name + "' (save FILE or load)");
    }
  }
  if (options.drain && options.drainProfile)
    return failed("--drain and --drain-profile exclude each other");
  if (options.profile && (options.drain || options.drainProfile))
    return failed(std::string("--profile and ") + (options.drain ? "--drain" : "--drain-profile") +
                  " exclude each other");
  if (options.actions.empty() && !options.help && !options.version)
    return failed("nothing to do: give save FILE or load");
  return {std::move(options), {}};
}

std::string simUsageLine() {
  return "Usage: laptop-sim [OPTION]... TRANSFER...";
}

namespace {

std::string profileList() {
  std::string list;
  for (const LaptopProfile& profile : laptopProfiles()) {
    std::string name(profile.name);
    name.resize(std::max<std::size_t>(name.size() + 1, 16), ' ');
    list += "  " + name + " " + std::string(profile.about) + "\n";
  }
  return list;
}

}  // namespace

std::string simUsage() {
  return simUsageLine() +
         "\n"
         "Plays a Model 100 / Tandy 200 on a pseudo-terminal; prints its path as 'port: PATH'.\n"
         "\n"
         "Transfers, run in order:\n"
         "  save FILE              the laptop sends FILE (then the byte 26), honouring XOFF/XON\n"
         "  load                   the laptop loads what the PC sends, into --out\n"
         "\n"
         "Options:\n"
         "  --speed BPS            line speed in bit/s (default 9600; 10 bits a byte)\n"
         "  --rate BYTES           a save sends BYTES a second in bursts of up to 64 bytes\n"
         "  --lag N                a save sends N more bytes after an XOFF arrives\n"
         "  --no-eof               a save does not end with the byte 26\n"
         "  --start-now            a save starts at once (else on Enter or SIGUSR1)\n"
         "  --drain BYTES          a load's program takes BYTES a second (default the line rate)\n"
         "  --drain-profile P      it takes like BASIC's LOAD (P basic) or TEXT's (P text)\n"
         "  --profile NAME         a load plays the laptop NAME (see Profiles below)\n"
         "  --seed N               what is random in a run follows from N (default 0)\n"
         "  --hold AT:MS           once AT bytes have arrived it takes nothing for MS; repeatable\n"
         "  --hold-every BYTES:MS  after every BYTES bytes arrived, it takes nothing for MS\n"
         "  --hold-random N:MS     at random arrivals, one in N, it takes nothing for MS\n"
         "  --opens-after N        it opens COM: when the N-th byte arrives, emptying the buffer\n"
         "  --opens-when-told      it opens COM: on Enter or SIGUSR1, emptying the buffer\n"
         "  --latency MS           a load's XOFF and XON reach the PC MS late\n"
         "  --latency-timer MS     they reach the PC only at whole multiples of MS into the load\n"
         "  --xon-delay MS         a load's XON leaves MS late\n"
         "  --raw                  a load keeps 17, 19 and 26 and ends on a quiet line or a "
         "signal\n"
         "  --quiet-ms MS          a load ends on MS of quiet: no byte, hold or XOFF\n"
         "                         (raw default 1000; 0: never)\n"
         "  --text-load            a load turns a lone CR into CR LF and drops NUL and DEL\n"
         "  --out FILE             a load writes FILE (a run's later loads FILE.2, FILE.3, ...)\n"
         "  --repeat N             run the transfers N times (default 1; 0: until SIGTERM)\n"
         "  --link PATH            make PATH a symlink to the pty while running\n"
         "  -h, --help             print this help and exit\n"
         "  -V, --version          print the version and exit\n"
         "\n"
         "Profiles (--profile; the options above add to them):\n" +
         profileList() +
         "\n"
         "Signals: SIGUSR1 starts a save or ends a load at once; SIGUSR2 ends a load once\n"
         "every byte the PC has written has arrived; SIGTERM, SIGINT, SIGHUP end the run.\n"
         "After each transfer a summary follows on stdout, one 'key: value' a line.\n"
         "\n"
         "Exit status:\n"
         "  0  every transfer completed\n"
         "  1  a transfer was cut short or lost bytes\n"
         "  2  a usage error, a file that cannot be read or written, or a system error\n";
}

Nanos lineByteTime(const SimOptions& options) {
  return byteTimeAt(options.speed);
}

Nanos saveByteTime(const SimOptions& options) {
  return options.rate ? byteTimeAtRate(*options.rate) : lineByteTime(options);
}

Nanos takeTime(const SimOptions& options) {
  if (options.drainProfile == DrainProfile::Basic) return kBasicTake;
  if (options.drainProfile == DrainProfile::Text) return byteTimeAtRate(kTextRate);
  return options.drain ? byteTimeAtRate(*options.drain) : lineByteTime(options);
}

Nanos linePause(const SimOptions& options) {
  return options.drainProfile == DrainProfile::Basic ? kBasicLinePause : Nanos{};
}

std::optional<Nanos> quietTime(const SimOptions& options) {
  const long ms = options.quietMs.value_or(options.raw ? kRawQuietMs : 0);
  if (ms == 0) return std::nullopt;
  return std::chrono::milliseconds(ms);
}

HoldPlan holdPlan(const SimOptions& options) {
  return HoldPlan(options.holds, options.holdEvery);
}

std::optional<Nanos> latencyTimer(const SimOptions& options) {
  if (options.latencyTimerMs == 0) return std::nullopt;
  return std::chrono::milliseconds(options.latencyTimerMs);
}

std::string loadOutputPath(const std::string& out, long number) {
  if (out.empty() || number <= 1) return out;
  return out + "." + std::to_string(number);
}

}  // namespace vorlix::laptopsim
