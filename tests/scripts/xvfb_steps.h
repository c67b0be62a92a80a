// A user's session as one table of steps, run twice: by the headless
// program (as its input file, with "snap" at each checkpoint) and by the
// program on a private X server (through xdotool, each step waited for by
// what it shows). At a checkpoint the server's window must come to show
// what the headless snapshot of it showed; when it does not, both pictures
// are kept for the reader. The program starts from its image, each run in a
// fresh user folder of its own. Include after gtest.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/tool_xvfb.h"

namespace xvfb_steps {

namespace fs = std::filesystem;
using tool_xvfb::Pixel;
using tool_xvfb::readSnap;
using tool_xvfb::Snap;
using ui_xvfb::readAll;
using ui_xvfb::until;

// The frame at 0, 0, 960 x 720 and the palettes to its right, so that
// nothing covers the frame's client area.
inline constexpr char kIni[] =
    "[Defaults]\nScreen=Default\nSkipFebBuild=TRUE\nScreenLeft=0\nScreenTop=0\nScreenWidth=960\nScreenHeight=720\n"
    "\n[Memory]\nReserve=128000\n\n[Palette]\nToolsLeft=1000\nToolsTop=40\nInputLeft=1000\nInputTop=420\n"
    "InfoLeft=1000\nInfoTop=700\n";
inline constexpr int kToolsLeft = 1000, kToolsTop = 40;
inline constexpr char kFrame[] = "Kestrune v8 SP1";
inline constexpr char kFrameNew[] = "Kestrune v8 SP1 - [Document 1]";
// Where the pointer rests at a checkpoint: on no window.
inline constexpr Pixel kParked = {1270, 1010};
// The class of a pop-up menu's window, which the headless "snap" names.
inline constexpr char kPopupClass[] = "#32768";

enum class Act {
  Keys,             // xdotool key names, one chord a word ("alt+f n")
  PickTool,         // a click on the palette's cell of the tool in `tool`
  Click,            // a click at the first point (frame client)
  DoubleClick,      // two clicks at the first point
  Drag,             // the button held along the points
  Type,             // text into the focused field
  Checkpoint,       // the pointer parked, then the frame compared
  PopupCheckpoint,  // the open pop-up menu compared, the pointer left where it is
  Gap,              // a step whose tools do not exist yet: named in the output, not run
};
// What shows that the server's program took a step.
enum class Shows {
  Frame,      // the frame's pixels change
  Palette,    // the tool palette's pixels change
  Title,      // a top-level window titled `title` is up
  TitleGone,  // the window titled `title` is gone
  Popup,      // a pop-up menu is up
  PopupMark,  // the open pop-up's pixels change (an item is marked)
  PopupGone,  // the pop-up is gone and the frame's pixels changed
  Nothing,    // only what the next step waits for
};

struct Step {
  const char* what;
  Act act;
  std::vector<Pixel> at = {};
  std::string text = {};
  Shows shows = Shows::Nothing;
  std::string title = {};
  int tool = 0;  // the palette's cell, two to a row from the select tool
};

// The headless program's input for a key chord ("ctrl+s", "Return").
inline std::string chordInput(const std::string& chord) {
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

inline std::vector<std::string> wordsOf(const std::string& text) {
  std::vector<std::string> words;
  std::stringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// A rectangle of four connected lines by its opposite corners, closed onto
// the first corner (the double click there ends the command); `linesCell`
// is the connected lines tool's cell.
inline std::vector<Step> rectangle(int linesCell, Pixel r0, Pixel r2) {
  const Pixel r1 = {r2.x, r0.y}, r3 = {r0.x, r2.y};
  return {
      {"the connected lines tool", Act::PickTool, {}, "", Shows::Palette, "", linesCell},
      {"the rectangle's first corner", Act::Click, {r0}, "", Shows::Frame},
      {"its second corner", Act::Click, {r1}, "", Shows::Frame},
      {"its third corner", Act::Click, {r2}, "", Shows::Frame},
      {"its fourth corner", Act::Click, {r3}, "", Shows::Frame},
      {"closed on the first corner", Act::DoubleClick, {{r0.x + 2, r0.y + 1}}, "", Shows::Frame},
  };
}

inline std::string settle() {
  std::string s;
  for (int i = 0; i < 40; ++i) s += "wait 0\n";
  return s;
}

class StepsSuite : public tool_xvfb::ProgramSuite {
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
  // input, and the answers when the run has them (the server's run may, for
  // Exit's question whether to save).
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
                               {"PLATFORM_ANSWERS", fs::exists(r.answers()) ? answers.c_str() : nullptr}},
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

  // Where the frame's and the palette's client areas begin in their
  // windows, from a headless run with a new document.
  void probeClientCorners() {
    const Run probe = makeRun("probe");
    runHeadless(probe, {},
                settle() + chordInput("ctrl+n") + settle() + "snap pmwxtool " +
                    (probe.dir / "palette.ppm").string() + "\nsnap mpKestrune " + (probe.dir / "frame.ppm").string() +
                    "\n" + chordInput("ctrl+q"),
                "box IDNO\n");
    if (HasFatalFailure()) return;
    const Snap palette = readSnap(probe.dir / "palette.ppm"), frame = readSnap(probe.dir / "frame.ppm");
    ASSERT_GT(palette.width * frame.width, 0) << readAll(probe.log());
    paletteAt = {palette.x, palette.y};
    frameClient = {frame.x, frame.y};
  }

  // Frame client pixel to screen pixel.
  Pixel onScreen(Pixel p) const { return {frameAt.x + p.x, frameAt.y + p.y}; }
  Pixel cellOf(int tool) const {
    return {kToolsLeft + paletteAt.x + (tool % 2) * 28 + 15, kToolsTop + paletteAt.y + (tool / 2) * 28 + 15};
  }
  fs::path checkpointPpm(const Run& r, const std::string& name) const { return r.dir / ("checkpoint_" + name + ".ppm"); }

  // The steps as the headless program's input.
  // The server's frame must be up first: the headless pointer goes where
  // the frame's client area lies on the server's screen.
  std::string inputOf(const std::vector<Step>& steps, const Run& r) const {
    using tool_xvfb::moveStep;
    using tool_xvfb::pauseSteps;
    EXPECT_TRUE(frameAt.x >= 0 && frameAt.y >= 0) << "the steps were made input before the server's frame was placed";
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
        case Act::PopupCheckpoint:
          in += pauseSteps(300) + "snap " + kPopupClass + " " + checkpointPpm(r, s.what).string() + "\n";
          break;
        case Act::Gap:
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
  // checkpoint the window must come to show the headless run's snapshot.
  void driveX(const std::vector<Step>& steps, const Run& headless) {
    for (const Step& s : steps) {
      SCOPED_TRACE(s.what);
      ::Window palette = xvfb_testing::findFrame(dpy, "Tools"), popup = xvfb_testing::popupMenu(dpy);
      const std::vector<uint32_t> frameBefore = pixelsOf(frameNow()), paletteBefore = pixelsOf(palette),
                                  popupBefore = pixelsOf(popup);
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
        case Act::Checkpoint:
          runXdotool(tool_xvfb::mouseAt(kParked.x, kParked.y));
          expectCheckpoint(headless, s.what, frameNow());
          continue;
        case Act::PopupCheckpoint:
          expectCheckpoint(headless, s.what, popup);
          continue;
        case Act::Gap:
          std::cout << "Step left out until its tools exist: " << s.what << "\n";
          continue;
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
        case Shows::Popup: shown = until([&] { return xvfb_testing::popupMenu(dpy) != 0; }, 10000); break;
        case Shows::PopupMark: shown = until([&] { return pixelsOf(popup) != popupBefore; }, 10000); break;
        case Shows::PopupGone:
          shown = until([&] { return xvfb_testing::popupMenu(dpy) == 0 && pixelsOf(frameNow()) != frameBefore; },
                        10000);
          break;
        case Shows::Nothing: break;
      }
      if (!shown) {
        const fs::path keep = keptPictures();
        const ::Window f = frameNow();
        const auto size = f ? ui_xvfb::placement(dpy, f).second : std::pair<int, int>{0, 0};
        writePpm(keep / "unshown_x.ppm", pixelsOf(f), size.first, size.second);
        FAIL() << "the step showed nothing: " << s.what << "; the frame is in " << keep << "\n" << readAll(xRun.log());
      }
    }
  }
  void expectCheckpoint(const Run& headless, const std::string& name, ::Window w) {
    const Snap want = readSnap(checkpointPpm(headless, name));
    ASSERT_GT(want.width * want.height, 0) << "no headless checkpoint " << name;
    ASSERT_NE(w, 0u) << "no window on the server for checkpoint " << name;
    std::string difference;
    if (tool_xvfb::comesToShow(dpy, w, want, &difference)) return;
    const fs::path keep = keptPictures();
    fs::copy_file(checkpointPpm(headless, name), keep / ("checkpoint_" + name + "_headless.ppm"),
                  fs::copy_options::overwrite_existing);
    writePpm(keep / ("checkpoint_" + name + "_x.ppm"), tool_xvfb::clientArea(dpy, w, want), want.width, want.height);
    ADD_FAILURE() << "checkpoint " << name << difference << "; both pictures are in " << keep;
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
  pid_t startOnServer(const Run& r, const std::vector<std::string>& args) { return onServer = spawnIn(r, args, true); }
  // Waits for the program on the server to end; 0 for a clean exit.
  void expectExit(pid_t pid, const Run& r) {
    const int status = tool_xvfb::waitOrKill(pid);
    onServer = 0;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readAll(r.log());
    expectCleanLog(r);
  }
  // The frame on the server once its start has run; where its client area
  // begins on the screen.
  ::Window awaitStart(const Run& r) {
    ::Window f = 0;
    EXPECT_TRUE(until([&] { return (f = framePrefixed()) != 0; }, 60000)) << readAll(r.log());
    EXPECT_TRUE(until([&] { return readAll(r.log()).find("[draft.fe] start") != std::string::npos; }, 60000))
        << readAll(r.log());
    if (f) {
      const auto corner = ui_xvfb::placement(dpy, f).first;
      frameAt = {corner.first + frameClient.x, corner.second + frameClient.y};
    }
    return f;
  }

  // Where the pictures of a failed comparison stay, under the tests' folder.
  std::string keptFolder = "xvfb_steps";
  fs::path keptPictures() const {
    const fs::path keep = fs::path(KX_TEST_BIN_DIR) / keptFolder;
    fs::create_directories(keep);
    return keep;
  }
  Pixel frameAt{-1, -1}, frameClient{-1, -1}, paletteAt{-1, -1};
  pid_t onServer = 0;
  Run xRun;
};

}  // namespace xvfb_steps
