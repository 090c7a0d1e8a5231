#include "commands/CoTransfer.h"

#include <algorithm>

#include "core/ControlBytes.h"
#include "transfers/LaptopLine.h"

namespace vorlix {

namespace {

using Nanos = LinkClock::Nanos;
constexpr std::size_t kSliceSize = 32;
constexpr Nanos kLongestWait = std::chrono::seconds(1);
// BASIC takes nothing while it stores one of the loader's long lines (up to about 140 bytes),
// so then only the 23 bytes of slack after its XOFF stand between the send and a lost byte. A
// laptop emulated in batches (VirtualT runs the CPU for a moment every 25.6 ms) sends that
// XOFF only at its next batch: what fits the slack is 22 bytes in 25.6 ms. The BASIC programs
// are short, so the cost is about a second; the checked lines go in windows of their own.
constexpr double kProgramPace = 22.0 / 0.0256;

}  // namespace

CoLine::CoLine(CommandRun& run, SerialLink& link, LinkClock& clock, Nanos xoffLatency)
    : run_(run), clock_(clock), sender_(link, clock, kProgramPace, xoffLatency) {
  sender_.keepFarEndText();
}

void CoLine::sendProgram(const Text& program) {
  const Text bytes = program + Text(1, kEndOfFile);
  for (std::size_t at = 0; at < bytes.size(); at += kSliceSize) {
    sender_.send(bytes.substr(at, kSliceSize));
  }
  // The laptop's last XON comes once LOAD has taken the rest; nothing else is due before RUN.
  sender_.settle();
  sender_.takeKept();  // what came before RUN is no reply
}

void CoLine::takeFarEnd() {
  sender_.takeFarEnd();
  lines_.add(sender_.takeKept());
}

std::optional<Text> CoLine::lineNow() {
  takeFarEnd();
  return lines_.next();
}

std::optional<Text> CoLine::nextLine(std::optional<Nanos> until) {
  for (;;) {
    if (std::optional<Text> line = lineNow()) return line;
    const Nanos now = clock_.now();
    if (until && now >= *until) return std::nullopt;
    Nanos wait = now + kLongestWait;
    if (until) wait = std::min(wait, *until);
    wait = std::min(wait, run_.progress().nextRedraw());
    clock_.awaitFarEnd(wait);
  }
}

CommandOutcome laptopRefusal(CommandRun& run, bool started, const std::string& message) {
  run.services().channels.closeAllIgnoringFailures();
  if (started) run.progress().finish(TransferEnd::Failed);
  run.services().status.write("vorlix: " + message + "\n");
  return CommandOutcome::Failed;
}

}  // namespace vorlix
