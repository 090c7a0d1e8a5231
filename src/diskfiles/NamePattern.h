#pragma once
// The PC's rules for matching a file name against a pattern. A name and a pattern both split
// at their last dot into a base and an extension (no dot: the extension is empty), and the
// parts match separately: "?" stands for exactly one character, "*" for the rest of its part
// (whatever follows a "*" in the same part is ignored), any other byte for itself without
// regard to case (upperCase on both sides). So "*.*" matches every name, "*" only names without
// an extension. Pure: no file system involved.
#include "core/Text.h"

namespace vorlix {

bool matchesPattern(const Text& name, const Text& pattern);

}  // namespace vorlix
