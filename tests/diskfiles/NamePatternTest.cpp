#include <gtest/gtest.h>

#include <ostream>

#include "diskfiles/NamePattern.h"

namespace vorlix {
namespace {

struct PatternCase {
  const char* name;
  const char* pattern;
  bool matches;
};

void PrintTo(const PatternCase& c, std::ostream* out) {
  *out << "'" << c.name << "' against '" << c.pattern << "'";
}

class NamePatternTest : public ::testing::TestWithParam<PatternCase> {};

TEST_P(NamePatternTest, MatchesByThePcRules) {
  const PatternCase& c = GetParam();
  EXPECT_EQ(matchesPattern(c.name, c.pattern), c.matches)
      << "name '" << c.name << "' pattern '" << c.pattern << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Table, NamePatternTest,
    ::testing::Values(
        // "*.*" takes every name, with or without a dot.
        PatternCase{"A.TXT", "*.*", true}, PatternCase{"README", "*.*", true},
        PatternCase{"a.b.c", "*.*", true}, PatternCase{"X.", "*.*", true},
        // "*" alone: the extension must be empty.
        PatternCase{"README", "*", true}, PatternCase{"A.TXT", "*", false},
        // Extension patterns, either case on either side.
        PatternCase{"NOTES.DO", "*.DO", true}, PatternCase{"notes.do", "*.DO", true},
        PatternCase{"NOTES.DO", "*.do", true}, PatternCase{"NOTES.TXT", "*.DO", false},
        PatternCase{"NOTES", "*.DO", false}, PatternCase{"A.TXT", "A.T*", true},
        PatternCase{"A.T", "A.T*", true}, PatternCase{"A", "A.*", true},
        PatternCase{"A.TX", "A.TXT", false},
        // "?" is exactly one character.
        PatternCase{"MEMO1.DO", "MEMO?.DO", true}, PatternCase{"MEMO.DO", "MEMO?.DO", false},
        PatternCase{"MEMO12.DO", "MEMO?.DO", false}, PatternCase{"ABC", "???", true},
        PatternCase{"AB", "???", false}, PatternCase{"ABCD", "???", false},
        PatternCase{"A.B", "A.?", true}, PatternCase{"A", "A.?", false},
        // "*" ends its part: what follows it there is ignored; the other part still counts.
        PatternCase{"ABC.DO", "A*Z.DO", true}, PatternCase{"B.DO", "A*.DO", false},
        PatternCase{"ABC.DO", "*C.TXT", false},
        // The extension is what follows the last dot.
        PatternCase{"a.b.c", "A.B.*", true}, PatternCase{"a.b.c", "*.C", true},
        PatternCase{"a.b.c", "A.*", false}, PatternCase{"a.b.c", "*.B", false},
        // Plain names compare without regard to case, accented letters of the code page too.
        PatternCase{"notes.do", "NOTES.DO", true}, PatternCase{"notes.do", "NOTES.D", false},
        PatternCase{"caf\x82.do", "CAF\x90.DO", true},
        PatternCase{"CAF\x90.DO", "caf\x82.do", true}, PatternCase{"caf\x82.do", "CAFE.DO", false},
        PatternCase{"A", "", false}));

}  // namespace
}  // namespace vorlix
