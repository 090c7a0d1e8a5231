#include "diskfiles/LinuxFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace vorlix {

namespace {

FsCondition lastCondition() {
  return LinuxFileSystem::conditionFor(errno);
}

// ENOENT means "no such file" only when the directory that should hold it is there.
FsCondition missingCondition(const std::string& path) {
  auto slash = path.rfind('/');
  std::string parent = slash == std::string::npos ? "." : path.substr(0, slash);
  if (parent.empty()) parent = "/";
  struct stat status {};
  if (::stat(parent.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    return FsCondition::PathNotFound;
  }
  return FsCondition::NotFound;
}

FsCondition conditionForPath(int errorCode, const std::string& path) {
  if (errorCode == ENOENT) return missingCondition(path);
  return LinuxFileSystem::conditionFor(errorCode);
}

FileKind kindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISCHR(mode)) return FileKind::CharDevice;
  if (S_ISDIR(mode)) return FileKind::Directory;
  return FileKind::Other;
}

int accessFlags(Access access) {
  switch (access) {
    case Access::ReadWrite:
      return O_RDWR;
    case Access::WriteOnly:
      return O_WRONLY;
    case Access::ReadOnly:
      break;
  }
  return O_RDONLY;
}

}  // namespace

LinuxFileSystem::LinuxFileSystem() = default;
LinuxFileSystem::~LinuxFileSystem() = default;

FsCondition LinuxFileSystem::conditionFor(int errorCode) {
  switch (errorCode) {
    case 0:
      return FsCondition::None;
    case ENOENT:
      return FsCondition::NotFound;
    case ENOTDIR:
      return FsCondition::PathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
      return FsCondition::AccessDenied;
    case EMFILE:
    case ENFILE:
      return FsCondition::TooManyOpen;
    case EROFS:
      return FsCondition::ReadOnlyFs;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return FsCondition::NoSpace;
    case EIO:
      return FsCondition::Io;
    case ENAMETOOLONG:
      return FsCondition::NameTooLong;
    case ETXTBSY:
    case EBUSY:
    case EAGAIN:
      return FsCondition::Busy;
    case EBADF:
      return FsCondition::InvalidHandle;
    default:
      return FsCondition::Other;
  }
}

FsResult<FileHandle> LinuxFileSystem::open(const std::string& path, Access access, bool create) {
  // Non-blocking for the open alone: a FIFO must not wait for a partner, nor a terminal for
  // its carrier.
  int flags = accessFlags(access) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (create ? O_CREAT : 0);
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return {conditionForPath(errno, path), -1};
  int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
    FsCondition condition = lastCondition();
    ::close(fd);
    return {condition, -1};
  }
  return {FsCondition::None, fd};
}

FsResult<std::size_t> LinuxFileSystem::read(FileHandle handle, char* buffer, std::size_t count) {
  ssize_t got;
  do {
    got = ::read(handle, buffer, count);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return {lastCondition(), 0};
  return {FsCondition::None, static_cast<std::size_t>(got)};
}

FsResult<std::size_t> LinuxFileSystem::write(FileHandle handle, const char* data,
                                             std::size_t count) {
  ssize_t put;
  do {
    put = ::write(handle, data, count);
  } while (put < 0 && errno == EINTR);
  if (put < 0) return {lastCondition(), 0};
  return {FsCondition::None, static_cast<std::size_t>(put)};
}

FsResult<std::uint64_t> LinuxFileSystem::seek(FileHandle handle, std::int64_t offset,
                                              SeekFrom from) {
  off_t at =
      ::lseek(handle, static_cast<off_t>(offset), from == SeekFrom::End ? SEEK_END : SEEK_SET);
  if (at < 0) return {lastCondition(), 0};
  return {FsCondition::None, static_cast<std::uint64_t>(at)};
}

FsCondition LinuxFileSystem::truncate(FileHandle handle, std::uint64_t length) {
  int result;
  do {
    result = ::ftruncate(handle, static_cast<off_t>(length));
  } while (result < 0 && errno == EINTR);
  return result < 0 ? lastCondition() : FsCondition::None;
}

FsCondition LinuxFileSystem::remove(const std::string& path) {
  return ::unlink(path.c_str()) < 0 ? lastCondition() : FsCondition::None;
}

FsCondition LinuxFileSystem::close(FileHandle handle) {
  savedModes_.erase(handle);
  // After EINTR the descriptor is gone on Linux all the same: it must not be closed twice.
  if (::close(handle) < 0 && errno != EINTR) return lastCondition();
  return FsCondition::None;
}

FsResult<FileKind> LinuxFileSystem::kindOf(FileHandle handle) {
  struct stat status {};
  if (::fstat(handle, &status) != 0) return {lastCondition(), FileKind::Other};
  FileKind kind = kindOfMode(status.st_mode);
  if (kind == FileKind::CharDevice && ::isatty(handle) == 1) kind = FileKind::Terminal;
  return {FsCondition::None, kind};
}

FsCondition LinuxFileSystem::makeRaw(FileHandle handle) {
  auto saved = std::make_unique<termios>();
  if (::tcgetattr(handle, saved.get()) != 0) return lastCondition();
  termios raw = *saved;
  ::cfmakeraw(&raw);
  if (::tcsetattr(handle, TCSANOW, &raw) != 0) return lastCondition();
  savedModes_[handle] = std::move(saved);
  return FsCondition::None;
}

FsCondition LinuxFileSystem::restoreMode(FileHandle handle) {
  auto found = savedModes_.find(handle);
  if (found == savedModes_.end()) return FsCondition::None;
  int result = ::tcsetattr(handle, TCSANOW, found->second.get());
  FsCondition condition = result != 0 ? lastCondition() : FsCondition::None;
  savedModes_.erase(found);
  return condition;
}

FsResult<std::vector<std::string>> LinuxFileSystem::listDirectory(const std::string& path) {
  DIR* directory = ::opendir(path.c_str());
  if (directory == nullptr) return {conditionForPath(errno, path), {}};
  FsResult<std::vector<std::string>> result;
  while (true) {
    errno = 0;
    dirent* entry = ::readdir(directory);
    if (entry == nullptr) {
      if (errno != 0) result = {lastCondition(), {}};
      break;
    }
    std::string name = entry->d_name;
    if (name != "." && name != "..") result.value.push_back(std::move(name));
  }
  ::closedir(directory);
  return result;
}

FsResult<FileKind> LinuxFileSystem::kindOfPath(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {conditionForPath(errno, path), FileKind::Other};
  return {FsCondition::None, kindOfMode(status.st_mode)};
}

}  // namespace vorlix
