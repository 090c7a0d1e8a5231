#include "laptopfiles/Detokeniser.h"

#include <cstdio>

#include "core/ControlBytes.h"
#include "laptopfiles/BasicKeywords.h"

namespace vorlix {

namespace {

constexpr std::size_t kLinkSize = 2;
constexpr std::size_t kHeaderSize = 4;  // the link and the line number
constexpr unsigned kAddressSpan = 0x10000;

unsigned wordAt(const Text& image, std::size_t at) {
  return byteAt(image, at) | (static_cast<unsigned>(byteAt(image, at + 1)) << 8);
}

// One line's stored bytes as LIST shows them.
class LineLister {
 public:
  explicit LineLister(const Text& body) : body_(body) {}

  Text list() {
    while (at_ < body_.size()) step();
    return out_;
  }

 private:
  unsigned char peek(std::size_t ahead) const {
    return at_ + ahead < body_.size() ? byteAt(body_, at_ + ahead) : 0;
  }

  // The rest of the line as it stands: a comment's text.
  void keepRest() {
    out_ += body_.substr(at_);
    at_ = body_.size();
  }

  void step() {
    const unsigned char byte = peek(0);
    if (inString_ || byte == '"') {
      if (byte == '"') inString_ = !inString_;
      out_ += static_cast<char>(byte);
      ++at_;
      return;
    }
    if (inData_ && byte != ':') {
      out_ += static_cast<char>(byte);
      ++at_;
      return;
    }
    inData_ = false;
    if (byte == ':' && peek(1) == kElseToken) {
      ++at_;  // BASIC puts a ":" before every ELSE it stores; LIST leaves that ":" out
      return;
    }
    if (byte == ':' && peek(1) == kRemToken && peek(2) == kApostropheToken) {
      out_ += '\'';  // a "'" comment is stored as ":", REM and "'"
      at_ += 3;
      keepRest();
      return;
    }
    ++at_;
    if (byte < kFirstToken) {
      out_ += static_cast<char>(byte);
      return;
    }
    out_ += basicKeyword(byte);
    if (byte == kRemToken || byte == kApostropheToken) keepRest();
    if (byte == kDataToken) inData_ = true;
  }

  const Text& body_;
  std::size_t at_ = 0;
  Text out_;
  bool inString_ = false;
  bool inData_ = false;
};

// Bytes that may stand after a program's end: a disk's padding, or an end-of-file mark.
bool onlyPadding(const Text& image, std::size_t from) {
  for (std::size_t i = from; i < image.size(); ++i) {
    const unsigned char byte = byteAt(image, i);
    if (byte != 0 && byte != static_cast<unsigned char>(kEndOfFile)) return false;
  }
  return true;
}

Detokenised brokenAt(std::size_t offset, std::string problem) {
  Detokenised result;
  result.broken = ProgramBreak{offset, std::move(problem)};
  return result;
}

}  // namespace

Detokenised detokenise(const Text& image) {
  Detokenised result;
  std::size_t at = 0;
  std::optional<unsigned> linkBase;  // what every link less the offset of its line's end gives
  std::optional<unsigned> lastNumber;
  while (at < image.size()) {
    if (image.size() - at < kLinkSize) {
      return brokenAt(at, "the file ends inside a line's link");
    }
    const unsigned link = wordAt(image, at);
    if (link == 0) {
      if (!onlyPadding(image, at + kLinkSize)) {
        return brokenAt(at + kLinkSize, "bytes follow the program's end");
      }
      break;
    }
    if (image.size() - at < kHeaderSize) {
      return brokenAt(at, "the file ends inside a line's number");
    }
    const std::size_t end = image.find('\0', at + kHeaderSize);
    if (end == Text::npos) return brokenAt(at, "the line runs past the end of the file");
    const std::size_t next = end + 1;
    const unsigned base = (link + kAddressSpan - next % kAddressSpan) % kAddressSpan;
    if (linkBase && base != *linkBase) {
      return brokenAt(at, "the line's link does not lead to the line after it");
    }
    linkBase = base;
    const unsigned number = wordAt(image, at + kLinkSize);
    if (lastNumber && number <= *lastNumber) {
      return brokenAt(at + kLinkSize, "line " + std::to_string(number) + " follows line " +
                                          std::to_string(*lastNumber));
    }
    lastNumber = number;
    const Text body = image.substr(at + kHeaderSize, end - at - kHeaderSize);
    result.listing += std::to_string(number) + " " + LineLister(body).list() + "\r\n";
    ++result.lineCount;
    at = next;
  }
  return result;
}

std::string describeOffset(std::size_t offset) {
  char hex[24];
  std::snprintf(hex, sizeof hex, "%zX", offset);
  return "at offset " + std::to_string(offset) + " (0x" + hex + ")";
}

std::string describeBreak(const ProgramBreak& programBreak) {
  return describeOffset(programBreak.offset) + ": " + programBreak.problem;
}

}  // namespace vorlix
