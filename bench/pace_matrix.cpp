// The send's pace over the matrix of laptops on virtual time (tests/serial/PaceMatrix.h): one
// line a cell with vorlix's rate, the best fixed pace found by a sweep (the paces that load
// whole there and behind 16 ms), the best of those within vorlix's top pace, the line-rate
// sender that minds XOFF before every byte, and the shares; then the worst cells.
//   pace_matrix [SIZE]   (bytes a program; 8192 unless given)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "serial/PaceMatrix.h"

int main(int argc, char** argv) {
  using namespace vorlix::testsupport::pacematrix;
  const long asked = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 0;
  const std::size_t size = asked >= 1024 ? static_cast<std::size_t>(asked) : 8192;
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  const auto began = std::chrono::steady_clock::now();
  const std::vector<CellResult> cells = runMatrix(standardAxes(size), threads);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::fputs(table(cells).c_str(), stdout);
  const CellResult& worst = worstCell(cells);
  std::size_t lost = 0;
  for (const CellResult& c : cells) lost += c.vorlix.lost;
  std::printf(
      "\n%zu cells of %zu bytes in %.1f s; bytes lost by vorlix in all: %zu\n"
      "worst cell: %s: %.1f%% of the best fixed pace (%.0f B/s loaded, paced at %.0f), %.1f%% "
      "of the line-rate sender\n",
      cells.size(), size, seconds, lost, worst.name.c_str(), worst.share() * 100,
      worst.bestFixed.rate(), worst.bestPace.value_or(0), worst.shareOfLineRate() * 100);
  const CellResult& worstTop = worstCellWithinTop(cells);
  std::size_t within = 0;
  std::size_t under97 = 0;
  std::size_t under97WithinTop = 0;
  for (const CellResult& c : cells) {
    within += c.withinTop() ? 1 : 0;
    under97 += c.share() < 0.97 ? 1 : 0;
    under97WithinTop += c.shareWithinTop() < 0.97 ? 1 : 0;
  }
  std::printf(
      "worst cell against the best fixed pace within vorlix's top (the fastest a pace may go "
      "and keep a laptop that stops whole behind the latency): %s: %.2f%% (%.0f B/s loaded, "
      "paced at %.0f)\n"
      "cells whose best fixed pace is within that top: %zu\n"
      "cells under 97%% of their best fixed pace: %zu; of the best within the top: %zu\n",
      worstTop.name.c_str(), worstTop.shareWithinTop() * 100, worstTop.bestFixedWithinTop.rate(),
      worstTop.bestPaceWithinTop.value_or(0), within, under97, under97WithinTop);
  return 0;
}
