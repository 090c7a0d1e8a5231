#pragma once
// What both commands do around their transfer: open the link as the full screen opens it,
// name what failed (the port or the file), and end: every channel closed, the summary and the
// failure line told, the outcome given.
#include <optional>
#include <string>

#include "commands/CommandOptions.h"
#include "commands/CommandServices.h"
#include "commands/TransferProgress.h"

namespace vorlix {

class SerialLink;

class CommandRun {
 public:
  enum class Subject { Port, File, Trace };

  CommandRun(const TransferOptions& options, CommandServices& services);

  // The link on channel 1, at the options' port and speed.
  SerialLink& openLink();
  // Failures from here on are the port's, or the file's.
  void about(Subject subject) { subject_ = subject; }
  Subject subject() const { return subject_; }
  // Tells once what to do on the laptop (not when quiet).
  void tellSteps();

  // The way out after a Failure (`number`) or a stop: channels closed, ignoring their failures,
  // the summary (when the transfer had started) and the failure line.
  CommandOutcome failed(int number);
  CommandOutcome stopped();
  // The way out of a transfer that ended well: the channels closed (their failures leave),
  // then the summary, which says how it ended (Done, or ClosedAfterEnd).
  CommandOutcome done(TransferEnd end = TransferEnd::Done);

  TransferProgress& progress() { return progress_; }
  CommandServices& services() { return services_; }
  const TransferOptions& options() const { return options_; }
  void started() { started_ = true; }

 private:
  std::string subjectName() const;

  const TransferOptions& options_;
  CommandServices& services_;
  TransferProgress progress_;
  Subject subject_ = Subject::File;
  bool started_ = false;
};

}  // namespace vorlix
