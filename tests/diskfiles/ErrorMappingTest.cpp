#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/Failure.h"
#include "core/FailureOf.h"
#include "diskfiles/ErrorMapping.h"

namespace vorlix {
namespace {

using testsupport::CaughtFailure;
using testsupport::failureOf;

TEST(ErrorMapping, EveryConditionHasItsNumber) {
  const std::vector<std::pair<FsCondition, int>> table = {
      {FsCondition::None, 51},         {FsCondition::NotFound, 53},
      {FsCondition::PathNotFound, 76}, {FsCondition::AccessDenied, 75},
      {FsCondition::TooManyOpen, 67},  {FsCondition::ReadOnlyFs, 70},
      {FsCondition::NoSpace, 61},      {FsCondition::Io, 57},
      {FsCondition::NameTooLong, 64},  {FsCondition::Busy, 70},
      {FsCondition::InvalidDrive, 68}, {FsCondition::InvalidHandle, 51},
      {FsCondition::Other, 75},
  };
  for (const auto& [condition, number] : table) {
    EXPECT_EQ(errorValue(errorNumber(condition)), number) << static_cast<int>(condition);
  }
}

TEST(ErrorMapping, ThrowIfFailedCarriesTheNumberAndNoLocation) {
  EXPECT_NO_THROW(throwIfFailed(FsCondition::None));
  EXPECT_EQ(failureOf([] { throwIfFailed(FsCondition::Io); }),
            (CaughtFailure{57, CallSite::Unknown}));
}

}  // namespace
}  // namespace vorlix
