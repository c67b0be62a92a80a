// Fills, hatches and the pop-up of an ambiguous pick on the display, the
// program started from its image: one table of steps drives the program on
// a private X server and the headless program, and at each checkpoint the
// server's frame, or the open pop-up, must come to show what the headless
// snapshot showed.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/kit/display.h"

namespace {

using namespace kit;

// The palette's cells, two to a row from the select tool.
enum Cell { kSelect = 0, kLine = 2, kLines = 3, kFill = 10, kHatch = 11 };

std::vector<Step> editSteps() {
  std::vector<Step> steps = {{"Alt+F, N: a new document", Act::Keys, {}, "alt+f n", Shows::Title, kFrameNew}};
  const auto add = [&](const std::vector<Step>& more) { steps.insert(steps.end(), more.begin(), more.end()); };
  add(rectangle(kLines, {150, 150}, {350, 300}));
  add({{"the fill tool", Act::PickTool, {}, "", Shows::Palette, "", kFill},
       {"a click inside the rectangle fills it", Act::Click, {{250, 225}}, "", Shows::Frame}});
  add(redrawnCheckpoint("fill"));
  add(rectangle(kLines, {450, 150}, {700, 300}));
  add({{"the hatch tool", Act::PickTool, {}, "", Shows::Palette, "", kHatch},
       {"a click inside the second rectangle hatches it", Act::Click, {{575, 225}}, "", Shows::Frame}});
  add(redrawnCheckpoint("hatch"));
  // Two lines along one row, overlapping between 300 and 400.
  add({{"the line tool", Act::PickTool, {}, "", Shows::Palette, "", kLine},
       {"the first line's start", Act::Click, {{150, 450}}, "", Shows::Frame},
       {"its end", Act::Click, {{400, 450}}, "", Shows::Frame},
       {"the second line's start", Act::Click, {{300, 450}}, "", Shows::Frame},
       {"its end", Act::Click, {{550, 450}}, "", Shows::Frame},
       {"the select tool", Act::PickTool, {}, "", Shows::Palette, "", kSelect},
       {"a click on both lines offers them", Act::Click, {{350, 450}}, "", Shows::Popup},
       {"pop-up", Act::PopupCheckpoint},
       // Nothing is selected when the click comes (picking the select tool
       // cleared what the line tool made): the pop-up lists the newest
       // object first.
       {"Down: the second line marked", Act::Keys, {}, "Down", Shows::PopupMark},
       {"Return: the second line chosen", Act::Keys, {}, "Return", Shows::PopupGone}});
  add(redrawnCheckpoint("chosen"));
  return steps;
}

class EditXvfb : public DisplayTest {
 protected:
  // The frame and the palettes side by side.
  static void SetUpTestSuite() { startServer("1280x1024x24"); }
};

TEST_F(EditXvfb, FillHatchAndThePickPopupShowAsHeadless) {
  KX_NEEDS_XDOTOOL();
  probeClientCorners();
  ASSERT_FALSE(HasFatalFailure());

  // Exit asks whether to save the drawing: it is left unsaved.
  const Session onX = makeSession("x", ini);
  writeFile(onX.answers(), "box IDNO\n");
  const pid_t pid = startOnServer(onX);
  ASSERT_NE(awaitStart(onX), 0u);

  // The headless run's pointer goes where the server's frame shows.
  const std::vector<Step> steps = editSteps();
  const Session h = makeSession("headless", ini);
  runHeadless(h, {}, input::settle() + inputOf(steps, h) + input::chord("ctrl+q"), "box IDNO\n");
  ASSERT_FALSE(HasFatalFailure());
  // Equal pictures prove nothing if both programs drew nothing: the fill
  // covers its rectangle, the hatch leaves gaps in its own, and only the
  // chosen line shows selected.
  const Snap fill = readSnap(h.snap("fill")), hatch = readSnap(h.snap("hatch")), chosen = readSnap(h.snap("chosen"));
  const uint32_t paper = fill.at(800, 600);
  for (const Pixel p : {Pixel{160, 160}, Pixel{250, 225}, Pixel{340, 290}})
    EXPECT_NE(fill.at(p.x, p.y), paper) << "filled at " << p.x << ", " << p.y;
  int inked = 0, inside = 0;
  for (int y = 160; y < 290; ++y)
    for (int x = 460; x < 690; ++x, ++inside) inked += hatch.at(x, y) != paper;
  EXPECT_TRUE(inked > inside / 50 && inked < inside / 2) << inked << " of " << inside << " hatched";
  // Where only the first line runs it looks like the rectangle's top side;
  // where only the second runs, it looks selected.
  const uint32_t plain = chosen.at(575, 150);
  EXPECT_NE(plain, paper);
  EXPECT_EQ(chosen.at(200, 450), plain);
  EXPECT_NE(chosen.at(500, 450), plain);
  EXPECT_NE(chosen.at(500, 450), paper);

  // The first input after start-up may be lost: a click on the empty frame
  // first.
  click(onScreen({300, 300}));
  drive(steps, h);
  ASSERT_FALSE(HasFatalFailure());

  expectQuits(pid, onX);
}

}  // namespace
