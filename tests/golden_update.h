// Reference files under tests/ are rewritten only when KX_UPDATE_GOLDEN is
// exactly "1", and every rewrite fails its test naming the file, so a run in
// update mode can never pass for a check.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>

namespace golden_update {

inline bool on() {
  const char* v = std::getenv("KX_UPDATE_GOLDEN");
  return v && std::string_view(v) == "1";
}

// The failure message of a rewritten reference.
inline std::string rewrote(const std::string& path) {
  return "rewrote " + path + " (KX_UPDATE_GOLDEN=1): look at the change, then run the tests without it";
}

}  // namespace golden_update
