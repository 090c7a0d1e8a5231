#pragma once
// Turns the byte stream of a tty read with PARMRK into received bytes with their line errors:
// \377 \0 X is X with a parity or framing error, \377 \0 \0 a break (or an error on a 0
// byte), \377 \377 a real 255. Marks split across reads are joined (the state is kept).
//
// The marks do not say which error it was, and overruns leave no mark at all; the device's
// error counters (where it has them) fill that in: errorsCounted() adds the counters' growth
// since the last call, and each marked byte takes one count of its kind. Without counts a
// marked X is reported as a parity error when the frame has parity and as a framing error when it
// has none, a marked 0 as a break. A counted overrun is
// reported with the next byte that comes out. No system headers: tested on its own.
#include <cstddef>
#include <cstdint>

namespace vorlix {

struct ReceivedByte {
  std::uint8_t byte;
  std::uint8_t lineErrors;  // lineErrors::k* bits
  bool operator==(const ReceivedByte&) const = default;
};

struct ErrorCounts {
  std::uint32_t overrun = 0;
  std::uint32_t parity = 0;
  std::uint32_t framing = 0;
  std::uint32_t breaks = 0;
};

class MarkedInputDecoder {
 public:
  void errorsCounted(const ErrorCounts& growth);
  void setParityEnabled(bool enabled) { parityEnabled_ = enabled; }
  // Decodes `count` bytes of `input` into `output`, which has room for `count` + 1 entries
  // (a stray mark held from the previous call may come out too). Returns how many came out.
  std::size_t decode(const std::uint8_t* input, std::size_t count, ReceivedByte* output);

 private:
  enum class State { Plain, Escape, Marked };

  std::uint8_t errorsForMarked(std::uint8_t byte);
  void emit(std::uint8_t byte, std::uint8_t errors, ReceivedByte* output, std::size_t& out);

  State state_ = State::Plain;
  ErrorCounts unclaimed_;
  bool parityEnabled_ = false;
};

}  // namespace vorlix
