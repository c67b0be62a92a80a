// One drawing from a fresh user folder to a printed PDF, the program started
// from its image as a user starts it. One table of steps drives both the
// program on a private X server (through xdotool) and the headless program
// (as its input file); at each checkpoint the server's frame must come to
// show what the headless "snap" of the frame wrote. The drawing is saved,
// reopened from the command line and printed; the saved file and both PDFs
// are read with outside tools.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/pdf_check.h"
#include "tests/required_tool.h"
#include "tests/scripts/script_steps.h"
#include "tests/tools/tool_xvfb.h"

namespace {

namespace fs = std::filesystem;
using tool_xvfb::Pixel;
using tool_xvfb::readSnap;
using tool_xvfb::Snap;
using ui_xvfb::readAll;
using ui_xvfb::until;

// The frame at 0, 0, 960 x 720 and the palettes to its right, so that
// nothing covers the frame's client area.
constexpr char kIni[] =
    "[Defaults]\nScreen=Default\nSkipFebBuild=TRUE\nScreenLeft=0\nScreenTop=0\nScreenWidth=960\nScreenHeight=720\n"
    "\n[Memory]\nReserve=128000\n\n[Palette]\nToolsLeft=1000\nToolsTop=40\nInputLeft=1000\nInputTop=420\n"
    "InfoLeft=1000\nInfoTop=700\n";
constexpr int kToolsLeft = 1000, kToolsTop = 40;
constexpr char kFrame[] = "Kestrune v8 SP1";
constexpr char kFrameNew[] = "Kestrune v8 SP1 - [Document 1]";
// Where the pointer rests at a checkpoint: on no window.
constexpr Pixel kParked = {1270, 1010};

// The palette's tools by their place, two to a row from the select tool.
enum Tool { kPoint = 1, kLine = 2, kLines = 3, kArc = 4, kCircle = 5, kEllipse = 6, kTrim = 7, kFillet = 8, kFill = 10,
           kHatch = 11 };

enum class Act {
  Keys,         // xdotool key names, one chord a word ("alt+f n")
  PickTool,     // a click on the palette's cell of the tool in `tool`
  Click,        // a click at the first point (frame client)
  DoubleClick,  // two clicks at the first point
  Drag,         // the button held along the points
  Type,         // text into the focused field
  Checkpoint,   // the pointer parked, then the frame compared
};
// What shows that the server's program took a step.
enum class Shows {
  Frame,       // the frame's pixels change
  Palette,     // the tool palette's pixels change
  Title,       // a top-level window titled `text` is up
  TitleGone,   // the window titled `text` is gone
  Nothing,     // only what the next step waits for
};

struct Step {
  const char* what;
  Act act;
  std::vector<Pixel> at = {};
  std::string text = {};
  Shows shows = Shows::Nothing;
  std::string title = {};
  int tool = 0;
};

// The user's session up to the save, in frame client pixels. The rectangle
// is four connected lines closed onto its first corner (the double click
// there ends the command); the line crosses its left side. The circle is
// dragged by its top point `inch` pixels to the right.
std::vector<Step> drawingSteps(int inch) {
  const Pixel r0 = {200, 150}, r1 = {420, 150}, r2 = {420, 320}, r3 = {200, 320};
  const Pixel centre = {600, 330}, top = {600, 270}, moved = {centre.x + inch, centre.y};
  return {
      {"Alt+F, N: a new document", Act::Keys, {}, "alt+f n", Shows::Title, kFrameNew},
      {"the line tool", Act::PickTool, {}, "", Shows::Palette, "", kLine},
      {"the line's start", Act::Click, {{120, 235}}, "", Shows::Frame},
      {"the line's end", Act::Click, {{320, 235}}, "", Shows::Frame},
      {"the connected lines tool", Act::PickTool, {}, "", Shows::Palette, "", kLines},
      {"the rectangle's first corner", Act::Click, {r0}, "", Shows::Frame},
      {"its second corner", Act::Click, {r1}, "", Shows::Frame},
      {"its third corner", Act::Click, {r2}, "", Shows::Frame},
      {"its fourth corner", Act::Click, {r3}, "", Shows::Frame},
      {"closed on the first corner", Act::DoubleClick, {{r0.x + 2, r0.y + 1}}, "", Shows::Frame},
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
      {"the hatch tool", Act::PickTool, {}, "", Shows::Palette, "", kHatch},
      {"a click inside the rectangle hatches it", Act::Click, {{330, 200}}, "", Shows::Frame},
      {"Esc: selecting", Act::Keys, {}, "Escape", Shows::Palette},
      {"a click on nothing deselects", Act::Click, {{880, 250}}, "", Shows::Frame},
      {"View > Zoom All", Act::Keys, {}, "alt+v a"},
      {"B", Act::Checkpoint},
  };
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

// The headless program's input for a key chord ("ctrl+s", "Return").
std::string chordInput(const std::string& chord) {
  std::vector<std::string> parts;
  std::stringstream in(chord);
  for (std::string p; std::getline(in, p, '+');) {
    std::transform(p.begin(), p.end(), p.begin(), [](unsigned char c) { return std::tolower(c); });
    parts.push_back(p);
  }
  std::string out;
  for (size_t i = 0; i + 1 < parts.size(); ++i) out += "keydown " + parts[i] + "\n";
  out += "key " + parts.back() + "\n";
  for (size_t i = parts.size() - 1; i-- > 0;) out += "keyup " + parts[i] + "\n";
  return out;
}

std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::stringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

class DrawingXvfb : public tool_xvfb::ProgramSuite {
 protected:
  // A taller screen than the other suites: the frame and the palettes side
  // by side.
  static void SetUpTestSuite() {
    server = xvfb_testing::startXvfb(&display, &why, "1280x1024x24");
    if (server <= 0) return;
    dpy = XOpenDisplay(display.c_str());
    XSetErrorHandler([](::Display*, XErrorEvent* e) { return e->error_code == BadWindow ? 0 : 1; });
  }

  // One program's run: its own user folder, socket folder and print folder,
  // so that no run hands its document to another's frame.
  struct Run {
    fs::path dir;
    fs::path user() const { return dir / "user"; }
    fs::path prints() const { return dir / "pdf"; }
    fs::path log() const { return dir / "log.txt"; }
    fs::path input() const { return dir / "input.txt"; }
    fs::path answers() const { return dir / "answers.txt"; }
    fs::path drawing() const { return dir / "s.kx6"; }
  };
  Run makeRun(const std::string& name, const char* ini = kIni) {
    Run r{home / name};
    fs::create_directories(r.user() / "Kestrune");
    fs::create_directories(r.prints());
    fs::create_directories(r.dir / "sockets");
    fs::permissions(r.dir / "sockets", fs::perms::owner_all, fs::perm_options::replace);
    start_spawn::writeFile(r.user() / "Kestrune" / "verinfo.dat", "8.4.3");
    start_spawn::writeFile(r.user() / "Kestrune" / "Kestrune.ini", ini);
    return r;
  }
  // The program from its image in the run's folder; headless it takes the
  // input and the answers, on the server neither.
  pid_t spawnIn(const Run& r, const std::vector<std::string>& args, bool onServer) {
    const std::string user = r.user().string(), input = r.input().string(), answers = r.answers().string(),
                      prints = r.prints().string(), sockets = (r.dir / "sockets").string();
    return start_spawn::spawn(std::string(KX_PROGRAM_DIR) + "/Kestrune", args,
                              {{"DISPLAY", onServer ? display.c_str() : nullptr},
                               {"PLATFORM_BACKEND", onServer ? "x11" : "headless"},
                               {"XDG_DATA_HOME", user.c_str()},
                               {"XDG_RUNTIME_DIR", sockets.c_str()},
                               {"PLATFORM_PRINT_DIR", prints.c_str()},
                               {"PLATFORM_INPUT", onServer ? nullptr : input.c_str()},
                               {"PLATFORM_ANSWERS", onServer ? nullptr : answers.c_str()}},
                              r.dir, r.log());
  }
  // Runs the headless program to its end; its exit status is checked.
  void runHeadless(const Run& r, const std::vector<std::string>& args, const std::string& input,
                   const std::string& answers) {
    start_spawn::writeFile(r.input(), input);
    start_spawn::writeFile(r.answers(), answers);
    const int status = start_spawn::waitExit(spawnIn(r, args, false), 120000);
    ASSERT_EQ(status, 0) << readAll(r.log());
    expectCleanLog(r);
  }
  static void expectCleanLog(const Run& r) {
    const std::string log = readAll(r.log()) + readAll(r.dir / "fe.log");
    EXPECT_EQ(log.find("Error: "), std::string::npos) << log;
    program_log::expectNoBadHandles(log);
  }

  static std::string settle() {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "wait 0\n";
    return s;
  }

  // Frame client pixel to screen pixel.
  Pixel onScreen(Pixel p) const { return {frameAt.x + p.x, frameAt.y + p.y}; }
  Pixel cellOf(int tool) const {
    return {kToolsLeft + paletteAt.x + (tool % 2) * 28 + 15, kToolsTop + paletteAt.y + (tool / 2) * 28 + 15};
  }
  fs::path checkpointPpm(const Run& r, const std::string& name) const { return r.dir / ("checkpoint_" + name + ".ppm"); }

  // The steps as the headless program's input.
  std::string inputOf(const std::vector<Step>& steps, const Run& r) const {
    using tool_xvfb::moveStep;
    using tool_xvfb::pauseSteps;
    std::string in;
    for (const Step& s : steps) {
      switch (s.act) {
        case Act::Keys:
          for (const std::string& chord : wordsOf(s.text)) in += chordInput(chord) + pauseSteps(100);
          in += settle();
          break;
        case Act::PickTool: {
          const Pixel c = cellOf(s.tool);
          in += moveStep(c.x, c.y) + "click left\n" + pauseSteps(300);
          break;
        }
        case Act::Click: {
          const Pixel p = onScreen(s.at[0]);
          in += moveStep(p.x, p.y) + pauseSteps(100) + tool_xvfb::clickSteps() + pauseSteps(500);
          break;
        }
        case Act::DoubleClick: {
          const Pixel p = onScreen(s.at[0]);
          in += moveStep(p.x, p.y) + pauseSteps(100) + "down left\nup left\ndown left\nup left\n" + pauseSteps(600);
          break;
        }
        case Act::Drag: {
          std::vector<Pixel> path;
          for (Pixel p : s.at) path.push_back(onScreen(p));
          in += tool_xvfb::dragSteps(path) + pauseSteps(600);
          break;
        }
        case Act::Type:
          in += "type " + s.text + "\n" + pauseSteps(100);
          break;
        case Act::Checkpoint:
          in += moveStep(kParked.x, kParked.y) + pauseSteps(600) + "snap mpKestrune " +
                checkpointPpm(r, s.what).string() + "\n";
          break;
      }
    }
    return in;
  }

  ::Window frameNow() const {
    ::Window f = xvfb_testing::findFrame(dpy, kFrameNew);
    return f ? f : framePrefixed();
  }
  // The frame whatever document it shows.
  ::Window framePrefixed() const {
    ::Window root = DefaultRootWindow(dpy), parent, *children = nullptr, found = 0;
    unsigned n = 0;
    if (!XQueryTree(dpy, root, &root, &parent, &children, &n)) return 0;
    for (unsigned i = 0; i < n && !found; ++i) {
      char* name = nullptr;
      XWindowAttributes a{};
      if (XFetchName(dpy, children[i], &name) && name && std::string(name).rfind(kFrame, 0) == 0 &&
          XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable)
        found = children[i];
      if (name) XFree(name);
    }
    if (children) XFree(children);
    return found;
  }
  std::vector<uint32_t> pixelsOf(::Window w) const {
    if (!w) return {};
    const auto size = ui_xvfb::placement(dpy, w).second;
    return ui_xvfb::grab(dpy, w, size.first, size.second);
  }

  // Runs the steps on the server, each waited for by what it shows; at a
  // checkpoint the frame must come to show the headless run's snapshot,
  // and when it does not both pictures are kept for the reader.
  void driveX(const std::vector<Step>& steps, const Run& headless) {
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      ::Window palette = xvfb_testing::findFrame(dpy, "Tools");
      const std::vector<uint32_t> frameBefore = pixelsOf(frameNow()), paletteBefore = pixelsOf(palette);
      if (s.act == Act::Checkpoint) {
        runXdotool(tool_xvfb::mouseAt(kParked.x, kParked.y));
        expectCheckpoint(headless, s.what);
        continue;
      }
      switch (s.act) {
        case Act::Keys:
          for (const std::string& chord : wordsOf(s.text)) runXdotool({"key", chord});
          break;
        case Act::PickTool: {
          const Pixel c = cellOf(s.tool);
          std::vector<std::string> a = tool_xvfb::mouseAt(c.x, c.y);
          a.insert(a.end(), {"click", "1"});
          runXdotool(a);
          break;
        }
        case Act::Click:
        case Act::DoubleClick: {
          const Pixel p = onScreen(s.at[0]);
          std::vector<std::string> a = tool_xvfb::mouseAt(p.x, p.y);
          if (s.act == Act::Click) a.insert(a.end(), {"click", "1"});
          else a.insert(a.end(), {"click", "--repeat", "2", "--delay", "60", "1"});
          runXdotool(a);
          break;
        }
        case Act::Drag: {
          std::vector<Pixel> path;
          for (Pixel p : s.at) path.push_back(onScreen(p));
          runXdotool(tool_xvfb::dragCommand(path));
          break;
        }
        case Act::Type:
          runXdotool({"type", "--delay", "20", s.text});
          break;
        case Act::Checkpoint: break;
      }
      bool shown = true;
      switch (s.shows) {
        case Shows::Frame: shown = until([&] { return pixelsOf(frameNow()) != frameBefore; }, 10000); break;
        case Shows::Palette: shown = until([&] { return pixelsOf(palette) != paletteBefore; }, 10000); break;
        case Shows::Title:
          shown = until([&] { return xvfb_testing::findFrame(dpy, s.title.c_str()) != 0; }, 20000);
          break;
        case Shows::TitleGone:
          shown = until([&] { return xvfb_testing::findFrame(dpy, s.title.c_str()) == 0; }, 20000);
          break;
        case Shows::Nothing: break;
      }
      if (!shown) {
        const ::Window f = frameNow();
        const auto size = ui_xvfb::placement(dpy, f).second;
        writePpm(keptFolder() / "step_x.ppm", pixelsOf(f), size.first, size.second);
      }
      ASSERT_TRUE(shown) << "the step showed nothing: " << s.what << "; the frame is in " << keptFolder() << "\n"
                         << readAll(xRun.log());
    }
  }
  void expectCheckpoint(const Run& headless, const std::string& name) {
    const Snap want = readSnap(checkpointPpm(headless, name));
    ASSERT_GT(want.width * want.height, 0) << "no headless checkpoint " << name;
    std::string difference;
    const ::Window f = frameNow();
    if (tool_xvfb::comesToShow(dpy, f, want, &difference)) return;
    const fs::path keep = keptFolder();
    fs::copy_file(checkpointPpm(headless, name), keep / ("checkpoint_" + name + "_headless.ppm"),
                  fs::copy_options::overwrite_existing);
    writePpm(keep / ("checkpoint_" + name + "_x.ppm"), tool_xvfb::clientArea(dpy, f, want), want.width, want.height);
    ADD_FAILURE() << "checkpoint " << name << difference << "; both pictures are in " << keep;
  }
  // Where the pictures of a failed comparison stay for the reader.
  static fs::path keptFolder() {
    const fs::path keep = fs::path(KX_TEST_BIN_DIR) / "drawing_xvfb";
    fs::create_directories(keep);
    return keep;
  }
  static void writePpm(const fs::path& to, const std::vector<uint32_t>& px, int width, int height) {
    std::string bytes = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    for (uint32_t p : px) bytes += {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
    start_spawn::writeFile(to, bytes);
  }

  // A program a failed step left on the server is ended with the test.
  void TearDown() override {
    if (onServer > 0) {
      ::kill(onServer, SIGKILL);
      ::waitpid(onServer, nullptr, 0);
    }
    tool_xvfb::ProgramSuite::TearDown();
  }
  pid_t startOnServer(const Run& r, const std::vector<std::string>& args) {
    return onServer = spawnIn(r, args, true);
  }
  // Waits for the program on the server to end; 0 for a clean exit.
  void expectExit(pid_t pid, const Run& r) {
    const int status = tool_xvfb::waitOrKill(pid);
    onServer = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readAll(r.log());
    expectCleanLog(r);
  }
  // The frame's client corner on the server once its start has run.
  ::Window awaitStart(const Run& r) {
    ::Window f = 0;
    EXPECT_TRUE(until([&] { return (f = framePrefixed()) != 0; }, 60000)) << readAll(r.log());
    EXPECT_TRUE(until([&] { return readAll(r.log()).find("[draft.fe] start") != std::string::npos; }, 60000))
        << readAll(r.log());
    return f;
  }

  Pixel frameAt{-1, -1}, paletteAt{-1, -1};
  pid_t onServer = 0;
  Run xRun;
};

std::string pdfIn(const fs::path& folder) {
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".pdf") return e.path().string();
  return "";
}

TEST_F(DrawingXvfb, ADrawingFromAFreshUserFolderToItsPrintAsHeadless) {
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  if (std::system("command -v python3 > /dev/null") != 0) KX_TOOL_MISSING("python3 is not installed");
  if (!pdf_check::haveTools()) KX_TOOL_MISSING("pdfinfo, qpdf and pdftoppm (poppler-utils, qpdf)");

  // Where the frame's and the palette's client areas begin in their windows.
  const Run probe = makeRun("probe");
  runHeadless(probe, {},
              settle() + chordInput("ctrl+n") + settle() + "snap pmwxtool " + (probe.dir / "palette.ppm").string() +
                  "\nsnap mpKestrune " + (probe.dir / "frame.ppm").string() + "\n" + chordInput("ctrl+q"),
              "box IDNO\n");
  ASSERT_FALSE(HasFatalFailure());
  const Snap palette = readSnap(probe.dir / "palette.ppm"), frame = readSnap(probe.dir / "frame.ppm");
  ASSERT_GT(palette.width * frame.width, 0) << readAll(probe.log());
  paletteAt = {palette.x, palette.y};

  // The program starts from a folder holding only the version and the
  // INI: provisioning copies the image.
  xRun = makeRun("x");
  pid_t pid = startOnServer(xRun, {});
  const ::Window f = awaitStart(xRun);
  ASSERT_NE(f, 0u);
  bool image = false;
  for (const auto& e : fs::directory_iterator(xRun.user() / "Kestrune")) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
    image = image || ext == ".feb";
  }
  EXPECT_TRUE(image) << "the image is provisioned";
  const auto corner = ui_xvfb::placement(dpy, f).first;
  frameAt = {corner.first + frame.x, corner.second + frame.y};

  // The session headless, saved by the answer; then the same on the server.
  const Run h = makeRun("headless");
  // The circle moves 1 inch: a whole number of pixels at the view's scale.
  std::string why;
  const double inch = pixelsPerInch(&why);
  ASSERT_GT(inch, 0) << why;
  ASSERT_NEAR(inch, std::round(inch), 1e-9) << "an inch is not a whole number of pixels";
  std::vector<Step> steps = drawingSteps(static_cast<int>(std::lround(inch)));
  runHeadless(h, {},
              settle() + inputOf(steps, h) + chordInput("ctrl+s") + settle() + chordInput("ctrl+q"),
              "save " + h.drawing().string() + "\n");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(fs::exists(h.drawing()));

  // The first input after start-up may be lost: a click on the empty frame
  // first.
  const Pixel empty = onScreen({300, 300});
  clickAt({0, 0}, empty.x, empty.y);
  driveX(steps, h);
  ASSERT_FALSE(HasFatalFailure());

  // Ctrl+S: the path typed over the offered one, Return; Ctrl+Q.
  runXdotool({"key", "ctrl+s"});
  ::Window saveAs = 0;
  ASSERT_TRUE(until([&] { return (saveAs = xvfb_testing::findFrame(dpy, "Save As")) != 0; }, 20000))
      << readAll(xRun.log());
  const auto saveAt = ui_xvfb::placement(dpy, saveAs);
  runXdotool({"mousemove", std::to_string(saveAt.first.first + saveAt.second.first / 2),
              std::to_string(saveAt.first.second + 20), "click", "1"});
  std::vector<std::string> erase = {"key", "--delay", "5", "End"};
  for (int i = 0; i < 120; ++i) erase.push_back("BackSpace");
  runXdotool(erase);
  runXdotool({"type", "--delay", "20", xRun.drawing().string()});
  runXdotool({"key", "Return"});
  ASSERT_TRUE(until([&] { return xvfb_testing::findFrame(dpy, "Save As") == 0 && fs::exists(xRun.drawing()); },
                    20000))
      << readAll(xRun.log());
  ASSERT_TRUE(until([&] { return xvfb_testing::findFrame(dpy, kFrameNew) == 0; }, 20000)) << "titled by its path";
  runXdotool({"key", "ctrl+q"});
  expectExit(pid, xRun);
  ASSERT_FALSE(HasFatalFailure());

  // Started again with "s.kx6" on the command line; checkpoint C; Ctrl+P,
  // Return in "Print"; Ctrl+Q.
  const std::vector<Step> reopened = {{"C", Act::Checkpoint}};
  runHeadless(h, {"s.kx6"}, settle() + settle() + inputOf(reopened, h) + chordInput("ctrl+p") + settle() +
                                chordInput("ctrl+q"),
              "print all\n");
  ASSERT_FALSE(HasFatalFailure());
  const Snap b = readSnap(checkpointPpm(h, "B")), c = readSnap(checkpointPpm(h, "C"));
  if (!(b.width == c.width && b.height == c.height && b.pixels == c.pixels)) {
    const fs::path keep = keptFolder();
    for (const char* name : {"B", "C"})
      fs::copy_file(checkpointPpm(h, name), keep / ("saved_" + std::string(name) + ".ppm"),
                    fs::copy_options::overwrite_existing);
    ADD_FAILURE() << "the reopened drawing does not show as it was saved"
                  << ui_xvfb::differences(b.pixels, c.pixels, b.width) << "; both pictures are in " << keep;
  }

  pid = startOnServer(xRun, {"s.kx6"});
  ASSERT_NE(awaitStart(xRun), 0u);
  ASSERT_TRUE(until([&] { return framePrefixed() != 0 && xvfb_testing::findFrame(dpy, kFrame) == 0; }, 20000))
      << "the drawing opens";
  driveX(reopened, h);
  runXdotool({"key", "ctrl+p"});
  ASSERT_TRUE(until([&] { return xvfb_testing::findFrame(dpy, "Print") != 0; }, 20000)) << readAll(xRun.log());
  runXdotool({"key", "Return"});
  EXPECT_TRUE(until([&] { return !pdfIn(xRun.prints()).empty(); }, 30000));
  runXdotool({"key", "ctrl+q"});
  expectExit(pid, xRun);

  // The saved file as an outside reader sees it: the classes the steps made.
  const pdf_check::Run read = pdf_check::run("python3 " + pdf_check::quote(KX_SOURCE_DIR
                                                                           "/tests/scripts/drawing_xvfb/kx6_classes.py") +
                                             " " + pdf_check::quote(xRun.drawing().string()));
  ASSERT_EQ(read.status, 0) << read.out;
  std::set<std::string> classes;
  for (const std::string& name : wordsOf(read.out)) classes.insert(name);
  // The ellipse became the chain.
  for (const char* name : {"line", "chain", "point", "fill", "hatch"}) EXPECT_TRUE(classes.count(name)) << name << ": " << read.out;
  EXPECT_TRUE(classes.count("arc") || classes.count("arc3pt") || classes.count("arcctr")) << read.out;
  EXPECT_FALSE(classes.count("ellipse")) << "the ellipse is a chain now: " << read.out;

  // One page, sound, and drawn as the headless program printed it.
  const std::string xPdf = pdfIn(xRun.prints()), hPdf = pdfIn(h.prints());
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
    const pdf_check::Run r = pdf_check::run("pdftoppm -r 50 -f 1 -l 1 -singlefile " + pdf_check::quote(pdf) + " " +
                                            pdf_check::quote(scratch));
    ASSERT_EQ(r.status, 0) << r.out;
    pages[name] = readAll(scratch + ".ppm");
  }
  EXPECT_FALSE(pages["x"].empty());
  if (pages["x"] != pages["headless"]) {
    const fs::path keep = keptFolder();
    for (const char* name : {"x", "headless"})
      fs::copy_file(home / ("page_" + std::string(name) + ".ppm"), keep / ("page_" + std::string(name) + ".ppm"),
                    fs::copy_options::overwrite_existing);
    ADD_FAILURE() << "the printed pages differ; both are in " << keep;
  }
}

// The names in the texts the program runs (fe/script.h), without those the
// texts define themselves ("/tempSheet ... def") and the format holes.
std::vector<std::string> namesTheProgramRuns() {
  const std::string header = readAll(fs::path(KX_SOURCE_DIR) / "fe/script.h");
  std::set<std::string> names, defined;
  const std::regex quoted("constexpr const char\\* k[A-Za-z0-9]+ = \"([^\"]*)\""), word("(/?)([A-Za-z][A-Za-z0-9]*)");
  for (std::sregex_iterator q(header.begin(), header.end(), quoted), end; q != end; ++q) {
    const std::string text = (*q)[1];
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
  if (access("/usr/bin/xdotool", X_OK) != 0) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed");
  const std::vector<std::string> names = namesTheProgramRuns();
  ASSERT_GT(names.size(), 40u) << "fe/script.h was not read";
  for (const char* n : {"aZoomAll", "onKey", "aSetScrollHook", "aThermUpdate", "aCursClaw"})
    EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;

  // The console opens at the screen's top right: the palette goes below it.
  const Run r = makeRun("names", "[Defaults]\nScreenLeft=0\nScreenTop=0\nScreenWidth=600\nScreenHeight=420\n"
                                 "\n[Palette]\nToolsLeft=100\nToolsTop=600\n");
  const fs::path verdicts = r.dir / "verdicts.txt", check = r.dir / "check.fe";
  std::string list = "/kxOut /(" + verdicts.string() + ") def\n/kxNames [";
  for (const std::string& n : names) list += " /" + n;
  start_spawn::writeFile(check, list + " ] def\n" +
                                    readAll(fs::path(KX_SOURCE_DIR) / "tests/scripts/drawing_xvfb/names_check.fe"));

  pid_t pid = startOnServer(r, {"-d"});
  ::Window console = 0;
  ASSERT_TRUE(until([&] { return (console = xvfb_testing::findFrame(dpy, "Kestrune FE Window")) != 0; }, 60000))
      << readAll(r.log());
  // The tool palette comes last and brings the frame forward: the console
  // is clicked after it.
  ASSERT_TRUE(until([&] { return xvfb_testing::findFrame(dpy, "Tools") != 0; }, 60000)) << readAll(r.log());
  runXdotool({"mousemove", "--window", std::to_string(console), "60", "80", "click", "1"});
  runXdotool({"type", "--delay", "20", "(" + check.string() + ") run"});
  runXdotool({"key", "Return"});
  EXPECT_TRUE(until([&] { return readAll(verdicts).find("done") != std::string::npos; }, 30000))
      << readAll(r.log()) << readAll(r.dir / "fe.log");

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
  std::cout << "Procedures that only take their operands:" << (operandsOnly.empty() ? " none" : operandsOnly) << "\n";

  xvfb_testing::sendCloseRequest(dpy, framePrefixed());
  expectExit(pid, r);
}

}  // namespace
