#pragma once
// A machine-code program as the laptop keeps it (a .CO file): a 6-byte header, the start
// address, the length and the entry address, each 16 bits little-endian, then exactly
// `length` bytes, which load at start..start+length-1. The same 6 + length bytes are the
// file in the laptop's RAM.
#include <cstdint>
#include <string>

#include "core/Text.h"

namespace vorlix {

inline constexpr std::size_t kCoHeaderSize = 6;

struct CoImage {
  std::uint16_t start = 0;
  std::uint16_t length = 0;
  std::uint16_t entry = 0;
  Text program;  // the `length` bytes

  // One past the last byte (up to 65536).
  std::uint32_t end() const { return std::uint32_t{start} + length; }
  // The header and the program, as a .CO file holds them.
  Text fileBytes() const;
};

struct CoReading {
  CoImage image;
  std::string problem;  // not empty: not a .CO the laptop can hold, in words with the numbers
};

// Reads a .CO file's bytes: refused when shorter than its header, when its length does not
// match the bytes that follow, or when the program would run past the end of memory (64 KiB).
CoReading readCoImage(const Text& fileBytes);

}  // namespace vorlix
