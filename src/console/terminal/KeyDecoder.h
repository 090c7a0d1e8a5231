#pragma once
// Turns the bytes a terminal sends for key presses into PC keys: a push parser that is fed
// bytes as they arrive and told how much time has passed, so that a lone Esc (no more bytes
// within kEscapeWaitMs) is told from the start of a sequence without any clock of its own.
// Keys leave through the key callback in the order typed. UTF-8 characters give their code
// page 437 byte (character 0 when the code page lacks them); 127 and 8 both give Backspace (8).
// While a reply is expected (expectReply), a cursor position report goes to the report
// callback instead of being read as a key; device attributes go to their callback and end the
// expectation. Unknown sequences give no key.
#include <cstdint>
#include <functional>
#include <string>

#include "console/Display.h"
#include "console/Keyboard.h"
#include "console/terminal/KeyTable.h"

namespace vorlix {

class KeyDecoder {
 public:
  static constexpr int kEscapeWaitMs = 50;

  struct Callbacks {
    std::function<void(Key)> key;
    std::function<void(Position)> cursorReport;
    std::function<void()> deviceAttributes;
  };

  KeyDecoder(KeyTable table, Callbacks callbacks);

  void add(std::uint8_t byte);
  // `elapsedMs` is the time since the last byte was added; an unfinished sequence is given up
  // once it reaches kEscapeWaitMs.
  void timeout(int elapsedMs);
  // How long to wait for the rest of an unfinished sequence; -1 when nothing is unfinished.
  int waitLeftMs(int elapsedMs) const;
  bool pending() const { return state_ != State::Ground; }

  void expectReply(bool expected) { replyExpected_ = expected; }
  bool replyExpected() const { return replyExpected_; }

 private:
  enum class State { Ground, Escape, Csi, LinuxFunction, Ss3, Utf8 };

  void ground(std::uint8_t byte);
  void escape(std::uint8_t byte);
  void sequenceByte(std::uint8_t byte);
  void dispatch();
  void dispatchCsi();
  void giveUp();
  void emitAlt(std::uint8_t character);
  void utf8Byte(std::uint8_t byte);
  void emit(Key key);
  void reset();

  KeyTable table_;
  Callbacks callbacks_;
  State state_ = State::Ground;
  std::string buffer_;
  std::size_t utf8Length_ = 0;
  bool replyExpected_ = false;
};

}  // namespace vorlix
