#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "console/terminal/TerminalRenderer.h"
#include "console/terminal/VtermScreen.h"
#include "core/Cp437.h"

namespace vorlix {
namespace {

using testsupport::VtermScreen;

constexpr int kWidth = 80;

// The model side and what the terminal must show, kept by the test itself: the terminal starts
// with foreign text everywhere, model cells replace it, scrolls move the terminal's rows of the
// scrolling area, a clear blanks everything and maps model row 1 to terminal row 1.
class Scene {
 public:
  Scene(TerminalGeometry geometry, unsigned seed)
      : geometry_(geometry),
        screen_(geometry.rows, geometry.columns),
        renderer_(kWidth, geometry),
        wanted_(kWidth, kForeignCell),
        expected_(static_cast<std::size_t>(geometry.rows * geometry.columns)),
        random_(seed) {
    std::string foreign;
    for (int row = 1; row <= geometry.rows; ++row) {
      foreign += "\x1b[" + std::to_string(row) + ";1H";
      for (int column = 1; column <= geometry.columns; ++column) {
        char c = static_cast<char>('!' + random_() % 90);
        foreign += c;
        expect(row, column) = static_cast<char32_t>(c);
      }
    }
    screen_.write(foreign);
  }

  void put(int row, int column, std::uint8_t byte) {
    wanted_.at(row, column) = byte;
    changes_.dirtyRows |= 1u << (row - 1);
    int terminalRow = row + geometry_.rowOffset;
    if (terminalRow <= geometry_.rows) expect(terminalRow, column) = cp437::glyph(byte);
  }
  void scroll() {
    wanted_.scrollUp();
    ++changes_.scrolls;
    int top = geometry_.rowOffset + 1;
    int bottom = geometry_.rowOffset + Frame::kScrollRows;
    for (int row = top; row <= bottom; ++row) {
      for (int column = 1; column <= geometry_.columns; ++column) {
        expect(row, column) = row == bottom ? U' ' : expect(row + 1, column);
      }
    }
  }
  void clear() {
    wanted_.fill(kBlankCell);
    changes_ = FrameChanges{true, 0, 0};
    std::fill(expected_.begin(), expected_.end(), U' ');
    geometry_.rowOffset = 0;
  }
  void setCursor(Position position, bool visible) {
    wanted_.cursor = position;
    wanted_.cursorVisible = visible;
  }
  std::string render(bool placeCursor = false) {
    std::string bytes = renderer_.render(wanted_, changes_, placeCursor);
    changes_ = FrameChanges{};
    screen_.write(bytes);
    return bytes;
  }
  void randomStep() {
    int choice = static_cast<int>(random_() % 1000);
    if (choice < 900) {
      int row = 1 + static_cast<int>(random_() % 25);
      int column = 1 + static_cast<int>(random_() % kWidth);
      int length = 1 + static_cast<int>(random_() % 12);
      for (int i = 0; i < length && column + i <= kWidth; ++i) {
        put(row, column + i, static_cast<std::uint8_t>(random_() % 256));
      }
    } else if (choice < 985) {
      scroll();
    } else {
      clear();
    }
    if (random_() % 4 == 0) {
      setCursor(
          Position{1 + static_cast<int>(random_() % 25), 1 + static_cast<int>(random_() % kWidth)},
          random_() % 2 == 0);
    }
  }

  // The whole terminal against what it must show, and the cursor when it is visible.
  void check(const std::string& context) {
    for (int row = 1; row <= geometry_.rows; ++row) {
      for (int column = 1; column <= geometry_.columns; ++column) {
        ASSERT_EQ(static_cast<std::uint32_t>(screen_.glyph(row, column)),
                  static_cast<std::uint32_t>(expect(row, column)))
            << context << " at terminal row " << row << " column " << column;
      }
    }
    ASSERT_EQ(screen_.cursorVisible(), wanted_.cursorVisible) << context;
    if (wanted_.cursorVisible) {
      Position cursor = screen_.cursor();
      int row = std::min(wanted_.cursor.row + geometry_.rowOffset, geometry_.rows);
      ASSERT_EQ(cursor, (Position{row, wanted_.cursor.column})) << context;
    }
  }

  VtermScreen& screen() { return screen_; }
  TerminalRenderer& renderer() { return renderer_; }
  Frame& wanted() { return wanted_; }

 private:
  char32_t& expect(int row, int column) {
    return expected_[static_cast<std::size_t>((row - 1) * geometry_.columns + column - 1)];
  }

  TerminalGeometry geometry_;
  VtermScreen screen_;
  TerminalRenderer renderer_;
  Frame wanted_;
  FrameChanges changes_;
  std::vector<char32_t> expected_;
  std::mt19937 random_;
};

class RandomFrames : public ::testing::TestWithParam<TerminalGeometry> {};

TEST_P(RandomFrames, TerminalShowsTheModelAfterEveryRender) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    Scene scene(GetParam(), seed);
    std::mt19937 pace(seed * 7919);
    for (int step = 0; step < 400; ++step) {
      scene.randomStep();
      if (pace() % 3 == 0) {
        scene.render();
        scene.check("seed " + std::to_string(seed) + " step " + std::to_string(step));
        if (::testing::Test::HasFatalFailure()) return;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Geometries, RandomFrames,
                         ::testing::Values(TerminalGeometry{24, 80, 0}, TerminalGeometry{25, 80, 0},
                                           TerminalGeometry{30, 100, 0},
                                           TerminalGeometry{40, 80, 10},
                                           TerminalGeometry{40, 90, 16}),
                         [](const ::testing::TestParamInfo<TerminalGeometry>& g) {
                           return std::to_string(g.param.rows) + "x" +
                                  std::to_string(g.param.columns) + "at" +
                                  std::to_string(g.param.rowOffset);
                         });

void putText(Scene& scene, int row, int column, std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    scene.put(row, column + static_cast<int>(i), static_cast<std::uint8_t>(text[i]));
  }
}

TEST(TerminalRenderer, NothingChangedWritesNothing) {
  for (bool visible : {false, true}) {
    Scene scene({25, 80, 0}, 3);
    scene.clear();
    putText(scene, 20, 29, " 123 ");
    scene.setCursor({20, 34}, visible);
    scene.render();
    putText(scene, 20, 29, " 123 ");
    EXPECT_EQ(scene.render(), "") << visible;
    scene.check("after unchanged counter");
  }
}

TEST(TerminalRenderer, OneChangedDigitIsAFewBytes) {
  for (bool visible : {false, true}) {
    Scene scene({25, 80, 0}, 4);
    scene.clear();
    putText(scene, 20, 29, " 123 ");
    scene.setCursor({20, 34}, visible);
    scene.render();
    putText(scene, 20, 29, " 124 ");
    std::string bytes = scene.render();
    EXPECT_LE(bytes.size(), visible ? 5u : 2u) << visible;
    scene.check("after one digit");
  }
}

TEST(TerminalRenderer, HiddenCursorIsPlacedOnlyWhenAsked) {
  Scene scene({25, 80, 0}, 5);
  scene.clear();
  putText(scene, 3, 10, "abc");
  scene.setCursor({7, 7}, false);
  scene.render();
  EXPECT_EQ(scene.screen().cursor(), (Position{3, 13}));
  scene.render(true);
  EXPECT_EQ(scene.screen().cursor(), (Position{7, 7}));
  EXPECT_EQ(scene.render(true), "");
}

TEST(TerminalRenderer, ScrollIsOneScrollOfTheArea) {
  struct Case {
    TerminalGeometry geometry;
    std::string region;
  };
  for (const Case& c : {Case{{25, 80, 0}, "\x1b[1;24r"}, Case{{40, 80, 10}, "\x1b[11;34r"}}) {
    Scene scene(c.geometry, 6);
    for (int row = 1; row <= 25; ++row)
      putText(scene, row, 1, std::string(80, static_cast<char>('a' + row % 26)));
    scene.render();
    scene.scroll();
    std::string bytes = scene.render();
    EXPECT_NE(bytes.find(c.region), std::string::npos);
    EXPECT_EQ(bytes.substr(bytes.size() - 3), "\x1b[r");
    EXPECT_LT(bytes.size(), 30u);
    scene.check("after a scroll");
  }
}

TEST(TerminalRenderer, NoControlByteReachesTheTerminal) {
  Scene scene({25, 80, 0}, 7);
  scene.clear();
  for (int b = 0; b < 256; ++b) scene.put(1 + b / 80, 1 + b % 80, static_cast<std::uint8_t>(b));
  std::string bytes = scene.render();
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    auto b = static_cast<unsigned char>(bytes[i]);
    if (b == 0x1b) {
      ASSERT_LT(i + 1, bytes.size());
      EXPECT_EQ(bytes[i + 1], '[');
    } else {
      EXPECT_TRUE(b >= 0x20 && b != 0x7f) << "byte " << int(b) << " at " << i;
    }
  }
  scene.check("all 256 bytes");
  EXPECT_EQ(static_cast<std::uint32_t>(scene.screen().glyph(1, 8)), 0x2022u);  // byte 7, the bullet
}

TEST(TerminalRenderer, ResizeRepaintsTheModel) {
  Scene scene({25, 80, 0}, 8);
  scene.clear();
  putText(scene, 5, 1, "hello");
  scene.setCursor({5, 6}, true);
  scene.render();
  scene.screen().write("\x1b[2J\x1b[?25l");  // what a resize may leave behind
  scene.renderer().resize({25, 80, 0});
  std::string bytes = scene.render();
  EXPECT_NE(bytes.find("hello"), std::string::npos);
  scene.check("after resize");
}

// Every cell of the terminal holds a stale '#'.
void fillStale(VtermScreen& screen) {
  for (int row = 1; row <= screen.rows(); ++row) {
    screen.write("\x1b[" + std::to_string(row) + ";1H" +
                 std::string(static_cast<std::size_t>(screen.columns()), '#'));
  }
}

std::string screenRow(const VtermScreen& screen, int row) {
  std::string text;
  for (int column = 1; column <= screen.columns(); ++column) {
    text += static_cast<char>(screen.glyph(row, column));
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

void putRow(Frame& frame, int row, const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    frame.at(row, static_cast<int>(i) + 1) = static_cast<std::uint8_t>(text[i]);
  }
}

TEST(TerminalRenderer, TooSmallTerminalShowsOnlyTheNoticeUntilItIsBigEnough) {
  const std::string notice = TerminalRenderer::kTooSmallNotice;
  for (TerminalGeometry small :
       {TerminalGeometry{23, 80, 0}, TerminalGeometry{25, 79, 0}, TerminalGeometry{10, 30, 0}}) {
    SCOPED_TRACE(std::to_string(small.rows) + "x" + std::to_string(small.columns));
    TerminalRenderer renderer(kWidth, {25, 80, 0});
    Frame wanted(kWidth, kBlankCell);
    putRow(wanted, 5, "menu");
    wanted.cursorVisible = true;
    renderer.render(wanted, FrameChanges{true, 0, 0});

    renderer.resize(small);
    EXPECT_TRUE(renderer.tooSmall());
    putRow(wanted, 6, "typed meanwhile");  // the model goes on changing
    VtermScreen shrunk(small.rows, small.columns);
    fillStale(shrunk);
    shrunk.write(renderer.render(wanted, FrameChanges{false, 0, 1u << 5}));
    EXPECT_EQ(screenRow(shrunk, 1), notice.substr(0, static_cast<std::size_t>(small.columns)));
    for (int row = 2; row <= small.rows; ++row) EXPECT_EQ(screenRow(shrunk, row), "") << row;
    EXPECT_FALSE(shrunk.cursorVisible());
    putRow(wanted, 7, "more");
    EXPECT_EQ(renderer.render(wanted, FrameChanges{false, 1, 1u << 6}), "");

    renderer.resize({26, 80, 0});
    EXPECT_FALSE(renderer.tooSmall());
    VtermScreen enlarged(26, 80);
    fillStale(enlarged);  // whatever the terminal kept
    enlarged.write(renderer.render(wanted, FrameChanges{}));
    for (int row = 1; row <= 26; ++row) {
      std::string expected = row == 5   ? "menu"
                             : row == 6 ? "typed meanwhile"
                             : row == 7 ? "more"
                                        : "";
      EXPECT_EQ(screenRow(enlarged, row), expected) << row;
    }
    EXPECT_TRUE(enlarged.cursorVisible());
  }
}

TEST(TerminalRenderer, RepaintAllClearsWhatOthersWroteAndDrawsTheModelFromTheTop) {
  TerminalRenderer renderer(kWidth, {40, 80, 10});
  Frame wanted(kWidth, kBlankCell);
  putRow(wanted, 1, "title");
  putRow(wanted, 20, "Bytes: 600");
  renderer.render(wanted, FrameChanges{false, 0, FrameChanges::kAllRows});
  renderer.repaintAll({40, 80, 0});
  VtermScreen screen(40, 80);
  fillStale(screen);  // a shell wrote everywhere meanwhile
  screen.write(renderer.render(wanted, FrameChanges{false, 2, 0}));
  for (int row = 1; row <= 40; ++row) {
    std::string expected = row == 1 ? "title" : row == 20 ? "Bytes: 600" : "";
    EXPECT_EQ(screenRow(screen, row), expected) << row;
  }
}

}  // namespace
}  // namespace vorlix
