#pragma once
// What the commands read, write and tell through, so that their logic runs over fakes: the
// bytes of a send (a file, standard input), the place a receive stores (a file, standard
// output), and standard error, where the instructions, the progress and the summary go.
#include <cstdint>
#include <optional>
#include <string>

#include "core/Text.h"

namespace vorlix {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // How many bytes there are, when that is known before they are read.
  virtual std::optional<std::int64_t> length() = 0;
  // Up to `most` bytes, waiting for at least one; "" at the end. Failure with its number;
  // StopRequested when the program must end.
  virtual Text read(int most) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Stores every byte or fails with the number (61 when the room ran out).
  virtual void write(const Text& bytes) = 0;
  // How many bytes the writes have stored, those of a write that fell short included.
  virtual std::int64_t stored() const = 0;
};

class StatusOutput {
 public:
  virtual ~StatusOutput() = default;
  // A terminal shows a line redrawn in place; anything else gets whole lines only.
  virtual bool isTerminal() const = 0;
  // Never fails: a message that cannot be shown is dropped.
  virtual void write(const std::string& text) = 0;
};

}  // namespace vorlix
