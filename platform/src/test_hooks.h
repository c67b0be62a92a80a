// What the layer's modal elements and waits use of the test hooks (internal).
#pragma once

#include <string>
#include <string_view>

#include "platform/testing.h"

namespace platform::hooks {

// Reports a failed test through the failure handler (default: abort).
void fail(const std::string& message);

// One queued answer: its kind ("box", "open", "cancel" ...) and the rest of
// the line.
struct Answer {
  std::string kind;
  std::string argument;
};
// Takes the next answer; false when none is queued. PLATFORM_ANSWERS is read
// at the first call.
bool takeAnswer(Answer* out);
void record(testing::TranscriptEntry entry);

}  // namespace platform::hooks
