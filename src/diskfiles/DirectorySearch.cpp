#include "diskfiles/DirectorySearch.h"

#include "core/Failure.h"
#include "diskfiles/ErrorMapping.h"
#include "diskfiles/NameCoding.h"
#include "diskfiles/NamePattern.h"
#include "diskfiles/NameResolver.h"

namespace vorlix {

namespace {

// A stand-in position matches through a wildcard only: the name must match whatever byte
// stands there, so it is tried with a second byte that no typed character equals as well.
bool listedNameMatches(const ListedName& listed, const Text& pattern) {
  if (!matchesPattern(listed.text, pattern)) return false;
  if (listed.exact()) return true;
  Text other = listed.text;
  for (std::size_t at : listed.standIns) other[at] = '\0';
  return matchesPattern(other, pattern);
}

}  // namespace

Text DirectorySearch::firstMatch(const Text& pattern) {
  matches_.clear();
  next_ = 0;

  refuseDrive(pattern);
  auto separator = pattern.find_last_of("\\/");
  Text directory = separator == Text::npos ? Text() : pattern.substr(0, separator + 1);
  Text namePattern = separator == Text::npos ? pattern : pattern.substr(separator + 1);
  std::string path = NameResolver(fs_).resolveDirectory(directory);

  auto listing = fs_.listDirectory(path);
  if (listing.condition == FsCondition::NotFound) {
    throw Failure(errorNumber(FsCondition::PathNotFound));
  }
  throwIfFailed(listing.condition);

  for (const std::string& entry : listing.value) {
    if (entry.empty() || entry[0] == '.') continue;
    ListedName listed = listedName(entry);
    if (!listedNameMatches(listed, namePattern)) continue;
    auto kind = fs_.kindOfPath(joinPath(path, entry));
    // Gone since the listing, or a link that leads nowhere: not a file to offer.
    if (kind.condition == FsCondition::NotFound || kind.condition == FsCondition::PathNotFound) {
      continue;
    }
    throwIfFailed(kind.condition);
    if (kind.value == FileKind::Regular) matches_.push_back(listed.text);
  }
  return nextMatch();
}

Text DirectorySearch::nextMatch() {
  if (next_ >= matches_.size()) return Text();
  return matches_[next_++];
}

}  // namespace vorlix
