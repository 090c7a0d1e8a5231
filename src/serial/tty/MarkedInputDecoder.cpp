#include "serial/tty/MarkedInputDecoder.h"

#include "core/LineErrors.h"

namespace vorlix {

namespace {

constexpr std::uint8_t kMark = 0xFF;

// Takes one count if there is one.
bool claim(std::uint32_t& count) {
  if (count == 0) return false;
  --count;
  return true;
}

}  // namespace

void MarkedInputDecoder::errorsCounted(const ErrorCounts& growth) {
  unclaimed_.overrun += growth.overrun;
  unclaimed_.parity += growth.parity;
  unclaimed_.framing += growth.framing;
  unclaimed_.breaks += growth.breaks;
}

std::size_t MarkedInputDecoder::decode(const std::uint8_t* input, std::size_t count,
                                       ReceivedByte* output) {
  std::size_t out = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t byte = input[i];
    switch (state_) {
      case State::Plain:
        if (byte == kMark) {
          state_ = State::Escape;
        } else {
          emit(byte, 0, output, out);
        }
        break;
      case State::Escape:
        if (byte == kMark) {
          state_ = State::Plain;
          emit(kMark, 0, output, out);
        } else if (byte == 0) {
          state_ = State::Marked;
        } else {
          // Not a sequence the line discipline makes: keep both bytes as data.
          state_ = State::Plain;
          emit(kMark, 0, output, out);
          emit(byte, 0, output, out);
        }
        break;
      case State::Marked:
        state_ = State::Plain;
        emit(byte, errorsForMarked(byte), output, out);
        break;
    }
  }
  return out;
}

std::uint8_t MarkedInputDecoder::errorsForMarked(std::uint8_t byte) {
  if (byte == 0 && claim(unclaimed_.breaks)) return lineErrors::kBreak;
  if (claim(unclaimed_.parity)) return lineErrors::kParity;
  if (claim(unclaimed_.framing)) return lineErrors::kFraming;
  if (byte == 0) return lineErrors::kBreak;
  return parityEnabled_ ? lineErrors::kParity : lineErrors::kFraming;
}

void MarkedInputDecoder::emit(std::uint8_t byte, std::uint8_t errors, ReceivedByte* output,
                              std::size_t& out) {
  if (unclaimed_.overrun > 0) {
    errors = static_cast<std::uint8_t>(errors | lineErrors::kOverrun);
    unclaimed_.overrun = 0;
  }
  output[out++] = ReceivedByte{byte, errors};
}

}  // namespace vorlix
