// Cut, Copy and Paste from the keys and File > Export PDF on an X server,
// the program started from its image: one table of steps drives it and the
// headless program, each checkpoint's frame must come to show what the
// headless snapshot showed, and the two PDFs render alike. Then a BMP that
// another client put on the X clipboard pastes as a picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/kit/checker.h"
#include "tests/kit/display.h"

namespace {

using namespace kit;

enum Cell { kSelect = 0, kLine = 2 };

std::vector<Step> clipSteps() {
  std::vector<Step> steps = {
      {"Alt+F, N: a new document", Act::Keys, {}, "alt+f n", Shows::Title, kFrameNew},
      {"the line tool", Act::PickTool, {}, "", Shows::Palette, "", kLine},
      {"the first line's start", Act::Click, {{150, 150}}, "", Shows::Frame},
      {"its end", Act::Click, {{350, 150}}, "", Shows::Frame},
      {"the second line's start", Act::Click, {{150, 250}}, "", Shows::Frame},
      {"its end", Act::Click, {{350, 250}}, "", Shows::Frame},
      {"the select tool", Act::PickTool, {}, "", Shows::Palette, "", kSelect},
  };
  const auto add = [&](const std::vector<Step>& more) { steps.insert(steps.end(), more.begin(), more.end()); };
  add(redrawnCheckpoint("drawn"));
  add({
      {"a box round both lines selects them", Act::Drag, {{100, 100}, {250, 200}, {400, 300}}, "", Shows::Frame},
      {"Ctrl+C copies them", Act::Keys, {}, "ctrl+c"},
      {"Ctrl+V pastes them in the middle of the view", Act::Keys, {}, "ctrl+v", Shows::Frame},
      {"Ctrl+V again, a little further", Act::Keys, {}, "ctrl+v", Shows::Frame},
      {"a click where nothing is drawn deselects", Act::Click, {{800, 650}}, "", Shows::Frame},
  });
  add(redrawnCheckpoint("pasted"));
  add({{"a box round the first two selects them", Act::Drag, {{100, 100}, {250, 200}, {400, 300}}, "", Shows::Frame},
       {"Ctrl+X cuts them", Act::Keys, {}, "ctrl+x", Shows::Frame}});
  add(redrawnCheckpoint("cut"));
  add({{"Ctrl+Z brings them back", Act::Keys, {}, "ctrl+z", Shows::Frame},
       {"a click where nothing is drawn", Act::Click, {{800, 650}}}});
  add(redrawnCheckpoint("restored"));
  add({{"Alt+F, D: Export PDF", Act::Keys, {}, "alt+f d", Shows::Title, "Export PDF"},
       {"Return: the PDF's name asked for and written", Act::Keys, {}, "Return", Shows::TitleGone, "Export PDF"}});
  return steps;
}

// The first page at 36 dots an inch in grey, as pdftoppm draws it.
std::string rendered(const fs::path& pdf, const fs::path& to) {
  const checker::Run r = checker::run({"pdftoppm", "-r", "36", "-gray", "-singlefile", pdf.string(), to.string()});
  EXPECT_TRUE(checker::passed(r));
  return readAll(fs::path(to.string() + ".pgm"));
}

class ExchangeXvfb : public DisplayTest {
 protected:
  static void SetUpTestSuite() { startServer("1280x1024x24"); }
};

TEST_F(ExchangeXvfb, CutCopyPasteAndExportPdfShowAsHeadless) {
  KX_NEEDS_XDOTOOL();
  for (const char* tool : {"pdftoppm", "xclip", "ppmtobmp"})
    if (checker::located(tool).empty()) KX_TOOL_MISSING(std::string(tool) + " (poppler-utils, xclip, netpbm)");
  probeClientCorners();
  ASSERT_FALSE(HasFatalFailure());

  // Both runs write their PDF where the answers say; Exit's question is
  // answered No.
  xSession = makeSession("x", ini);
  const fs::path xPdf = xSession.dir / "drawing.pdf";
  writeFile(xSession.answers(), "save " + xPdf.string() + "\nbox IDNO\n");
  const pid_t pid = startOnServer(xSession);
  ASSERT_NE(awaitStart(xSession), 0u);

  const std::vector<Step> steps = clipSteps();
  const Session h = makeSession("headless", ini);
  const fs::path hPdf = h.dir / "drawing.pdf";
  runHeadless(h, {}, input::settle() + inputOf(steps, h) + input::settle() + input::chord("ctrl+q"),
              "save " + hPdf.string() + "\nbox IDNO\n");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(fs::exists(hPdf)) << h.logs();
  // Equal pictures prove nothing if both drew nothing: the pastes add ink,
  // the cut takes some away and Undo brings the same picture back.
  const Snap drawn = readSnap(h.snap("drawn")), pasted = readSnap(h.snap("pasted")), cut = readSnap(h.snap("cut")),
             restored = readSnap(h.snap("restored"));
  const auto ink = [](const Snap& s) {
    int n = 0;
    for (uint32_t p : s.pixels) n += p != s.pixels.front();
    return n;
  };
  EXPECT_GT(ink(pasted), ink(drawn));
  EXPECT_LT(ink(cut), ink(pasted));
  EXPECT_TRUE(restored.pixels == pasted.pixels);

  click(onScreen({800, 650}));
  drive(steps, h);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(until([&] { return fs::exists(xPdf) && fs::file_size(xPdf) > 0; }, 30000)) << xSession.logs();
  const std::string onX = rendered(xPdf, xSession.dir / "page"), headless = rendered(hPdf, h.dir / "page");
  EXPECT_FALSE(onX.empty());
  EXPECT_TRUE(onX == headless) << keepFile(xPdf, "x.pdf").string() << " " << keepFile(hPdf, "headless.pdf").string();

  // Another client's BMP on the clipboard, red and blue stripes: Ctrl+V
  // pastes it as a picture, drawn in the frame in its colours once a click
  // has deselected it.
  std::string ppm = "P3\n64 64\n255\n";
  for (int i = 0; i < 64 * 64; ++i) ppm += i / 64 % 8 < 4 ? "255 0 0\n" : "0 0 255\n";
  const fs::path bmp = xSession.dir / "clip.bmp";
  checker::Io io = checker::Io::text(ppm);
  io.outFile = bmp.string();
  ASSERT_TRUE(checker::passed(checker::run({"ppmtobmp"}, io)));
  ASSERT_TRUE(checker::passed(
      checker::run({"xclip", "-display", display, "-selection", "clipboard", "-t", "image/bmp", "-i", bmp.string()})));
  click(onScreen({800, 650}));
  const std::vector<uint32_t> before = pixelsOf(frame());
  keys("ctrl+v");
  ASSERT_TRUE(until([&] { return pixelsOf(frame()) != before; }, 10000)) << xSession.logs();
  click(onScreen({800, 650}));
  const auto has = [&](uint32_t want) {
    for (uint32_t p : pixelsOf(frame())) {
      const int r = p >> 16 & 0xFF, b = p & 0xFF, g = p >> 8 & 0xFF;
      if (want == 0xFF0000u ? r > 160 && g < 90 && b < 90 : b > 160 && r < 90 && g < 90) return true;
    }
    return false;
  };
  ASSERT_TRUE(until([&] { return has(0xFF0000u) && has(0x0000FFu); }, 10000)) << "no red and blue of the picture in the frame: "
               << keep("pasted_bmp", pixelsOf(frame()), placement(dpy, frame()).second.x,
                       placement(dpy, frame()).second.y).string()
               << "\n" << xSession.logs();

  keys("ctrl+q");
  expectExit(pid, xSession);
}

// A text typed with a letter and a sign outside ASCII, selected whole with
// Ctrl+A while it is edited and copied with Ctrl+C, reads back from the X
// clipboard as UTF-8.
TEST_F(ExchangeXvfb, TextCopiedFromAnEditedTextReadsBackAsUtf8) {
  KX_NEEDS_XDOTOOL();
  if (checker::located("xclip").empty()) KX_TOOL_MISSING("xclip (xclip)");
  probeClientCorners();
  ASSERT_FALSE(HasFatalFailure());
  // ß and ° typed with keys of their own, as a national layout has them.
  const BoundKey sharpS(dpy, 0xdf, 0xdf), degree(dpy, 0xb0, 0xb0);
  ASSERT_NE(sharpS.code, 0);
  ASSERT_NE(degree.code, 0);

  xSession = makeSession("x", ini);
  writeFile(xSession.answers(), "box IDNO\n");
  const pid_t pid = startOnServer(xSession);
  ASSERT_NE(awaitStart(xSession), 0u);
  click(onScreen({300, 300}));
  drive({{"Alt+F, N: a new document", Act::Keys, {}, "alt+f n", Shows::Title, kFrameNew},
         {"Text > Text Tool", Act::Keys, {}, "alt+t t", Shows::Nothing},
         {"a box dragged for the text", Act::Drag, {{200, 200}, {400, 230}, {600, 260}}, "", Shows::Frame},
         {"the text typed", Act::Type, {}, "Ma\xC3\x9F 20\xC2\xB0", Shows::Frame},
         {"Ctrl+A selects the whole text", Act::Keys, {}, "ctrl+a", Shows::Frame},
         {"Ctrl+C copies it", Act::Keys, {}, "ctrl+c"}},
        Session{});
  ASSERT_FALSE(HasFatalFailure());
  std::string read;
  EXPECT_TRUE(until([&] {
    read = checker::run({"xclip", "-display", display, "-selection", "clipboard", "-o"}).out;
    return !read.empty();
  }, 10000)) << xSession.logs();
  while (!read.empty() && (read.back() == '\n' || read.back() == '\r')) read.pop_back();
  EXPECT_EQ(read, "Ma\xC3\x9F 20\xC2\xB0");

  keys("Escape");
  keys("ctrl+q");
  expectExit(pid, xSession);
}

}  // namespace
