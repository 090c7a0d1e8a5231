#include "commands/posix/StandardStreams.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/Failure.h"
#include "core/StopRequested.h"

namespace vorlix {

namespace {

ErrorNumber writeError(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return ErrorNumber::DiskFull;
    case EPIPE:
    case EIO:
      return ErrorNumber::DeviceIoError;
    default:
      return ErrorNumber::PathFileAccessError;
  }
}

}  // namespace

std::optional<std::int64_t> StandardInput::length() {
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const off_t at = ::lseek(descriptor_, 0, SEEK_CUR);
  return static_cast<std::int64_t>(status.st_size - (at > 0 ? at : 0));
}

Text StandardInput::read(int most) {
  for (;;) {
    pollfd fds[2] = {{descriptor_, POLLIN, 0}, {stopDescriptor_, POLLIN, 0}};
    const int ready = ::poll(fds, stopDescriptor_ >= 0 ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      throw Failure(ErrorNumber::DeviceIoError);
    }
    if (stopDescriptor_ >= 0 && (fds[1].revents & POLLIN) != 0) throw StopRequested();
    Text bytes(static_cast<std::size_t>(most), '\0');
    const ssize_t n = ::read(descriptor_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      throw Failure(ErrorNumber::DeviceIoError);
    }
    bytes.resize(static_cast<std::size_t>(n));
    return bytes;
  }
}

void StandardOutput::write(const Text& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(descriptor_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Failure(writeError(errno));
    }
    if (n == 0) throw Failure(ErrorNumber::DiskFull);
    done += static_cast<std::size_t>(n);
    stored_ += n;
  }
}

StandardError::StandardError(int descriptor)
    : descriptor_(descriptor), terminal_(::isatty(descriptor) == 1) {}

void StandardError::write(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(descriptor_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace vorlix
