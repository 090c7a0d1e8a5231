#pragma once
// What every fuzz target shares: `require`, which reports a broken invariant on stderr and
// aborts (libFuzzer then saves the input as a crash), and `FuzzInput`, which hands out the
// fuzzer's bytes front to back, so that a seed file reads in the order the target uses it.
// Past the end every read gives 0 and an empty text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vorlix::fuzz {

inline void require(bool condition, const char* invariant) {
  if (condition) return;
  std::fprintf(stderr, "broken invariant: %s\n", invariant);
  std::abort();
}

class FuzzInput {
 public:
  FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  bool empty() const { return position_ >= size_; }
  std::size_t left() const { return size_ - position_; }

  std::uint8_t byte() { return empty() ? 0 : data_[position_++]; }
  // A value from `low` to `high`, from as many bytes as the range needs.
  int inRange(int low, int high) {
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low) + 1u;
    std::uint64_t raw = 0;
    for (std::uint64_t covered = 1; covered < span; covered <<= 8) raw = raw << 8 | byte();
    return static_cast<int>(low + static_cast<std::int64_t>(raw % span));
  }
  std::int16_t int16() {
    const auto high = static_cast<unsigned>(byte());
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(high << 8 | byte()));
  }
  std::uint32_t uint32() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | byte();
    return value;
  }
  // Up to `count` bytes, fewer when the input ends.
  std::string bytes(std::size_t count) {
    const std::size_t taken = count < left() ? count : left();
    std::string text(reinterpret_cast<const char*>(data_ + position_), taken);
    position_ += taken;
    return text;
  }
  // A length byte (below `limit`), then that many bytes.
  std::string text(std::size_t limit) { return bytes(byte() % limit); }
  std::string rest() { return bytes(left()); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t position_ = 0;
};

}  // namespace vorlix::fuzz
