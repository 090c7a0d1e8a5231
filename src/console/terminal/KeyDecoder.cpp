/*
 * Bytes pass through a state machine: in Ground a plain byte becomes a key at once, while an Esc
 * or a UTF-8 lead byte opens a sequence that buffer_ collects from its first byte on. A closing
 * byte leads to a table lookup of the whole sequence, then of its form without modifiers. A
 * sequence that breaks off or times out is replayed as ordinary keys. state_ and buffer_ change
 * together, so buffer_ is empty exactly in Ground. Callbacks run inside add or timeout.
 */
#include "console/terminal/KeyDecoder.h"

#include <algorithm>
#include <vector>

#include "core/Cp437.h"

namespace vorlix {

namespace {

constexpr std::uint8_t kEsc = 27;
constexpr std::size_t kLongestSequence = 40;

// '[' lies in this range too, so sequenceByte must test for a second '[' before it asks this.
bool isFinal(std::uint8_t byte) {
  return byte >= 0x40 && byte <= 0x7E;
}
bool isParameterOrIntermediate(std::uint8_t byte) {
  return byte >= 0x20 && byte <= 0x3F;
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The numbers of a parameter string such as "1;5"; an empty field counts as 1.
std::vector<int> parameters(std::string_view text) {
  std::vector<int> values;
  if (text.empty()) return values;
  int value = 0;
  bool any = false;
  for (char c : text) {
    if (c == ';') {
      values.push_back(any ? value : 1);
      value = 0;
      any = false;
    } else if (isDigit(c)) {
      // The cap keeps a long run of digits from overflowing int.
      value = std::min(value * 10 + (c - '0'), 9999);
      any = true;
    } else {
      return {};  // sub-parameters and the like: not a key we know
    }
  }
  // The last field has no ';' behind it: ";5" gives 1 and 5, "5;" gives 5 and 1.
  values.push_back(any ? value : 1);
  return values;
}

Modifiers combined(Modifiers a, Modifiers b) {
  return Modifiers{a.shift || b.shift, a.alt || b.alt, a.control || b.control};
}

}  // namespace

KeyDecoder::KeyDecoder(KeyTable table, Callbacks callbacks)
    : table_(std::move(table)), callbacks_(std::move(callbacks)) {}

void KeyDecoder::add(std::uint8_t byte) {
  switch (state_) {
    case State::Ground:
      ground(byte);
      break;
    case State::Escape:
      escape(byte);
      break;
    case State::Csi:
    case State::LinuxFunction:
    case State::Ss3:
      sequenceByte(byte);
      break;
    case State::Utf8:
      utf8Byte(byte);
      break;
  }
}

void KeyDecoder::timeout(int elapsedMs) {
  if (state_ != State::Ground && elapsedMs >= kEscapeWaitMs) giveUp();
}

int KeyDecoder::waitLeftMs(int elapsedMs) const {
  if (state_ == State::Ground) return -1;
  // A late caller gets 0, since -1 would mean that nothing is pending.
  return std::max(0, kEscapeWaitMs - elapsedMs);
}

void KeyDecoder::ground(std::uint8_t byte) {
  if (byte == kEsc) {
    state_ = State::Escape;
    buffer_.assign(1, static_cast<char>(kEsc));
  } else if (byte == 127 || byte == keys::kBackspace) {
    emit(Key{keys::kBackspace, 0});
  } else if (byte == 0) {
    emit(Key{0, 3});  // Ctrl-@ on the PC
  } else if (byte < 0x80) {
    emit(Key{byte, 0});
  } else {
    // C0, C1, F5 and above, and stray continuation bytes cannot start a valid character; each
    // gives one key with character 0.
    if (byte >= 0xC2 && byte <= 0xDF) {
      utf8Length_ = 2;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      utf8Length_ = 3;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      utf8Length_ = 4;
    } else {
      emit(Key{0, 0});
      return;
    }
    state_ = State::Utf8;
    buffer_.assign(1, static_cast<char>(byte));
  }
}

void KeyDecoder::escape(std::uint8_t byte) {
  if (byte == '[') {
    state_ = State::Csi;
    buffer_ += '[';
  } else if (byte == 'O') {
    state_ = State::Ss3;
    buffer_ += 'O';
  } else if (byte == kEsc) {
    emit(Key{keys::kEscape, 0});  // the second Esc starts anew
  } else if (byte >= 0x20 && byte <= 0x7E) {
    reset();
    emitAlt(byte);
  } else {
    // The reset must come before ground, which may open a UTF-8 sequence that a later reset would
    // wipe out.
    reset();
    emit(Key{keys::kEscape, 0});
    ground(byte);
  }
}

void KeyDecoder::sequenceByte(std::uint8_t byte) {
  if (state_ == State::Csi && buffer_.size() == 2 && byte == '[') {
    state_ = State::LinuxFunction;
    buffer_ += '[';
    return;
  }
  bool final = isFinal(byte);
  // rxvt ends its Shift-modified keys with '$'.
  if (state_ == State::Csi && byte == '$' && isDigit(buffer_.back())) final = true;
  if (final) {
    buffer_ += static_cast<char>(byte);
    dispatch();
    return;
  }
  // The held bytes leave as keys first, which puts the decoder back in Ground; the odd byte is
  // then read afresh and may itself be an Esc.
  if (state_ == State::LinuxFunction || !isParameterOrIntermediate(byte)) {
    giveUp();
    add(byte);
    return;
  }
  buffer_ += static_cast<char>(byte);
  if (buffer_.size() > kLongestSequence) reset();  // garbage, not a key
}

void KeyDecoder::dispatch() {
  State state = state_;
  if (state == State::Csi) {
    dispatchCsi();
  } else if (auto exact = table_.find(buffer_)) {
    emit(pcKey(*exact));
  } else if (state == State::Ss3 && buffer_.size() > 3) {
    // ESC O 5 P: an old form of the modified function keys.
    std::vector<int> values = parameters(std::string_view(buffer_).substr(2, buffer_.size() - 3));
    std::string base = std::string("\x1bO") + buffer_.back();
    if (!values.empty()) {
      if (auto meaning = table_.find(base)) {
        meaning->modifiers = combined(meaning->modifiers, Modifiers::fromParameter(values.back()));
        emit(pcKey(*meaning));
      }
    }
  }
  // Callbacks called from dispatch run before this reset, so pending() is still true inside them.
  reset();
}

void KeyDecoder::dispatchCsi() {
  std::string_view body = std::string_view(buffer_).substr(2, buffer_.size() - 3);
  char final = buffer_.back();
  if (!body.empty() && body.front() == '?') {
    if (final == 'c' && replyExpected_) {
      // Cleared before the call, so the callback can set a new expectation that lasts.
      replyExpected_ = false;
      if (callbacks_.deviceAttributes) callbacks_.deviceAttributes();
    }
    return;
  }
  std::vector<int> values = parameters(body);
  // A modified function key can have the same form as a cursor report, so only the expectation
  // tells them apart. It stays set afterwards.
  if (final == 'R' && values.size() == 2 && replyExpected_) {
    if (callbacks_.cursorReport) callbacks_.cursorReport(Position{values[0], values[1]});
    return;
  }
  if (auto exact = table_.find(buffer_)) {
    emit(pcKey(*exact));
    return;
  }
  // An empty list from a non-empty body means a field that is not a number.
  if (!body.empty() && values.empty()) return;
  Modifiers modifiers;
  if (values.size() >= 2) modifiers = Modifiers::fromParameter(values[1]);
  // rxvt: ESC [ 2 $ is Shift-Insert, ^ adds Ctrl, @ Ctrl and Shift.
  if (!values.empty() && (final == '$' || final == '^' || final == '@')) {
    modifiers = combined(modifiers, Modifiers{final != '^', false, final != '$'});
    final = '~';
  }
  int first = values.empty() ? 1 : values[0];
  std::string base = "\x1b[";
  // ESC [ 1 ; 5 A is looked up as ESC [ A with the modifiers of 5, but ESC [ 3 ; 5 ~ as ESC [ 3 ~,
  // because before '~' the number names the key.
  if (final == '~' || first != 1) base += std::to_string(first);
  base += final;
  if (auto meaning = table_.find(base)) {
    meaning->modifiers = combined(meaning->modifiers, modifiers);
    emit(pcKey(*meaning));
  }
}

void KeyDecoder::giveUp() {
  std::string pending = buffer_;
  State state = state_;
  reset();
  if (state == State::Utf8) {
    emit(Key{0, 0});
    return;
  }
  if (pending.size() == 1) {
    emit(Key{keys::kEscape, 0});
    return;
  }
  // ESC [ 5 cut short gives Alt-[ and then '5'.
  emitAlt(static_cast<std::uint8_t>(pending[1]));
  for (std::size_t i = 2; i < pending.size(); ++i) ground(static_cast<std::uint8_t>(pending[i]));
}

void KeyDecoder::emitAlt(std::uint8_t character) {
  if (auto key = altKey(character)) {
    emit(*key);
  } else {
    emit(Key{keys::kEscape, 0});
    ground(character);
  }
}

void KeyDecoder::utf8Byte(std::uint8_t byte) {
  if ((byte & 0xC0) != 0x80) {
    reset();
    emit(Key{0, 0});
    add(byte);
    return;
  }
  buffer_ += static_cast<char>(byte);
  if (buffer_.size() < utf8Length_) return;
  std::uint8_t character = 0;
  // C3 A9 decodes to U+00E9, which is byte 82 hex in the code page.
  if (auto decoded = cp437::decodeUtf8(buffer_)) {
    character = cp437::byteFor(decoded->codePoint).value_or(0);
  }
  reset();
  emit(Key{character, 0});
}

void KeyDecoder::emit(Key key) {
  if (callbacks_.key) callbacks_.key(key);
}

// replyExpected_ is left alone, since an expectation outlasts the keys typed before the reply.
void KeyDecoder::reset() {
  state_ = State::Ground;
  buffer_.clear();
}

}  // namespace vorlix
