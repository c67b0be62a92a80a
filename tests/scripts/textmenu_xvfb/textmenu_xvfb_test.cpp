// The text tool, the Text menu and the bill of materials on the display,
// the program started from its image in an empty user folder: tables of
// steps (the tool and the menu items by their keys, boxes dragged, text
// typed, dialogs answered) drive the program on a private X server and the
// headless program, and at each checkpoint the frame must come to show what
// the headless snapshot showed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <X11/keysym.h>

#include "tests/kit/checker.h"
#include "tests/kit/display.h"

namespace {

using namespace kit;

// The palette's cells, two to a row from the select tool.
constexpr int kSelect = 0, kLines = 3;
// Where nothing is drawn: a click there deselects.
constexpr Pixel kEmpty = {850, 600};

// Typed with the national letters, a word picked by a double click and made
// bold and 18 points, then a line in the "plotter" stroke font. A text is
// compared while its word is picked (no caret shows then) and once no
// longer edited, never with its caret up.
std::vector<Step> textSteps() {
  return {
      {"Alt+F, N: a new document", Act::Keys, {}, "alt+f n", Shows::Title, kFrameNew},
      {"Text > Text Tool", Act::Keys, {}, "alt+t t", Shows::Nothing},
      {"a box dragged for the text", Act::Drag, {{200, 200}, {400, 230}, {600, 260}}, "", Shows::Frame},
      {"the first line typed", Act::Type, {}, "Shaft \xC3\x98" "20 \xC2\xB1" "0.1", Shows::Frame},
      {"Return: a new paragraph", Act::Keys, {}, "Return", Shows::Nothing},
      {"the second line typed", Act::Type, {}, "second line", Shows::Frame},
      {"a double click picks the first word", Act::DoubleClick, {{212, 210}}, "", Shows::Frame},
      {"Text > Style > Bold", Act::Keys, {}, "alt+t y b", Shows::Frame},
      {"Text > Size > 18 pt", Act::Keys, {}, "alt+t s p", Shows::Frame},
      {"styled", Act::Checkpoint},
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

  // The steps as headless input, the hand resting after each: a loaded
  // machine may still be making a menu or a dialog when the next key comes.
  std::string paced(const std::vector<Step>& steps, const Session& r) const {
    std::string in;
    for (const Step& s : steps) in += inputOf({s}, r) + input::pause(500);
    return in;
  }

  // The file dialog titled `title` takes the path typed into its name
  // field, then Return, and goes.
  void answerChooser(const std::string& title, const std::string& path) {
    ::Window dialog = 0;
    ASSERT_TRUE((dialog = awaitWindow(dpy, title, 60000)) != 0) << xSession.logs() << windowList(dpy);
    xdotool({"windowfocus", "--sync", std::to_string(dialog)});
    if (title == "Open") keys("ctrl+l");
    keys("ctrl+a");
    type(path);
    settled(dpy, dialog);
    keys("Return");
    ASSERT_TRUE(until([&] { return findWindow(dpy, title) == 0; }, 20000)) << xSession.logs() << windowList(dpy);
  }
};

TEST_F(TextMenuXvfb, TypingAndTheTextMenuShowAsHeadless) {
  KX_NEEDS_XDOTOOL();
  probeClientCorners();
  ASSERT_FALSE(HasFatalFailure());
  // The national letters have keys of their own, as on a keyboard that has
  // them.
  const BoundKey oslash(dpy, XK_oslash, XK_Oslash), plusminus(dpy, XK_plusminus, XK_plusminus);
  ASSERT_TRUE(oslash.code && plusminus.code) << "no free key to bind";

  // Exit asks whether to save the drawing: it is left unsaved.
  const Session onX = makeSession("x", ini);
  writeFile(onX.answers(), "box IDNO\n");
  const pid_t pid = startOnServer(onX);
  ASSERT_NE(awaitStart(onX), 0u);

  const std::vector<Step> steps = textSteps();
  const Session h = makeSession("headless", ini);
  runHeadless(h, {}, input::settle() + paced(steps, h) + input::chord("ctrl+q"), "box IDNO\n");
  ASSERT_FALSE(HasFatalFailure());
  // Equal pictures prove nothing if both drew nothing: each text inks its
  // box, and the picked word, bold and larger, inks more than it did.
  const Snap styled = readSnap(h.snap("styled")), typed = readSnap(h.snap("typed")),
             plotter = readSnap(h.snap("plotter"));
  const uint32_t paper = typed.at(800, 600);
  const auto inked = [&](const Snap& s, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += s.at(x, y) != paper;
    return n;
  };
  EXPECT_GT(inked(typed, 200, 200, 600, 300), 100) << "the first text";
  EXPECT_GT(inked(styled, 200, 200, 600, 300), inked(typed, 200, 200, 600, 300)) << "the word picked";
  EXPECT_EQ(inked(typed, 200, 400, 600, 460), 0) << "nothing yet where the second goes";
  EXPECT_GT(inked(plotter, 200, 400, 600, 460), 50) << "the stroke-font line";

  // The first input after start-up may be lost: a click on the empty frame
  // first.
  click(onScreen({300, 300}));
  drive(steps, h);
  ASSERT_FALSE(HasFatalFailure());

  expectQuits(pid, onX);
}

// A text file made with printf comes in through the open dialog; two
// rectangles are tagged through the tag dialog, one labelled, a table
// placed and the bill of materials exported; the drawing is saved, and
// opened again it shows the same pixels. Python's csv reads the export.
TEST_F(TextMenuXvfb, ImportAndTheBillOfMaterialsShowAsHeadless) {
  KX_NEEDS_XDOTOOL();
  if (checker::located(checker::kPython).empty()) KX_TOOL_MISSING("python3 is not installed");
  probeClientCorners();
  ASSERT_FALSE(HasFatalFailure());

  const std::vector<Step> opening = {
      {"Alt+F, N: a new document", Act::Keys, {}, "alt+f n", Shows::Title, kFrameNew},
      {"the Text menu", Act::Keys, {}, "alt+t", Shows::Popup},
      {"Import Text...: the open dialog", Act::Keys, {}, "i", Shows::Title, "Open"},
  };
  std::vector<Step> parts = {
      {"a click where nothing is drawn deselects the new text", Act::Click, {kEmpty}, "", Shows::Nothing},
      {"imported", Act::Checkpoint},
  };
  const auto add = [&](const std::vector<Step>& more) { parts.insert(parts.end(), more.begin(), more.end()); };
  add(rectangle(kLines, {100, 100}, {220, 180}));
  // The tool is picked already: the palette stays as it is.
  const std::vector<Step> second = rectangle(kLines, {260, 100}, {380, 180});
  add({second.begin() + 1, second.end()});
  add({
      {"the select tool", Act::PickTool, {}, "", Shows::Palette, "", kSelect},
      {"a box around both rectangles selects them", Act::Drag, {{80, 80}, {240, 140}, {400, 200}}, "", Shows::Frame},
      {"Text > Bill of Materials > Tags...", Act::Keys, {}, "alt+t m t", Shows::Title, "Bill of Materials Tags"},
      {"the field's text picked", Act::Keys, {}, "End shift+Home", Shows::Nothing},
      {"Bolt typed over it", Act::Type, {}, "Bolt", Shows::Nothing},
      {"Return: OK", Act::Keys, {}, "Return", Shows::TitleGone, "Bill of Materials Tags"},
      {"Text > BOM Label Tool", Act::Keys, {}, "alt+t o", Shows::Nothing},
      {"from the first rectangle's top, its balloon dragged out", Act::Drag, {{160, 100}, {170, 70}, {180, 40}}, "",
       Shows::Frame},
      {"Text > Bill of Materials > Place Table", Act::Keys, {}, "alt+t m p", Shows::Nothing},
      {"the table's corner", Act::Click, {{100, 450}}, "", Shows::Frame},
      {"a click where nothing is drawn", Act::Click, {kEmpty}, "", Shows::Nothing},
      // As an opened drawing shows: all of it, drawn anew.
      {"View > Zoom All", Act::Keys, {}, "alt+v a", Shows::Frame},
      {"tagged", Act::Checkpoint},
      {"Text > Bill of Materials > Export Table...", Act::Keys, {}, "alt+t m e", Shows::Title, "Save As"},
  });
  // A click where nothing is drawn gives the frame its keys back from the
  // dialog that went.
  const std::vector<Step> backToFrame = {{"a click on the frame", Act::Click, {kEmpty}, "", Shows::Nothing}};
  const std::vector<Step> reopened = {{"reopened", Act::Checkpoint}};

  const Session onX = makeSession("x", ini), h = makeSession("headless", ini);
  const std::string printfPath = checker::located("printf");
  ASSERT_FALSE(printfPath.empty()) << "printf (coreutils) is not installed";
  for (const Session* r : {&onX, &h}) {
    const checker::Run made = checker::run({printfPath, "first line\\nsecond line\\n"});
    ASSERT_TRUE(made.exitedZero()) << made.err;
    writeFile(r->dir / "notes.txt", made.out);
  }
  const auto bomOf = [](const Session& r) { return r.dir / "bom.txt"; };
  const auto drawingOf = [](const Session& r) { return r.dir / "parts.kx6"; };

  // The server's frame first: the headless pointer goes where its client
  // area lies.
  pid_t pid = startOnServer(onX);
  ASSERT_NE(awaitStart(onX), 0u);
  runHeadless(h, {},
              input::settle() + paced(opening, h) + input::pause(5000) + paced(parts, h) + input::pause(2000) +
                  paced(backToFrame, h) + input::chord("ctrl+s") + input::pause(2000) + input::chord("ctrl+q"),
              "open " + (h.dir / "notes.txt").string() + "\nsave " + bomOf(h).string() + "\nsave " +
                  drawingOf(h).string() + "\n");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(fs::exists(drawingOf(h))) << "the headless drawing was not saved; its checkpoints are "
                                         << keepFile(h.snap("imported"), "imported.ppm").string() << " and "
                                         << keepFile(h.snap("tagged"), "tagged.ppm").string() << "\n"
                                         << h.logs();
  runHeadless(h, {drawingOf(h).filename().string()},
              input::settle() + input::pause(2000) + inputOf(reopened, h) + input::chord("ctrl+q"));
  ASSERT_FALSE(HasFatalFailure());
  const Snap tagged = readSnap(h.snap("tagged")), again = readSnap(h.snap("reopened"));
  if (tagged.pixels != again.pixels)
    ADD_FAILURE() << "the reopened drawing does not show as it was saved"
                  << differences(tagged.pixels, again.pixels, tagged.width) << "; the pictures are "
                  << keepFile(h.snap("tagged"), "tagged.ppm").string() << " and "
                  << keepFile(h.snap("reopened"), "reopened.ppm").string();

  // The first input after start-up may be lost: a click on the empty frame
  // first.
  click(onScreen({300, 300}));
  drive(opening, h);
  ASSERT_FALSE(HasFatalFailure());
  answerChooser("Open", (onX.dir / "notes.txt").string());
  ASSERT_FALSE(HasFatalFailure());
  // The first click after the dialog may only bring the frame its keys
  // back; where nothing is drawn, a second deselects as the first did.
  click(onScreen(kEmpty));
  drive(parts, h);
  ASSERT_FALSE(HasFatalFailure());
  answerChooser("Save As", bomOf(onX).string());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(until([&] { return fs::exists(bomOf(onX)) && fs::file_size(bomOf(onX)) > 0; }, 20000))
      << onX.logs();

  // Ctrl+S: the drawing's path typed over the offered one; Ctrl+Q.
  drive(backToFrame, h);
  keys("ctrl+s");
  answerChooser("Save As", drawingOf(onX).string());
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(until([&] { return fs::exists(drawingOf(onX)); }, 20000)) << onX.logs();
  expectQuits(pid, onX);
  ASSERT_FALSE(HasFatalFailure());

  pid = startOnServer(onX, {drawingOf(onX).filename().string()});
  ASSERT_NE(awaitStart(onX), 0u);
  ASSERT_TRUE(until([&] { return findPrefixed(dpy, kFrame) != 0 && findWindow(dpy, kFrame) == 0; }, 20000))
      << "the drawing opens";
  drive(reopened, h);
  ASSERT_FALSE(HasFatalFailure());
  expectQuits(pid, onX);

  // The export as a reader of tab-separated text sees it: the header, and
  // a row of each tagged part, the labelled one numbered 1.
  const checker::Run read = checker::python(
      {"-c",
       "import csv, sys\n"
       "rows = list(csv.reader(open(sys.argv[1], newline=''), delimiter='\\t'))\n"
       "print(len(rows))\n"
       "for r in rows: print('|'.join(r))\n",
       bomOf(onX).string()});
  KX_ASSERT_CHECKER(read) << read.out;
  const std::vector<std::string> lines = [&] {
    std::vector<std::string> out;
    std::string line;
    for (char c : read.out) {
      if (c == '\n') out.push_back(line), line.clear();
      else line += c;
    }
    return out;
  }();
  ASSERT_GE(lines.size(), 4u) << read.out;
  EXPECT_EQ(lines[1], "Item|Attribute 1|") << "the header, each cell ending in a tab";
  int numbered = 0;
  for (size_t i = 2; i < lines.size(); ++i) {
    EXPECT_TRUE(lines[i] == "|Bolt|" || lines[i] == "1|Bolt|") << lines[i];
    numbered += lines[i] == "1|Bolt|";
  }
  EXPECT_EQ(numbered, 1) << read.out;
  EXPECT_EQ(readAll(bomOf(onX)), readAll(bomOf(h))) << "the same rows as headless";
}

}  // namespace
