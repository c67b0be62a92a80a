// Helpers shared by the USER tests.
#pragma once

#include <string>
#include <vector>

#include "platform/testing.h"
#include "platform/win/kernel.h"
#include "platform/win/user.h"

namespace usertest {

// Collects failures reported by the layer instead of aborting.
inline std::vector<std::string>& failures() {
  static std::vector<std::string> list;
  return list;
}

inline void collectFailure(const char* message) { failures().push_back(message); }

// Installs the collecting handler for a scope.
struct CollectFailures {
  platform::testing::FailureHandler previous;
  CollectFailures() : previous(platform::testing::setFailureHandler(collectFailure)) { failures().clear(); }
  ~CollectFailures() { platform::testing::setFailureHandler(previous); }
};

// Takes every message that is waiting, without dispatching.
inline std::vector<MSG> drain() {
  std::vector<MSG> out;
  MSG m;
  while (PeekMessageA(&m, HWND{}, 0, 0, PM_REMOVE)) out.push_back(m);
  return out;
}

}  // namespace usertest
