#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "laptopfiles/BasicKeywords.h"
#include "laptopfiles/Detokeniser.h"
#include "laptopfiles/TokenisedImage.h"

namespace vorlix {
namespace {

using testsupport::b;
using testsupport::TokenisedImage;

struct Token {
  unsigned byte;
  const char* keyword;
};

// Every token of the laptop's BASIC, from the machine's published keyword list.
const std::vector<Token> kEveryToken = {
    {0x80, "END"},     {0x81, "FOR"},     {0x82, "NEXT"},   {0x83, "DATA"},   {0x84, "INPUT"},
    {0x85, "DIM"},     {0x86, "READ"},    {0x87, "LET"},    {0x88, "GOTO"},   {0x89, "RUN"},
    {0x8A, "IF"},      {0x8B, "RESTORE"}, {0x8C, "GOSUB"},  {0x8D, "RETURN"}, {0x8E, "REM"},
    {0x8F, "STOP"},    {0x90, "WIDTH"},   {0x91, "ELSE"},   {0x92, "LINE"},   {0x93, "EDIT"},
    {0x94, "ERROR"},   {0x95, "RESUME"},  {0x96, "OUT"},    {0x97, "ON"},     {0x98, "DSKO$"},
    {0x99, "OPEN"},    {0x9A, "CLOSE"},   {0x9B, "LOAD"},   {0x9C, "MERGE"},  {0x9D, "FILES"},
    {0x9E, "SAVE"},    {0x9F, "LFILES"},  {0xA0, "LPRINT"}, {0xA1, "DEF"},    {0xA2, "POKE"},
    {0xA3, "PRINT"},   {0xA4, "CONT"},    {0xA5, "LIST"},   {0xA6, "LLIST"},  {0xA7, "CLEAR"},
    {0xA8, "CLOAD"},   {0xA9, "CSAVE"},   {0xAA, "TIME$"},  {0xAB, "DATE$"},  {0xAC, "DAY$"},
    {0xAD, "COM"},     {0xAE, "MDM"},     {0xAF, "KEY"},    {0xB0, "CLS"},    {0xB1, "BEEP"},
    {0xB2, "SOUND"},   {0xB3, "LCOPY"},   {0xB4, "PSET"},   {0xB5, "PRESET"}, {0xB6, "MOTOR"},
    {0xB7, "MAX"},     {0xB8, "POWER"},   {0xB9, "CALL"},   {0xBA, "MENU"},   {0xBB, "IPL"},
    {0xBC, "NAME"},    {0xBD, "KILL"},    {0xBE, "SCREEN"}, {0xBF, "NEW"},    {0xC0, "TAB("},
    {0xC1, "TO"},      {0xC2, "USING"},   {0xC3, "VARPTR"}, {0xC4, "ERL"},    {0xC5, "ERR"},
    {0xC6, "STRING$"}, {0xC7, "INSTR"},   {0xC8, "DSKI$"},  {0xC9, "INKEY$"}, {0xCA, "CSRLIN"},
    {0xCB, "OFF"},     {0xCC, "HIMEM"},   {0xCD, "THEN"},   {0xCE, "NOT"},    {0xCF, "STEP"},
    {0xD0, "+"},       {0xD1, "-"},       {0xD2, "*"},      {0xD3, "/"},      {0xD4, "^"},
    {0xD5, "AND"},     {0xD6, "OR"},      {0xD7, "XOR"},    {0xD8, "EQV"},    {0xD9, "IMP"},
    {0xDA, "MOD"},     {0xDB, "\\"},      {0xDC, ">"},      {0xDD, "="},      {0xDE, "<"},
    {0xDF, "SGN"},     {0xE0, "INT"},     {0xE1, "ABS"},    {0xE2, "FRE"},    {0xE3, "INP"},
    {0xE4, "LPOS"},    {0xE5, "POS"},     {0xE6, "SQR"},    {0xE7, "RND"},    {0xE8, "LOG"},
    {0xE9, "EXP"},     {0xEA, "COS"},     {0xEB, "SIN"},    {0xEC, "TAN"},    {0xED, "ATN"},
    {0xEE, "PEEK"},    {0xEF, "EOF"},     {0xF0, "LOC"},    {0xF1, "LOF"},    {0xF2, "CINT"},
    {0xF3, "CSNG"},    {0xF4, "CDBL"},    {0xF5, "FIX"},    {0xF6, "LEN"},    {0xF7, "STR$"},
    {0xF8, "VAL"},     {0xF9, "ASC"},     {0xFA, "CHR$"},   {0xFB, "SPACE$"}, {0xFC, "LEFT$"},
    {0xFD, "RIGHT$"},  {0xFE, "MID$"},    {0xFF, "'"},
};

TEST(BasicKeywords, EveryTokenHasItsKeyword) {
  ASSERT_EQ(kEveryToken.size(), 128u);
  for (std::size_t i = 0; i < kEveryToken.size(); ++i) {
    const Token& token = kEveryToken[i];
    ASSERT_EQ(token.byte, 0x80 + i);
    EXPECT_EQ(basicKeyword(static_cast<unsigned char>(token.byte)), token.keyword)
        << std::hex << token.byte;
  }
}

TEST(BasicKeywords, BytesBelow128StandForThemselves) {
  for (unsigned byte : {0u, 0x22u, 0x3Au, 0x41u, 0x7Fu}) {
    EXPECT_EQ(basicKeyword(static_cast<unsigned char>(byte)), "") << byte;
  }
}

// The ROM keeps the keywords in three lists, each word's last letter marked: the statements
// (128 to 191) take 271 bytes, the words TAB( to < 97, the functions SGN to MID$ 112.
TEST(BasicKeywords, TheThreeListsTakeTheRomsLengths) {
  auto length = [](unsigned first, unsigned last) {
    std::size_t total = 0;
    for (unsigned byte = first; byte <= last; ++byte) {
      total += basicKeyword(static_cast<unsigned char>(byte)).size();
    }
    return total;
  };
  EXPECT_EQ(length(0x80, 0xBF), 271u);
  EXPECT_EQ(length(0xC0, 0xDE), 97u);
  EXPECT_EQ(length(0xDF, 0xFE), 112u);
}

// A program of one line a token lists every keyword where BASIC would show it.
TEST(BasicKeywords, AProgramOfEveryTokenListsEachKeyword) {
  TokenisedImage image;
  std::string expected;
  for (const Token& token : kEveryToken) {
    image.line(token.byte, b(token.byte));
    expected += std::to_string(token.byte) + " " + token.keyword + "\r\n";
  }
  const Detokenised program = detokenise(image.end().bytes());
  ASSERT_FALSE(program.broken) << describeBreak(*program.broken);
  EXPECT_EQ(program.lineCount, 128);
  EXPECT_EQ(program.listing, expected);
}

}  // namespace
}  // namespace vorlix
