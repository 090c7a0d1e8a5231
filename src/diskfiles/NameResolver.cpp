#include "diskfiles/NameResolver.h"

#include <optional>
#include <tuple>

#include "core/Failure.h"
#include "diskfiles/ErrorMapping.h"
#include "diskfiles/NameCoding.h"

namespace vorlix {

namespace {

bool isSeparator(char c) {
  return c == '\\' || c == '/';
}

bool isAsciiLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The entry of `entries` that `component` names, if any: the one spelt exactly so, else the
// lowest in byte order; two Linux names that show alike go by their own byte order.
std::optional<std::string> chooseEntry(const std::vector<std::string>& entries,
                                       const Text& component) {
  const Text wanted = upperCase(component);
  std::optional<std::tuple<bool, Text, std::string>> best;
  for (const std::string& entry : entries) {
    ListedName listed = listedName(entry);
    if (!listed.exact() || upperCase(listed.text) != wanted) continue;
    bool spelt = listed.text == component;
    auto candidate = std::make_tuple(!spelt, std::move(listed.text), entry);
    if (!best || candidate < *best) best = std::move(candidate);
  }
  if (!best) return std::nullopt;
  return std::get<2>(*best);
}

}  // namespace

void refuseDrive(const Text& name) {
  if (name.size() >= 2 && name[1] == ':' && isAsciiLetter(name[0])) {
    throw Failure(errorNumber(FsCondition::InvalidDrive));
  }
}

SplitName splitName(const Text& name) {
  refuseDrive(name);
  SplitName split;
  split.absolute = !name.empty() && isSeparator(name[0]);
  Text current;
  for (char c : name) {
    if (!isSeparator(c)) {
      current += c;
    } else if (!current.empty()) {
      split.components.push_back(current);
      current.clear();
    }
  }
  if (!current.empty()) split.components.push_back(current);
  return split;
}

std::string joinPath(const std::string& directory, const std::string& name) {
  if (directory == ".") return name;
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string NameResolver::resolveFile(const Text& name) {
  return resolve(name, true);
}

std::string NameResolver::resolveDirectory(const Text& name) {
  return resolve(name, false);
}

std::string NameResolver::resolve(const Text& name, bool lastMayBeNew) {
  SplitName split = splitName(name);
  std::string path = split.absolute ? "/" : ".";
  for (std::size_t i = 0; i < split.components.size(); ++i) {
    const Text& component = split.components[i];
    if (component == "." || component == "..") {
      path = joinPath(path, component);
      continue;
    }
    std::optional<std::string> spelt = linuxName(component);
    if (!spelt) throw Failure(ErrorNumber::BadFileName);

    auto listing = fs_.listDirectory(path);
    std::optional<std::string> found;
    if (listing.ok()) {
      found = chooseEntry(listing.value, component);
      bool last = i + 1 == split.components.size();
      if (!found && !(last && lastMayBeNew)) throw Failure(errorNumber(FsCondition::PathNotFound));
    } else if (listing.condition == FsCondition::NotFound) {
      throw Failure(errorNumber(FsCondition::PathNotFound));
    } else if (listing.condition != FsCondition::AccessDenied) {
      throw Failure(errorNumber(listing.condition));
    }
    // A directory that may be passed but not read leaves the spelling as typed.
    path = joinPath(path, found.value_or(*spelt));
  }
  return path;
}

}  // namespace vorlix
