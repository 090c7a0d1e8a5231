#pragma once
// The report printed after each transfer: one "key: value" per line in the order added, so
// that scripts and tests can read it. Seconds carry three decimals, rates one.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "laptop-sim/SimTime.h"

namespace vorlix::laptopsim {

class TransferSummary {
 public:
  void add(const std::string& key, const std::string& value);
  void addCount(const std::string& key, std::size_t count);
  void addSeconds(const std::string& key, Nanos duration);
  // `count` per second over `duration`; 0 for an empty duration.
  void addRate(const std::string& key, std::size_t count, Nanos duration);

  std::string text() const;

 private:
  std::vector<std::pair<std::string, std::string>> lines_;
};

}  // namespace vorlix::laptopsim
