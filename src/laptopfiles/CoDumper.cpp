#include "laptopfiles/CoDumper.h"

#include <vector>

#include "laptopfiles/BasicText.h"

namespace vorlix {

namespace {

constexpr int kEntrySize = 11;
constexpr std::size_t kNameLetters = 6;

}  // namespace

Text coDumperProgram(const std::string& name, const LaptopMemory& memory, bool fast) {
  const std::string com = basicComParameters(memory, fast);
  const std::string first = std::to_string(memory.directory);
  const std::string last = std::to_string(memory.directory + kEntrySize * (kDirectoryEntries - 1));
  std::string padded = name;
  padded.resize(kNameLetters, ' ');
  // The directory's type byte: 128 in use, 32 a machine-code file, 16 one of the ROM's own.
  const std::vector<std::string> lines = {
      "1 REM vorlix dumper for " + name + ".CO",
      "10 CLEAR 256:DEFINT A-Z:DEFSNG P-T:H$=\"0123456789ABCDEF\":N$=\"" + padded +
          "CO\":ON ERROR GOTO 900",
      "20 FOR R=" + first + " TO " + last + " STEP 11:Y=PEEK(R):IF Y=255 THEN 90",
      "30 IF (Y AND 240)<>160 THEN 50",
      "40 W$=\"\":FOR I=3 TO 10:W$=W$+CHR$(PEEK(R+I)):NEXT:IF W$=N$ THEN 100",
      "50 NEXT",
      "90 OPEN \"" + com + "\" FOR OUTPUT AS 1:PRINT #1,\"N\":CLOSE:ON ERROR GOTO 0:ERROR 52",
      "100 P=PEEK(R+1):P=P+256*PEEK(R+2):Q=PEEK(P+3):Q=Q*256+PEEK(P+2)+6:S=Q",
      "110 OPEN \"" + com + "\" FOR OUTPUT AS 1:N=0:T=0:PRINT \"Sending " + name + ".CO\"",
      "120 C=32:IF Q<32 THEN C=Q",
      "130 O$=\"D\":V=N\\256:K=V:GOSUB 600:V=N AND 255:K=K+V:GOSUB 600:V=C:K=K+C:GOSUB 600",
      "140 FOR I=1 TO C:V=PEEK(P):GOSUB 600:K=K+V:T=T+V:P=P+1:NEXT",
      "150 V=K AND 255:GOSUB 600:PRINT #1,O$:N=N+1:Q=Q-C:IF T>=65536 THEN T=T-65536",
      "160 IF Q>0 THEN 120",
      "170 O$=\"E\":V=N\\256:GOSUB 600:V=N AND 255:GOSUB 600:Q=S:GOSUB 700:Q=T:GOSUB 700",
      "180 PRINT #1,O$:CLOSE:PRINT \"Sent " + name + ".CO\":END",
      "600 O$=O$+MID$(H$,V\\16+1,1)+MID$(H$,(V AND 15)+1,1):RETURN",
      "700 V=INT(Q/256):GOSUB 600:V=Q-256*INT(Q/256):GOSUB 600:RETURN",
      "900 Y=ERR:Z=ERL:RESUME 910",
      "910 CLOSE:OPEN \"" + com +
          "\" FOR OUTPUT AS 1:PRINT #1,\"X\";Y:CLOSE:PRINT \"Error\";Y;"
          "\"in\";Z:END",
  };
  return basicProgramText(lines);
}

}  // namespace vorlix
