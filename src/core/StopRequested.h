#pragma once
// Thrown out of a blocking wait when the program has been told to end at once (SIGHUP,
// SIGTERM, the terminal's quit key). The program cycle catches it and shuts down cleanly.
#include <exception>

namespace vorlix {

class StopRequested : public std::exception {
 public:
  const char* what() const noexcept override { return "stop requested"; }
};

}  // namespace vorlix
