#include "commands/SendCommand.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "commands/CommandRun.h"
#include "commands/FileEnds.h"
#include "commands/SendSource.h"
#include "commands/WrappedText.h"
#include "core/ControlBytes.h"
#include "core/Failure.h"
#include "core/StopRequested.h"
#include "serial/FlowSender.h"
#include "serial/SerialLink.h"
#include "serial/XoffLatency.h"
#include "transfers/LaptopLine.h"
#include "transfers/SendTraceLog.h"

namespace vorlix {

namespace {

using Nanos = LinkClock::Nanos;

// Bytes read from the source at a time, and handed to the sender at a time: a slice takes
// about 30 ms at 9600 bit/s, so the progress line follows closely.
constexpr int kReadSize = 4096;
constexpr std::size_t kSliceSize = 32;

// A hold that lasts is shown on the progress line; without one (standard error no terminal,
// a script's log) it is told in a line, so that a send that stands still says why, and so is
// its end. A hold that began within the first bytes and lasts on may be a laptop that was not
// listening yet: that is told too (in the log as well), and its end is then told in any case.
class HoldShown : public FlowSender::HoldWatcher {
 public:
  HoldShown(TransferProgress& progress, LinkClock& clock) : progress_(progress), clock_(clock) {}
  void holdLasting(std::int64_t sentBefore) override {
    progress_.setHeld(clock_.now(), true);
    if (!progress_.live()) {
      tell("vorlix: held by the laptop (XOFF) after " + groupedNumber(sentBefore) + " bytes");
    }
  }
  void holdVeryLong(std::int64_t sentBefore) override {
    if (sentBefore >= kEarlyHoldBytes) return;
    tell(
        "vorlix: the laptop may not have been listening (COM: opened late): end this send "
        "(Ctrl-C), start its load again, then the send");
  }
  void holdEnded() override {
    progress_.setHeld(clock_.now(), false);
    if (toldInALine_) tell("vorlix: the laptop took the line again");
    toldInALine_ = false;
  }

 private:
  void tell(const std::string& paragraph) {
    if (progress_.quiet()) return;
    std::string lines = wrappedAtWords(paragraph);
    lines.pop_back();  // the note ends its line itself
    progress_.note(clock_.now(), lines);
    toldInALine_ = true;
  }

  TransferProgress& progress_;
  LinkClock& clock_;
  bool toldInALine_ = false;
};

bool wantsEndOfFile(EndOfFileChoice choice, std::optional<char> lastByte) {
  switch (choice) {
    case EndOfFileChoice::Always:
      return true;
    case EndOfFileChoice::Never:
      return false;
    case EndOfFileChoice::Unless26:
      break;
  }
  return lastByte != kEndOfFile;
}

// The laptop's late XOFF and XON are waited out (FlowSender::settle). Every byte has gone by
// then, so a line that fails now (a laptop-side program that ends and takes its port with it)
// ends the wait, not the send.
void settleAfterSend(FlowSender& sender) {
  try {
    sender.settle();
  } catch (const Failure&) {
    // The file is delivered; what follows on the line is no part of it.
  }
}

// Takes the sender's trace away when it goes out of scope.
class DetachedTrace {
 public:
  explicit DetachedTrace(FlowSender& sender) : sender_(sender) {}
  ~DetachedTrace() { sender_.traceTo(nullptr); }
  DetachedTrace(const DetachedTrace&) = delete;
  DetachedTrace& operator=(const DetachedTrace&) = delete;
  DetachedTrace(DetachedTrace&&) = delete;
  DetachedTrace& operator=(DetachedTrace&&) = delete;

 private:
  FlowSender& sender_;
};

class SendRun {
 public:
  SendRun(const TransferOptions& options, CommandServices& services)
      : run_(options, services), services_(services), options_(options) {}

  CommandOutcome execute() {
    try {
      ByteSource& from = openSource();
      // A file is read at once, so that a program it refuses touches no port; standard input
      // may wait for what feeds it, so the laptop's steps are told first.
      const bool readFirst = !options_.standardStream();
      if (readFirst && !prepare(from)) return refuse();
      checkTrace();
      SerialLink& link = run_.openLink();
      run_.tellSteps();
      if (!readFirst && !prepare(from)) return refuse();
      transfer(link);
      return run_.done();
    } catch (const StopRequested&) {
      countToTheEnd();
      return run_.stopped();
    } catch (const Failure& failure) {
      countToTheEnd();
      return run_.failed(failure.number());
    }
  }

 private:
  // The bytes to send, read as far as it takes to tell a tokenised program: false when it is
  // one that does not parse.
  bool prepare(ByteSource& from) {
    run_.about(CommandRun::Subject::File);
    source_ = std::make_unique<SendSource>(from, options_.raw);
    if (source_->listed() && !options_.quiet) {
      services_.status.write("vorlix: " + sourceName() +
                             " is a tokenised BASIC program: sending it as its listing (" +
                             groupedNumber(*source_->length()) + " bytes)\n");
    }
    return !source_->refusal();
  }

  // Nothing has gone on the line.
  CommandOutcome refuse() {
    services_.channels.closeAllIgnoringFailures();
    services_.status.write(
        "vorlix: " + sourceName() + " looks like a tokenised BASIC program but does not parse " +
        describeBreak(*source_->refusal()) + " (--raw sends its bytes as they are)\n");
    return CommandOutcome::Failed;
  }

  // The trace file is refused or emptied before the port opens.
  void checkTrace() {
    const TraceTarget trace{&services_.fileSystem, options_.tracePath};
    if (!trace.wanted()) return;
    run_.about(CommandRun::Subject::Trace);
    checkTraceFile(trace);
  }

  std::string sourceName() const {
    return options_.standardStream() ? "standard input" : options_.file;
  }

  void transfer(SerialLink& link) {
    ByteSource& source = *source_;
    run_.about(CommandRun::Subject::File);
    const std::optional<std::int64_t> total = source.length();
    const TraceTarget trace{&services_.fileSystem, options_.tracePath};
    clock_ = services_.makeClock(link);
    LinkClock& clock = *clock_;
    const XoffLatency latency = chooseXoffLatency(options_.xoffLatency, link.readLatency());
    sender_ = std::make_unique<FlowSender>(link, clock, std::nullopt, latency.value);
    FlowSender& sender = *sender_;
    std::optional<SendTraceLog> log;
    if (trace.wanted()) {
      run_.about(CommandRun::Subject::Trace);
      log.emplace(trace, clock.now(),
                  "vorlix send " + (options_.standardStream() ? std::string("-") : options_.file) +
                      (options_.fast ? ", 19200 bit/s" : ", 9600 bit/s") + ", XOFF latency " +
                      latency.text());
      sender.traceTo(&*log);
      run_.about(CommandRun::Subject::Port);
    }
    // The log ends with this call; the sender, kept for the summary of a send cut short, must
    // not point at it then.
    const DetachedTrace detached{sender};
    TransferProgress& progress = run_.progress();
    shown_ = std::make_unique<HoldShown>(progress, clock);
    sender.watchHolds(shown_.get());
    progress.setTotal(total);
    run_.started();
    progress.begin(clock.now());

    std::optional<char> lastByte;
    for (;;) {
      run_.about(CommandRun::Subject::File);
      const Text bytes = source.read(kReadSize);
      if (bytes.empty()) break;
      run_.about(CommandRun::Subject::Port);
      for (std::size_t at = 0; at < bytes.size(); at += kSliceSize) {
        const Text slice = bytes.substr(at, kSliceSize);
        sender.send(slice);
        sent_ += static_cast<std::int64_t>(slice.size());
        progress.update(clock.now(), sent_, sender.pauses());
      }
      lastByte = bytes.back();
    }
    run_.about(CommandRun::Subject::Port);
    progress.update(clock.now(), sent_, sender.pauses());
    fileHanded_ = true;
    if (wantsEndOfFile(options_.endOfFile, lastByte)) sender.send(Text(1, kEndOfFile));
    settleAfterSend(sender);
  }

  // A send cut short counts what went to the line up to now, the slice under way included, and
  // its time up to now: a hold or a wait that lasted until the end is part of the run. (Once
  // the whole file has been handed over, the byte 26 after it is not counted, as in a send
  // that ends well.)
  void countToTheEnd() {
    if (sender_ == nullptr) return;
    const std::int64_t bytes = fileHanded_ ? sent_ : sender_->bytesHanded();
    run_.progress().update(clock_->now(), bytes, sender_->pauses());
  }

  ByteSource& openSource() {
    run_.about(CommandRun::Subject::File);
    if (options_.standardStream()) return services_.standardInput;
    file_ = std::make_unique<FileSource>(services_.files, services_.fileSystem, options_.file);
    return *file_;
  }

  CommandRun run_;
  CommandServices& services_;
  const TransferOptions& options_;
  std::unique_ptr<FileSource> file_;
  std::unique_ptr<SendSource> source_;
  std::unique_ptr<LinkClock> clock_;
  std::unique_ptr<FlowSender> sender_;
  std::unique_ptr<HoldShown> shown_;
  std::int64_t sent_ = 0;  // the bytes of the file in the slices handed over whole
  bool fileHanded_ = false;
};

}  // namespace

CommandOutcome sendCommand(const TransferOptions& options, CommandServices& services) {
  SendRun run(options, services);
  return run.execute();
}

}  // namespace vorlix
