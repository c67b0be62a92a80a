// Splines and surfaces on the display, the program started from its
// image in an empty per-user folder: one table of steps drives the program
// on a private X server and the headless program, and at each checkpoint
// the server's frame must come to show what the headless snapshot showed.
// A spline through five points has a handle dragged and is revolved; the
// surface's U divisions are typed into the info palette; a rectangle with a
// line across is made into two faces, which get a grid preview, and one is
// picked; the drawing is saved, and shows again as saved when reopened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/display.h"

namespace {

using namespace kit;

// The palette's cells, two to a row from the select tool.
enum Cell { kLine = 2, kLines = 3, kSplineThrough = 26, kPickFace = 29 };

// Where the scripts place a dialog that asks for values.
constexpr Pixel kAskAt = {220, 180};

class FreeformXvfb : public DisplayTest {
 protected:
  // The frame and the palettes side by side.
  static void SetUpTestSuite() { startServer("1280x1024x24"); }

  // A point of the client area of a dialog that asks for values.
  Pixel inAsk(Pixel p) const { return inDialogAt(kAskAt, p); }
  static fs::path drawingOf(const Session& r) { return r.dir / "s.kx6"; }
};

TEST_F(FreeformXvfb, ASplineRevolvedAndDividedShowsAsHeadlessAndAsSaved) {
  KX_NEEDS_XDOTOOL();
  probeClientCorners();
  ASSERT_FALSE(HasFatalFailure());
  probeInfoAndDialog();
  ASSERT_FALSE(HasFatalFailure());

  const Session onX = makeSession("x", ini);
  writeFile(onX.answers(), "box IDYES\nbox IDNO\n");
  pid_t pid = startOnServer(onX);
  ASSERT_NE(awaitStart(onX), 0u);

  const Pixel r0 = {520, 380}, r2 = {760, 560};
  std::vector<Step> steps = {
      {"Alt+F, N: a new document", Act::Keys, {}, "alt+f n", Shows::Title, kFrameNew},
      {"the through-points spline tool", Act::PickTool, {}, "", Shows::Palette, "", kSplineThrough},
      {"the spline's first point", Act::Click, {{120, 200}}},
      {"its second", Act::Click, {{180, 140}}},
      {"its third", Act::Click, {{240, 200}}},
      {"its fourth", Act::Click, {{300, 140}}},
      {"its fifth", Act::Click, {{360, 200}}, "", Shows::Frame},
      {"Return ends it", Act::Keys, {}, "Return", Shows::Frame},
      {"Modify > Show Points", Act::Keys, {}, "alt+m w", Shows::Frame},
      {"Esc: the select tool", Act::Keys, {}, "Escape", Shows::Palette},
      {"the middle handle picked", Act::Click, {{240, 200}}, "", Shows::Frame},
      {"dragged down", Act::Drag, {{240, 200}, {240, 230}, {240, 260}}, "", Shows::Frame},
  };
  const auto add = [&](const std::vector<Step>& more) { steps.insert(steps.end(), more.begin(), more.end()); };
  add(redrawnCheckpoint("dragged"));
  add({
      {"a box around the spline selects it", Act::Drag, {{80, 100}, {250, 220}, {420, 330}}, "", Shows::Frame},
      {"Freeform > Revolve...", Act::Keys, {}, "alt+r r"},
      {"the axis's start", Act::Click, {{80, 400}}},
      {"its end: the angle asked", Act::Click, {{440, 400}}, "", Shows::Title, "Revolve"},
      // The first field, 360 at first.
      {"the angle's field", Act::Click, {inAsk({304, 23})}},
      {"360 erased", Act::Keys, {}, "End BackSpace BackSpace BackSpace"},
      {"90", Act::Type, {}, "90"},
      {"Return: OK", Act::Keys, {}, "Return", Shows::TitleGone, "Revolve"},
  });
  add(redrawnCheckpoint("revolved"));
  add({
      {"a box around the surface selects it", Act::Drag, {{60, 60}, {250, 250}, {470, 440}}, "", Shows::Frame},
      {"View > Info Palette", Act::Keys, {}, "alt+v n", Shows::Title, "Info"},
      // The fifth row, below the four every object has.
      {"U-divide-num's field", Act::Click, {inInfo({220, 123})}},
      {"its number erased", Act::Keys, {}, "End BackSpace BackSpace BackSpace"},
      {"6 typed", Act::Type, {}, "6"},
      {"Return applies it", Act::Keys, {}, "Return", Shows::Frame},
  });
  add(redrawnCheckpoint("divided"));
  add(rectangle(kLines, r0, r2));
  add({
      {"the line tool", Act::PickTool, {}, "", Shows::Palette, "", kLine},
      {"the middle line's start on the top side", Act::Click, {{640, r0.y}}},
      {"its end on the bottom side", Act::Click, {{640, r2.y}}, "", Shows::Frame},
      {"Esc: the select tool", Act::Keys, {}, "Escape", Shows::Palette},
      {"rectangle", Act::Checkpoint},
      {"a box around the rectangle selects its lines", Act::Drag, {{500, 360}, {640, 470}, {780, 580}}, "",
       Shows::Frame},
      // The question whether to split where curves cross is answered Yes:
      // the middle line ends on the sides.
      {"Freeform > Make Faces...: two faces, selected", Act::Keys, {}, "alt+r m", Shows::Frame},
  });
  add(redrawnCheckpoint("faces"));
  add({
      {"Freeform > Grid Preview...", Act::Keys, {}, "alt+r g", Shows::Title, "Grid Preview"},
      {"Return: 4 by 3", Act::Keys, {}, "Return", Shows::TitleGone, "Grid Preview"},
      {"grid", Act::Checkpoint},
      {"the Pick Face tool", Act::PickTool, {}, "", Shows::Palette, "", kPickFace},
      {"a face picked beside the middle line", Act::Click, {{636, 470}}, "", Shows::Frame},
      {"picked", Act::Checkpoint},
      {"Esc: none picked", Act::Keys, {}, "Escape", Shows::Palette},
  });

  const Session h = makeSession("headless", ini);
  runHeadless(h, {},
              input::settle() + inputOf(steps, h) + input::chord("ctrl+s") + input::settle() + input::chord("ctrl+q"),
              "box IDYES\nsave " + drawingOf(h).string() + "\nbox IDNO\n");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(fs::exists(drawingOf(h)));
  {
    // The frames on X come to equal these: the grid must be in them.
    const Snap faces = readSnap(h.snap("faces")), grid = readSnap(h.snap("grid"));
    ASSERT_EQ(faces.pixels.size(), grid.pixels.size());
    int drawn = 0;
    for (int y = r0.y + 4; y < r2.y - 4; ++y)
      for (int x = r0.x + 4; x < r2.x - 4; ++x)
        drawn += faces.at(x, y) != grid.at(x, y);
    EXPECT_GT(drawn, r2.x - r0.x) << "no grid inside the faces";
  }

  // The first input after start-up may be lost: a click on the empty frame
  // first.
  click(onScreen({300, 150}));
  drive(steps, h);
  ASSERT_FALSE(HasFatalFailure());

  // Ctrl+S: the path typed over the offered one, Return; Ctrl+Q.
  keys("ctrl+s");
  ::Window saveAs = 0;
  ASSERT_TRUE((saveAs = awaitWindow(dpy, "Save As", 60000)) != 0) << onX.logs();
  // The pointer rests on the dialog: with no window manager the keys go
  // where it is.
  const auto saveAt = placement(dpy, saveAs);
  moveTo({saveAt.first.x + saveAt.second.x / 2, saveAt.first.y + saveAt.second.y / 2});
  xdotool({"windowfocus", "--sync", std::to_string(saveAs)});
  keys("ctrl+a");
  type(drawingOf(onX).string());
  settled(dpy, saveAs);
  keys("Return");
  ASSERT_TRUE(until([&] { return findWindow(dpy, "Save As") == 0 && fs::exists(drawingOf(onX)); }, 20000))
      << onX.logs();
  expectQuits(pid, onX);
  ASSERT_FALSE(HasFatalFailure());

  // Started again with the drawing on the command line.
  const std::vector<Step> reopened = {{"reopened", Act::Checkpoint}};
  runHeadless(h, {"s.kx6"}, input::settle() + input::settle() + inputOf(reopened, h) + input::chord("ctrl+q"),
              "box IDNO\n");
  ASSERT_FALSE(HasFatalFailure());
  pid = startOnServer(onX, {"s.kx6"});
  ASSERT_NE(awaitStart(onX), 0u);
  ASSERT_TRUE(until([&] { return findPrefixed(dpy, kFrame) != 0 && findWindow(dpy, kFrame) == 0; }, 20000))
      << "the drawing opens";
  drive(reopened, h);
  ASSERT_FALSE(HasFatalFailure());
  expectQuits(pid, onX);
}

}  // namespace
