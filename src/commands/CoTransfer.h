#pragma once
// What the .CO send and receive share: the BASIC program sent first as a plain send (through
// the send's one writer, then the 26), the replies the laptop's program sends back read
// through the same writer's XOFF/XON gate, and the way a run ends when the laptop said no.
#include <memory>
#include <optional>
#include <string>

#include "commands/CommandRun.h"
#include "laptopfiles/LaptopLines.h"
#include "serial/FlowSender.h"
#include "serial/SerialLink.h"

namespace vorlix {

// The laptop's program refused or failed: the message says what it said and what it means.
struct LaptopRefused {
  std::string message;
};

class CoLine {
 public:
  // `xoffLatency`: how late the line passes the laptop's XOFF on (FlowSender).
  CoLine(CommandRun& run, SerialLink& link, LinkClock& clock,
         LinkClock::Nanos xoffLatency = SendPace::kSlowestAdapter);

  // The BASIC text, then the 26, then the laptop's last XOFF and XON waited out.
  void sendProgram(const Text& program);
  // Writes `bytes` through the gate.
  void send(const Text& bytes) { sender_.send(bytes); }
  // The next whole line from the laptop, waiting for it until `until` (none: for ever, in
  // waits cut short for the progress line).
  std::optional<Text> nextLine(std::optional<LinkClock::Nanos> until);
  // A line that came already, without waiting.
  std::optional<Text> lineNow();

  FlowSender& sender() { return sender_; }
  LinkClock& clock() { return clock_; }

 private:
  void takeFarEnd();

  CommandRun& run_;
  LinkClock& clock_;
  FlowSender sender_;
  LaptopLines lines_;
};

// "vorlix: ..." on standard error after the channels are closed, with the summary of a
// transfer that had started: a failed run.
CommandOutcome laptopRefusal(CommandRun& run, bool started, const std::string& message);

}  // namespace vorlix
