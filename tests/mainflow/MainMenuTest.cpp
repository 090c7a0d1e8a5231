#include <gtest/gtest.h>

#include "console/FakeDisplay.h"
#include "console/FakeKeyboard.h"
#include "mainflow/MainMenu.h"

namespace vorlix {
namespace {

using testsupport::FakeDisplay;
using testsupport::FakeKeyboard;

TEST(MainMenu, ChoiceOfEveryKey) {
  for (int key = 0; key < 256; ++key) {
    int expected = 0;
    if (key == 'R' || key == 'r') expected = 1;
    if (key == 'S' || key == 's') expected = 2;
    if (key == 'Q' || key == 'q') expected = 3;
    EXPECT_EQ(menuChoiceFor(static_cast<std::uint8_t>(key)), expected) << key;
  }
}

TEST(MainMenu, DrawsTheScreenAndWaitsAtRow15) {
  FakeDisplay display;
  FakeKeyboard keyboard;
  keyboard.type("q");
  Console console(display, keyboard);
  ProgramState state;
  state.portNumber = 2;
  state.speedText = "19200";
  MenuChoice choice = mainMenu(console, state);
  EXPECT_EQ(choice, MenuChoice::Quit);
  EXPECT_EQ(display.rowText(4).substr(15, 41), "VORLIX.EXE - Laptop file transfer utility");
  EXPECT_EQ(display.rowText(5).substr(31, 5), "v1.00");
  EXPECT_NE(display.cell(7, 24), ' ');
  EXPECT_NE(display.cell(8, 26), ' ');
  EXPECT_EQ(display.rowText(10).substr(18, 12), "Com port: 2 ");
  EXPECT_EQ(display.rowText(10).substr(42, 12), "Speed: 19200");
  EXPECT_EQ(display.rowText(12).substr(31, 9), "<R>eceive");
  EXPECT_EQ(display.rowText(13).substr(31, 6), "<S>end");
  EXPECT_EQ(display.rowText(14).substr(31, 6), "<Q>uit");
  EXPECT_EQ(console.cursor(), (Position{15, 1}));
}

TEST(MainMenu, OtherKeysRedrawAndWaitAgain) {
  FakeDisplay display;
  FakeKeyboard keyboard;
  keyboard.type(" x5");
  keyboard.push(testsupport::testKeys::kEnter);
  keyboard.push(testsupport::testKeys::kEscape);
  keyboard.push(testsupport::testKeys::kF1);
  keyboard.push(testsupport::testKeys::kUp);
  keyboard.type("S");
  Console console(display, keyboard);
  ProgramState state;
  state.portNumber = 1;
  state.speedText = "9600";
  int clearsBefore = display.clears;
  EXPECT_EQ(mainMenu(console, state), MenuChoice::Send);
  EXPECT_EQ(display.clears - clearsBefore, 8);  // the first draw and seven redraws
}

}  // namespace
}  // namespace vorlix
