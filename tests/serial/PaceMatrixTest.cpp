// The send's pace over the matrix of laptops on virtual time (PaceMatrix.h), one laptop profile
// a test: in every cell it loses nothing, loads nearly as fast as the best fixed pace that
// goes no faster than its top and stays whole there and behind 16 ms, and nearly as fast as
// the line-rate sender where that goes no faster than the top. bench/pace_matrix prints the
// table.
#include <gtest/gtest.h>

#include <cctype>
#include <iostream>
#include <string>

#include "serial/PaceMatrix.h"

namespace vorlix::testsupport::pacematrix {
namespace {

using namespace std::chrono_literals;

// The programs are as long as the bench's. A send's first pauses and its trials cost it the
// same however long it runs, so a shorter program shows them more: at 6 KB the worst cell
// (BASIC storing each line for 26.6 ms behind 16 ms) is at 96.6%.
constexpr std::size_t kProgramSize = 8192;
// Against the best fixed pace within vorlix's top. That top is what the laptop's slack holds
// while its XOFF comes back behind the latency vorlix was told; a fixed pace above it stays
// whole only where the laptop never stops taking while the bytes come fastest, and loses bytes
// on one that stops (AFixedPaceAboveTheTopLosesBytesOnALaptopThatStops).
constexpr double kLeastShare = 0.97;
// Against the line-rate sender, where the line rate is within the top: each trial above the
// cruise that meets an XOFF costs a pause the line-rate sender does not wait out for nothing.
constexpr double kLeastShareOfLineRate = 0.99;

Axes axesOf(const std::string& profile) {
  Axes axes = standardAxes(kProgramSize);
  std::erase_if(axes.profiles, [&](const Profile& p) { return p.name != profile; });
  return axes;
}

// One laptop profile, program, pattern of holds and speed: a test each, so that they run side
// by side (under the sanitizers the whole matrix takes many minutes of a core).
struct Part {
  std::string profile;
  std::string program;
  std::string holds;
  long speed = 0;
};

void PrintTo(const Part& part, std::ostream* os) {
  *os << part.profile << ", " << part.program << ", " << part.holds << ", " << part.speed;
}

class PaceMatrixPart : public testing::TestWithParam<Part> {};

TEST_P(PaceMatrixPart, EveryCellIsWholeAndNearTheBestFixedPaceWithinTheTop) {
  Axes axes = axesOf(GetParam().profile);
  std::erase_if(axes.programs, [&](const Program& p) { return p.name != GetParam().program; });
  std::erase_if(axes.holds, [&](const Holds& h) { return h.name != GetParam().holds; });
  axes.speeds = {GetParam().speed};
  const std::vector<CellResult> cells = runMatrix(axes, 2);
  ASSERT_FALSE(cells.empty());
  const CellResult& worst = worstCellWithinTop(cells);
  std::cout << cells.size() << " cells; the worst: " << worst.name << ", "
            << worst.shareWithinTop() * 100 << "% of the best fixed pace within the top\n";
  for (const CellResult& c : cells) {
    EXPECT_TRUE(c.vorlix.whole) << c.name << ": lost " << c.vorlix.lost;
    EXPECT_GE(c.shareWithinTop(), kLeastShare) << table({c});
    if (c.lineRateWithinTop()) {
      EXPECT_GE(c.shareOfLineRate(), kLeastShareOfLineRate) << table({c});
    }
  }
}

// Every profile with every program it loads and every pattern of holds it takes (a laptop
// behind its own adapter or an emulator's batches takes none), at both speeds.
std::vector<Part> parts() {
  const Axes axes = standardAxes(1024);
  std::vector<Part> out;
  for (const Profile& profile : axes.profiles) {
    for (const Program& program : axes.programs) {
      if (profile.loads && !profile.loads(program.name)) continue;
      for (const Holds& holds : axes.holds) {
        if (!profile.holdsAndLatencies && &holds != &axes.holds.front()) continue;
        for (long speed : axes.speeds)
          out.push_back({profile.name, program.name, holds.name, speed});
      }
    }
  }
  return out;
}

// Each run of characters other than letters and digits becomes one underscore.
std::string testName(const std::string& text) {
  std::string name;
  for (char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      name += c;
    } else if (!name.empty() && name.back() != '_') {
      name += '_';
    }
  }
  if (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

INSTANTIATE_TEST_SUITE_P(Laptops, PaceMatrixPart, testing::ValuesIn(parts()),
                         [](const testing::TestParamInfo<Part>& part) {
                           return testName(part.param.profile + " " + part.param.program + " " +
                                           part.param.holds + " " +
                                           std::to_string(part.param.speed));
                         });

// Behind 16 ms the best fixed pace for TEXT's load runs above vorlix's top: TEXT never stops
// taking. The same pace loses bytes on BASIC's LOAD that stops for a while now and then.
TEST(PaceMatrix, AFixedPaceAboveTheTopLosesBytesOnALaptopThatStops) {
  Axes axes = axesOf("laptop-sim text");
  const Latency behind16{"16 ms", Nanos(16ms), {}};
  axes.latencies = {behind16};
  axes.holds.resize(1);
  axes.speeds = {19200};
  axes.programs.resize(1);
  const std::vector<CellResult> cells = runMatrix(axes, 1);
  ASSERT_EQ(cells.size(), 1u);
  ASSERT_TRUE(cells[0].bestPace.has_value());
  const double pace = *cells[0].bestPace;
  EXPECT_GT(pace, cells[0].vorlixTop);

  const Axes stopping = axesOf("laptop-sim basic-holds");
  ASSERT_EQ(stopping.profiles.size(), 1u);
  const laptopsim::LoadSettings settings =
      cellSettings(stopping.profiles[0], behind16, stopping.holds[0], 19200, kProgramSize);
  const Load atTextsPace = loadAtFixedPace(settings, pace, stopping.programs[0].text);
  EXPECT_GT(atTextsPace.lost, 0u) << pace;
  // At the top the same laptop loses nothing.
  const Load atTheTop = loadAtFixedPace(settings, cells[0].vorlixTop, stopping.programs[0].text);
  EXPECT_EQ(atTheTop.lost, 0u) << cells[0].vorlixTop;
}

}  // namespace
}  // namespace vorlix::testsupport::pacematrix
