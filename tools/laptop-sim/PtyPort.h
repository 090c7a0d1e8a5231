#pragma once
// The laptop's end of the line: a new pseudo-terminal pair. The PC opens the slave by its path
// (or by a symlink made on request and removed again at the end); the simulator reads and
// writes the master. Both ends stay open for the whole run: the slave so that the path stays
// valid and nothing is hung up while the PC closes and reopens it, the master because closing
// it would lose what the PC has not read. The slave side is set raw. Never touches a real
// serial device. Failures throw std::system_error (or std::runtime_error for a link path in
// the way).
#include <cstddef>
#include <string>

#include "laptop-sim/Descriptor.h"

namespace vorlix::laptopsim {

class PtyPort {
 public:
  explicit PtyPort(const std::string& linkPath);
  ~PtyPort();
  PtyPort(const PtyPort&) = delete;
  PtyPort& operator=(const PtyPort&) = delete;

  // Non-blocking.
  int master() const { return master_.get(); }
  const std::string& path() const { return path_; }
  // Bytes written to the master that the PC has not read yet.
  std::size_t unreadByPc() const;

 private:
  void makeLink();

  Descriptor master_;
  Descriptor slave_;
  std::string path_;
  std::string linkPath_;
  bool linked_ = false;
};

}  // namespace vorlix::laptopsim
