#pragma once
// Steps that many end-to-end tests take with vorlix in a tmux session.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "e2e/TmuxSession.h"

namespace vorlix::testing {

// A session whose COM1 is `com1` and whose working directory is `dir`.
inline TmuxOptions vorlixOptions(const std::string& com1, const std::filesystem::path& dir) {
  TmuxOptions options;
  options.environment["VORLIX_COM1"] = com1;
  options.workingDirectory = dir.string();
  return options;
}

// From the menu: "R", a new name, Enter; succeeds once the transfer screen waits for a key.
// The time-out only bounds a test that has already failed.
inline ::testing::AssertionResult startReceiveOf(
    TmuxSession& tmux, const std::string& name,
    std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  tmux.sendText("r");
  if (!tmux.waitForText("File to Receive:", timeout)) {
    return ::testing::AssertionFailure() << "no file prompt:\n" << tmux.screen();
  }
  tmux.sendText(name);
  tmux.sendKey("Enter");
  if (!tmux.waitForText("Press any key to end transfer...", timeout)) {
    return ::testing::AssertionFailure() << "no transfer screen:\n" << tmux.screen();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace vorlix::testing
