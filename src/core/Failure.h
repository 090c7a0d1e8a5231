#pragma once
// The one error type of the program. An operation that fails throws a Failure with its error
// number; the call site that made the failing call attaches its location (see CallSite.h and
// atSite). Only the program cycle catches it, and it ends the program through the failure stop.
#include <exception>

#include "core/CallSite.h"
#include "core/ErrorNumber.h"

namespace vorlix {

class Failure : public std::exception {
 public:
  explicit Failure(ErrorNumber number, CallSite location = CallSite::Unknown)
      : number_(errorValue(number)), location_(location) {}

  int number() const { return number_; }
  CallSite location() const { return location_; }
  bool hasLocation() const { return location_ != CallSite::Unknown; }
  void setLocation(CallSite location) { location_ = location; }
  const char* what() const noexcept override { return "vorlix failure"; }

 private:
  int number_;
  CallSite location_;
};

// Runs one call that may fail; a Failure it throws leaves carrying `site` unless a deeper call
// site already named itself.
template <class Call>
decltype(auto) atSite(CallSite site, Call&& call) {
  try {
    return call();
  } catch (Failure& failure) {
    if (!failure.hasLocation()) failure.setLocation(site);
    throw;
  }
}

}  // namespace vorlix
