#pragma once
// Test support: a fresh directory under /tmp, removed with everything in it when the object
// goes. By default it is also the current directory while the object lives (tests that name
// files by relative paths); KeepCurrent leaves the current directory alone. When the directory
// cannot be made the constructor throws: a test never falls back to another folder.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

namespace vorlix::testsupport {

class TempDirectory {
 public:
  struct KeepCurrent {};

  explicit TempDirectory(KeepCurrent, const std::string& label = "vorlix") : path_(make(label)) {}
  explicit TempDirectory(const std::string& label = "vorlix-disk")
      : TempDirectory(KeepCurrent{}, label) {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~TempDirectory() {
    std::error_code ignored;
    if (previous_) std::filesystem::current_path(*previous_, ignored);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path as a string, for interfaces that take one.
  std::string string() const { return path_.string(); }

 private:
  static std::filesystem::path make(const std::string& label) {
    std::string pattern = "/tmp/" + label + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("mkdtemp failed for " + pattern);
    }
    return pattern;
  }

  std::filesystem::path path_;
  std::optional<std::filesystem::path> previous_;
};

inline void writeFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + name);
}

inline std::string readFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + name);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace vorlix::testsupport
