#include "laptopfiles/CoLoader.h"

#include <vector>

#include "laptopfiles/BasicText.h"

namespace vorlix {

namespace {

constexpr std::size_t kLongestName = 6;
// FRE(0) must exceed what CLEAR takes and SAVEM's copy by this much: its directory entry,
// the header and BASIC's stack while SAVEM runs.
constexpr int kSaveMargin = 200;

std::string number(std::uint32_t value) {
  return std::to_string(value);
}

}  // namespace

std::optional<std::string> coName(const std::string& text) {
  std::string name =
      text.substr(text.find_last_of('/') == std::string::npos ? 0 : text.find_last_of('/') + 1);
  if (name.size() > 3) {
    const std::string tail = upperCase(name.substr(name.size() - 3));
    if (tail == ".CO") name.resize(name.size() - 3);
  }
  if (name.empty() || name.size() > kLongestName) return std::nullopt;
  name = upperCase(name);
  if (name[0] < 'A' || name[0] > 'Z') return std::nullopt;
  for (const char c : name) {
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return std::nullopt;
  }
  return name;
}

std::string coFitProblem(const CoImage& image, const LaptopMemory& memory) {
  const std::string model = std::string("the ") + memory.name;
  if (image.end() > memory.maxRam) {
    return "start " + number(image.start) + " plus length " + number(image.length) + " is " +
           number(image.end()) + ", above " + number(memory.maxRam) + ", the top of BASIC on " +
           model + " (its system area lies above)";
  }
  const std::uint32_t needed = memory.ramBottom + kLoaderRoom + image.length;
  if (image.start < needed) {
    return "start " + number(image.start) + " is below " + number(needed) + ": on " + model +
           " the loader (" + number(kLoaderRoom) + " bytes from " + number(memory.ramBottom) +
           ") and SAVEM's copy of the " + number(image.length) +
           " bytes must fit below the program";
  }
  return "";
}

std::uint32_t largestCoProgram(const LaptopMemory& memory) {
  return (std::uint32_t{memory.maxRam} - memory.ramBottom - kLoaderRoom) / 2;
}

Text coLoaderProgram(const CoImage& image, const std::string& name, const LaptopMemory& memory,
                     bool fast) {
  const std::string s = number(image.start);
  const std::string end = number(image.end());
  const std::string com = basicComParameters(memory, fast);
  const std::string toPc = "CLOSE:OPEN \"" + com + "\" FOR OUTPUT AS 1:PRINT #1,";
  // A hex digit's value from its code A: A-48, less 7 for A to F (a true comparison is -1).
  const std::string pair =
      "A=ASC(MID$(L$,X,1)):B=ASC(MID$(L$,X+1,1)):V=(A-48+7*(A>64))*16+B-48+7*(B>64):X=X+2";
  const std::vector<std::string> lines = {
      "1 REM vorlix loader for " + name + ".CO",
      "10 IF FRE(0)<HIMEM-" + s + "+" + number(image.length) + "+" + number(kSaveMargin) +
          " THEN 800",
      "20 CLEAR 256," + s + ":DEFINT A-Z:DEFSNG P-T:ON ERROR GOTO 900",
      "30 " + toPc + "\"R\":CLOSE:OPEN \"" + com + "\" FOR INPUT AS 1",
      "40 P=" + s + ":N=0:T=0:PRINT \"Loading " + name + ".CO\"",
      "50 LINE INPUT #1,L$:K$=LEFT$(L$,1):IF K$=\"D\" THEN 100",
      "60 IF K$=\"E\" THEN 200",
      "70 GOTO 50",
      "100 X=2:GOSUB 500:K=V:Q=V:GOSUB 500:K=K+V:Q=Q*256+V:GOSUB 500:C=V:K=K+C",
      "110 IF Q<>N OR C<1 OR C>32 OR LEN(L$)<>9+2*C OR P+C>" + end + " THEN 700",
      "120 FOR I=1 TO C:" + pair + ":POKE P,V:P=P+1:K=K+V:T=T+V:NEXT",
      "130 GOSUB 500:IF (K AND 255)<>V THEN 700",
      "140 N=N+1:IF T>=65536 THEN T=T-65536",
      "150 GOTO 50",
      "200 IF LEN(L$)<>13 THEN 750",
      "210 X=2:GOSUB 600:IF Q<>N THEN 700",
      "220 GOSUB 600:IF Q<>" + number(image.length) + " OR P<>" + end + " THEN 750",
      "230 GOSUB 600:IF Q<>T THEN 750",
      // V is the last answer unless SAVEM fails: the Model 100's SAVEM ends the program once
      // it has saved, the Tandy 200's goes on to the END.
      "240 " + toPc + "CHR$(17);\"V\":CLOSE:PRINT:PRINT \"Saving " + name + ".CO\":SAVEM \"" +
          name + "\"," + s + "," + number(image.end() - 1) + "," + number(image.entry) + ":END",
      "500 " + pair + ":RETURN",
      "600 GOSUB 500:Q=V:GOSUB 500:Q=Q*256+V:RETURN",
      "700 PRINT:PRINT \"Line\";N;\"bad: nothing saved\":" + toPc + "CHR$(17);\"B\";N:CLOSE:END",
      "750 PRINT:PRINT \"Wrong total: nothing saved\":" + toPc + "CHR$(17);\"T\":CLOSE:END",
      "800 OPEN \"" + com + "\" FOR OUTPUT AS 1:PRINT #1,\"M\":CLOSE:PRINT \"No room for " + name +
          ".CO\":END",
      "900 Y=ERR:Z=ERL:RESUME 910",
      "910 PRINT:PRINT \"Error\";Y;\"in\";Z:" + toPc + "CHR$(17);\"X\";Y:CLOSE:END",
  };
  return basicProgramText(lines);
}

}  // namespace vorlix
