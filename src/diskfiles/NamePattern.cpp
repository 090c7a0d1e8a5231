#include "diskfiles/NamePattern.h"

#include <string_view>

namespace vorlix {

namespace {

struct Parts {
  std::string_view base;
  std::string_view extension;
};

Parts splitAtLastDot(std::string_view text) {
  auto dot = text.rfind('.');
  if (dot == std::string_view::npos) return {text, {}};
  return {text.substr(0, dot), text.substr(dot + 1)};
}

bool partMatches(std::string_view name, std::string_view pattern) {
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    auto wanted = static_cast<unsigned char>(pattern[i]);
    if (wanted == '*') return true;
    if (i >= name.size()) return false;
    if (wanted == '?') continue;
    if (upperCaseByte(wanted) != upperCaseByte(static_cast<unsigned char>(name[i]))) return false;
  }
  return name.size() == pattern.size();
}

}  // namespace

bool matchesPattern(const Text& name, const Text& pattern) {
  Parts nameParts = splitAtLastDot(name);
  Parts patternParts = splitAtLastDot(pattern);
  return partMatches(nameParts.base, patternParts.base) &&
         partMatches(nameParts.extension, patternParts.extension);
}

}  // namespace vorlix
