#pragma once
// File names are code page 437 inside the program and UTF-8 on Linux; these convert between
// the two. Every code-page byte but 0 has a character, so a typed name always has a Linux
// spelling; a Linux name may hold bytes that are not UTF-8 or characters the code page lacks,
// and each of those is shown as the stand-in byte 0xFE (a small square).
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/Text.h"

namespace vorlix {

inline constexpr unsigned char kStandInByte = 0xFE;

// The Linux spelling of a code-page name; nothing when it holds the byte 0.
std::optional<std::string> linuxName(const Text& name);

// A Linux name as the program shows it. `standIns` holds the offsets in `text` where a stand-in
// replaces something the code page cannot show; such a name cannot be typed back.
struct ListedName {
  Text text;
  std::vector<std::size_t> standIns;

  bool exact() const { return standIns.empty(); }
};
ListedName listedName(const std::string& linuxName);

}  // namespace vorlix
