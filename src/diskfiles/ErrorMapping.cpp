#include "diskfiles/ErrorMapping.h"

#include "core/Failure.h"

namespace vorlix {

ErrorNumber errorNumber(FsCondition condition) {
  switch (condition) {
    case FsCondition::None:
      return ErrorNumber::InternalError;
    case FsCondition::NotFound:
      return ErrorNumber::FileNotFound;
    case FsCondition::PathNotFound:
      return ErrorNumber::PathNotFound;
    case FsCondition::AccessDenied:
      return ErrorNumber::PathFileAccessError;
    case FsCondition::TooManyOpen:
      return ErrorNumber::TooManyFiles;
    case FsCondition::ReadOnlyFs:
    case FsCondition::Busy:
      return ErrorNumber::PermissionDenied;
    case FsCondition::NoSpace:
      return ErrorNumber::DiskFull;
    case FsCondition::Io:
      return ErrorNumber::DeviceIoError;
    case FsCondition::NameTooLong:
      return ErrorNumber::BadFileName;
    case FsCondition::InvalidDrive:
      return ErrorNumber::DeviceUnavailable;
    case FsCondition::InvalidHandle:
      return ErrorNumber::InternalError;
    case FsCondition::Other:
      break;
  }
  return ErrorNumber::PathFileAccessError;
}

void throwIfFailed(FsCondition condition) {
  if (condition != FsCondition::None) throw Failure(errorNumber(condition));
}

}  // namespace vorlix
