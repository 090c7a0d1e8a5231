#pragma once
// Lines of standard error that fit an 80-column terminal: a paragraph broken at blanks, never
// inside a word. A word longer than the width stands alone on its line.
#include <cstddef>
#include <string>

namespace vorlix {

inline constexpr std::size_t kStatusWidth = 80;
// A blank that the wrapping never breaks at ("LOAD" and its parameter text stay together); it
// is written as a blank.
inline constexpr char kKeptBlank = '\x1f';

// `paragraph` (one line, words between single blanks) as lines of at most `width` characters,
// each ended with "\n".
std::string wrappedAtWords(const std::string& paragraph, std::size_t width = kStatusWidth);

}  // namespace vorlix
