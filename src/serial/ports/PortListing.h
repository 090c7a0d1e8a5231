#pragma once
// The listing of `vorlix --ports`: one line for each of COM1 to COM4, with where its device came
// from, what it is, whether another program holds it, and its path. Everything comes from
// sysfs, /dev, the lock directories and /proc/locks; no device is opened.
//
//   COM1  built-in UART  16550A                                free  /dev/ttyS0
//   COM2  USB adapter    ttyUSB0, ftdi_sio, latency_timer 16 ms  free
//   /dev/serial/by-id/usb-FTDI_...
#include <string>
#include <vector>

#include "serial/ports/PortLocator.h"

namespace vorlix {

// The four lines, columns aligned, without line ends.
std::vector<std::string> portListingLines(const PortLocator& locator);

// The listing as printed: the four lines, each with its line end.
std::string portListing(const PortLocator& locator);

}  // namespace vorlix
