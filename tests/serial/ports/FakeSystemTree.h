#pragma once
// Test support: a small sysfs, /dev, lock directories and /proc in a temporary directory, laid
// out as Linux lays them out, for finding and listing ports without a real serial device.
// Device nodes are plain files unless a test asks for character nodes (those are the null
// device's numbers; nothing opens them).
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "serial/ports/SystemFolders.h"
#include "support/TempDirectory.h"

namespace vorlix::testsupport {

class FakeSystemTree {
 public:
  FakeSystemTree() : directory_(TempDirectory::KeepCurrent{}, "vorlix-system") {
    roots_ = SystemFolders{root_ + "/sys", root_ + "/dev", root_ + "/run/lock", root_ + "/var/lock",
                           root_ + "/proc"};
    for (const std::string& dir :
         {roots_.sys + "/class/tty", roots_.dev, roots_.runLock, roots_.varLock, roots_.proc}) {
      std::filesystem::create_directories(dir);
    }
    write("proc/locks", "");
  }
  FakeSystemTree(const FakeSystemTree&) = delete;
  FakeSystemTree& operator=(const FakeSystemTree&) = delete;

  const SystemFolders& roots() const { return roots_; }
  const std::string& root() const { return root_; }
  std::string dev(const std::string& name) const { return roots_.dev + "/" + name; }

  // Device nodes from now on are character nodes; false where this process may not make them.
  bool useCharacterNodes() {
    const std::string probe = root_ + "/probe-node";
    if (::mknod(probe.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) return false;
    ::unlink(probe.c_str());
    characterNodes_ = true;
    return true;
  }

  // /dev/ttySn with its sysfs entry; `type` 0 is a node without a UART behind it.
  void addUart(int index, int type) {
    const std::string name = "ttyS" + std::to_string(index);
    addNode(name);
    write("sys/class/tty/" + name + "/type", std::to_string(type) + "\n");
  }

  // A USB serial adapter: its node, its sysfs entry with the driver bound to its device (and
  // the latency timer, where the driver has one), and its link in /dev/serial/by-id.
  void addAdapter(const std::string& byId, const std::string& kernelName, const std::string& driver,
                  std::optional<int> latencyMs = std::nullopt) {
    addNode(kernelName);
    const std::string driverDir = roots_.sys + "/bus/usb-serial/drivers/" + driver;
    std::filesystem::create_directories(driverDir);
    const std::string device = roots_.sys + "/class/tty/" + kernelName + "/device";
    std::filesystem::create_directories(device);
    std::filesystem::create_directory_symlink(driverDir, device + "/driver");
    if (latencyMs)
      write("sys/class/tty/" + kernelName + "/device/latency_timer",
            std::to_string(*latencyMs) + "\n");
    std::filesystem::create_directories(roots_.dev + "/serial/by-id");
    std::filesystem::create_symlink("../../" + kernelName, byIdPath(byId));
  }
  std::string byIdPath(const std::string& byId) const {
    return roots_.dev + "/serial/by-id/" + byId;
  }

  void addNode(const std::string& name) {
    const std::string path = dev(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (characterNodes_) {
      ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3));
    } else {
      std::ofstream(path) << "";
    }
  }

  // A file below the root, directories made as needed.
  void write(const std::string& relative, const std::string& content) const {
    const std::filesystem::path path = root_ + "/" + relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  }

 private:
  TempDirectory directory_;  // made first, removed last
  std::string root_ = directory_.string();
  SystemFolders roots_;
  bool characterNodes_ = false;
};

}  // namespace vorlix::testsupport
