#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/Failure.h"
#include "diskfiles/ErrorMapping.h"

namespace vorlix {
namespace {

TEST(ErrorMapping, EveryConditionHasItsNumber) {
  const std::vector<std::pair<FsCondition, int>> table = {
      {FsCondition::None, 0},          {FsCondition::NotFound, 53},
      {FsCondition::PathNotFound, 76}, {FsCondition::AccessDenied, 75},
      {FsCondition::TooManyOpen, 67},  {FsCondition::ReadOnlyFs, 70},
      {FsCondition::NoSpace, 61},      {FsCondition::Io, 57},
      {FsCondition::NameTooLong, 64},  {FsCondition::Busy, 70},
      {FsCondition::InvalidDrive, 68}, {FsCondition::InvalidHandle, 51},
      {FsCondition::Other, 75},
  };
  for (const auto& [condition, number] : table) {
    EXPECT_EQ(errorNumber(condition), number) << static_cast<int>(condition);
  }
}

TEST(ErrorMapping, ThrowIfFailedCarriesTheNumberAndNoLocation) {
  EXPECT_NO_THROW(throwIfFailed(FsCondition::None));
  try {
    throwIfFailed(FsCondition::Io);
    FAIL() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.number(), 57);
    EXPECT_FALSE(failure.hasLocation());
  }
}

TEST(ErrorMapping, ExtendedErrorCodes) {
  // code -> number, every row of the PC's table and the codes around it.
  const std::vector<std::pair<int, int>> table = {
      {1, 75},  {2, 53},   {3, 76},  {4, 67},  {5, 75},   {6, 51},  {7, 242}, {8, 7},
      {9, 242}, {10, 242}, {11, 51}, {12, 51}, {13, 51},  {14, 68}, {15, 68}, {16, 75},
      {17, 74}, {18, 53},  {19, 70}, {20, 68}, {21, 71},  {22, 51}, {23, 72}, {24, 51},
      {25, 72}, {26, 72},  {27, 72}, {28, 27}, {29, 72},  {30, 72}, {31, 57}, {32, 70},
      {33, 70}, {34, 75},  {35, 75}, {83, 75}, {255, 75}, {0, 75},  {-1, 75},
  };
  for (const auto& [code, number] : table) {
    EXPECT_EQ(dosErrorNumber(code), number) << "code " << code;
  }
}

}  // namespace
}  // namespace vorlix
