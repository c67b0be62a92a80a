// A program the tests need (Xvfb, Ghostscript) that is missing or fails is a
// failure, never a quiet skip: a skipped check would pass for a passed one.
// A developer without the program may skip those tests by saying so with
// KX_ALLOW_MISSING_TOOLS=1; a CI run (CI set) never skips.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace required_tool {

inline bool maySkip() {
  const char* ci = std::getenv("CI");
  const char* allow = std::getenv("KX_ALLOW_MISSING_TOOLS");
  return !(ci && *ci) && allow && std::string_view(allow) == "1";
}

// What to say when `what` is missing or broken.
inline std::string message(const std::string& what) {
  return what + " (scripts/deps.sh installs what the tests need" +
         (maySkip() ? std::string("; skipped: KX_ALLOW_MISSING_TOOLS=1)")
                    : std::string("; KX_ALLOW_MISSING_TOOLS=1 skips the tests that need it)"));
}

// How a helper program ended, from its wait status.
inline std::string ended(int status) {
  if (WIFEXITED(status)) return "exited with code " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "was killed by signal " + std::to_string(WTERMSIG(status));
  return "ended (wait status " + std::to_string(status) + ")";
}

}  // namespace required_tool

// In a test: the test is skipped when the developer allows it, else fails;
// either way with the message naming what is missing.
#define KX_TOOL_MISSING(what)                                                          \
  do {                                                                                 \
    if (required_tool::maySkip()) GTEST_SKIP() << required_tool::message(what);        \
    FAIL() << required_tool::message(what);                                            \
  } while (0)
