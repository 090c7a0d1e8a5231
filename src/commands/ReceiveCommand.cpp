#include "commands/ReceiveCommand.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "commands/CommandRun.h"
#include "commands/FileEnds.h"
#include "commands/ReceiveEnd.h"
#include "core/ControlBytes.h"
#include "core/ErrorNumber.h"
#include "core/Failure.h"
#include "core/StopRequested.h"
#include "serial/SerialLink.h"
#include "transfers/BlockReceiver.h"
#include "transfers/LaptopLine.h"

namespace vorlix {

namespace {

using Nanos = LinkClock::Nanos;

// What a read reports once the device has gone away (or the line failed).
constexpr int kLineFailed = static_cast<int>(ErrorNumber::DeviceIoError);

// A wait with nothing to end it is cut into waits this long, each followed by another look.
constexpr Nanos kLongestWait = std::chrono::hours(1);

// The blocks go to the file or to standard output.
class SinkTarget : public BlockReceiver::Target {
 public:
  explicit SinkTarget(ByteSink& sink) : sink_(sink) {}
  void write(const Text& bytes) override { sink_.write(bytes); }

 private:
  ByteSink& sink_;
};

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
      removeIfNothingCame();
      return run_.done();
    } catch (const StopRequested&) {
      measureToLastByte();
      try {
        saveAfterFault();
        removeIfNothingCame();
        run_.about(CommandRun::Subject::File);
        services_.channels.closeAll();
      } catch (const Failure& failure) {
        countWritten();
        return run_.failed(failure.number());
      }
      return run_.stopped();
    } catch (const Failure& failure) {
      // The bytes taken before a fault of the line arrived intact.
      const CommandRun::Subject subject = subjectOfFailure();
      measureToLastByte();
      const std::int64_t beforeLate = receiver_ != nullptr ? receiver_->received() : 0;
      std::optional<int> saveFailure;
      try {
        saveAfterFault();
      } catch (const Failure& late) {
        saveFailure = late.number();  // the first failure is the one told
      }
      if (subject == CommandRun::Subject::Port && failure.number() == kLineFailed &&
          receiver_ != nullptr && receiver_->received() == beforeLate &&
          end_.endedWithEndOfFile()) {
        return endAfterTheLaptopsEnd(saveFailure);
      }
      removeIfNothingCame();
      countWritten();
      run_.about(subject);
      return run_.failed(failure.number());
    }
  }

 private:
  // The laptop ends its file with the byte 26: a line that closes (or fails) after it, before
  // the quiet that would have ended the receive, and with nothing after it, has cut off
  // nothing. Only the writing of the bytes can still have failed.
  CommandOutcome endAfterTheLaptopsEnd(std::optional<int> saveFailure) {
    if (saveFailure) {
      countWritten();
      return run_.failed(*saveFailure);
    }
    try {
      return run_.done(TransferEnd::ClosedAfterEnd);
    } catch (const Failure& failure) {
      return run_.failed(failure.number());
    }
  }

  // After a write that failed, the summary says how many of the bytes received are stored.
  void countWritten() {
    if (receiver_ != nullptr && receiver_->targetFailed()) {
      run_.progress().countWritten(sink_->stored());
    }
  }

  void transfer() {
    SerialLink& link = run_.openLink();
    run_.about(CommandRun::Subject::File);
    if (options_.standardStream()) {
      sink_ = &services_.standardOutput;
    } else {
      file_ = std::make_unique<FileSink>(services_.files, options_.file, options_.append);
      sink_ = file_.get();
    }
    target_ = std::make_unique<SinkTarget>(*sink_);
    receiver_ = std::make_unique<BlockReceiver>(link, *target_);
    run_.tellSteps();
    std::unique_ptr<LinkClock> clock = services_.makeClock(link);
    TransferProgress& progress = run_.progress();
    run_.started();
    progress.update(clock->now(), 0);

    for (;;) {
      run_.about(CommandRun::Subject::Port);
      // A line error or an overflow is told by this take even while no byte waits.
      const std::int64_t before = receiver_->received();
      const Text bytes = receiver_->take();
      if (!bytes.empty()) {
        const Nanos now = clock->now();
        if (before == 0) progress.begin(now);
        end_.arrived(bytes, now);
        progress.update(clock->now(), receiver_->received());
        continue;
      }
      const Nanos now = clock->now();
      if (end_.overAt(now)) break;
      progress.update(now, receiver_->received());
      Nanos until = std::min(progress.nextRedraw(), now + kLongestWait);
      if (const std::optional<Nanos> endsAt = end_.endsAt()) until = std::min(until, *endsAt);
      clock->awaitFarEnd(until);
    }
    measureToLastByte();
    run_.about(CommandRun::Subject::File);
    receiver_->finish();
  }

  // The summary's time is the time the bytes took, not the quiet that followed them.
  void measureToLastByte() {
    if (const std::optional<Nanos> last = end_.lastArrival(); last && receiver_ != nullptr) {
      run_.progress().update(*last, receiver_->received());
    }
  }

  // What failed: the file when a write to it did, the port otherwise (once the receive runs).
  CommandRun::Subject subjectOfFailure() const {
    if (receiver_ == nullptr) return run_.subject();
    return receiver_->targetFailed() ? CommandRun::Subject::File : CommandRun::Subject::Port;
  }

  // The bytes still waiting were received as well; they and those taken are written.
  void saveAfterFault() {
    if (receiver_ == nullptr) return;
    try {
      receiver_->saveAfterFault();
    } catch (const Failure&) {
      run_.progress().countLate(receiver_->received());
      run_.about(CommandRun::Subject::File);
      throw;
    }
    run_.progress().countLate(receiver_->received());
  }

  // A file the receive created and got nothing for is not left behind, empty: the same
  // command would then refuse it as existing.
  void removeIfNothingCame() {
    if (file_ != nullptr && (receiver_ == nullptr || receiver_->received() == 0)) {
      services_.files.removeIfCreated(kCommandFileChannel);
    }
  }

  CommandRun run_;
  CommandServices& services_;
  const TransferOptions& options_;
  ReceiveEnd end_;
  std::unique_ptr<FileSink> file_;
  ByteSink* sink_ = nullptr;
  std::unique_ptr<SinkTarget> target_;
  std::unique_ptr<BlockReceiver> receiver_;
};

}  // namespace

CommandOutcome receiveCommand(const TransferOptions& options, CommandServices& services) {
  ReceiveRun run(options, services);
  return run.execute();
}

}  // namespace vorlix
