#include "commands/CoReceiveCommand.h"

#include <memory>

#include "commands/CoTransfer.h"
#include "commands/CommandRun.h"
#include "commands/ErrorMeaning.h"
#include "commands/FileEnds.h"
#include "core/Failure.h"
#include "core/StopRequested.h"
#include "laptopfiles/BasicText.h"
#include "laptopfiles/CoDumper.h"
#include "laptopfiles/CoImage.h"
#include "laptopfiles/CoLoader.h"
#include "laptopfiles/HexLines.h"
#include "transfers/LaptopLine.h"

namespace vorlix {

namespace {

class CoReceiveRun {
 public:
  CoReceiveRun(const TransferOptions& options, CommandServices& services)
      : run_(options, services), services_(services), options_(options) {}

  CommandOutcome execute() {
    const std::optional<std::string> name = coName(options_.laptopName);
    if (!name) {
      services_.status.write("vorlix: '" + options_.laptopName +
                             "' is not a laptop name: one to six letters and digits, a letter "
                             "first\n");
      return CommandOutcome::Failed;
    }
    name_ = *name;
    if (pathExists(services_.fileSystem, options_.file)) {
      services_.status.write("vorlix: " + options_.file + " already exists: name a new file\n");
      return CommandOutcome::Failed;
    }
    try {
      transfer();
      return run_.done();
    } catch (const StopRequested&) {
      return run_.stopped();
    } catch (const Failure& failure) {
      if (notFound_) {
        services_.channels.closeAllIgnoringFailures();
        services_.status.write(failureLine(failure.number(), name_ + ".CO on the laptop"));
        return CommandOutcome::Failed;
      }
      if (file_) truncateWritten();
      return run_.failed(failure.number());
    } catch (const LaptopRefused& refused) {
      return laptopRefusal(run_, started_, refused.message);
    }
  }

 private:
  void transfer() {
    SerialLink& link = run_.openLink();
    const LaptopMemory& memory = laptopMemory(options_.model);
    if (!options_.quiet) {
      services_.status.write(
          "vorlix: receiving " + name_ + ".CO from the " + memory.name + " on " +
          services_.portName + " at " + speedText(options_.fast) + " bit/s into " + options_.file +
          ".\n"
          "On the laptop first, in BASIC: LOAD \"" +
          basicComParameters(memory, options_.fast) + "\"\nThe dumper goes now...\n");
    }
    std::unique_ptr<LinkClock> clock = services_.makeClock(link);
    CoLine line(run_, link, *clock);
    line.sendProgram(coDumperProgram(name_, memory, options_.fast));
    if (!options_.quiet) services_.status.write("vorlix: dumper sent. On the laptop now: RUN\n");

    HexLineChecker checker;
    TransferProgress& progress = run_.progress();
    for (;;) {
      const std::optional<Text> text = line.nextLine(std::nullopt);
      if (!text) continue;
      if (const std::optional<LaptopReply> reply = laptopReply(*text)) heard(*reply);
      if (!started_ && checker.expected() == 0 && (*text)[0] == 'D') {
        run_.started();
        started_ = true;
        progress.begin(clock->now());
      }
      switch (checker.take(*text)) {
        case HexLineChecker::Verdict::Passed:
        case HexLineChecker::Verdict::Taken:
          progress.update(clock->now(), static_cast<std::int64_t>(checker.bytes().size()));
          continue;
        case HexLineChecker::Verdict::BadLine:
          throw LaptopRefused{"line " + std::to_string(checker.expected()) +
                              " came damaged, lost or doubled; " + options_.file +
                              " was not written"};
        case HexLineChecker::Verdict::WrongTotal:
          throw LaptopRefused{"the total of the lines is wrong; " + options_.file +
                              " was not written"};
        case HexLineChecker::Verdict::Ended:
          break;
      }
      break;
    }
    const CoReading reading = readCoImage(checker.bytes());
    if (!reading.problem.empty()) {
      throw LaptopRefused{name_ + ".CO on the laptop: " + reading.problem + "; " + options_.file +
                          " was not written"};
    }
    progress.update(clock->now(), static_cast<std::int64_t>(checker.bytes().size()));
    run_.about(CommandRun::Subject::File);
    file_ = std::make_unique<FileSink>(services_.files, options_.file, false);
    file_->write(checker.bytes());
  }

  void heard(const LaptopReply& reply) {
    if (reply.letter == 'N') {
      notFound_ = true;
      throw Failure(ErrorNumber::FileNotFound);
    }
    if (reply.letter == 'X') {
      throw LaptopRefused{"the laptop's BASIC stopped the dumper with error " +
                          (reply.number ? std::to_string(*reply.number) : std::string("?")) +
                          " (its screen names it); " + options_.file + " was not written"};
    }
  }

  // A file cut short (the disk full) must not pass for the program: it is left empty.
  void truncateWritten() {
    try {
      services_.channels.closeAllIgnoringFailures();
      FileSink empty(services_.files, options_.file, false);
    } catch (const Failure&) {
      // The first failure is the one told.
    }
  }

  CommandRun run_;
  CommandServices& services_;
  const TransferOptions& options_;
  std::string name_;
  std::unique_ptr<FileSink> file_;
  bool started_ = false;
  bool notFound_ = false;
};

}  // namespace

CommandOutcome coReceiveCommand(const TransferOptions& options, CommandServices& services) {
  CoReceiveRun run(options, services);
  return run.execute();
}

}  // namespace vorlix
