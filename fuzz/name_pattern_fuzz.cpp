// Fuzzes the matching of file names against the chooser's patterns. Input: a length byte and
// that many bytes of name, the rest is the pattern. Any pair may match or not, but: "*.*"
// matches every name; "*" exactly the names without an extension; a name without wildcards
// matches itself, its upperCase form and its lower-case form, either way round, and the
// pattern that puts a "?" for each byte of it but its dots; and between two names without
// wildcards, matching does not depend on which is the pattern.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "core/Text.h"
#include "diskfiles/NamePattern.h"

namespace {

using vorlix::matchesPattern;
using vorlix::Text;
using vorlix::fuzz::FuzzInput;
using vorlix::fuzz::require;

bool hasWildcard(const Text& text) {
  return text.find_first_of("*?") != Text::npos;
}

bool hasExtension(const Text& name) {
  const auto dot = name.rfind('.');
  return dot != Text::npos && dot + 1 < name.size();
}

Text lowerAscii(Text text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

Text questionMarks(Text text) {
  for (char& c : text) {
    if (c != '.') c = '?';
  }
  return text;
}

void checkName(const Text& name) {
  require(matchesPattern(name, "*.*"), "\"*.*\" matches every name");
  require(matchesPattern(name, "*") == !hasExtension(name),
          "\"*\" matches the names without an extension");
  if (hasWildcard(name)) return;
  const Text upper = vorlix::upperCase(name);
  const Text lower = lowerAscii(name);
  require(matchesPattern(name, name), "a name matches itself");
  // NOLINTNEXTLINE(readability-suspicious-call-argument): both ways round, on purpose
  require(matchesPattern(name, upper) && matchesPattern(upper, name),
          "a name matches its capitals");
  // NOLINTNEXTLINE(readability-suspicious-call-argument): both ways round, on purpose
  require(matchesPattern(name, lower) && matchesPattern(lower, name),
          "a name matches its small letters");
  require(matchesPattern(name, questionMarks(name)), "a \"?\" stands for any one byte");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in(data, size);
  const Text name = in.text(256);
  const Text pattern = in.rest();
  const bool matched = matchesPattern(name, pattern);
  checkName(name);
  checkName(pattern);
  if (!hasWildcard(name) && !hasWildcard(pattern)) {
    // NOLINTNEXTLINE(readability-suspicious-call-argument): the other way round, on purpose
    require(matchesPattern(pattern, name) == matched, "two plain names match either way round");
  }
  return 0;
}
