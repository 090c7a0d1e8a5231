#pragma once
// The steps every end-to-end test takes with vorlix in a tmux session: start it at the menu,
// start a receive or a send from the menu, and quit at the menu. Each succeeds once the screen
// it waits for has come; the time-outs only bound a test that has already failed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "e2e/E2eSupport.h"
#include "e2e/TmuxSession.h"

namespace vorlix::testsupport {

inline constexpr std::chrono::milliseconds kScreenTimeout = std::chrono::seconds(10);

// A session whose COM1 is `com1` and whose working directory is `dir`.
inline TmuxOptions vorlixOptions(const std::string& com1, const std::filesystem::path& dir) {
  TmuxOptions options;
  options.environment["VORLIX_COM1"] = com1;
  options.workingDirectory = dir.string();
  return options;
}

// The shell line that runs vorlix with `arguments` as a job and prints its exit status after.
inline std::string vorlixJob(const std::string& arguments) {
  return asJob(vorlixPath() + (arguments.empty() ? "" : " " + arguments) + "; echo status=$?");
}

inline ::testing::AssertionResult waitForMenu(TmuxSession& tmux,
                                              std::chrono::milliseconds timeout = kScreenTimeout) {
  if (tmux.waitForText("<Q>uit", timeout)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no menu:\n" << tmux.screen();
}

// Starts vorlix with `arguments` in a new session; succeeds once the menu shows.
inline ::testing::AssertionResult startAtMenu(std::optional<TmuxSession>& tmux,
                                              const std::string& arguments,
                                              const TmuxOptions& options) {
  tmux.emplace(TmuxSession::shell(vorlixJob(arguments), options));
  return waitForMenu(*tmux);
}

// From the menu: "R", the name, Enter; when the file exists, `answer` is typed at the question
// "<A>ppend, <O>verwrite, <Q>uit". Succeeds once the transfer screen waits for a key, or, when
// the answer is Q, once the menu is back.
inline ::testing::AssertionResult startReceiveOf(
    TmuxSession& tmux, const std::string& name, const std::string& answer = "",
    std::chrono::milliseconds timeout = kScreenTimeout) {
  tmux.sendText("r");
  if (!tmux.waitForText("File to Receive:", timeout)) {
    return ::testing::AssertionFailure() << "no file prompt:\n" << tmux.screen();
  }
  tmux.sendText(name);
  tmux.sendKey("Enter");
  if (!answer.empty()) {
    if (!tmux.waitForText("<A>ppend, <O>verwrite, <Q>uit", timeout)) {
      return ::testing::AssertionFailure() << "no question:\n" << tmux.screen();
    }
    tmux.sendText(answer);
    if (answer == "q" || answer == "Q") return waitForMenu(tmux, timeout);
  }
  if (!tmux.waitForText("Press any key to end transfer...", timeout)) {
    return ::testing::AssertionFailure() << "no transfer screen:\n" << tmux.screen();
  }
  return ::testing::AssertionSuccess();
}

// From the menu: "S", the name, Enter, and the key that starts the transfer; succeeds once that
// key is pressed.
inline ::testing::AssertionResult startSendOf(TmuxSession& tmux, const std::string& name,
                                              std::chrono::milliseconds timeout = kScreenTimeout) {
  tmux.sendText("s");
  if (!tmux.waitForText("File to Send:", timeout)) {
    return ::testing::AssertionFailure() << "no file prompt:\n" << tmux.screen();
  }
  tmux.sendText(name);
  tmux.sendKey("Enter");
  if (!tmux.waitForText("then any key here to start transfer...", timeout)) {
    return ::testing::AssertionFailure() << "no start prompt:\n" << tmux.screen();
  }
  tmux.sendKey("Enter");
  return ::testing::AssertionSuccess();
}

// At (or on the way back to) the menu: "Q"; succeeds once vorlix has ended with status 0.
inline ::testing::AssertionResult quitAtMenu(TmuxSession& tmux,
                                             std::chrono::milliseconds timeout = kScreenTimeout) {
  if (::testing::AssertionResult menu = waitForMenu(tmux, timeout); !menu) return menu;
  tmux.sendText("q");
  if (tmux.waitForText("status=0", timeout)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no exit with status 0:\n" << tmux.screen();
}

}  // namespace vorlix::testsupport
