/*
 * Interrupt lines move through two bit sets: raise() records a request, pending() picks the
 * lowest-numbered unmasked one that nothing in service blocks, acknowledge() moves it into
 * service, and an end-of-interrupt command through write() takes it out again. A mask only hides a
 * request, whose bit stays and comes through once the mask opens.
 */
#include "serial/pc/machine/Pic8259.h"

namespace vorlix {

namespace {

constexpr std::uint8_t bit(int line) {
  return static_cast<std::uint8_t>(1u << line);
}

constexpr std::uint8_t kNonSpecificEoi = 0x20;
constexpr std::uint8_t kSpecificEoi = 0x60;

}  // namespace

void Pic8259::raise(int line) {
  if (line >= 0 && line < 8) requests_ |= bit(line);
}

std::uint8_t Pic8259::read(std::uint16_t port) const {
  return port == kMaskPort ? mask_ : requests_;
}

void Pic8259::write(std::uint16_t port, std::uint8_t value) {
  if (port == kMaskPort) {
    mask_ = value;
    return;
  }
  if (value == kNonSpecificEoi) {
    for (int line = 0; line < 8; ++line) {
      if ((inService_ & bit(line)) != 0) {
        inService_ = static_cast<std::uint8_t>(inService_ & ~bit(line));
        return;
      }
    }
  } else if ((value & 0xF8) == kSpecificEoi) {
    inService_ = static_cast<std::uint8_t>(inService_ & ~bit(value & 0x07));
  }
  // Initialisation and read-select commands: the emulated BIOS has set the controller up.
}

std::optional<int> Pic8259::pending() const {
  const std::uint8_t candidates = static_cast<std::uint8_t>(requests_ & ~mask_);
  for (int line = 0; line < 8; ++line) {
    if ((inService_ & bit(line)) != 0) return std::nullopt;
    if ((candidates & bit(line)) != 0) return line;
  }
  return std::nullopt;
}

bool Pic8259::wouldTake(int line) const {
  if ((mask_ & bit(line)) != 0) return false;
  const std::optional<int> first = pending();
  if (first && *first < line) return false;
  for (int higher = 0; higher <= line; ++higher) {
    if ((inService_ & bit(higher)) != 0) return false;
  }
  return true;
}

std::optional<int> Pic8259::acknowledge() {
  const std::optional<int> line = pending();
  if (!line) return std::nullopt;
  requests_ = static_cast<std::uint8_t>(requests_ & ~bit(*line));
  inService_ |= bit(*line);
  return kFirstVector + *line;
}

}  // namespace vorlix
