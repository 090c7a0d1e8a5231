// Fuzzes the terminal key decoder with bytes and pauses. The input is a byte stream in which
// 0xFF starts a command: FF FF feeds the byte 0xFF, FF FE switches the expectation of a
// terminal reply on or off, FF n (n < 0xFE) lets n milliseconds pass. Every other byte is fed
// as it is. Each key must be a pair a PC keyboard gives, a plain ASCII byte in the ground state
// must give its own key at once (8 and 127 Backspace), there are never more keys than bytes, the
// wait it asks for must agree with whether a sequence is unfinished, and a pause of the escape
// wait leaves nothing unfinished. An Esc alone is Esc after the wait; an Esc with a character
// behind it is that character's Alt key, or Esc and the character when it has none.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "console/terminal/KeyDecoder.h"

namespace {

using vorlix::Key;
using vorlix::KeyDecoder;
using vorlix::KeyName;
using vorlix::Modifiers;
using vorlix::fuzz::FuzzInput;
using vorlix::fuzz::require;

constexpr std::uint8_t kCommand = 0xFF;
constexpr std::uint8_t kToggleReply = 0xFE;
constexpr std::uint8_t kCtrlAtScan = 3;
constexpr std::uint8_t kEsc = 27;
constexpr Key kEscKey{vorlix::keys::kEscape, 0};

// The scan codes a key without a character byte may carry: every named key with every
// modifier, every Alt combination, Ctrl-@, and 0 for a character the code page lacks.
std::array<bool, 256> possibleScanCodes() {
  std::array<bool, 256> possible{};
  possible[0] = true;
  possible[kCtrlAtScan] = true;
  for (int name = 0; name < static_cast<int>(KeyName::Character); ++name) {
    for (int bits = 0; bits < 8; ++bits) {
      const Modifiers modifiers{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0};
      possible[vorlix::pcKey(static_cast<KeyName>(name), modifiers).scanCode] = true;
    }
  }
  for (int c = 0; c < 256; ++c) {
    if (auto key = vorlix::altKey(static_cast<std::uint8_t>(c))) possible[key->scanCode] = true;
  }
  return possible;
}

class DecoderRun {
 public:
  DecoderRun() : possible_(possibleScanCodes()), decoder_(vorlix::KeyTable(), callbacks()) {}

  void feed(std::uint8_t byte) {
    const bool ground = !decoder_.pending();
    const bool escapeWasOpen = escapeOpen_;
    const std::size_t before = keys_;
    lastKeys_.clear();
    lastKey_ = Key{};
    decoder_.add(byte);
    ++bytes_;
    require(keys_ <= bytes_, "no more keys than bytes");
    escapeOpen_ = byte == kEsc && (ground || escapeWasOpen);
    if (escapeOpen_) {
      require(decoder_.pending(), "an Esc waits for what follows");
      require(lastKeys_.size() == (escapeWasOpen ? 1u : 0u) &&
                  (!escapeWasOpen || lastKeys_[0] == kEscKey),
              "an Esc after an Esc gives the first one");
    } else if (escapeWasOpen && byte >= 0x20 && byte <= 0x7E && byte != '[' && byte != 'O') {
      checkAltOrEscape(byte);
    }
    const bool plain = byte >= 1 && byte < 0x80 && byte != kEsc && byte != 8 && byte != 127;
    if (ground && plain) {
      require(keys_ == before + 1 && lastKey_ == Key{byte, 0},
              "a plain byte in the ground state is its own key");
    }
    if (ground && (byte == 8 || byte == 127)) {
      require(keys_ == before + 1 && lastKey_ == Key{vorlix::keys::kBackspace, 0},
              "8 and 127 in the ground state are Backspace");
    }
    checkWait();
  }

  void pause(int milliseconds) {
    lastKeys_.clear();
    decoder_.timeout(milliseconds);
    require(keys_ <= bytes_, "no more keys than bytes");
    if (milliseconds >= KeyDecoder::kEscapeWaitMs) {
      require(!decoder_.pending(), "a full escape wait leaves nothing unfinished");
      if (escapeOpen_) {
        require(lastKeys_.size() == 1 && lastKeys_[0] == kEscKey, "a lone Esc is Esc");
      }
      escapeOpen_ = false;
    }
    checkWait();
  }

  void toggleReply() { decoder_.expectReply(!decoder_.replyExpected()); }

 private:
  KeyDecoder::Callbacks callbacks() {
    KeyDecoder::Callbacks c;
    c.key = [this](Key key) { onKey(key); };
    return c;
  }

  // Esc and a character in quick succession: the Alt key, or when the character has none,
  // Esc and the character itself; nothing is lost.
  void checkAltOrEscape(std::uint8_t character) const {
    if (auto alt = vorlix::altKey(character)) {
      require(lastKeys_.size() == 1 && lastKeys_[0] == *alt, "Esc and a letter is Alt");
    } else {
      require(lastKeys_.size() == 2 && lastKeys_[0] == kEscKey && lastKeys_[1] == Key{character, 0},
              "Esc and a character without Alt code is Esc, then the character");
    }
    require(!decoder_.pending(), "Esc and a character leave nothing unfinished");
  }

  void onKey(Key key) {
    ++keys_;
    lastKey_ = key;
    lastKeys_.push_back(key);
    if (key.character != 0) {
      require(key.scanCode == 0, "a character key has no scan code");
    } else {
      require(possible_[key.scanCode], "a key without a character has a PC scan code");
    }
  }

  void checkWait() const {
    constexpr int kWait = KeyDecoder::kEscapeWaitMs;
    for (int elapsed : {0, kWait - 1, kWait, 2 * kWait}) {
      const int left = decoder_.waitLeftMs(elapsed);
      if (decoder_.pending()) {
        require(left >= 0 && left <= std::max(0, kWait - elapsed),
                "an unfinished sequence waits what is left of the escape wait");
      } else {
        require(left == -1, "nothing unfinished, nothing to wait for");
      }
    }
  }

  std::array<bool, 256> possible_;
  KeyDecoder decoder_;
  std::size_t bytes_ = 0;
  std::size_t keys_ = 0;
  Key lastKey_;
  std::vector<Key> lastKeys_;  // the keys of the latest byte or pause
  bool escapeOpen_ = false;    // an Esc that may still turn out to be Alt
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  DecoderRun run;
  FuzzInput in(data, size);
  while (!in.empty()) {
    const std::uint8_t byte = in.byte();
    if (byte != kCommand) {
      run.feed(byte);
      continue;
    }
    const std::uint8_t command = in.byte();
    if (command == kCommand) {
      run.feed(kCommand);
    } else if (command == kToggleReply) {
      run.toggleReply();
    } else {
      run.pause(command);
    }
  }
  run.pause(KeyDecoder::kEscapeWaitMs);
  return 0;
}
