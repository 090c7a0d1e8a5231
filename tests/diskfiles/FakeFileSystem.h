#pragma once
// An in-memory FileSystem for tests: directories, regular files, character devices (a terminal
// among them) and special files that an open would hang on, with every call counted and any
// call made to fail with a chosen condition. Relative paths start at /work, which exists.
#include <algorithm>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "diskfiles/FileSystem.h"

namespace vorlix::testsupport {

enum class FsOp {
  Open,
  Read,
  Write,
  Seek,
  Truncate,
  Close,
  KindOf,
  MakeRaw,
  RestoreMode,
  ListDirectory,
  KindOfPath,
  Remove,
};

class FakeFileSystem : public FileSystem {
 public:
  struct Call {
    FsOp op;
    std::string path;                  // normalised; the handle's path for handle calls
    std::size_t count = 0;             // bytes asked to read or write
    bool create = false;               // for Open
    Access access = Access::ReadOnly;  // for Open
  };

  FakeFileSystem() {
    nodes_["/"].kind = FileKind::Directory;
    addDirectory("/work");
  }

  // --- Building the tree (parents are made as needed) ---
  void addDirectory(const std::string& path, bool readOnly = false) {
    Node& node = place(path, FileKind::Directory);
    node.readOnly = readOnly;
  }
  void addFile(const std::string& path, const std::string& content = "", bool readOnly = false) {
    Node& node = place(path, FileKind::Regular);
    node.data = content;
    node.readOnly = readOnly;
  }
  // A character device; a terminal can be switched to raw mode. Reads take from deviceInput.
  void addDevice(const std::string& path, bool terminal = false) {
    place(path, FileKind::CharDevice).terminal = terminal;
  }
  // A FIFO or socket: the real system could block an open of it for good.
  void addSpecial(const std::string& path) { place(path, FileKind::Other); }
  void setReadOnly(const std::string& path, bool readOnly = true) {
    nodes_.at(normalise(path)).readOnly = readOnly;
  }

  // --- Looking at it ---
  bool exists(const std::string& path) const { return nodes_.count(normalise(path)) != 0; }
  const std::string& content(const std::string& path) const {
    return nodes_.at(normalise(path)).data;
  }
  std::string& deviceInput(const std::string& path) { return nodes_.at(normalise(path)).input; }
  const std::string& deviceOutput(const std::string& path) const {
    return nodes_.at(normalise(path)).output;
  }
  bool isRaw(const std::string& path) const { return nodes_.at(normalise(path)).raw; }
  std::vector<std::string> names(const std::string& directory) const {
    return nodes_.at(normalise(directory)).children;
  }
  std::size_t openHandles() const { return handles_.size(); }
  const std::vector<Call>& calls() const { return calls_; }
  std::size_t count(FsOp op, const std::string& path = "") const {
    std::string wanted = path.empty() ? "" : normalise(path);
    return static_cast<std::size_t>(std::count_if(calls_.begin(), calls_.end(), [&](const Call& c) {
      return c.op == op && (wanted.empty() || c.path == wanted);
    }));
  }

  // --- Making calls fail ---
  // The next call of `op` (on `path`, when given) fails with `condition`.
  void failNext(FsOp op, FsCondition condition, const std::string& path = "") {
    rules_.push_back({op, path.empty() ? "" : normalise(path), std::nullopt, condition, 1});
  }
  // The call of `op` that comes after `passing` calls of it that went through fails with
  // `condition` (a file's length, say, read three times, fails only the third time).
  void failAfter(FsOp op, int passing, FsCondition condition) {
    rules_.push_back({op, "", std::nullopt, condition, 1});
    rules_.back().passing = passing;
  }
  // Every call of `op` (on `path`, when given) fails with `condition`.
  void failAlways(FsOp op, FsCondition condition, const std::string& path = "") {
    rules_.push_back({op, path.empty() ? "" : normalise(path), std::nullopt, condition, -1});
  }
  // Every open of `path` with `access` fails with `condition`.
  void failOpen(const std::string& path, Access access, FsCondition condition) {
    rules_.push_back({FsOp::Open, normalise(path), access, condition, -1});
  }
  // Every creation of `path` fails with `condition` (a plain open of it does not).
  void failCreate(const std::string& path, FsCondition condition) {
    rules_.push_back({FsOp::Open, normalise(path), std::nullopt, condition, -1, true});
  }
  // The next write stores only the first `stored` bytes and says so.
  void shortWriteNext(std::size_t stored) { shortWrite_ = stored; }

  // --- FileSystem ---
  FsResult<FileHandle> open(const std::string& rawPath, Access access, bool create) override {
    std::string path = normalise(rawPath);
    calls_.push_back({FsOp::Open, path, 0, create, access});
    if (auto failed = injected(FsOp::Open, path, access, create)) return {*failed, -1};
    Node* parent = find(parentOf(path));
    if (parent == nullptr || parent->kind != FileKind::Directory) {
      return {FsCondition::PathNotFound, -1};
    }
    Node* node = find(path);
    if (node == nullptr) {
      if (!create) return {FsCondition::NotFound, -1};
      if (parent->readOnly) return {FsCondition::AccessDenied, -1};
      node = &place(path, FileKind::Regular);
    } else if (node->kind == FileKind::Directory && access != Access::ReadOnly) {
      return {FsCondition::AccessDenied, -1};
    } else if (node->kind == FileKind::Regular && node->readOnly && access != Access::ReadOnly) {
      return {FsCondition::AccessDenied, -1};
    }
    FileHandle handle = nextHandle_++;
    handles_[handle] = Open{path, access, 0};
    return {FsCondition::None, handle};
  }

  FsResult<std::size_t> read(FileHandle handle, char* buffer, std::size_t count) override {
    Open* open = handleCall(FsOp::Read, handle, count);
    if (open == nullptr) return {FsCondition::InvalidHandle, 0};
    if (auto failed = injected(FsOp::Read, open->path)) return {*failed, 0};
    if (open->access == Access::WriteOnly) return {FsCondition::InvalidHandle, 0};
    Node& node = nodes_.at(open->path);
    if (node.kind == FileKind::Directory) return {FsCondition::AccessDenied, 0};
    std::string& source = node.kind == FileKind::Regular ? node.data : node.input;
    std::size_t from = node.kind == FileKind::Regular ? open->offset : 0;
    if (from >= source.size()) return {FsCondition::None, 0};
    std::size_t got = std::min(count, source.size() - from);
    std::copy_n(source.data() + from, got, buffer);
    if (node.kind == FileKind::Regular) {
      open->offset += got;
    } else {
      source.erase(0, got);
    }
    return {FsCondition::None, got};
  }

  FsResult<std::size_t> write(FileHandle handle, const char* data, std::size_t count) override {
    Open* open = handleCall(FsOp::Write, handle, count);
    if (open == nullptr) return {FsCondition::InvalidHandle, 0};
    if (auto failed = injected(FsOp::Write, open->path)) return {*failed, 0};
    if (open->access == Access::ReadOnly) return {FsCondition::InvalidHandle, 0};
    std::size_t stored = count;
    if (shortWrite_) {
      stored = std::min(count, *shortWrite_);
      shortWrite_.reset();
    }
    Node& node = nodes_.at(open->path);
    if (node.kind != FileKind::Regular) {
      node.output.append(data, stored);
      return {FsCondition::None, stored};
    }
    if (node.data.size() < open->offset + stored) node.data.resize(open->offset + stored, '\0');
    std::copy_n(data, stored, node.data.begin() + static_cast<std::ptrdiff_t>(open->offset));
    open->offset += stored;
    return {FsCondition::None, stored};
  }

  FsResult<std::uint64_t> seek(FileHandle handle, std::int64_t offset, SeekFrom from) override {
    Open* open = handleCall(FsOp::Seek, handle, 0);
    if (open == nullptr) return {FsCondition::InvalidHandle, 0};
    if (auto failed = injected(FsOp::Seek, open->path)) return {*failed, 0};
    Node& node = nodes_.at(open->path);
    if (node.kind != FileKind::Regular) return {FsCondition::None, 0};
    std::int64_t base = from == SeekFrom::End ? static_cast<std::int64_t>(node.data.size()) : 0;
    if (base + offset < 0) return {FsCondition::Other, 0};
    open->offset = static_cast<std::size_t>(base + offset);
    return {FsCondition::None, open->offset};
  }

  FsCondition truncate(FileHandle handle, std::uint64_t length) override {
    Open* open = handleCall(FsOp::Truncate, handle, 0);
    if (open == nullptr) return FsCondition::InvalidHandle;
    if (auto failed = injected(FsOp::Truncate, open->path)) return *failed;
    Node& node = nodes_.at(open->path);
    if (node.kind != FileKind::Regular || open->access == Access::ReadOnly) {
      return FsCondition::Other;
    }
    node.data.resize(static_cast<std::size_t>(length), '\0');
    return FsCondition::None;
  }

  // The node lives on under a name no path reaches while a handle is open on it, as on Linux.
  FsCondition remove(const std::string& rawPath) override {
    std::string path = normalise(rawPath);
    calls_.push_back({FsOp::Remove, path});
    if (auto failed = injected(FsOp::Remove, path)) return *failed;
    const Node* node = find(path);
    if (node == nullptr) return missing(path);
    if (node->kind == FileKind::Directory) return FsCondition::AccessDenied;
    Node& parent = nodes_.at(parentOf(path));
    const std::string name = path.substr(parentOf(path) == "/" ? 1 : parentOf(path).size() + 1);
    parent.children.erase(std::find(parent.children.begin(), parent.children.end(), name));
    const std::string hidden = "\n removed " + std::to_string(++removed_);
    nodes_[hidden] = std::move(nodes_.at(path));
    nodes_.erase(path);
    for (auto& [handle, open] : handles_) {
      if (open.path == path) open.path = hidden;
    }
    return FsCondition::None;
  }

  FsCondition close(FileHandle handle) override {
    Open* open = handleCall(FsOp::Close, handle, 0);
    if (open == nullptr) return FsCondition::InvalidHandle;
    std::optional<FsCondition> failed = injected(FsOp::Close, open->path);
    handles_.erase(handle);  // gone even when the close reports a failure, as on Linux
    return failed.value_or(FsCondition::None);
  }

  FsResult<FileKind> kindOf(FileHandle handle) override {
    Open* open = handleCall(FsOp::KindOf, handle, 0);
    if (open == nullptr) return {FsCondition::InvalidHandle, FileKind::Other};
    if (auto failed = injected(FsOp::KindOf, open->path)) return {*failed, FileKind::Other};
    const Node& node = nodes_.at(open->path);
    return {FsCondition::None, node.terminal ? FileKind::Terminal : node.kind};
  }

  FsCondition makeRaw(FileHandle handle) override {
    Open* open = handleCall(FsOp::MakeRaw, handle, 0);
    if (open == nullptr) return FsCondition::InvalidHandle;
    if (auto failed = injected(FsOp::MakeRaw, open->path)) return *failed;
    Node& node = nodes_.at(open->path);
    if (!node.terminal) return FsCondition::Other;
    node.raw = true;
    return FsCondition::None;
  }

  FsCondition restoreMode(FileHandle handle) override {
    Open* open = handleCall(FsOp::RestoreMode, handle, 0);
    if (open == nullptr) return FsCondition::InvalidHandle;
    if (auto failed = injected(FsOp::RestoreMode, open->path)) return *failed;
    nodes_.at(open->path).raw = false;
    return FsCondition::None;
  }

  FsResult<std::vector<std::string>> listDirectory(const std::string& rawPath) override {
    std::string path = normalise(rawPath);
    calls_.push_back({FsOp::ListDirectory, path});
    if (auto failed = injected(FsOp::ListDirectory, path)) return {*failed, {}};
    const Node* node = find(path);
    if (node == nullptr) return {missing(path), {}};
    if (node->kind != FileKind::Directory) return {FsCondition::PathNotFound, {}};
    return {FsCondition::None, node->children};
  }

  FsResult<FileKind> kindOfPath(const std::string& rawPath) override {
    std::string path = normalise(rawPath);
    calls_.push_back({FsOp::KindOfPath, path});
    if (auto failed = injected(FsOp::KindOfPath, path)) return {*failed, FileKind::Other};
    const Node* node = find(path);
    if (node == nullptr) return {missing(path), FileKind::Other};
    return {FsCondition::None, node->kind};
  }

  static std::string normalise(const std::string& path) {
    std::string full = !path.empty() && path[0] == '/' ? path : "/work/" + path;
    std::vector<std::string> parts;
    std::string part;
    auto flush = [&] {
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.push_back(part);
      }
      part.clear();
    };
    for (char c : full) {
      if (c == '/') {
        flush();
      } else {
        part += c;
      }
    }
    flush();
    std::string result;
    for (const auto& p : parts) result += "/" + p;
    return result.empty() ? "/" : result;
  }

 private:
  struct Node {
    FileKind kind = FileKind::Regular;
    std::string data;                   // a regular file's bytes
    std::vector<std::string> children;  // a directory's names, in the order they came
    bool readOnly = false;
    bool terminal = false;
    bool raw = false;
    std::string input;   // what a device gives to reads
    std::string output;  // what was written to a device
  };
  struct Open {
    std::string path;
    Access access;
    std::size_t offset;
  };
  struct Rule {
    FsOp op;
    std::string path;
    std::optional<Access> access;
    FsCondition condition;
    int remaining;  // -1: for good
    std::optional<bool> create = std::nullopt;
    int passing = 0;  // matching calls let through before the failure
  };

  static std::string parentOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == 0 ? "/" : path.substr(0, slash);
  }

  Node* find(const std::string& path) {
    auto found = nodes_.find(path);
    return found == nodes_.end() ? nullptr : &found->second;
  }
  const Node* find(const std::string& path) const {
    auto found = nodes_.find(path);
    return found == nodes_.end() ? nullptr : &found->second;
  }

  FsCondition missing(const std::string& path) const {
    const Node* parent = find(parentOf(path));
    return parent != nullptr && parent->kind == FileKind::Directory ? FsCondition::NotFound
                                                                    : FsCondition::PathNotFound;
  }

  Node& place(const std::string& rawPath, FileKind kind) {
    std::string path = normalise(rawPath);
    if (path != "/") {
      std::string parent = parentOf(path);
      if (find(parent) == nullptr) place(parent, FileKind::Directory);
      if (find(path) == nullptr) {
        nodes_.at(parent).children.push_back(path.substr(parent == "/" ? 1 : parent.size() + 1));
      }
    }
    Node& node = nodes_[path];
    node.kind = kind;
    return node;
  }

  Open* handleCall(FsOp op, FileHandle handle, std::size_t count) {
    auto found = handles_.find(handle);
    calls_.push_back({op, found == handles_.end() ? "" : found->second.path, count});
    return found == handles_.end() ? nullptr : &found->second;
  }

  std::optional<FsCondition> injected(FsOp op, const std::string& path,
                                      std::optional<Access> access = std::nullopt,
                                      bool create = false) {
    for (auto it = rules_.begin(); it != rules_.end(); ++it) {
      if (it->op != op || (!it->path.empty() && it->path != path)) continue;
      if (it->access && it->access != access) continue;
      if (it->create && *it->create != create) continue;
      if (it->passing > 0) {
        --it->passing;
        continue;
      }
      FsCondition condition = it->condition;
      if (it->remaining > 0 && --it->remaining == 0) rules_.erase(it);
      return condition;
    }
    return std::nullopt;
  }

  std::map<std::string, Node> nodes_;
  std::map<FileHandle, Open> handles_;
  std::vector<Rule> rules_;
  std::vector<Call> calls_;
  std::optional<std::size_t> shortWrite_;
  FileHandle nextHandle_ = 3;
  int removed_ = 0;
};

}  // namespace vorlix::testsupport
