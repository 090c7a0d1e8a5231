#pragma once
// The bytes the laptop and the PC give a meaning on the line: XON and XOFF pause and resume the
// other side's sending, and 26 ends a file. Everywhere else they are ordinary data.

namespace vorlix {

inline constexpr char kXon = 17;
inline constexpr char kXoff = 19;
inline constexpr char kEndOfFile = 26;

}  // namespace vorlix
