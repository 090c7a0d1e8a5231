#include "laptop-sim/TransferSummary.h"

#include <iomanip>
#include <sstream>

namespace vorlix::laptopsim {

namespace {

std::string fixed(double value, int decimals) {
  std::ostringstream text;
  text << std::fixed << std::setprecision(decimals) << value;
  return text.str();
}

double seconds(Nanos duration) {
  return std::chrono::duration<double>(duration).count();
}

}  // namespace

void TransferSummary::add(const std::string& key, const std::string& value) {
  lines_.emplace_back(key, value);
}

void TransferSummary::addCount(const std::string& key, std::size_t count) {
  add(key, std::to_string(count));
}

void TransferSummary::addSeconds(const std::string& key, Nanos duration) {
  add(key, fixed(seconds(duration), 3));
}

void TransferSummary::addRate(const std::string& key, std::size_t count, Nanos duration) {
  const double span = seconds(duration);
  add(key, fixed(span > 0 ? static_cast<double>(count) / span : 0.0, 1));
}

std::string TransferSummary::text() const {
  std::string text;
  for (const auto& [key, value] : lines_) text += key + ": " + value + "\n";
  return text;
}

}  // namespace vorlix::laptopsim
