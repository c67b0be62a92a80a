// STAND-IN, to be replaced by the menus branch's MessageBeep (input.cpp,
// which also rings the X bell): records each beep for the tests and nothing
// more. Delete this file when that lands.
#include <vector>

#include "platform/testing.h"
#include "platform/win/user.h"

namespace {
std::vector<uint32_t>& beeps() {
  static auto* list = new std::vector<uint32_t>;
  return *list;
}
}  // namespace

PLATFORM_API BOOL MessageBeep(UINT type) {
  beeps().push_back(type);
  return TRUE;
}

namespace platform::testing {
const std::vector<uint32_t>& beepHistory() { return beeps(); }
void clearBeeps() { beeps().clear(); }
}  // namespace platform::testing
