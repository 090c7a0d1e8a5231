#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/terminal/KeyDecoder.h"

namespace vorlix {
namespace {

struct Events {
  std::vector<Key> keys;
  std::vector<Position> reports;
  int attributes = 0;
};

KeyDecoder makeDecoder(Events& events, KeyTable table = KeyTable()) {
  return KeyDecoder(std::move(table),
                    KeyDecoder::Callbacks{[&](Key k) { events.keys.push_back(k); },
                                          [&](Position p) { events.reports.push_back(p); },
                                          [&] { ++events.attributes; }});
}

void feed(KeyDecoder& decoder, std::string_view bytes) {
  for (char c : bytes) decoder.add(static_cast<std::uint8_t>(c));
}

Key ch(int c) {
  return Key{static_cast<std::uint8_t>(c), 0};
}
Key scan(int s) {
  return Key{0, static_cast<std::uint8_t>(s)};
}

struct Case {
  const char* name;
  std::string input;
  std::vector<Key> keys;
};

std::ostream& operator<<(std::ostream& os, const Case& c) {
  return os << c.name;
}

const Case kCases[] = {
    {"Enter", "\r", {ch(13)}},
    {"Tab", "\t", {ch(9)}},
    {"Delete127IsBackspace", "\x7f", {ch(8)}},
    {"CtrlHIsBackspace", "\b", {ch(8)}},
    {"CtrlC", "\x03", {ch(3)}},
    {"CtrlZ", "\x1a", {ch(26)}},
    {"CtrlS_CtrlQ", "\x13\x11", {ch(19), ch(17)}},
    {"Nul", std::string(1, '\0'), {scan(3)}},
    {"Letters", "aZ5 ~", {ch('a'), ch('Z'), ch('5'), ch(' '), ch('~')}},
    {"Arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {scan(72), scan(80), scan(77), scan(75)}},
    {"ArrowsKeypadMode", "\x1bOA\x1bOB\x1bOC\x1bOD", {scan(72), scan(80), scan(77), scan(75)}},
    {"HomeForms", "\x1b[H\x1bOH\x1b[1~\x1b[7~", {scan(71), scan(71), scan(71), scan(71)}},
    {"EndForms", "\x1b[F\x1bOF\x1b[4~\x1b[8~", {scan(79), scan(79), scan(79), scan(79)}},
    {"InsDelPgUpPgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {scan(82), scan(83), scan(73), scan(81)}},
    {"F1toF4Ss3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {scan(59), scan(60), scan(61), scan(62)}},
    {"F1toF4Rxvt", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {scan(59), scan(60), scan(61), scan(62)}},
    {"F1toF5LinuxConsole",
     "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E",
     {scan(59), scan(60), scan(61), scan(62), scan(63)}},
    {"F5toF10",
     "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
     {scan(63), scan(64), scan(65), scan(66), scan(67), scan(68)}},
    {"F11F12", "\x1b[23~\x1b[24~", {scan(133), scan(134)}},
    {"BackTab", "\x1b[Z", {scan(15)}},
    {"CtrlArrows", "\x1b[1;5A\x1b[1;5D\x1b[1;5C", {scan(141), scan(115), scan(116)}},
    {"ShiftArrowIsArrow", "\x1b[1;2A", {scan(72)}},
    {"AltArrow", "\x1b[1;3D", {scan(155)}},
    {"CtrlDelete", "\x1b[3;5~", {scan(147)}},
    {"CtrlHomeEnd", "\x1b[1;5H\x1b[1;5F", {scan(119), scan(117)}},
    {"ShiftF5", "\x1b[15;2~", {scan(88)}},
    {"ModifiedF1", "\x1b[1;2P\x1b[1;5P\x1b[1;3P", {scan(84), scan(94), scan(104)}},
    {"ShiftF3NotAskedIsAKey", "\x1b[1;2R", {scan(86)}},
    {"CtrlF12", "\x1b[24;5~", {scan(138)}},
    {"OldSs3Modifier", "\x1bO2P\x1bO5A", {scan(84), scan(141)}},
    {"RxvtModified",
     "\x1b[a\x1bOd\x1b[2$\x1b[3^\x1b[23$",
     {scan(72), scan(115), scan(82), scan(147), scan(135)}},
    {"Vt220F13toF20", "\x1b[25~\x1b[34~", {scan(86), scan(93)}},
    {"KeypadApplication", "\x1bOM\x1bOq\x1bOj", {ch(13), ch('1'), ch('*')}},
    {"AltLetters", "\x1bx\x1bX\x1bq\x1bm", {scan(45), scan(45), scan(16), scan(50)}},
    {"AltDigitsAndSigns",
     "\x1b\x31\x1b\x30\x1b-\x1b=\x1b/",
     {scan(120), scan(129), scan(130), scan(131), scan(53)}},
    {"AltWithoutPcCode", "\x1b!", {ch(27), ch('!')}},
    {"EscEscThenAlt", "\x1b\x1bx", {ch(27), scan(45)}},
    {"EscThenControl", "\x1b\r", {ch(27), ch(13)}},
    {"Utf8Latin", "\xc3\xa9\xc3\xbc\xc2\xa3", {ch(130), ch(129), ch(156)}},
    {"Utf8ControlGlyph", "\xe2\x98\xba", {ch(1)}},
    {"Utf8BoxDrawing", "\xe2\x94\x80", {ch(196)}},
    {"Utf8NotInCodePage", "\xe2\x82\xac\xe6\x97\xa5\xf0\x9f\x98\x80", {ch(0), ch(0), ch(0)}},
    {"Utf8InvalidLead",
     "\xff"
     "a",
     {ch(0), ch('a')}},
    {"Utf8Truncated", "\xc3x", {ch(0), ch('x')}},
    {"UnknownSequencesGiveNothing", "\x1b[99~\x1b[200~\x1b[I\x1b[?1;2c\x1b[>1;2c", {}},
    {"CursorReportNotAsked", "\x1b[12;40R", {}},
    {"Mixed", "a\x1b[Ab\x1b[3~c", {ch('a'), scan(72), ch('b'), scan(83), ch('c')}},
    {"InterruptedSequence", "\x1b[1\rz", {scan(26), ch('1'), ch(13), ch('z')}},
};

class DecoderTable : public ::testing::TestWithParam<Case> {};

TEST_P(DecoderTable, WholeRead) {
  Events events;
  KeyDecoder decoder = makeDecoder(events);
  feed(decoder, GetParam().input);
  EXPECT_EQ(events.keys, GetParam().keys);
  EXPECT_FALSE(decoder.pending());
  EXPECT_TRUE(events.reports.empty());
}

// A read may end anywhere; pauses shorter than the Esc wait change nothing.
TEST_P(DecoderTable, ByteByByteWithShortPauses) {
  Events events;
  KeyDecoder decoder = makeDecoder(events);
  for (char c : GetParam().input) {
    decoder.add(static_cast<std::uint8_t>(c));
    decoder.timeout(KeyDecoder::kEscapeWaitMs - 1);
  }
  EXPECT_EQ(events.keys, GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(Sequences, DecoderTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& c) {
                           return std::string(c.param.name);
                         });

TEST(KeyDecoder, LoneEscAfterTheWait) {
  Events events;
  KeyDecoder decoder = makeDecoder(events);
  EXPECT_EQ(decoder.waitLeftMs(0), -1);
  decoder.add(27);
  EXPECT_TRUE(decoder.pending());
  EXPECT_EQ(decoder.waitLeftMs(20), KeyDecoder::kEscapeWaitMs - 20);
  decoder.timeout(KeyDecoder::kEscapeWaitMs - 1);
  EXPECT_TRUE(events.keys.empty());
  decoder.timeout(KeyDecoder::kEscapeWaitMs);
  EXPECT_EQ(events.keys, std::vector<Key>{ch(27)});
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(decoder.waitLeftMs(0), -1);
}

TEST(KeyDecoder, EscThenPauseThenLetterIsNotAlt) {
  Events events;
  KeyDecoder decoder = makeDecoder(events);
  decoder.add(27);
  decoder.timeout(KeyDecoder::kEscapeWaitMs);
  decoder.add('x');
  EXPECT_EQ(events.keys, (std::vector<Key>{ch(27), ch('x')}));
}

TEST(KeyDecoder, UnfinishedSequencesGivenUp) {
  struct Given {
    std::string input;
    std::vector<Key> keys;
  };
  const Given cases[] = {
      {"\x1b[", {scan(26)}},                      // Alt-[
      {"\x1bO", {scan(24)}},                      // Alt-O
      {"\x1b[1;", {scan(26), ch('1'), ch(';')}},  // the rest as typed
      {"\xc3", {ch(0)}},                          // half a character
  };
  for (const Given& c : cases) {
    Events events;
    KeyDecoder decoder = makeDecoder(events);
    feed(decoder, c.input);
    EXPECT_TRUE(events.keys.empty());
    decoder.timeout(KeyDecoder::kEscapeWaitMs + 100);
    EXPECT_EQ(events.keys, c.keys) << c.input.substr(1);
    EXPECT_FALSE(decoder.pending());
  }
}

TEST(KeyDecoder, CursorReportOnlyWhileAsked) {
  Events events;
  KeyDecoder decoder = makeDecoder(events);
  decoder.expectReply(true);
  feed(decoder, "x\x1b[1;2Ry\x1b[?64;1;2c");
  EXPECT_EQ(events.reports, std::vector<Position>{(Position{1, 2})});
  EXPECT_EQ(events.attributes, 1);
  EXPECT_EQ(events.keys, (std::vector<Key>{ch('x'), ch('y')}));
  EXPECT_FALSE(decoder.replyExpected());

  // The same bytes now are Shift-F3; a report shape that is no key gives nothing.
  feed(decoder, "\x1b[1;2R\x1b[12;40R\x1b[?64c");
  EXPECT_EQ(events.reports.size(), 1u);
  EXPECT_EQ(events.attributes, 1);
  EXPECT_EQ(events.keys, (std::vector<Key>{ch('x'), ch('y'), scan(86)}));
}

TEST(KeyDecoder, AttributesWithoutReport) {
  Events events;
  KeyDecoder decoder = makeDecoder(events);
  decoder.expectReply(true);
  feed(decoder, "\x1b[?1;2c");
  EXPECT_TRUE(events.reports.empty());
  EXPECT_EQ(events.attributes, 1);
  EXPECT_FALSE(decoder.replyExpected());
}

TEST(KeyDecoder, AddedSequencesAndBuiltInsWin) {
  KeyTable table;
  table.add("\x1b[99~", KeyName::F9);
  table.add("\x1b[A", KeyName::Down);  // known already: stays Up
  table.add("x", KeyName::F1);         // not an escape sequence: ignored
  Events events;
  KeyDecoder decoder = makeDecoder(events, table);
  feed(decoder, "\x1b[99~\x1b[A\x1b[99;5~x");
  EXPECT_EQ(events.keys, (std::vector<Key>{scan(67), scan(72), scan(102), ch('x')}));
}

}  // namespace
}  // namespace vorlix
