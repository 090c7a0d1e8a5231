#include "commands/WrappedText.h"

#include <algorithm>

namespace vorlix {

std::string wrappedAtWords(const std::string& paragraph, std::size_t width) {
  std::string text;
  std::string line;
  std::size_t at = 0;
  while (at < paragraph.size()) {
    std::size_t end = paragraph.find(' ', at);
    if (end == std::string::npos) end = paragraph.size();
    const std::string word = paragraph.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      text += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) text += line + "\n";
  std::replace(text.begin(), text.end(), kKeptBlank, ' ');
  return text;
}

}  // namespace vorlix
