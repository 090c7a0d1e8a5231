#include "commands/ReceiveCommand.h"

#include <algorithm>
#include <memory>

#include "commands/CommandRun.h"
#include "commands/FileEnds.h"
#include "commands/ReceiveEnd.h"
#include "core/ControlBytes.h"
#include "core/Failure.h"
#include "core/StopRequested.h"
#include "serial/SerialLink.h"
#include "transfers/LaptopLine.h"

namespace vorlix {

namespace {

using Nanos = LinkClock::Nanos;

// A wait with nothing to end it is cut into waits this long, each followed by another look.
constexpr Nanos kLongestWait = std::chrono::hours(1);

class ReceiveRun {
 public:
  ReceiveRun(const TransferOptions& options, CommandServices& services)
      : run_(options, services), services_(services), options_(options), end_(options.untilQuiet) {}

  CommandOutcome execute() {
    if (!options_.standardStream() && !options_.append &&
        pathExists(services_.fileSystem, options_.file)) {
      services_.status.write("vorlix: " + options_.file +
                             " already exists: --append adds to it, or name a new file\n");
      return CommandOutcome::Failed;
    }
    try {
      transfer();
      return run_.done();
    } catch (const StopRequested&) {
      measureToLastByte();
      takeWhatWaits();
      try {
        saveTaken();
        run_.about(CommandRun::Subject::File);
        services_.channels.closeAll();
      } catch (const Failure& failure) {
        return run_.failed(failure.number());
      }
      return run_.stopped();
    } catch (const Failure& failure) {
      // The bytes taken before a fault of the line arrived intact.
      const CommandRun::Subject subject = run_.subject();
      measureToLastByte();
      takeWhatWaits();
      try {
        saveTaken();
      } catch (const Failure&) {
        // The first failure is the one told.
      }
      run_.about(subject);
      return run_.failed(failure.number());
    }
  }

 private:
  void transfer() {
    SerialLink& link = run_.openLink();
    link_ = &link;
    run_.about(CommandRun::Subject::File);
    if (options_.standardStream()) {
      sink_ = &services_.standardOutput;
    } else {
      file_ = std::make_unique<FileSink>(services_.files, options_.file, options_.append);
      sink_ = file_.get();
    }
    run_.tellSteps();
    std::unique_ptr<LinkClock> clock = services_.makeClock(link);
    TransferProgress& progress = run_.progress();
    run_.started();
    progress.update(clock->now(), 0);

    for (;;) {
      run_.about(CommandRun::Subject::Port);
      // A line error or an overflow is told by this take even while no byte waits.
      const Text bytes = link.takeWaiting();
      if (!bytes.empty()) {
        take(link, bytes, clock->now());
        progress.update(clock->now(), received_);
        continue;
      }
      const Nanos now = clock->now();
      if (end_.overAt(now)) break;
      progress.update(now, received_);
      Nanos until = std::min(progress.nextRedraw(), now + kLongestWait);
      if (const std::optional<Nanos> endsAt = end_.endsAt()) until = std::min(until, *endsAt);
      clock->awaitFarEnd(until);
    }
    measureToLastByte();
    run_.about(CommandRun::Subject::File);
    store(taken_);
    taken_.clear();
  }

  // The summary's time is the time the bytes took, not the quiet that followed them.
  void measureToLastByte() {
    if (const std::optional<Nanos> last = end_.lastArrival()) {
      run_.progress().update(*last, received_);
    }
  }

  void take(SerialLink& link, const Text& bytes, Nanos now) {
    if (received_ == 0) run_.progress().begin(now);
    received_ += static_cast<std::int64_t>(bytes.size());
    end_.arrived(bytes, now);
    taken_ += bytes;
    while (taken_.size() > static_cast<std::size_t>(kBlockSize)) {
      link.writeBytes(Text(1, kXoff));
      run_.about(CommandRun::Subject::File);
      store(taken_.substr(0, kBlockSize));
      taken_.erase(0, kBlockSize);
      run_.about(CommandRun::Subject::Port);
      link.writeBytes(Text(1, kXon));
    }
  }

  // What still waits in the link after a stop or a failure was received as well: a stop no
  // longer lets the link wait, but what has come can still be read, and so can the bytes
  // behind a line error once it has been told.
  void takeWhatWaits() {
    if (link_ == nullptr || sink_ == nullptr) return;
    try {
      const Text bytes = link_->readBytes(link_->bytesWaiting());
      received_ += static_cast<std::int64_t>(bytes.size());
      taken_ += bytes;
      run_.progress().countLate(received_);
    } catch (const Failure&) {
      // Another fault of the line: what was taken before it is kept.
    } catch (const StopRequested&) {
      // Nothing more to read.
    }
  }

  // Writes what was taken and not yet written, unless a write has failed already: a write
  // cut short has stored part of its bytes, and writing them again would double them.
  void saveTaken() {
    if (sink_ == nullptr || sinkFailed_ || taken_.empty()) return;
    store(taken_);
    taken_.clear();
  }

  void store(const Text& bytes) {
    try {
      sink_->write(bytes);
    } catch (const Failure&) {
      sinkFailed_ = true;
      run_.about(CommandRun::Subject::File);
      throw;
    }
  }

  CommandRun run_;
  CommandServices& services_;
  const TransferOptions& options_;
  ReceiveEnd end_;
  std::unique_ptr<FileSink> file_;
  ByteSink* sink_ = nullptr;
  SerialLink* link_ = nullptr;
  Text taken_;
  std::int64_t received_ = 0;
  bool sinkFailed_ = false;
};

}  // namespace

CommandOutcome receiveCommand(const TransferOptions& options, CommandServices& services) {
  ReceiveRun run(options, services);
  return run.execute();
}

}  // namespace vorlix
