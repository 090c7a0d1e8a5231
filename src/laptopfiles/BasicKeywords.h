#pragma once
// The keyword table of the laptop's BASIC: the text LIST shows for each token byte, 128 to 255.
// It is a Microsoft BASIC of the 8085 laptops; the Tandy 200's ROM holds the same list as the
// Model 100's (and the Tandy 102's), byte for byte, so one table serves every model.
#include <string_view>

namespace vorlix {

inline constexpr unsigned char kFirstToken = 0x80;
inline constexpr unsigned char kDataToken = 0x83;
inline constexpr unsigned char kRemToken = 0x8E;
inline constexpr unsigned char kElseToken = 0x91;
// The "'" that begins a comment; BASIC stores it behind ":" and REM.
inline constexpr unsigned char kApostropheToken = 0xFF;

// The keyword of a token byte; "" for a byte below 128, which stands for itself.
std::string_view basicKeyword(unsigned char byte);

}  // namespace vorlix
