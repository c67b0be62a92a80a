// One drawing from a fresh user folder to a printed PDF, the program started
// from its image as a user starts it. One table of steps drives both the
// program on a private X server (through xdotool) and the headless program
// (as its input file); at each checkpoint the server's frame must come to
// show what the headless "snap" of the frame wrote. The drawing is saved,
// reopened from the command line and printed; the saved file and both PDFs
// are read with outside tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kit/checker.h"
#include "tests/kit/display.h"
#include "tests/pdf_check.h"
#include "tests/scripts/dimension_xvfb/dimension_display.h"
#include "tests/scripts/script_steps.h"

namespace {

using namespace kit;

// The palette's tools by their place, two to a row from the select tool.
enum Tool { kPoint = 1, kLine = 2, kLines = 3, kArc = 4, kCircle = 5, kEllipse = 6, kTrim = 7, kFillet = 8, kFill = 10,
           kHatch = 11, kHorizontal = 12, kVertical = 13 };

// Where the session places its GD&T frame.
constexpr Pixel kFrameAt = {760, 150};

// The user's session up to the save, in frame client pixels; the line
// crosses the rectangle's left side. The circle is dragged by its top point
// `inch` pixels to the right; `gdtDialog` fills the GD&T dialog.
std::vector<Step> drawingSteps(int inch, const std::vector<Step>& gdtDialog) {
  const Pixel r0 = {200, 150}, r2 = {420, 320};
  const Pixel centre = {600, 330}, top = {600, 270}, moved = {centre.x + inch, centre.y};
  std::vector<Step> steps = {
      {"Alt+F, N: a new document", Act::Keys, {}, "alt+f n", Shows::Title, kFrameNew},
      {"the line tool", Act::PickTool, {}, "", Shows::Palette, "", kLine},
      {"the line's start", Act::Click, {{120, 235}}, "", Shows::Frame},
      {"the line's end", Act::Click, {{320, 235}}, "", Shows::Frame},
  };
  const auto add = [&](const std::vector<Step>& more) { steps.insert(steps.end(), more.begin(), more.end()); };
  add(rectangle(kLines, r0, r2));
  add({
      {"the arc tool (three points)", Act::PickTool, {}, "", Shows::Palette, "", kArc},
      // The arc shows once its third point is placed.
      {"the arc's start", Act::Click, {{520, 170}}},
      {"a point on the arc", Act::Click, {{600, 120}}},
      {"the arc's end", Act::Click, {{680, 170}}, "", Shows::Frame},
      {"the circle tool (centre and point)", Act::PickTool, {}, "", Shows::Palette, "", kCircle},
      {"the circle from its centre", Act::Drag, {centre, {630, 330}, {660, 330}}, "", Shows::Frame},
      {"the ellipse tool (diagonal)", Act::PickTool, {}, "", Shows::Palette, "", kEllipse},
      {"the ellipse by its diagonal", Act::Drag, {{720, 400}, {790, 430}, {860, 460}}, "", Shows::Frame},
      {"the point tool", Act::PickTool, {}, "", Shows::Palette, "", kPoint},
      {"a point", Act::Click, {{500, 470}}, "", Shows::Frame},
      // The current-point marks are drawn by exclusive-or as the events
      // come: only a redraw makes the frame the same on both displays. In
      // and out again keeps the scale and the place, which the clicks below
      // rely on.
      {"View > Zoom In: a redraw", Act::Keys, {}, "alt+v z", Shows::Frame},
      {"View > Zoom Out: back as drawn", Act::Keys, {}, "alt+v o", Shows::Frame},
      {"A", Act::Checkpoint},
      {"Esc: the select tool", Act::Keys, {}, "Escape", Shows::Palette},
      {"the circle dragged 1 inch by its top", Act::Drag, {top, {top.x + inch / 2, top.y}, {top.x + inch, top.y}}, "",
       Shows::Frame},
      {"the trim tool", Act::PickTool, {}, "", Shows::Palette, "", kTrim},
      {"the line's part inside the rectangle trimmed", Act::Click, {{260, 235}}, "", Shows::Frame},
      {"the fillet tool", Act::PickTool, {}, "", Shows::Palette, "", kFillet},
      {"the rectangle's lower right corner filleted", Act::Click, {{r2.x - 15, r2.y - 15}}, "", Shows::Frame},
      {"Esc: the select tool again", Act::Keys, {}, "Escape", Shows::Palette},
      {"the ellipse selected by its top", Act::Click, {{790, 400}}, "", Shows::Frame},
      {"Modify > To Chain", Act::Keys, {}, "alt+m i", Shows::Frame},
      {"the fill tool", Act::PickTool, {}, "", Shows::Palette, "", kFill},
      {"a click inside the moved circle fills it", Act::Click, {moved}, "", Shows::Frame},
      // The rectangle's top and left sides dimensioned.
      {"the horizontal dimension tool", Act::PickTool, {}, "", Shows::Palette, "", kHorizontal},
      {"the top side's left end", Act::Click, {{r0.x, r0.y}}},
      {"its right end", Act::Click, {{r2.x, r0.y}}},
      {"the text above it", Act::Click, {{(r0.x + r2.x) / 2, r0.y - 40}}, "", Shows::Frame},
      {"the vertical dimension tool", Act::PickTool, {}, "", Shows::Palette, "", kVertical},
      {"the left side's top", Act::Click, {{r0.x, r0.y}}},
      {"its bottom", Act::Click, {{r0.x, r2.y}}},
      {"the text left of it", Act::Click, {{r0.x - 40, r2.y - 30}}, "", Shows::Frame},
  });
  // A position frame of 0.1 to datum A, placed by a double click.
  add(gdtDialog);
  add({
      {"a double click places the frame", Act::DoubleClick, {kFrameAt}, "", Shows::Frame},
      {"View > Zoom In: a redraw", Act::Keys, {}, "alt+v z", Shows::Frame},
      {"View > Zoom Out: back as drawn", Act::Keys, {}, "alt+v o", Shows::Frame},
      {"framed", Act::Checkpoint},
      {"the hatch tool", Act::PickTool, {}, "", Shows::Palette, "", kHatch},
      {"a click inside the rectangle hatches it", Act::Click, {{330, 200}}, "", Shows::Frame},
      // Esc leaves the select tool with nothing selected; the erase of the
      // last selection's marks may come after the palette shows the tool,
      // so the click on nothing below has nothing it must change.
      {"Esc: selecting", Act::Keys, {}, "Escape", Shows::Palette},
      {"a click on nothing keeps nothing selected", Act::Click, {{880, 250}}},
      {"View > Zoom All", Act::Keys, {}, "alt+v a"},
      {"B", Act::Checkpoint},
  });
  return steps;
}

// The pixels one inch of the drawing spans across the view a new document
// opens with, as the view maps it (the program run from its scripts with a
// check that asks the mapping); 0 when it could not be had.
double pixelsPerInch(std::string* why) {
  struct Probe : script_steps::ScriptSteps {
    void TestBody() override {}
    std::string measure() {
      SetUp();
      const std::string out = run(
          "/kxSnaps { } def /kxChecks { [ 1.0 0.0 0.0 ] aWorldToScreen 0 get [ 0.0 0.0 0.0 ] aWorldToScreen 0 get "
          "sub 24 string cvs /(inch ) exch aCat kxLine } def\n",
          "");
      *why = out + log();
      TearDown();
      return out;
    }
    std::string* why;
  } probe;
  probe.why = why;
  const std::string out = probe.measure();
  const size_t at = out.find("inch ");
  return at == std::string::npos ? 0 : std::strtod(out.c_str() + at + 5, nullptr);
}

class DrawingXvfb : public dimension_display::DimensionDisplayTest {
 protected:
  // Where a run saves its drawing.
  static fs::path drawingOf(const Session& r) { return r.dir / "s.kx6"; }
};

std::string pdfIn(const fs::path& folder) {
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".pdf") return e.path().string();
  return "";
}

TEST_F(DrawingXvfb, ADrawingFromAFreshUserFolderToItsPrintAsHeadless) {
  KX_NEEDS_XDOTOOL();
  if (checker::located(checker::kPython).empty()) KX_TOOL_MISSING("python3 is not installed");
  if (!pdf_check::haveTools()) KX_TOOL_MISSING("pdfinfo, qpdf and pdftoppm (poppler-utils, qpdf)");

  probeClientCorners();
  ASSERT_FALSE(HasFatalFailure());
  probeInfoAndDialog();
  ASSERT_FALSE(HasFatalFailure());

  // The program starts from a folder holding only the version and the
  // INI: provisioning copies the image.
  const Session onX = makeSession("x", ini);
  pid_t pid = startOnServer(onX);
  ASSERT_NE(awaitStart(onX), 0u);
  bool image = false;
  for (const auto& e : fs::directory_iterator(onX.user() / "Kestrune")) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
    image = image || ext == ".feb";
  }
  EXPECT_TRUE(image) << "the image is provisioned";

  // The session headless, saved by the answer; then the same on the server.
  const Session h = makeSession("headless", ini);
  // The circle moves 1 inch: a whole number of pixels at the view's scale.
  std::string why;
  const double inch = pixelsPerInch(&why);
  ASSERT_GT(inch, 0) << why;
  ASSERT_NEAR(inch, std::round(inch), 1e-9) << "an inch is not a whole number of pixels";
  std::vector<Step> steps = drawingSteps(static_cast<int>(std::lround(inch)), positionFrame("0.1", "A"));
  runHeadless(h, {},
              input::settle() + inputOf(steps, h) + input::chord("ctrl+s") + input::settle() + input::chord("ctrl+q"),
              "save " + drawingOf(h).string() + "\n");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(fs::exists(drawingOf(h)));

  // The first input after start-up may be lost: a click on the empty frame
  // first.
  click(onScreen({300, 300}));
  drive(steps, h);
  ASSERT_FALSE(HasFatalFailure());

  // Ctrl+S: the path typed over the offered one, Return; Ctrl+Q.
  keys("ctrl+s");
  ::Window saveAs = 0;
  ASSERT_TRUE((saveAs = awaitWindow(dpy, "Save As", 60000)) != 0) << onX.logs();
  // The pointer rests on the dialog, over the frame: with no window
  // manager the keys go where it is once the dialog is gone.
  const auto saveAt = placement(dpy, saveAs);
  moveTo({saveAt.first.x + saveAt.second.x / 2, saveAt.first.y + saveAt.second.y / 2});
  xdotool({"windowfocus", "--sync", std::to_string(saveAs)});
  keys("ctrl+a");
  type(drawingOf(onX).string());
  settled(dpy, saveAs);
  keys("Return");
  ASSERT_TRUE(until([&] { return findWindow(dpy, "Save As") == 0 && fs::exists(drawingOf(onX)); }, 20000))
      << onX.logs();
  ASSERT_TRUE(until([&] { return findWindow(dpy, kFrameNew) == 0; }, 20000)) << "titled by its path";
  expectQuits(pid, onX);
  ASSERT_FALSE(HasFatalFailure());

  // Started again with "s.kx6" on the command line; checkpoint C; Ctrl+P,
  // Return in "Print"; Ctrl+Q.
  const std::vector<Step> reopened = {{"C", Act::Checkpoint}};
  runHeadless(h, {"s.kx6"}, input::settle() + input::settle() + inputOf(reopened, h) + input::chord("ctrl+p") +
                                input::settle() + input::chord("ctrl+q"),
              "print all\n");
  ASSERT_FALSE(HasFatalFailure());
  // The frame hangs down and right from where it was placed, where nothing
  // else is drawn.
  const Snap framed = readSnap(h.snap("framed"));
  ASSERT_FALSE(framed.empty());
  int ink = 0;
  for (int y = kFrameAt.y; y < kFrameAt.y + 40; ++y)
    for (int x = kFrameAt.x; x < kFrameAt.x + 100; ++x) ink += framed.at(x, y) != framed.at(framed.width - 20, 20);
  EXPECT_GT(ink, 100) << "no frame where it was placed: " << keepFile(h.snap("framed"), "framed.ppm").string();
  const Snap b = readSnap(h.snap("B")), c = readSnap(h.snap("C"));
  if (!(b.width == c.width && b.height == c.height && b.pixels == c.pixels))
    ADD_FAILURE() << "the reopened drawing does not show as it was saved" << differences(b.pixels, c.pixels, b.width)
                  << "; the pictures are " << keepFile(h.snap("B"), "saved_B.ppm").string() << " and "
                  << keepFile(h.snap("C"), "saved_C.ppm").string();

  pid = startOnServer(onX, {"s.kx6"});
  ASSERT_NE(awaitStart(onX), 0u);
  ASSERT_TRUE(until([&] { return findPrefixed(dpy, kFrame) != 0 && findWindow(dpy, kFrame) == 0; }, 20000))
      << "the drawing opens";
  drive(reopened, h);
  keys("ctrl+p");
  ASSERT_TRUE(awaitWindow(dpy, "Print", 20000) != 0) << onX.logs();
  keys("Return");
  EXPECT_TRUE(until([&] { return !pdfIn(onX.prints()).empty(); }, 30000));
  // The alert that says where it went, closed by Return.
  ASSERT_TRUE(awaitWindow(dpy, kFrame, 20000) != 0) << onX.logs();
  keys("Return");
  ASSERT_TRUE(until([&] { return findWindow(dpy, kFrame) == 0; }, 20000));
  expectQuits(pid, onX);

  // The saved file as an outside reader sees it: the classes the steps made.
  const checker::Run read =
      checker::python({checker::script("scripts/drawing_xvfb/kx6_classes.py"), drawingOf(onX).string()});
  KX_ASSERT_CHECKER(read) << read.out;
  std::set<std::string> classes;
  for (const std::string& name : wordsOf(read.out)) classes.insert(name);
  // The ellipse became the chain.
  for (const char* name : {"line", "chain", "point", "fill", "hatch", "ldimen", "gdt"})
    EXPECT_TRUE(classes.count(name)) << name << ": " << read.out;
  EXPECT_TRUE(classes.count("arc") || classes.count("arc3pt") || classes.count("arcctr")) << read.out;
  EXPECT_FALSE(classes.count("ellipse")) << "the ellipse is a chain now: " << read.out;

  // One page, sound, and drawn as the headless program printed it.
  const std::string xPdf = pdfIn(onX.prints()), hPdf = pdfIn(h.prints());
  ASSERT_FALSE(xPdf.empty());
  ASSERT_FALSE(hPdf.empty());
  std::string check;
  EXPECT_TRUE(pdf_check::qpdfCheck(xPdf, &check)) << check;
  const auto info = pdf_check::info(xPdf);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(info->pages, 1);
  std::map<std::string, std::string> pages;
  for (const auto& [name, pdf] : {std::pair{"x", xPdf}, std::pair{"headless", hPdf}}) {
    const std::string scratch = (home / ("page_" + std::string(name))).string();
    const checker::Run r = checker::run({"pdftoppm", "-r", "50", "-f", "1", "-l", "1", "-singlefile", pdf, scratch});
    KX_ASSERT_CHECKER(r) << r.out;
    pages[name] = readAll(scratch + ".ppm");
  }
  EXPECT_FALSE(pages["x"].empty());
  if (pages["x"] != pages["headless"])
    ADD_FAILURE() << "the printed pages differ; they are " << keepFile(home / "page_x.ppm", "page_x.ppm").string()
                  << " and " << keepFile(home / "page_headless.ppm", "page_headless.ppm").string();
}

// The names in the texts the program runs (fe/script.h), without those the
// texts define themselves ("/tempSheet ... def"), the format holes and the
// words of string literals ("/(pdf)").
std::vector<std::string> namesTheProgramRuns() {
  const std::string header = readAll(fs::path(KX_SOURCE_DIR) / "fe/script.h");
  std::set<std::string> names, defined;
  const std::regex quoted("constexpr const char\\* k[A-Za-z0-9]+ = \"([^\"]*)\""), word("(/?)([A-Za-z][A-Za-z0-9]*)"),
                   literal("\\([^()]*\\)");
  for (std::sregex_iterator q(header.begin(), header.end(), quoted), end; q != end; ++q) {
    const std::string text = std::regex_replace(std::string((*q)[1]), literal, "()");
    for (std::sregex_iterator w(text.begin(), text.end(), word); w != end; ++w) {
      if (w->position() > 0 && text[static_cast<size_t>(w->position()) - 1] == '%') continue;
      ((*w)[1].length() ? defined : names).insert((*w)[2]);
    }
  }
  std::vector<std::string> out;
  for (const std::string& n : names)
    if (!defined.count(n)) out.push_back(n);
  return out;
}

// Every name the program runs by name is defined in the image; those whose
// procedures only take their operands are listed for the waves that fill
// them. The check runs in the console of the program started from its image.
TEST_F(DrawingXvfb, EveryNameTheProgramRunsIsDefinedInTheImage) {
  KX_NEEDS_XDOTOOL();
  const std::vector<std::string> names = namesTheProgramRuns();
  ASSERT_GT(names.size(), 40u) << "fe/script.h was not read";
  for (const char* n : {"aZoomAll", "onKey", "aSetScrollHook", "aThermUpdate", "aCursClaw"})
    EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;

  // The console opens at the screen's top right: the palette goes below it.
  const Session r = makeSession("names", "[Defaults]\nScreenLeft=0\nScreenTop=0\nScreenWidth=600\nScreenHeight=420\n"
                                 "\n[Palette]\nToolsLeft=100\nToolsTop=440\n");
  const fs::path verdicts = r.dir / "verdicts.txt", check = r.dir / "check.fe";
  std::string list = "/kxOut /(" + verdicts.string() + ") def\n/kxNames [";
  for (const std::string& n : names) list += " /" + n;
  writeFile(check, list + " ] def\n" +
                                    readAll(fs::path(KX_SOURCE_DIR) / "tests/scripts/drawing_xvfb/names_check.fe"));

  pid_t pid = startOnServer(r, {"-d"});
  ::Window console = 0;
  ASSERT_TRUE(until([&] { return (console = findWindow(dpy, "Kestrune FE Window")) != 0; }, 60000)) << r.logs();
  // The tool palette comes last and brings the frame forward: the console
  // is clicked after it.
  ASSERT_TRUE(awaitWindow(dpy, "Tools", 60000) != 0) << r.logs();
  const Pixel consoleAt = placement(dpy, console).first;
  click({consoleAt.x + 60, consoleAt.y + 80});
  type("(" + check.string() + ") run");
  keys("Return");
  EXPECT_TRUE(until([&] { return readAll(verdicts).find("done") != std::string::npos; }, 30000))
      << r.logs();

  std::string undefined, operandsOnly;
  std::stringstream in(readAll(verdicts));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("undefined ", 0) == 0) undefined += " " + line.substr(10);
    if (line.rfind("operands ", 0) == 0) operandsOnly += " " + line.substr(9);
  }
  // The text tool's feedback procedure comes with the text wave: what it
  // leaves for "aFeedbackSetup" is not settled yet, so no stand-in is made.
  const std::string awaited = " aTextFeedback";
  if (undefined.find(awaited) != std::string::npos) {
    undefined.erase(undefined.find(awaited), awaited.size());
    std::cout << "Not defined yet (text):" << awaited << "\n";
  }
  EXPECT_EQ(undefined, "");
  // The dimension scripts gave these their content.
  for (const char* filled : {"aDimenTrackHook", "aParamBadRigid", "aADimenFeedback"})
    EXPECT_EQ((operandsOnly + " ").find(std::string(" ") + filled + " "), std::string::npos) << filled;
  std::cout << "Procedures that only take their operands:" << (operandsOnly.empty() ? " none" : operandsOnly) << "\n";

  sendCloseRequest(dpy, findPrefixed(dpy, kFrame));
  expectExit(pid, r);
}

}  // namespace
