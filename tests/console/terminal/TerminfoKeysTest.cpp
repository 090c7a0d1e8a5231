#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "console/terminal/AnsweringTerminal.h"
#include "console/terminal/KeyDecoder.h"
#include "console/terminal/TerminfoKeys.h"

namespace vorlix {
namespace {

class WithTerm {
 public:
  explicit WithTerm(const char* term) {
    const char* old = std::getenv("TERM");
    if (old) old_ = old;
    had_ = old != nullptr;
    setenv("TERM", term, 1);
  }
  ~WithTerm() {
    if (had_) {
      setenv("TERM", old_.c_str(), 1);
    } else {
      unsetenv("TERM");
    }
  }

 private:
  std::string old_;
  bool had_ = false;
};

std::vector<Key> decode(const KeyTable& table, std::string_view bytes) {
  std::vector<Key> keys;
  KeyDecoder decoder(table, KeyDecoder::Callbacks{[&](Key k) { keys.push_back(k); }, {}, {}});
  for (char c : bytes) decoder.add(static_cast<std::uint8_t>(c));
  return keys;
}

TEST(TerminfoKeys, EntrySequencesAreAdded) {
  testsupport::AnsweringTerminal pty(25, 80);
  WithTerm term("cons25");  // its F1 is ESC [ M, which no built-in sequence is
  KeyTable table;
  EXPECT_TRUE(decode(table, "\x1b[M").empty());
  EXPECT_GT(addTerminfoKeys(table, pty.slave()), 0);
  EXPECT_EQ(decode(table, "\x1b[M\x1b[A"), (std::vector<Key>{{0, 59}, {0, 72}}));
}

TEST(TerminfoKeys, UnknownTerminalAddsNothing) {
  testsupport::AnsweringTerminal pty(25, 80);
  WithTerm term("no-such-terminal-here");
  KeyTable table;
  std::size_t before = table.size();
  EXPECT_EQ(addTerminfoKeys(table, pty.slave()), 0);
  EXPECT_EQ(table.size(), before);
}

}  // namespace
}  // namespace vorlix
