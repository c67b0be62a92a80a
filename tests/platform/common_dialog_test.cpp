// The common-dialog base with a test colour dialog: its transcript entry,
// a queued answer taken into the result, none queued or "cancel" cancelling,
// and answers that do not fit failing the test.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/src/common_dialog.h"
#include "user_testing.h"

namespace {

using platform::commondlg::Outcome;

// Plugged into Spec::apply and given only the text after the kind: "color 255 0 0" arrives as "255
// 0 0". The extra %c catches trailing text: "1 2 3 x" converts four items and "1 2" only two, and
// both are refused because exactly three must match.
bool applyColour(std::string_view argument, void* ctx) {
  int r, g, b;
  char rest;
  // sscanf needs a terminated string, which a string_view does not promise, so the argument is
  // copied first.
  std::string arg(argument);
  if (std::sscanf(arg.c_str(), "%d %d %d %c", &r, &g, &b, &rest) != 3) return false;
  // RGB keeps only the low byte of each part, so 300 would silently become 44. Checking before ctx
  // is written also leaves the caller's colour as it was when the answer is refused.
  if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) return false;
  *static_cast<COLORREF*>(ctx) = RGB(r, g, b);
  return true;
}

TEST(CommonDialog, AnswersAndTranscriptTable) {
  struct Case {
    const char* name;
    const char* queued;  // nullptr: none
    Outcome outcome;
    COLORREF colour;
    const char* recorded;
    // How many test failures the run itself must report: one for an answer that does not fit, none
    // for a cancel.
    size_t failures;
  };
  const Case cases[] = {
      {"a queued answer of its kind", "color 255 0 0", Outcome::chosen, RGB(255, 0, 0), "color 255 0 0", 0},
      {"none queued is cancelled", nullptr, Outcome::cancelled, RGB(1, 2, 3), "cancel", 0},
      {"cancel", "cancel", Outcome::cancelled, RGB(1, 2, 3), "cancel", 0},
      {"another kind fails", "open /p", Outcome::failed, RGB(1, 2, 3), "open /p", 1},
      {"an argument it cannot take fails", "color 300 0 0", Outcome::failed, RGB(1, 2, 3), "color 300 0 0", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to be in place before run(), since two rows provoke a failure on purpose and it is
    // counted below instead of failing this test.
    usertest::CollectFailures collect;
    platform::testing::clearAnswers();
    if (c.queued) platform::testing::pushAnswer(c.queued);
    // A colour that no row queues, so a cancelled or failed run that wrote to it would show.
    COLORREF colour = RGB(1, 2, 3);
    platform::commondlg::Spec spec;
    spec.kind = "color";
    spec.title = "Colour";
    spec.flags = 0x3;
    spec.apply = applyColour;
    spec.ctx = &colour;
    EXPECT_EQ(platform::commondlg::run(HWND{}, spec), c.outcome);
    EXPECT_EQ(colour, c.colour);
    ASSERT_EQ(platform::testing::transcript().size(), 1u);
    const auto& entry = platform::testing::transcript()[0];
    EXPECT_EQ(entry.kind, "color");
    EXPECT_EQ(entry.title, "Colour");
    EXPECT_EQ(entry.type, 0x3u);
    EXPECT_EQ(entry.answer, c.recorded);
    EXPECT_EQ(usertest::failures().size(), c.failures);
    // An answer is used up even when it is refused, so it cannot leak into the next dialog.
    EXPECT_EQ(platform::testing::pendingAnswers(), 0u);
  }
  platform::testing::clearAnswers();
}

// Two answers of different kinds wait in one queue. The colour dialog may take only the front one,
// and the message box then finds its own.
TEST(CommonDialog, AnswersAreTakenInTurnAndAGoneOwnerFails) {
  platform::testing::clearAnswers();
  platform::testing::pushAnswer("color 0 0 255");
  platform::testing::pushAnswer("box IDOK");
  COLORREF colour = 0;
  platform::commondlg::Spec spec;
  spec.kind = "color";
  spec.apply = applyColour;
  spec.ctx = &colour;
  EXPECT_EQ(platform::commondlg::run(HWND{}, spec), Outcome::chosen);
  EXPECT_EQ(colour, RGB(0, 0, 255));
  EXPECT_EQ(platform::testing::pendingAnswers(), 1u);  // the box's answer waits for its box
  EXPECT_EQ(MessageBoxA(HWND{}, "x", "y", MB_OKCANCEL), IDOK);
  HWND gone = CreateWindowExA(0, "static", "", WS_POPUP, 0, 0, 10, 10, HWND{}, HMENU{}, HINSTANCE{}, nullptr);
  DestroyWindow(gone);
  // The queue is empty by now, which with a usable owner would mean cancelled. Getting failed
  // therefore shows that the destroyed owner is what was noticed.
  EXPECT_EQ(platform::commondlg::run(gone, spec), Outcome::failed);
  // One entry for the colour dialog and one for the message box; the run with the gone owner
  // records nothing.
  EXPECT_EQ(platform::testing::transcript().size(), 2u);
  platform::testing::clearAnswers();
}

}  // namespace
