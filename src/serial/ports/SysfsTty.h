#pragma once
// What sysfs says about a tty, read without opening the device: the kernel's name for the node
// a path leads to, a built-in UART's type, and a USB adapter's driver and latency timer.
#include <chrono>
#include <optional>
#include <string>

#include "serial/ports/SystemFolders.h"

namespace vorlix {

// The name the kernel gives the device a path leads to, once every link is followed:
// "ttyUSB0" for /dev/serial/by-id/usb-FTDI_...-port0. The last component of the path itself
// when it leads nowhere.
std::string ttyKernelName(const std::string& devicePath);

// The type number in /sys/class/tty/NAME/type (0: the kernel found no UART there); none when
// sysfs has no type for that name.
std::optional<int> uartType(const SystemFolders& roots, const std::string& kernelName);

// The serial core's name for a UART type number ("16550A"), or "type N" for one it has no
// name for here.
std::string uartTypeName(int type);

// The driver bound to the tty's device ("ftdi_sio", "cp210x"); empty when sysfs has none.
std::string ttyDriver(const SystemFolders& roots, const std::string& kernelName);

// An FTDI adapter's latency timer in milliseconds; none where the driver has no such setting.
std::optional<int> latencyTimerMs(const SystemFolders& roots, const std::string& kernelName);

// How late, at most, the tty passes on a byte from the far end, where sysfs tells: a USB
// adapter with a latency timer, the timer and 4 ms of the USB host's polling and the kernel's
// hand-over (behind a 1 ms timer an XOFF arrives 3 to 5 ms late); a UART on the board, 8 ms
// (its receive FIFO hands a lone byte on after 4 character times, 4 ms at 9600 bit/s, and the
// kernel's hand-over). None for anything else (another adapter, a pseudo-terminal).
std::optional<std::chrono::milliseconds> knownReadLatency(const SystemFolders& roots,
                                                          const std::string& kernelName);

}  // namespace vorlix
