#include "laptopfiles/BasicKeywords.h"

#include <array>

namespace vorlix {

namespace {

// In the order of the ROM's three lists: the statements (128 to 191), then the words and
// operators from TAB( to < (192 to 222), then the functions from SGN to MID$ (223 to 254);
// 255 is the comment's "'".
constexpr std::array<std::string_view, 128> kKeywords = {
    // 0x80
    "END",
    "FOR",
    "NEXT",
    "DATA",
    "INPUT",
    "DIM",
    "READ",
    "LET",  //
    "GOTO",
    "RUN",
    "IF",
    "RESTORE",
    "GOSUB",
    "RETURN",
    "REM",
    "STOP",
    // 0x90
    "WIDTH",
    "ELSE",
    "LINE",
    "EDIT",
    "ERROR",
    "RESUME",
    "OUT",
    "ON",  //
    "DSKO$",
    "OPEN",
    "CLOSE",
    "LOAD",
    "MERGE",
    "FILES",
    "SAVE",
    "LFILES",
    // 0xA0
    "LPRINT",
    "DEF",
    "POKE",
    "PRINT",
    "CONT",
    "LIST",
    "LLIST",
    "CLEAR",  //
    "CLOAD",
    "CSAVE",
    "TIME$",
    "DATE$",
    "DAY$",
    "COM",
    "MDM",
    "KEY",
    // 0xB0
    "CLS",
    "BEEP",
    "SOUND",
    "LCOPY",
    "PSET",
    "PRESET",
    "MOTOR",
    "MAX",  //
    "POWER",
    "CALL",
    "MENU",
    "IPL",
    "NAME",
    "KILL",
    "SCREEN",
    "NEW",
    // 0xC0
    "TAB(",
    "TO",
    "USING",
    "VARPTR",
    "ERL",
    "ERR",
    "STRING$",
    "INSTR",  //
    "DSKI$",
    "INKEY$",
    "CSRLIN",
    "OFF",
    "HIMEM",
    "THEN",
    "NOT",
    "STEP",
    // 0xD0
    "+",
    "-",
    "*",
    "/",
    "^",
    "AND",
    "OR",
    "XOR",  //
    "EQV",
    "IMP",
    "MOD",
    "\\",
    ">",
    "=",
    "<",
    "SGN",
    // 0xE0
    "INT",
    "ABS",
    "FRE",
    "INP",
    "LPOS",
    "POS",
    "SQR",
    "RND",  //
    "LOG",
    "EXP",
    "COS",
    "SIN",
    "TAN",
    "ATN",
    "PEEK",
    "EOF",
    // 0xF0
    "LOC",
    "LOF",
    "CINT",
    "CSNG",
    "CDBL",
    "FIX",
    "LEN",
    "STR$",  //
    "VAL",
    "ASC",
    "CHR$",
    "SPACE$",
    "LEFT$",
    "RIGHT$",
    "MID$",
    "'",
};

}  // namespace

std::string_view basicKeyword(unsigned char byte) {
  if (byte < kFirstToken) return {};
  return kKeywords[byte - kFirstToken];
}

}  // namespace vorlix
