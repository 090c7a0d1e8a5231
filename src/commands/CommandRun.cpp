#include "commands/CommandRun.h"

#include <chrono>

#include "commands/ErrorMeaning.h"
#include "commands/LaptopSteps.h"
#include "serial/LinkSettings.h"
#include "serial/SerialLink.h"
#include "transfers/LaptopLine.h"

namespace vorlix {

namespace {

constexpr int kCommandLinkChannel = 1;

}  // namespace

CommandRun::CommandRun(const TransferOptions& options, CommandServices& services)
    : options_(options),
      services_(services),
      progress_(services.status, options.kind, options.quiet) {}

SerialLink& CommandRun::openLink() {
  about(Subject::Port);
  SerialLink& link = SerialLink::open(services_.channels, services_.driver,
                                      linkSpecification(options_.portNumber, options_.fast),
                                      kCommandLinkChannel, kLinkRecordLength);
  const std::chrono::nanoseconds perByte = characterTime(link.settings());
  if (perByte.count() > 0) progress_.setLineRate(std::chrono::seconds(1) / perByte);
  return link;
}

void CommandRun::tellSteps() {
  if (options_.quiet) return;
  // "COM1: /dev/ttyUSB0" reads "COM1 (/dev/ttyUSB0)" in a sentence.
  std::string port = services_.portName;
  if (const std::size_t colon = port.find(": "); colon != std::string::npos) {
    port = port.substr(0, colon) + " (" + port.substr(colon + 2) + ")";
  }
  services_.status.write(laptopSteps(options_, port));
}

std::string CommandRun::subjectName() const {
  if (subject_ == Subject::Port) return services_.portName;
  if (subject_ == Subject::Trace) return "trace file " + options_.tracePath;
  if (options_.standardStream()) {
    return options_.kind == CommandKind::Send ? "standard input" : "standard output";
  }
  return options_.file;
}

CommandOutcome CommandRun::failed(int number) {
  const std::string subject = subjectName();
  services_.channels.closeAllIgnoringFailures();
  if (started_) progress_.finish(TransferEnd::Failed);
  services_.status.write(failureLine(number, subject));
  return CommandOutcome::Failed;
}

CommandOutcome CommandRun::stopped() {
  services_.channels.closeAllIgnoringFailures();
  if (started_) progress_.finish(TransferEnd::Stopped);
  return CommandOutcome::Stopped;
}

CommandOutcome CommandRun::done(TransferEnd end) {
  about(Subject::File);  // the file closes first: it was opened last
  services_.channels.closeAll();
  progress_.finish(end);
  return CommandOutcome::Done;
}

int exitStatus(CommandOutcome outcome, int signalNumber) {
  switch (outcome) {
    case CommandOutcome::Done:
      return 0;
    case CommandOutcome::Failed:
      return 1;
    case CommandOutcome::Stopped:
      break;
  }
  constexpr int kSignalBase = 128;
  constexpr int kInterrupt = 2;  // SIGINT, as after Ctrl-C
  return kSignalBase + (signalNumber > 0 ? signalNumber : kInterrupt);
}

}  // namespace vorlix
