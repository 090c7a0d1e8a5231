#pragma once
// Numbers that look random but follow from a seed alone (SplitMix64), so that a run of
// laptop-sim, or a test on virtual time, can be played again exactly from its seed.
#include <cstdint>

namespace vorlix::laptopsim {

// The same `value` always gives the same bits; nearby values give unrelated ones.
constexpr std::uint64_t scrambled(std::uint64_t value) {
  std::uint64_t z = value + 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// The `index`-th number of the stream that `seed` names.
constexpr std::uint64_t seededNumber(std::uint64_t seed, std::uint64_t index) {
  return scrambled(scrambled(seed) ^ index);
}

}  // namespace vorlix::laptopsim
