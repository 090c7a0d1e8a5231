#pragma once
// The error numbers shown in "Error N at pgm-ctr: L". Each is the number the PC's BASIC run-time
// gave the same condition, so a user's notes from the old days still apply. Published numbers
// never change. README.md lists them all for users, with what each means on Linux.

namespace vorlix {

enum class ErrorNumber : int {
  IllegalFunctionCall = 5,  // a screen position off the screen, a negative count
  Overflow = 6,             // a file too long for the send's 32-bit count
  OutOfMemory = 7,
  StringTooLong = 15,  // a read of more than 32750 bytes
  DeviceTimeout = 24,  // a modem line the link waits for did not come
  InternalError = 51,
  BadFileNumber = 52,  // a channel that is not open
  FileNotFound = 53,
  BadFileMode = 54,
  FileAlreadyOpen = 55,  // a port held by another program, or a channel already open
  DeviceIoError = 57,    // line errors, a vanished device, a disk I/O error
  DiskFull = 61,
  BadFileName = 64,
  TooManyFiles = 67,
  DeviceUnavailable = 68,  // no such port, or no serial port at all; a drive letter
  CommBufferOverflow = 69,
  PermissionDenied = 70,     // a read-only file system, a busy or locked file
  PathFileAccessError = 75,  // access denied
  PathNotFound = 76,
};

inline int errorValue(ErrorNumber number) {
  return static_cast<int>(number);
}

}  // namespace vorlix
