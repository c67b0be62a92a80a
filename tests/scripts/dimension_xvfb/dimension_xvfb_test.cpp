// Dimensions on the display, the program started from its image: one table
// of steps drives the program on a private X server and the headless
// program, and at each checkpoint the server's frame must come to show what
// the headless snapshot showed. A rectangle's width typed into its
// dimension's text in the info palette and Dimension > Resolve stretch it;
// the GD&T dialog makes a labelled position frame, a double click opens it
// again and another datum replaces it in place.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/kit/display.h"
#include "tests/scripts/dimension_xvfb/dimension_display.h"

namespace {

using namespace kit;

// The palette's cells, two to a row from the select tool.
enum Cell { kSelect = 0, kLines = 3, kHorizontal = 12, kVertical = 13 };

// Ink in a row of a snapshot: the starts of its runs of non-paper pixels.
std::vector<int> inkRuns(const Snap& s, int row, uint32_t paper) {
  std::vector<int> starts;
  bool in = false;
  for (int x = 0; x < s.width; ++x) {
    const bool ink = s.at(x, row) != paper;
    if (ink && !in) starts.push_back(x);
    in = ink;
  }
  return starts;
}

class DimensionXvfb : public dimension_display::DimensionDisplayTest {};

TEST_F(DimensionXvfb, ATypedWidthResolvesTheRectangleAsHeadless) {
  KX_NEEDS_XDOTOOL();
  probeClientCorners();
  ASSERT_FALSE(HasFatalFailure());
  probeInfoAndDialog();
  ASSERT_FALSE(HasFatalFailure());

  const Session onX = makeSession("x", ini);
  writeFile(onX.answers(), "box IDNO\n");
  const pid_t pid = startOnServer(onX);
  ASSERT_NE(awaitStart(onX), 0u);

  // A rectangle twice as wide as high; the vertical dimension first, so
  // that the horizontal one is selected when the palette shows.
  const Pixel r0 = {200, 300}, r2 = {392, 396};
  std::vector<Step> steps = {{"Alt+F, N: a new document", Act::Keys, {}, "alt+f n", Shows::Title, kFrameNew}};
  const auto add = [&](const std::vector<Step>& more) { steps.insert(steps.end(), more.begin(), more.end()); };
  add(rectangle(kLines, r0, r2));
  add({
      {"the vertical dimension tool", Act::PickTool, {}, "", Shows::Palette, "", kVertical},
      {"the right side's lower end", Act::Click, {{r2.x, r2.y}}},
      {"its upper end", Act::Click, {{r2.x, r0.y}}},
      {"the text right of it", Act::Click, {{r2.x + 60, (r0.y + r2.y) / 2}}, "", Shows::Frame},
      {"the horizontal dimension tool", Act::PickTool, {}, "", Shows::Palette, "", kHorizontal},
      {"the lower side's left end", Act::Click, {{r0.x, r2.y}}},
      {"its right end", Act::Click, {{r2.x, r2.y}}},
      {"the text below it", Act::Click, {{(r0.x + r2.x) / 2, r2.y + 50}}, "", Shows::Frame},
      {"View > Info Palette", Act::Keys, {}, "alt+v n", Shows::Title, "Info"},
      // The fifth row, below the four every object has: the template, "#"
      // (the measured value) replaced.
      {"the info palette's text field", Act::Click, {inInfo({220, 123})}},
      {"# erased", Act::Keys, {}, "End BackSpace"},
      {"5 typed", Act::Type, {}, "5"},
      {"Return applies it", Act::Keys, {}, "Return", Shows::Frame},
      {"the select tool", Act::PickTool, {}, "", Shows::Palette, "", kSelect},
      {"the vertical dimension picked by its text", Act::Click, {{r2.x + 60, (r0.y + r2.y) / 2}}, "", Shows::Frame},
      {"View > Info Palette: the palette takes the keys", Act::Keys, {}, "alt+v n"},
      {"its text field", Act::Click, {inInfo({220, 123})}},
      {"# erased", Act::Keys, {}, "End BackSpace"},
      {"2 typed", Act::Type, {}, "2"},
      {"Return applies it", Act::Keys, {}, "Return", Shows::Frame},
      {"a box around the drawing selects it", Act::Drag, {{r0.x - 60, r0.y - 40}, {r2.x + 150, r2.y + 120}}, "",
       Shows::Frame},
      {"Dimension > Resolve", Act::Keys, {}, "alt+i e", Shows::Frame},
  });
  add(redrawnCheckpoint("resolved"));

  const Session h = makeSession("headless", ini);
  runHeadless(h, {}, input::settle() + inputOf(steps, h) + input::chord("ctrl+q"), "box IDNO\n");
  ASSERT_FALSE(HasFatalFailure());
  // Five wide and two high: the sides halfway up, then the top and the
  // bottom halfway across.
  const Snap resolved = readSnap(h.snap("resolved"));
  const uint32_t paper = resolved.at(resolved.width - 20, 20);
  const std::vector<int> across = inkRuns(resolved, (r0.y + r2.y) / 2, paper);
  ASSERT_GE(across.size(), 2u);
  Snap turned;
  turned.width = resolved.height;
  for (int y = 0; y < resolved.height; ++y) turned.pixels.push_back(resolved.at((across[0] + across[1]) / 2, y));
  turned.height = 1;
  const std::vector<int> down = inkRuns(turned, 0, paper);
  ASSERT_GE(down.size(), 2u);
  EXPECT_NEAR(double(across[1] - across[0]) / (down[1] - down[0]), 2.5, 0.05) << "not five by two";
  click(onScreen({300, 150}));
  drive(steps, h);
  ASSERT_FALSE(HasFatalFailure());
  expectQuits(pid, onX);
}

TEST_F(DimensionXvfb, AGdtLabelIsMadeReopenedAndReplacedAsHeadless) {
  KX_NEEDS_XDOTOOL();
  probeClientCorners();
  ASSERT_FALSE(HasFatalFailure());
  probeInfoAndDialog();
  ASSERT_FALSE(HasFatalFailure());

  const Session onX = makeSession("x", ini);
  writeFile(onX.answers(), "box IDNO\n");
  const pid_t pid = startOnServer(onX);
  ASSERT_NE(awaitStart(onX), 0u);

  const Pixel datumEnd = inDialog({226, 68});
  const Pixel feature = {300, 400}, at = {420, 330};
  std::vector<Step> steps = {{"Alt+F, N: a new document", Act::Keys, {}, "alt+f n", Shows::Title, kFrameNew}};
  const auto add = [&](const std::vector<Step>& more) { steps.insert(steps.end(), more.begin(), more.end()); };
  add(positionFrame("0.1", "A"));
  add({
      {"the feature", Act::Click, {feature}},
      {"where the frame goes", Act::Click, {at}, "", Shows::Frame},
  });
  add(redrawnCheckpoint("label"));
  add({
      {"a double click on the leader opens it", Act::DoubleClick, {{(feature.x + at.x) / 2, (feature.y + at.y) / 2}},
       "", Shows::Title, "GD&T"},
      {"the first datum's field, at its end", Act::Click, {datumEnd}},
      {"A erased", Act::Keys, {}, "End BackSpace"},
      {"B", Act::Type, {}, "B"},
      {"Return: OK", Act::Keys, {}, "Return", Shows::TitleGone, "GD&T"},
  });
  add(redrawnCheckpoint("replaced"));

  const Session h = makeSession("headless", ini);
  runHeadless(h, {}, input::settle() + inputOf(steps, h) + input::chord("ctrl+q"), "box IDNO\n");
  ASSERT_FALSE(HasFatalFailure());
  // Only the datum's letter changed, beside the frame's place.
  const Snap label = readSnap(h.snap("label")), replaced = readSnap(h.snap("replaced"));
  ASSERT_EQ(label.width, replaced.width);
  const uint32_t paper = label.at(label.width - 20, 20);
  int changed = 0, far = 0, inkBefore = 0, inkAfter = 0;
  for (int y = 0; y < label.height; ++y)
    for (int x = 0; x < label.width; ++x) {
      inkBefore += label.at(x, y) != paper;
      inkAfter += replaced.at(x, y) != paper;
      if (label.at(x, y) != replaced.at(x, y)) {
        ++changed;
        far += std::abs(x - at.x) > 200 || std::abs(y - at.y) > 100;
      }
    }
  EXPECT_GT(inkBefore, 200) << "no label drawn";
  EXPECT_GT(changed, 0) << "the datum did not change";
  EXPECT_LT(changed, inkBefore / 4) << "more than a letter changed";
  EXPECT_NEAR(inkAfter, inkBefore, inkBefore / 10) << "the label is not all there";
  EXPECT_EQ(far, 0) << "the frame moved";

  click(onScreen({300, 150}));
  drive(steps, h);
  ASSERT_FALSE(HasFatalFailure());
  expectQuits(pid, onX);
}

}  // namespace
