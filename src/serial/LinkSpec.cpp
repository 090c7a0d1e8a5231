#include "serial/LinkSpec.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "core/Failure.h"

namespace vorlix {

namespace {

constexpr std::size_t kLongestSpec = 255;
constexpr long kLargestOptionNumber = 65535;
constexpr std::array<long, 14> kSpeeds = {75,   110,  150,  300,   600,   1200,  1800,
                                          2400, 4800, 9600, 19200, 38400, 57600, 115200};

[[noreturn]] void badSpec() {
  throw Failure(ErrorNumber::BadFileName);
}

// Only a to z are raised: the text is read as plain ASCII.
Text capitalsAndCut(const Text& spec) {
  Text text = spec.substr(0, std::min(spec.size(), kLongestSpec));
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

int portDigit(const Text& text) {
  if (text.size() < 5 || text.compare(0, 3, "COM") != 0 || text[4] != ':') badSpec();
  if (text[3] < '1' || text[3] > '4') badSpec();
  return text[3] - '0';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isLetter(char c) {
  return c >= 'A' && c <= 'Z';
}

// Walks the text after the device name, one field or option at a time.
class SpecCursor {
 public:
  explicit SpecCursor(const Text& text) : text_(text), position_(5) {}

  void skipBlanks() {
    while (position_ < text_.size() &&
           (text_[position_] == ' ' || text_[position_] == '\t' || text_[position_] == '\n')) {
      ++position_;
    }
  }
  bool atEnd() const { return position_ >= text_.size(); }
  char peek() const { return atEnd() ? '\0' : text_[position_]; }
  char take() {
    if (atEnd()) badSpec();
    return text_[position_++];
  }

  // A field's own text is done: blanks, then a comma (consumed) or the end of the text.
  // Returns whether a comma followed.
  bool endOfItem() {
    skipBlanks();
    if (atEnd()) return false;
    if (take() != ',') badSpec();
    return true;
  }
  void expectComma() {
    if (!endOfItem()) badSpec();
  }

  // Digits with leading zeros; saturates well above every accepted speed.
  long speed() {
    skipBlanks();
    if (!isDigit(peek())) badSpec();
    long value = 0;
    while (isDigit(peek())) value = std::min(value * 10 + (take() - '0'), 10'000'000L);
    return value;
  }

  // An option's number: once it passes the largest value it stays there, and no digit may
  // follow the one that passed it.
  std::uint16_t optionNumber() {
    long value = 0;
    while (isDigit(peek())) {
      value = value * 10 + (take() - '0');
      if (value > kLargestOptionNumber) {
        if (isDigit(peek())) badSpec();
        value = kLargestOptionNumber;
        break;
      }
    }
    return static_cast<std::uint16_t>(value);
  }

 private:
  const Text& text_;
  std::size_t position_;
};

Parity parityFor(char letter) {
  switch (letter) {
    case 'N':
      return Parity::None;
    case 'E':
      return Parity::Even;
    case 'O':
      return Parity::Odd;
    case 'M':
      return Parity::Mark;
    case 'S':
      return Parity::Space;
    default:
      badSpec();
  }
}

void setLine(LinkSettings& settings, std::uint8_t line, std::uint16_t& timeout,
             std::uint16_t value) {
  timeout = value;
  if (value == 0) {
    settings.requiredLines = static_cast<std::uint8_t>(settings.requiredLines & ~line);
  } else {
    settings.requiredLines = static_cast<std::uint8_t>(settings.requiredLines | line);
  }
}

void readOption(SpecCursor& cursor, LinkSettings& settings) {
  cursor.skipBlanks();
  const char first = cursor.atEnd() ? '\0' : cursor.take();
  const char second = cursor.atEnd() ? '\0' : cursor.take();
  if (!isLetter(first) || !isLetter(second)) badSpec();
  const Text name{first, second};
  if (name == "RS") {
    settings.rtsRaised = false;
    setLine(settings, lines::kCts, settings.ctsTimeoutMs, 0);
  } else if (name == "CS") {
    setLine(settings, lines::kCts, settings.ctsTimeoutMs, cursor.optionNumber());
  } else if (name == "DS") {
    setLine(settings, lines::kDsr, settings.dsrTimeoutMs, cursor.optionNumber());
  } else if (name == "CD") {
    setLine(settings, lines::kDcd, settings.dcdTimeoutMs, cursor.optionNumber());
  } else if (name == "LF") {
    settings.lineFeed = true;
  } else if (name == "PE") {
    settings.parityErrors = true;
  } else if (name == "DT") {
    settings.keepDtr = true;
  } else {
    badSpec();
  }
}

LinkSettings startingState(int port) {
  LinkSettings settings;
  settings.portNumber = port;
  settings.rtsRaised = true;
  settings.requiredLines = lines::kCts | lines::kDsr;
  settings.ctsTimeoutMs = 1000;
  settings.dsrTimeoutMs = 1000;
  settings.dcdTimeoutMs = 0;
  return settings;
}

}  // namespace

int linkPortNumber(const Text& spec) {
  return portDigit(capitalsAndCut(spec));
}

LinkSettings readLinkSpec(const Text& spec) {
  const Text text = capitalsAndCut(spec);
  LinkSettings settings = startingState(portDigit(text));
  SpecCursor cursor(text);

  settings.speed = cursor.speed();
  if (std::find(kSpeeds.begin(), kSpeeds.end(), settings.speed) == kSpeeds.end()) badSpec();
  cursor.expectComma();

  cursor.skipBlanks();
  settings.parity = parityFor(cursor.take());
  cursor.expectComma();

  cursor.skipBlanks();
  const char data = cursor.take();
  if (data < '5' || data > '8') badSpec();
  settings.dataBits = data - '0';
  settings.receiveMask = static_cast<std::uint8_t>(0xFF >> (8 - settings.dataBits));
  cursor.expectComma();

  cursor.skipBlanks();
  const char stop = cursor.take();
  if (stop != '1' && stop != '2') badSpec();
  settings.stopBits = stop - '0';

  while (cursor.endOfItem()) readOption(cursor, settings);

  settings.handshakeTimeoutMs =
      std::max({settings.ctsTimeoutMs, settings.dsrTimeoutMs, settings.dcdTimeoutMs});
  return settings;
}

}  // namespace vorlix
