#include "commands/ErrorMeaning.h"

#include <iterator>

#include "core/ErrorNumber.h"

namespace vorlix {

namespace {

struct Meaning {
  ErrorNumber number;
  const char* words;
};

constexpr Meaning kMeanings[] = {
    {ErrorNumber::IllegalFunctionCall, "illegal function call, a fault in vorlix"},
    {ErrorNumber::Overflow, "file too long: 2 GiB or more"},
    {ErrorNumber::OutOfMemory, "out of memory"},
    {ErrorNumber::StringTooLong, "read too long, a fault in vorlix"},
    {ErrorNumber::DeviceTimeout, "device timeout: a modem line did not come"},
    {ErrorNumber::InternalError, "internal error, a fault in vorlix"},
    {ErrorNumber::BadFileNumber, "bad file number, a fault in vorlix"},
    {ErrorNumber::FileNotFound, "file not found"},
    {ErrorNumber::BadFileMode, "bad file mode"},
    {ErrorNumber::FileAlreadyOpen, "held by another program, or already open"},
    {ErrorNumber::DeviceIoError, "input/output error"},
    {ErrorNumber::DiskFull, "disk full"},
    {ErrorNumber::BadFileName, "bad file name"},
    {ErrorNumber::TooManyFiles, "too many open files"},
    {ErrorNumber::DeviceUnavailable, "no such serial port"},
    {ErrorNumber::CommBufferOverflow, "receive buffer overflow"},
    {ErrorNumber::PermissionDenied, "permission denied: read-only, locked or busy"},
    {ErrorNumber::PathFileAccessError, "access denied"},
    {ErrorNumber::PathNotFound, "path not found"},
};

}  // namespace

std::string errorMeaning(int number) {
  for (const Meaning& meaning : kMeanings) {
    if (errorValue(meaning.number) == number) return meaning.words;
  }
  return "unknown error";
}

std::string failureLine(int number, const std::string& subject) {
  return "vorlix: error " + std::to_string(number) + ": " + errorMeaning(number) + " (" + subject +
         ")\n";
}

}  // namespace vorlix
