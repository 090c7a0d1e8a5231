#pragma once
// What both front ends agree with the laptop on: the link specification that opens the PC's
// side of the line at 9600 or 19200 bit/s, the parameter text the laptop is told to type, the
// receive's block, and which hold may mean a laptop that was not listening. The full screen and
// the commands share them, so that a transfer behaves the same from either.
#include <cstdint>

#include "core/Text.h"

namespace vorlix {

// The receive pauses the laptop with XOFF and XON around each write of this many bytes.
inline constexpr int kBlockSize = 1024;
// The link's record length, as the program opens it.
inline constexpr int kLinkRecordLength = 1024;

// A laptop whose COM: opened after the first bytes came lost them, and if they took its buffer
// past its XOFF level it never sends XON: a hold that began this early, and has lasted far
// longer than a busy laptop holds the line (FlowSender::kVeryLongHold), may be that.
inline constexpr std::int64_t kEarlyHoldBytes = 64;

inline Text speedText(bool fast) {
  return fast ? "19200" : "9600";
}

// "COM:98N1E" at 19200 bit/s, "COM:88N1E" at 9600: the Model 100's answer to its prompt; a
// Tandy 200 takes "NN" behind it.
inline Text laptopParameters(bool fast) {
  return Text("COM:") + (fast ? "9" : "8") + "8N1E";
}

// "com1:9600,n,8,1,ds,rs,cs,cd": 8N1, no modem line waited for.
inline Text linkSpecification(int portNumber, bool fast) {
  return "com" + Text(1, static_cast<char>('0' + portNumber)) + ":" + speedText(fast) +
         ",n,8,1,ds,rs,cs,cd";
}

}  // namespace vorlix
