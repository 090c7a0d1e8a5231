// Fuzzes the link-specification reader. The input is read twice: as a specification text of
// its own, which must give sound settings or Failure 64 and nothing else, whatever the case of
// its letters and whatever stands after its 255th character; and as the choices for a
// well-formed specification (port, speed with leading zeros, frame, blanks, options in mixed
// case), whose settings must be exactly those the options give when applied left to right.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "core/Failure.h"
#include "serial/LinkSpec.h"

namespace {

using vorlix::LinkSettings;
using vorlix::Parity;
using vorlix::Text;
using vorlix::fuzz::FuzzInput;
using vorlix::fuzz::require;
namespace lines = vorlix::lines;

constexpr std::array<long, 14> kSpeeds = {75,   110,  150,  300,   600,   1200,  1800,
                                          2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr std::size_t kLongestSpec = 255;
constexpr std::uint8_t kAllLines = lines::kCts | lines::kDsr | lines::kDcd;
constexpr char kBlanks[] = {' ', '\t', '\n'};
constexpr const char* kOptionNames[] = {"RS", "CS", "DS", "CD", "LF", "PE", "DT"};
constexpr const char* kParityLetters = "NEOMS";

std::optional<LinkSettings> readOrRefuse(const Text& text) {
  try {
    return vorlix::readLinkSpec(text);
  } catch (const vorlix::Failure& failure) {
    require(failure.number() == 64, "a refused link specification is Failure 64");
    return std::nullopt;
  }
}

bool lineRequired(const LinkSettings& s, std::uint8_t line) {
  return (s.requiredLines & line) != 0;
}

void checkSound(const LinkSettings& s, const Text& text) {
  require(s.portNumber >= 1 && s.portNumber <= 4, "port 1 to 4");
  require(vorlix::linkPortNumber(text) == s.portNumber, "the port is the one of the device name");
  require(std::find(kSpeeds.begin(), kSpeeds.end(), s.speed) != kSpeeds.end(),
          "speed is one of the 14 rates");
  require(s.dataBits >= 5 && s.dataBits <= 8, "data bits 5 to 8");
  require(s.receiveMask == (1u << s.dataBits) - 1u, "receive mask matches the data bits");
  require(s.stopBits == 1 || s.stopBits == 2, "stop bits 1 or 2");
  require(s.parity >= Parity::None && s.parity <= Parity::Space, "a known parity");
  require((s.requiredLines & ~kAllLines) == 0, "only CTS, DSR and DCD can be required");
  require(lineRequired(s, lines::kCts) == (s.ctsTimeoutMs != 0), "CTS required iff it waits");
  require(lineRequired(s, lines::kDsr) == (s.dsrTimeoutMs != 0), "DSR required iff it waits");
  require(lineRequired(s, lines::kDcd) == (s.dcdTimeoutMs != 0), "DCD required iff it waits");
  require(s.handshakeTimeoutMs == std::max({s.ctsTimeoutMs, s.dsrTimeoutMs, s.dcdTimeoutMs}),
          "handshake time-out is the largest of the three");
}

Text swappedCase(Text text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') {
      c = static_cast<char>(c - 'a' + 'A');
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return text;
}

void checkAnyText(const Text& text) {
  const std::optional<LinkSettings> settings = readOrRefuse(text);
  if (settings) checkSound(*settings, text);
  require(readOrRefuse(swappedCase(text)) == settings, "letters read the same in either case");
  if (text.size() > kLongestSpec) {
    require(readOrRefuse(text.substr(0, kLongestSpec)) == settings,
            "nothing after the 255th character counts");
  }
}

// --- a well-formed specification and the settings it must give ---

class SpecWriter {
 public:
  explicit SpecWriter(FuzzInput& in) : in_(in) {}

  void letters(const char* upper) {
    for (const char* p = upper; *p != '\0'; ++p) {
      const bool lower = (in_.byte() & 1) != 0 && *p >= 'A' && *p <= 'Z';
      text_ += lower ? static_cast<char>(*p - 'A' + 'a') : *p;
    }
  }
  void raw(const Text& part) { text_ += part; }
  // Blanks may stand before any field, before any comma and at the end.
  void blanks() {
    for (int n = in_.inRange(0, 7) - 5; n > 0; --n) text_ += kBlanks[in_.byte() % 3];
  }
  void comma() {
    blanks();
    text_ += ',';
  }
  void number(long value) {
    text_ += Text(static_cast<std::size_t>(std::max(0, in_.inRange(0, 5) - 3)), '0');
    text_ += std::to_string(value);
  }
  const Text& text() const { return text_; }

 private:
  FuzzInput& in_;
  Text text_;
};

void setLine(LinkSettings& s, std::uint8_t line, std::uint16_t& timeout, long value) {
  timeout = static_cast<std::uint16_t>(std::min(value, 65535L));
  if (timeout == 0) {
    s.requiredLines = static_cast<std::uint8_t>(s.requiredLines & ~line);
  } else {
    s.requiredLines = static_cast<std::uint8_t>(s.requiredLines | line);
  }
}

void writeOption(FuzzInput& in, SpecWriter& spec, LinkSettings& expected) {
  const int which = in.inRange(0, 6);
  spec.comma();
  spec.blanks();
  spec.letters(kOptionNames[which]);
  long value = 0;
  if (which >= 1 && which <= 3 && (in.byte() & 3) != 0) {
    // Up to 99999: a number that passes 65535 with its last digit counts as 65535.
    value = in.inRange(0, 99999);
    spec.number(value);
  }
  switch (which) {
    case 0:
      expected.rtsRaised = false;
      setLine(expected, lines::kCts, expected.ctsTimeoutMs, 0);
      break;
    case 1:
      setLine(expected, lines::kCts, expected.ctsTimeoutMs, value);
      break;
    case 2:
      setLine(expected, lines::kDsr, expected.dsrTimeoutMs, value);
      break;
    case 3:
      setLine(expected, lines::kDcd, expected.dcdTimeoutMs, value);
      break;
    case 4:
      expected.lineFeed = true;
      break;
    case 5:
      expected.parityErrors = true;
      break;
    default:
      expected.keepDtr = true;
      break;
  }
}

void checkWellFormed(FuzzInput& in) {
  SpecWriter spec(in);
  LinkSettings expected;
  expected.portNumber = in.inRange(1, 4);
  spec.letters("COM");
  spec.raw(std::to_string(expected.portNumber) + ":");

  spec.blanks();
  expected.speed = kSpeeds[static_cast<std::size_t>(in.inRange(0, 13))];
  spec.number(expected.speed);
  spec.comma();
  spec.blanks();
  const int parity = in.inRange(0, 4);
  expected.parity = static_cast<Parity>(parity);
  spec.letters(Text(1, kParityLetters[parity]).c_str());
  spec.comma();
  spec.blanks();
  expected.dataBits = in.inRange(5, 8);
  expected.receiveMask = static_cast<std::uint8_t>((1u << expected.dataBits) - 1u);
  spec.raw(std::to_string(expected.dataBits));
  spec.comma();
  spec.blanks();
  expected.stopBits = in.inRange(1, 2);
  spec.raw(std::to_string(expected.stopBits));

  expected.requiredLines = lines::kCts | lines::kDsr;
  for (int options = in.inRange(0, 8); options > 0; --options) writeOption(in, spec, expected);
  spec.blanks();
  expected.handshakeTimeoutMs =
      std::max({expected.ctsTimeoutMs, expected.dsrTimeoutMs, expected.dcdTimeoutMs});

  if (spec.text().size() > kLongestSpec) return;  // the cut would make it another text
  const std::optional<LinkSettings> got = readOrRefuse(spec.text());
  require(got.has_value(), "a well-formed specification is accepted");
  require(*got == expected, "a well-formed specification gives its settings");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  checkAnyText(Text(reinterpret_cast<const char*>(data), size));
  FuzzInput in(data, size);
  checkWellFormed(in);
  return 0;
}
