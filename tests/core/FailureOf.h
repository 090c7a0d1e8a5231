#pragma once
// What a call throws, for tests: the number of its Failure and the call site the Failure
// carries; number 0 (and no location) when the call returns. It reads as its number, so that
// EXPECT_EQ(failureOf(call), 57) checks the number alone, and compares with a whole
// CaughtFailure to check both: EXPECT_EQ(failureOf(call), (CaughtFailure{61, CallSite::X})).
#include <ostream>

#include "core/Failure.h"

namespace vorlix::testsupport {

struct CaughtFailure {
  int number = 0;
  CallSite location = CallSite::Unknown;

  bool operator==(const CaughtFailure&) const = default;
  // NOLINTNEXTLINE(google-explicit-constructor): reading as the number is its purpose.
  operator int() const { return number; }
};

inline void PrintTo(const CaughtFailure& caught, std::ostream* os) {
  *os << "failure " << caught.number << " at location " << static_cast<int>(caught.location);
}

template <class Call>
CaughtFailure failureOf(Call&& call) {
  try {
    call();
  } catch (const Failure& failure) {
    return {failure.number(), failure.location()};
  }
  return {};
}

}  // namespace vorlix::testsupport
