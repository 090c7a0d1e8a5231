#pragma once
// The emulated PC's interrupt controller (the master 8259 only). Request lines 0 to 7 are taken
// on a rising edge and held until the CPU acknowledges them, masked or not; the mask register is
// port 0x21; priority is fully nested, line 0 highest; 0x20 written to port 0x20 ends the
// highest interrupt in service, 0x60 + n ends line n. Reading port 0x20 gives the requests.
// Plain state: the machine serialises every call.
#include <cstdint>
#include <optional>

namespace vorlix {

class Pic8259 {
 public:
  static constexpr std::uint16_t kCommandPort = 0x20;
  static constexpr std::uint16_t kMaskPort = 0x21;
  static constexpr int kFirstVector = 8;

  explicit Pic8259(std::uint8_t mask) : mask_(mask) {}

  void raise(int line);
  std::uint8_t read(std::uint16_t port) const;
  void write(std::uint16_t port, std::uint8_t value);

  // The line that would interrupt the CPU now: requested, not masked, and above every line in
  // service.
  std::optional<int> pending() const;
  // Whether a request on `line` would interrupt the CPU now: unmasked, with no line of higher or
  // equal priority in service and none of higher priority requesting.
  bool wouldTake(int line) const;
  // The CPU takes that interrupt: the line goes in service. Returns its vector number.
  std::optional<int> acknowledge();

  std::uint8_t mask() const { return mask_; }
  std::uint8_t requests() const { return requests_; }
  std::uint8_t inService() const { return inService_; }

 private:
  std::uint8_t mask_;
  std::uint8_t requests_ = 0;
  std::uint8_t inService_ = 0;
};

}  // namespace vorlix
