#pragma once
// Test support: the environment for a port driver under test, with all four VORLIX_COMn set, so
// that no test ever reaches a real device.
#include <functional>
#include <map>
#include <string>

namespace vorlix::testsupport {

// The environment for a port driver under test: all four VORLIX_COMn are set, to a nonexistent
// path unless set() names a device. lookup() stays valid while this object lives.
class TestPorts {
 public:
  TestPorts() {
    for (int port = 1; port <= 4; ++port) {
      variables_[variable(port)] = "/nonexistent/vorlix-test-com" + std::to_string(port);
    }
  }
  void set(int port, const std::string& path) { variables_[variable(port)] = path; }
  const std::map<std::string, std::string>& variables() const { return variables_; }
  std::function<const char*(const char*)> lookup() const {
    return [this](const char* name) -> const char* {
      auto found = variables_.find(name);
      return found == variables_.end() ? nullptr : found->second.c_str();
    };
  }

  static std::string variable(int port) { return "VORLIX_COM" + std::to_string(port); }

 private:
  std::map<std::string, std::string> variables_;
};

}  // namespace vorlix::testsupport
