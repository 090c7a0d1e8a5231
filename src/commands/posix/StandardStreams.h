#pragma once
// The commands' standard input, output and error on Linux. Standard input is read with a poll
// that also watches the stop descriptor, so that a stop ends a send that waits for its pipe.
// Write failures carry the numbers of the disk's: 61 for a full disk (ENOSPC, /dev/full), 57
// for a reader gone (EPIPE) or an I/O error, 75 otherwise.
#include "commands/CommandStreams.h"

namespace vorlix {

class StandardInput : public ByteSource {
 public:
  StandardInput(int descriptor, int stopDescriptor)
      : descriptor_(descriptor), stopDescriptor_(stopDescriptor) {}
  // Known for a regular file only (a redirection from one).
  std::optional<std::int64_t> length() override;
  Text read(int most) override;

 private:
  int descriptor_;
  int stopDescriptor_;
};

class StandardOutput : public ByteSink {
 public:
  explicit StandardOutput(int descriptor) : descriptor_(descriptor) {}
  void write(const Text& bytes) override;
  std::int64_t stored() const override { return stored_; }

 private:
  int descriptor_;
  std::int64_t stored_ = 0;
};

class StandardError : public StatusOutput {
 public:
  explicit StandardError(int descriptor);
  bool isTerminal() const override { return terminal_; }
  void write(const std::string& text) override;

 private:
  int descriptor_;
  bool terminal_;
};

}  // namespace vorlix
