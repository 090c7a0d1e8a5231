#pragma once
// What TEXT Load does to the bytes it takes: a lone CR becomes CR LF (a CR already followed by
// LF stays CR LF), TAB and a lone LF are kept, NUL and DEL are dropped. Keeps its state from
// one byte to the next.
#include <cstdint>
#include <string>

namespace vorlix::laptopsim {

class TextLoadFilter {
 public:
  // Appends what `byte` becomes to `out`.
  void put(std::uint8_t byte, std::string& out);

 private:
  bool afterCr_ = false;
};

}  // namespace vorlix::laptopsim
