#include "diskfiles/ErrorMapping.h"

#include <array>

#include "core/Failure.h"

namespace vorlix {

int errorNumber(FsCondition condition) {
  switch (condition) {
    case FsCondition::None:
      return 0;
    case FsCondition::NotFound:
      return 53;
    case FsCondition::PathNotFound:
      return 76;
    case FsCondition::AccessDenied:
      return 75;
    case FsCondition::TooManyOpen:
      return 67;
    case FsCondition::ReadOnlyFs:
    case FsCondition::Busy:
      return 70;
    case FsCondition::NoSpace:
      return 61;
    case FsCondition::Io:
      return 57;
    case FsCondition::NameTooLong:
      return 64;
    case FsCondition::InvalidDrive:
      return 68;
    case FsCondition::InvalidHandle:
      return 51;
    case FsCondition::Other:
      break;
  }
  return 75;
}

int dosErrorNumber(int code) {
  // Index = extended error code; entry 0 is unused.
  constexpr std::array<int, 34> kNumbers = {
      75,                                     // 0 (no such code)
      75,  53,  76, 67, 75, 51, 242, 7,       // 1 to 8
      242, 242, 51, 51, 51, 68, 68,  75,      // 9 to 16
      74,  53,  70, 68, 71, 51, 72,  51,      // 17 to 24
      72,  72,  72, 27, 72, 72, 57,  70, 70,  // 25 to 33
  };
  if (code < 1 || code >= static_cast<int>(kNumbers.size())) return 75;
  return kNumbers[static_cast<std::size_t>(code)];
}

void throwIfFailed(FsCondition condition) {
  if (condition != FsCondition::None) throw Failure(errorNumber(condition));
}

}  // namespace vorlix
