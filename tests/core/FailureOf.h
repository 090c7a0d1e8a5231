#pragma once
// The number of the Failure that a call throws, for tests; 0 when it returns.
#include "core/Failure.h"

namespace vorlix::testing {

template <class Call>
int failureOf(Call&& call) {
  try {
    call();
  } catch (const Failure& failure) {
    return failure.number();
  }
  return 0;
}

}  // namespace vorlix::testing
