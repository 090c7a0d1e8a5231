#pragma once
// The UUCP lock files by which minicom and other terminal programs mark a serial port as
// theirs: a file LCK..NAME in /run/lock or /var/lock that holds the holder's process id, either
// as ten ASCII characters padded with blanks and a line end (the HDB format) or as a binary int
// (older Kermit-style files). A lock whose process has gone is stale and holds nothing.
//
// NAME is the kernel's name of the device, "LCK..ttyUSB0". Programs given a path below /dev
// other than the device's own name do not agree on NAME: minicom drops "/dev/" and writes each
// further "/" as "_", lockdev writes it as ":", and others take the last component alone.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix {

// "LCK..ttyUSB0" for the kernel name "ttyUSB0".
std::string uucpLockName(const std::string& kernelName);

// The name to lock the device at `path` under: that of the device it leads to, so that
// /dev/serial/by-id/usb-FTDI_...-port0 and /dev/ttyUSB0 both give "LCK..ttyUSB0".
std::string uucpLockNameFor(const std::string& path);

// The lock names under which programs may have locked the device at `path`, the kernel's name
// of the device it leads to first, then those made from the path as given; `devRoot` is where
// device nodes live (/dev). No name twice.
std::vector<std::string> uucpLockNamesFor(const std::string& path, const std::string& devRoot);

// A lock file's content for process `pid`, in the HDB format: "      1230\n".
std::string uucpLockContent(pid_t pid);

// The process id in a lock file's content, ASCII or binary; none when it holds no positive id.
std::optional<pid_t> parseUucpLockPid(std::string_view content);

// The process id in the lock file at `path`; none when there is no such file or it holds none.
std::optional<pid_t> readUucpLockPid(const std::string& path);

// Whether process `pid` still exists (kill with signal 0). One that belongs to another user
// exists too: only "no such process" makes a lock stale.
bool processAlive(pid_t pid);

}  // namespace vorlix
