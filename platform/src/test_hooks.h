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
// For a child about to start while answers come from PLATFORM_ANSWERS: a
// one-line file beside that one holding the next queued dialog answer (taken
// from our queue), or nothing when the next is not a dialog's; its path, to
// be the child's PLATFORM_ANSWERS, so that one file drives both processes in
// order. Empty without an answer file or with none of ours left.
// `dialogAnswer`: whether the file holds an answer.
std::string childAnswerFile(bool* dialogAnswer);

}  // namespace platform::hooks
