#pragma once
// What `vorlix send` and `vorlix receive` were asked to do, as read from their arguments.
#include <chrono>
#include <optional>
#include <string>

#include "laptopfiles/LaptopModel.h"

namespace vorlix {

enum class CommandKind { Send, Receive };

// Whether a send ends with the byte 26: when the file does not end with one already, or
// always, or never.
enum class EndOfFileChoice { Unless26, Always, Never };

// The name that stands for standard input (send) or standard output (receive).
inline constexpr const char* kStandardStream = "-";

struct TransferOptions {
  CommandKind kind = CommandKind::Send;
  int portNumber = 1;      // COM1 to COM4
  std::string devicePath;  // not empty: the port's device, named on the command line
  bool fast = false;       // 19200 bit/s, else 9600
  EndOfFileChoice endOfFile = EndOfFileChoice::Unless26;
  bool append = false;
  // Send: the file's bytes as they are, even a tokenised BASIC program's (else sent as its
  // listing).
  bool raw = false;
  // Receive: end once the line has been quiet this long after a byte, with or without a 26.
  std::optional<std::chrono::milliseconds> untilQuiet;
  bool quiet = false;
  std::string tracePath;  // send: every XOFF, XON and change of pace into this file
  // Send: how late the line passes the laptop's XOFF on (none: the slowest adapter's).
  std::optional<std::chrono::milliseconds> xoffLatency;
  std::string file;  // a path, or kStandardStream
  // A machine-code program (.CO) through a BASIC loader or dumper the laptop LOADs first; a
  // receive names the laptop's file.
  bool machineCode = false;
  std::string laptopName;
  LaptopModel model = LaptopModel::Model100;

  bool standardStream() const { return file == kStandardStream; }
  bool operator==(const TransferOptions&) const = default;
};

}  // namespace vorlix
