// The display-test kit: a private X server for each suite, the program
// started from its image, its sources or a test binary in a fresh folder of
// its own, input at a user's pace, every wait by the clock, snapshots of a
// window's client area compared with the headless program's, and the
// pictures kept beside the test's log when they differ. Include after gtest:
// Xlib's macros would clash with its names.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <X11/Xlib.h>

#include "tests/app/start_helpers/program_log.h"
#include "tests/app/start_helpers/spawn.h"
#include "tests/required_tool.h"

// The suite's server is up but the test drives it through xdotool, which
// must be there too.
#define KX_NEEDS_XDOTOOL() \
  if (!kit::haveXdotool()) KX_TOOL_MISSING("xdotool (/usr/bin/xdotool) is not installed")

namespace kit {

namespace fs = std::filesystem;

// Whether `done` comes true within `ms`, asked every 20 ms.
bool until(const std::function<bool()>& done, int ms = 5000);
std::string readAll(const fs::path& p);
using start_spawn::writeFile;
bool haveXdotool();

// The program's wait status once it ends within `ms`; one that does not is
// killed (-1).
int waitOrKill(pid_t pid, int ms = 10000);
// Processor time (user and system) the process has used so far, in ms.
double cpuMs(pid_t pid);

struct Pixel {
  int x, y;
};

// A picture as 0x00RRGGBB rows; a snapshot the headless "snap" wrote also
// says where the client area lies in its window (x, y; -1 when it does not).
struct Snap {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0, x = -1, y = -1;
  uint32_t at(int col, int row) const;
  bool empty() const { return width * height == 0; }
};
Snap readSnap(const fs::path& p);
void writePpm(const fs::path& to, const std::vector<uint32_t>& px, int width, int height);
// Where two pictures of one width differ: the count and the bounding box,
// for a failure message.
std::string differences(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int width);
// Whether `shown` is the picture `want` but for the colours of what is
// drawn on white: each pixel is equal in both, or inked in both, or inked in
// `shown` beside ink of `want` (a selected line is drawn to its last pixel).
bool sameInk(const std::vector<uint32_t>& shown, const std::vector<uint32_t>& want, int width);

// A private Xvfb found by -displayfd: started by the suite, always reaped.
struct Server {
  pid_t pid = 0;
  ::Display* dpy = nullptr;
  std::string display, why;
  bool start(const char* screen);
  void stop();
};

// The server's windows.
::Window findWindow(::Display* dpy, const std::string& title);        // viewable top-level so titled
::Window findPrefixed(::Display* dpy, const std::string& prefix);     // whose title begins so
::Window popupMenu(::Display* dpy);                                   // untitled override-redirect
std::string windowList(::Display* dpy);                               // every viewable top-level, for messages

// A key with no symbols bound to `lower`/`upper` while it lives, as a
// national layout has it: xdotool then types such a letter with that key
// instead of binding a spare one only for the instant of the press, which a
// loaded client may read after the binding is gone.
struct BoundKey {
  BoundKey(::Display* dpy, unsigned long lower, unsigned long upper);
  ~BoundKey();
  BoundKey(const BoundKey&) = delete;
  BoundKey& operator=(const BoundKey&) = delete;
  ::Display* dpy;
  int code = 0;  // 0 when the keyboard has no free key
};
std::pair<Pixel, Pixel> placement(::Display* dpy, ::Window w);        // screen corner, size
std::vector<uint32_t> grab(::Display* dpy, ::Window w);               // the whole window; empty when gone
// Whether the window comes to show the same picture twice in a row, its
// paint done: input sent before a dialog's first paint ends can be lost.
bool settled(::Display* dpy, ::Window w, int ms = 10000);
// The window so titled once it is up and settled; 0 when not within `ms`.
::Window awaitWindow(::Display* dpy, const std::string& title, int ms = 20000);
std::vector<uint32_t> grabArea(::Display* dpy, ::Window w, int x, int y, int width, int height);
inline std::vector<uint32_t> clientArea(::Display* dpy, ::Window w, const Snap& like) {
  return grabArea(dpy, w, like.x, like.y, like.width, like.height);
}
void sendCloseRequest(::Display* dpy, ::Window w);

// Input to the headless program, as its PLATFORM_INPUT file takes it.
namespace input {
std::string chord(const std::string& keys);  // "ctrl+s" as keydown, key, keyup
std::string settle(int steps = 40);          // empty steps: start-up takes input between its phases
std::string pause(int ms);                   // the hand resting, and the polls the program makes meanwhile
std::string move(Pixel p);
std::string click();                         // press and release, resting after each
std::string drag(const std::vector<Pixel>& path);
}  // namespace input

std::vector<std::string> wordsOf(const std::string& text);
// UTF-8 text as the program's single bytes: xdotool types UTF-8, the
// headless input takes the bytes (Latin-1, which the code page shares).
std::string latin1(const std::string& utf8);

// A session as one table of steps: the headless program takes it as its
// input, the server's program through XTest and xdotool, each step waited
// for by what it shows.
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
// A rectangle of four connected lines by its opposite corners, closed on
// the first (the double click there ends the command).
std::vector<Step> rectangle(int linesCell, Pixel r0, Pixel r2);
// The current-point marks are drawn by exclusive-or as the events come:
// only a redraw makes the frame the same on both displays. Zoom In and
// Zoom Out about the window's middle redraw and leave the view as it was;
// then the checkpoint so named.
std::vector<Step> redrawnCheckpoint(const char* name);

inline constexpr char kFrame[] = "Kestrune v8 SP1";
inline constexpr char kFrameNew[] = "Kestrune v8 SP1 - [Document 1]";
// The tool and info palettes to the right of a frame at 0, 0 in 640 x 420,
// the info palette below the tool palette grown with the dimension tools:
// where the program puts them first they would stand inside the frame,
// over the pictures compared with the headless program's, which has the
// frame's own pixels only.
inline constexpr char kPalettesAside[] = "\n[Palette]\nToolsLeft=700\nToolsTop=60\nInfoLeft=700\nInfoTop=500\n";
// The frame at 0, 0 in 640 x 420, the palettes aside.
inline const std::string kSmallIni =
    std::string("[Defaults]\nScreen=Default\nSkipFebBuild=TRUE\nScreenTop=0\nScreenLeft=0\nScreenHeight=420\n"
                "ScreenWidth=640\n\n[Memory]\nReserve=128000\n") +
    kPalettesAside;
// The frame at 0, 0 in 960 x 720 and the palettes to its right, so that
// nothing covers its client area (a 1280 x 1024 screen).
inline constexpr char kWideIni[] =
    "[Defaults]\nScreen=Default\nSkipFebBuild=TRUE\nScreenLeft=0\nScreenTop=0\nScreenWidth=960\nScreenHeight=720\n"
    "\n[Memory]\nReserve=128000\n\n[Palette]\nToolsLeft=1000\nToolsTop=40\nInputLeft=1000\nInputTop=420\n"
    "InfoLeft=1000\nInfoTop=700\n";

// One run of the program: its own user, socket and print folders, so that no run
// hands its document to another's frame.
struct Session {
  fs::path dir;
  fs::path user() const { return dir / "user"; }
  fs::path prints() const { return dir / "pdf"; }
  fs::path log() const { return dir / "log.txt"; }      // its standard error
  fs::path feLog() const { return dir / "fe.log"; }     // the console's
  fs::path input() const { return dir / "input.txt"; }
  fs::path answers() const { return dir / "answers.txt"; }
  fs::path snap(const std::string& name) const { return dir / ("checkpoint_" + name + ".ppm"); }
  std::string logs() const { return readAll(log()) + readAll(feLog()); }
};

class DisplayTest : public ::testing::Test {
 protected:
  // A suite that wants another screen has its own SetUpTestSuite calling
  // startServer.
  static void SetUpTestSuite() { startServer(); }
  static void TearDownTestSuite() { server.stop(); }
  static void startServer(const char* screen = "1280x800x24");
  void SetUp() override;
  void TearDown() override;

  // A fresh run under the test's home with the user's INI; the program
  // copies the shipped image into the user folder at its first start.
  Session makeSession(const std::string& name, const std::string& ini);
  // The program from its image in the run's folder, headless (driven by the
  // run's input) or on the server; the answers when the run has them.
  // Another executable of the program folder, or more of the environment,
  // when given.
  pid_t spawnIn(const Session& r, const std::vector<std::string>& args, bool onServer,
                const char* program = "Kestrune", const std::vector<start_spawn::EnvChange>& more = {});
  // The headless program run to its end by `input`, exiting with 0 and
  // logging no error; `answers` empty for none.
  void runHeadless(const Session& r, const std::vector<std::string>& args, const std::string& input,
                   const std::string& answers = "");
  // The program on the server; ended with the test if it is still up.
  pid_t startOnServer(const Session& r, const std::vector<std::string>& args = {});
  // The frame on the server once "start" has run; places the frame's
  // client area on the screen when the probe found it.
  ::Window awaitStart(const Session& r);
  // The program from the shipped sources with a "start" of the test's own
  // (after the menus are made), on the server. The user's INI names the
  // sources' folder in its Defaults section, which `iniMore` continues (and
  // may open further sections after).
  pid_t startFromSources(const Session& r, const std::string& start, const std::string& iniMore = "");
  // The program ended with 0 within ten seconds, having logged no error.
  void expectExit(pid_t pid, const Session& r);
  // Ctrl+Q, or the window manager's close of the window so titled, then as
  // expectExit.
  void expectQuits(pid_t pid, const Session& r);
  void expectCloses(pid_t pid, const Session& r, const std::string& title = kFrame);
  static void expectCleanLog(const Session& r);
  // The pictures a test binary writes headless (its arguments are the PPMs,
  // one for each name), read back; empty with a failure when it fails.
  std::vector<Snap> headlessStore(const std::string& program, const std::vector<std::string>& names = {"store"});
  // Where the frame's and the tool palette's client areas begin in their
  // windows, from a headless run with a new document.
  void probeClientCorners();
  // Where the info palette's and a dialog's client areas begin in their
  // windows (every dialog the scripts open has the same frame), from a
  // headless run that opens them.
  void probeInfoAndDialog();
  // A point of the info palette's client area (the palette where the INI
  // puts it), or of a dialog's placed at `at`, as a frame client point,
  // which the steps take.
  Pixel inInfo(Pixel p) const {
    return {infoAt.x + infoClient.x + p.x - frameAt.x, infoAt.y + infoClient.y + p.y - frameAt.y};
  }
  Pixel inDialogAt(Pixel at, Pixel p) const {
    return {at.x + dialogClient.x + p.x - frameAt.x, at.y + dialogClient.y + p.y - frameAt.y};
  }

  // Input on the server. Clicks are a press and a release sent together:
  // a button held past a scroll bar's first-repeat delay would scroll
  // twice.
  void xdotool(const std::vector<std::string>& args);
  void keys(const std::string& chords);  // one chord a word
  void type(const std::string& text);
  void moveTo(Pixel p);
  void press(int button = 1);
  void release(int button = 1);
  void click(Pixel p, int count = 1);
  // Resting 0.3 s at each point, once the press is taken; each move then
  // waits for the window `shows`, when given, to change.
  void drag(const std::vector<Pixel>& path, ::Window shows = 0);
  bool programHoldsPointer() const;
  static void rest(int ms);                   // the hand resting between steps
  // Frame client pixel to screen pixel; a tool palette cell's middle.
  Pixel onScreen(Pixel p) const { return {frameAt.x + p.x, frameAt.y + p.y}; }
  Pixel cellOf(int tool) const;

  ::Window frame() const;  // whatever document it shows
  std::vector<uint32_t> pixelsOf(::Window w) const { return grab(dpy, w); }

  // The steps as the headless program's input (the server's frame must be
  // placed first: the headless pointer goes where its client area lies on
  // the server's screen), and run on the server against the headless run's
  // checkpoints.
  std::string inputOf(const std::vector<Step>& steps, const Session& r) const;
  void drive(const std::vector<Step>& steps, const Session& headless);

  // The window comes to show the snapshot where its client area lies (in
  // any ink on white, when `anyInk`); if not, both pictures are kept and
  // named in the failure.
  void expectShows(::Window w, const Snap& want, const std::string& name, bool anyInk = false);
  void expectCheckpoint(const Session& headless, const std::string& name, ::Window w, bool anyInk = false);
  // The folder beside the test's log where its pictures stay, and a picture
  // kept there; its path.
  fs::path keptFolder() const;
  fs::path keep(const std::string& name, const std::vector<uint32_t>& px, int width, int height) const;
  fs::path keepFile(const fs::path& from, const std::string& name) const;

  static inline Server server;
  static inline ::Display* dpy = nullptr;
  static inline std::string display;
  fs::path home;
  std::string ini = kWideIni;  // what probeClientCorners starts with
  Pixel toolsAt = {1000, 40};  // where that INI puts the tool palette
  Pixel infoAt = {1000, 700};  // and the info palette
  Pixel infoClient{-1, -1}, dialogClient{-1, -1};
  Pixel parked = {1270, 1010};  // where the pointer rests at a checkpoint: on no window
  Pixel frameAt{-1, -1}, frameClient{-1, -1}, paletteAt{-1, -1};
  Session xSession;  // the server's run, whose log a failed step shows

 private:
  pid_t onServer = 0;
};

}  // namespace kit
