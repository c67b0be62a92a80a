// The text tool and the Text menu on the display, the program started from
// its image in an empty user folder: one table of steps (the tool and the
// menu items by their keys, a box dragged, text typed in 18 points, a
// second text in the "plotter" stroke font) drives the program on a private
// X server and the headless program, and at each checkpoint the frame must
// come to show what the headless snapshot showed.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/kit/display.h"

namespace {

using namespace kit;

// The Text menu's keys: its tool, Size > 18 pt and Font > plotter, chosen
// before typing so that they set what is typed. The caret blinks: only a
// text no longer edited is compared.
std::vector<Step> textSteps() {
  return {
      {"Alt+F, N: a new document", Act::Keys, {}, "alt+f n", Shows::Title, kFrameNew},
      {"Text > Text Tool", Act::Keys, {}, "alt+t t", Shows::Nothing},
      {"a box dragged for the text", Act::Drag, {{200, 200}, {400, 230}, {600, 260}}, "", Shows::Frame},
      {"Text > Size > 18 pt", Act::Keys, {}, "alt+t s p", Shows::Nothing},
      {"the first line typed", Act::Type, {}, "Shaft 20 0.1", Shows::Frame},
      {"Return: a new paragraph", Act::Keys, {}, "Return", Shows::Nothing},
      {"the second line typed", Act::Type, {}, "second line", Shows::Frame},
      {"Esc ends the typing", Act::Keys, {}, "Escape", Shows::Nothing},
      {"typed", Act::Checkpoint},
      {"Text > Text Tool again", Act::Keys, {}, "alt+t t", Shows::Nothing},
      {"a second box", Act::Drag, {{200, 400}, {400, 430}, {600, 460}}, "", Shows::Frame},
      {"Text > Font > plotter", Act::Keys, {}, "alt+t f p", Shows::Nothing},
      {"a line in the stroke font", Act::Type, {}, "PLOTTER 123", Shows::Frame},
      {"Esc ends it", Act::Keys, {}, "Escape", Shows::Nothing},
      {"plotter", Act::Checkpoint},
  };
}

class TextMenuXvfb : public DisplayTest {
 protected:
  static void SetUpTestSuite() { startServer("1280x1024x24"); }
};

TEST_F(TextMenuXvfb, TypingAndTheTextMenuShowAsHeadless) {
  KX_NEEDS_XDOTOOL();
  probeClientCorners();
  ASSERT_FALSE(HasFatalFailure());

  // Exit asks whether to save the drawing: it is left unsaved.
  const Session onX = makeSession("x", ini);
  writeFile(onX.answers(), "box IDNO\n");
  const pid_t pid = startOnServer(onX);
  ASSERT_NE(awaitStart(onX), 0u);

  const std::vector<Step> steps = textSteps();
  const Session h = makeSession("headless", ini);
  runHeadless(h, {}, input::settle() + inputOf(steps, h) + input::chord("ctrl+q"), "box IDNO\n");
  ASSERT_FALSE(HasFatalFailure());
  // Equal pictures prove nothing if both drew nothing: each text inks its box.
  const Snap typed = readSnap(h.snap("typed")), plotter = readSnap(h.snap("plotter"));
  const uint32_t paper = typed.at(800, 600);
  const auto inked = [&](const Snap& s, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += s.at(x, y) != paper;
    return n;
  };
  EXPECT_GT(inked(typed, 200, 200, 600, 300), 100) << "the first text";
  EXPECT_EQ(inked(typed, 200, 400, 600, 460), 0) << "nothing yet where the second goes";
  EXPECT_GT(inked(plotter, 200, 400, 600, 460), 50) << "the stroke-font line";

  // The first input after start-up may be lost: a click on the empty frame
  // first.
  click(onScreen({300, 300}));
  drive(steps, h);
  ASSERT_FALSE(HasFatalFailure());

  expectQuits(pid, onX);
}

}  // namespace
