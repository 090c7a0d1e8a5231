#include "commands/CoSendCommand.h"

#include <memory>
#include <utility>
#include <vector>

#include "commands/CoTransfer.h"
#include "commands/CommandRun.h"
#include "commands/FileEnds.h"
#include "core/Failure.h"
#include "core/StopRequested.h"
#include "laptopfiles/BasicText.h"
#include "laptopfiles/CoLoader.h"
#include "laptopfiles/HexLines.h"
#include "serial/XoffLatency.h"
#include "transfers/LaptopLine.h"

namespace vorlix {

namespace {

using Nanos = LinkClock::Nanos;

// The largest .CO file: its header and 64 KiB.
constexpr int kLargestFile = 6 + 65536;
// BASIC takes the lines far slower than the line brings them, so the laptop's 64-byte queue
// is full nearly all the time, and an XOFF that reaches the PC more than 23 bytes late (an
// adapter's latency timer is 16 ms, 30 bytes at 19200 bit/s) would let it overflow. So the
// lines go in windows: after the laptop's XON at most 2 bytes wait in its queue, and a window
// of 48 bytes (with at most 7 left of the one before) stays below 64; its 41st byte draws the
// next XOFF, whose XON opens the next window.
constexpr std::size_t kWindow = 48;
// A window that drew no XOFF in this long (a laptop that kept up) lets the next one go.
constexpr Nanos kLongestWindowWait = std::chrono::seconds(10);
// After R the loader closes COM: and opens it for input; bytes sent before that are lost, so
// the lines wait this long, and a few sync lines the loader passes over go first.
constexpr Nanos kOpenDelay = std::chrono::milliseconds(500);
constexpr const char* kSyncLines = "S\rS\rS\r";
// The loader checks the last lines within this...
constexpr Nanos kLongestSave = std::chrono::seconds(60);
// ...and after its V, SAVEM either saves, silently, or fails, and the loader says X this soon.
constexpr Nanos kSaveFailsWithin = std::chrono::seconds(5);
// Sync lines after the end line too: a laptop (or an emulated one) that takes a line's last
// byte only when another follows still gets the end line's CR.
constexpr const char* kTrailingLines = "S\rS\rS\rS\r";

class CoSendRun {
 public:
  CoSendRun(const TransferOptions& options, CommandServices& services)
      : run_(options, services), services_(services), options_(options) {}

  CommandOutcome execute() {
    try {
      if (!readProgram()) return CommandOutcome::Failed;
      transfer();
      return run_.done();
    } catch (const StopRequested&) {
      return run_.stopped();
    } catch (const Failure& failure) {
      return run_.failed(failure.number());
    } catch (const LaptopRefused& refused) {
      return laptopRefusal(run_, started_, refused.message);
    }
  }

 private:
  bool refuse(const std::string& problem) {
    services_.channels.closeAllIgnoringFailures();
    services_.status.write("vorlix: " + options_.file + ": " + problem + "\n");
    return false;
  }

  bool readProgram() {
    run_.about(CommandRun::Subject::File);
    const std::optional<std::string> name = coName(options_.file);
    if (!name) {
      return refuse("not a laptop name: one to six letters and digits, a letter first, then .CO");
    }
    name_ = *name;
    Text bytes;
    {
      FileSource source(services_.files, services_.fileSystem, options_.file);
      for (;;) {
        const Text more = source.read(kLargestFile);
        if (more.empty()) break;
        bytes += more;
        if (bytes.size() > kLargestFile) break;
      }
      services_.channels.closeAll();
    }
    const CoReading reading = readCoImage(bytes);
    if (!reading.problem.empty()) return refuse(reading.problem);
    image_ = reading.image;
    const std::string fit = coFitProblem(image_, laptopMemory(options_.model));
    if (!fit.empty()) return refuse(fit);
    return true;
  }

  void tellLoaderSteps() {
    if (options_.quiet) return;
    const LaptopMemory& memory = laptopMemory(options_.model);
    services_.status.write(
        "vorlix: sending " + options_.file + " (" + std::to_string(image_.length) + " bytes at " +
        std::to_string(image_.start) + ") to the " + memory.name + " on " + services_.portName +
        " at " + speedText(options_.fast) + " bit/s, as " + name_ +
        ".CO.\n"
        "On the laptop first, in BASIC: LOAD \"" +
        basicComParameters(memory, options_.fast) + "\"\nThe loader goes now...\n");
  }

  void transfer() {
    SerialLink& link = run_.openLink();
    tellLoaderSteps();
    std::unique_ptr<LinkClock> clock = services_.makeClock(link);
    CoLine line(run_, link, *clock,
                chooseXoffLatency(options_.xoffLatency, link.readLatency()).value);
    line.sendProgram(coLoaderProgram(image_, name_, laptopMemory(options_.model), options_.fast));
    if (!options_.quiet) {
      services_.status.write("vorlix: loader sent. On the laptop now: RUN\n");
    }
    awaitReady(line);
    clock->sleepUntil(clock->now() + kOpenDelay);
    TransferProgress& progress = run_.progress();
    progress.setTotal(image_.length);
    run_.started();
    started_ = true;
    progress.begin(clock->now());
    // The lines as one stream, and how many program bytes stand before each line's end.
    Text stream = kSyncLines;
    std::vector<std::pair<std::size_t, std::int64_t>> lineEnds;
    std::int64_t carried = 0;
    for (const Text& checked : hexLines(image_.program)) {
      stream += checked + "\r";
      if (checked[0] == 'D') {
        carried = std::min<std::int64_t>(carried + static_cast<std::int64_t>(kHexLineBytes),
                                         image_.length);
      }
      lineEnds.emplace_back(stream.size(), carried);
    }
    stream += kTrailingLines;
    std::size_t nextEnd = 0;
    for (std::size_t at = 0; at < stream.size(); at += kWindow) {
      awaitRoom(line);
      line.send(stream.substr(at, kWindow));
      std::int64_t done = 0;
      while (nextEnd < lineEnds.size() && lineEnds[nextEnd].first <= at + kWindow) {
        done = lineEnds[nextEnd++].second;
      }
      if (nextEnd > 0) done = lineEnds[nextEnd - 1].second;
      progress.update(clock->now(), done, line.sender().pauses());
    }
    awaitSaved(line);
    progress.note(clock->now(),
                  "vorlix: every line checked; the laptop saved " + name_ + ".CO with SAVEM");
  }

  // Before a window: the laptop's replies looked at, and its queue drained (an XOFF since the
  // last window, and its XON).
  void awaitRoom(CoLine& line) {
    FlowSender& sender = line.sender();
    const Nanos deadline = line.clock().now() + kLongestWindowWait;
    const Nanos givingUp = line.clock().now() + kLongestSave;
    for (;;) {
      while (std::optional<Text> reply = line.lineNow()) heard(*reply, false);
      if (sender.pauses() > pausesSeen_ && !sender.held()) break;
      if (!sender.held() && line.clock().now() >= deadline) break;
      if (line.clock().now() >= givingUp) {
        throw LaptopRefused{
            "the laptop stopped taking the lines (its screen tells why); "
            "nothing was saved"};
      }
      line.clock().awaitFarEnd(sender.held() ? line.clock().now() + std::chrono::seconds(1)
                                             : deadline);
    }
    pausesSeen_ = sender.pauses();
  }

  void awaitReady(CoLine& line) {
    for (;;) {
      const std::optional<Text> reply = line.nextLine(std::nullopt);
      if (reply && heard(*reply, true)) return;
    }
  }

  void awaitSaved(CoLine& line) {
    Nanos deadline = line.clock().now() + (verified_ ? kSaveFailsWithin : kLongestSave);
    for (;;) {
      const bool before = verified_;
      const std::optional<Text> reply = line.nextLine(deadline);
      if (!reply && verified_) return;
      if (!reply) {
        throw LaptopRefused{
            "the laptop did not answer after the last line (its screen tells "
            "why); nothing was saved"};
      }
      heard(*reply, false);
      if (verified_ && !before) deadline = line.clock().now() + kSaveFailsWithin;
    }
  }

  // Acts on one reply: true for R while waiting for it; throws for a refusal.
  bool heard(const Text& line, bool waitingForReady) {
    const std::optional<LaptopReply> reply = laptopReply(line);
    if (!reply) return false;
    const std::string number = reply->number ? std::to_string(*reply->number) : "?";
    const std::string nothing = "; nothing was saved";
    switch (reply->letter) {
      case 'R':
        return waitingForReady;
      case 'V':
        verified_ = true;
        return false;
      case 'B':
        throw LaptopRefused{"the laptop found line " + number +
                            " of the program damaged, lost or doubled" + nothing};
      case 'T':
        throw LaptopRefused{"the laptop found the program's total wrong" + nothing};
      case 'M':
        throw LaptopRefused{"the laptop has no room for " + name_ + ".CO (" +
                            std::to_string(image_.length) +
                            " bytes, and as many again for SAVEM's copy): free some RAM"};
      case 'X':
        throw LaptopRefused{"the laptop's BASIC stopped the loader with error " + number +
                            " (its screen names it)" + nothing};
      default:
        return false;
    }
  }

  CommandRun run_;
  CommandServices& services_;
  const TransferOptions& options_;
  std::string name_;
  CoImage image_;
  bool started_ = false;
  std::int64_t pausesSeen_ = -1;
  bool verified_ = false;  // the loader said V: SAVEM runs
};

}  // namespace

CommandOutcome coSendCommand(const TransferOptions& options, CommandServices& services) {
  CoSendRun run(options, services);
  return run.execute();
}

}  // namespace vorlix
