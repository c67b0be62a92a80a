// Two instances of the real program on one per-user folder, on a private X
// server: the first copies three lines and stays up holding the clipboard;
// the second finds its marker text, pastes the lines from the scratch
// document in World coordinates (tests/exchange/clip_peer.fe), and must come
// to show what the same pair showed headless on a shared clipboard file.
// Its own copy then takes the clipboard, which the first must hear through
// "aObjScratchReset".
#include <gtest/gtest.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "tests/exchange/program_run.h"
#include "tests/kit/display.h"
#include "tests/scripts/scripts_testing.h"

namespace {

using namespace kit;

// The viewable top-level frames of the program.
std::vector<::Window> frames(::Display* dpy) {
  std::vector<::Window> out;
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) return out;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a{};
    char* name = nullptr;
    if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable && XFetchName(dpy, children[i], &name) &&
        name && std::string(name).rfind(kFrame, 0) == 0)
      out.push_back(children[i]);
    if (name) XFree(name);
  }
  if (children) XFree(children);
  return out;
}

// The first instance on the server, which the kit does not track: ended with
// the test whatever happens.
struct Reaped {
  pid_t pid = 0;
  ~Reaped() {
    if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

class ClipPeerXvfb : public DisplayTest {
 protected:
  // The shipped scripts of the pair, in the first's folder and named by the
  // INI both read. The first copies three lines, saves them (nothing to ask
  // at the end), and from then on notes each "aObjScratchReset" the window
  // procedure runs; the second, started once "copied" exists, pastes and
  // checks (verdicts in "peer.txt"), copies what it pasted, saves it and
  // writes "pasted". "role.fe" says which of the two a start is.
  void scripts(const Session& first) {
    const fs::path folder = first.dir / "scripts", dir = first.dir;
    fs::create_directories(folder / "Languages");
    fs::copy_file(fs::path(KX_PROGRAM_DIR) / "lang.fe", folder / "lang.fe", fs::copy_options::overwrite_existing);
    const std::string at = dir.string();
    const std::string peer =
        "/kxOut /(" + at + "/peer.txt) def\n" + scripts_testing::kVerdictPrelude +
        program_run::replaced(readAll(kxPath(KX_SOURCE_DIR, "/tests/exchange/clip_peer.fe")), "DIR", at) +
        "\n/cpWant 3 def\n"
        "/ccPeerStart { kxStart { cpMain } stopped { false /(the peer ran to its end: ) $error /errorname get cpSay aCat\n"
        "  /( in ) aCat $error /command get cpSay aCat kxCheck } if\n"
        "  aSelected aObjScratchCopy (" + at + "/pasted.kx6) aWrite /(done) kxLine\n"
        "  (" + at + "/pasted) (w) file closefile } def\n";
    const std::string copier =
        "/ccCopied false def\n"
        "/ccReset /aObjScratchReset load def\n"
        "/aObjScratchReset { ccReset ccCopied { (" + at + "/reset) (w) file closefile } if } def\n"
        "/ccFirstStart { kxStart aFileNew\n"
        "  [ /pt0 [ 0 0 0 ] /pt1 [ 1 0.5 0 ] ] aLineMake aStore\n"
        "  [ /pt0 [ 0 0.5 0 ] /pt1 [ 0.25 0 0 ] ] aLineMake aStore\n"
        "  [ /pt0 [ 0.5 0 0 ] /pt1 [ 0.5 0.5 0 ] ] aLineMake aStore\n"
        "  aAll aObjScratchCopy /ccCopied true def (" + at + "/lines.kx6) aWrite\n"
        "  (" + at + "/copied) (w) file closefile } def\n";
    writeFile(folder / "draft.fe",
              readAll(fs::path(KX_PROGRAM_DIR) / "draft.fe") + "\n/kxStart /start load def\n" +
                  copier + peer + "(" + at + "/role.fe) run\n" +
                  "/start { ccFirst { ccFirstStart } { ccPeerStart } ifelse } def\n");
    std::string userIni = kSmallIni;
    userIni.insert(userIni.find('\n') + 1, "FEPath=" + folder.string() + "/\n");
    writeFile(first.user() / "Kestrune" / "Kestrune.ini", userIni);
  }
  // The second run's per-user folder is the first's.
  static void shareUser(const Session& first, const Session& second) {
    fs::remove_all(second.user());
    fs::create_directory_symlink(first.user(), second.user());
  }
  // Which part of the scripts the next start runs: each instance reads it
  // as its scripts load, the second only once the first has copied.
  static void role(const Session& first, bool isFirst) {
    writeFile(first.dir / "role.fe", isFirst ? "/ccFirst true def\n" : "/ccFirst false def\n");
  }
  // The two on the server: the first up and copied, the second's paste,
  // checks, copy and save done; their frames.
  struct Pair {
    Session a, b;
    Reaped first;
    pid_t second = 0;
    ::Window aFrame = 0, bFrame = 0;
  };
  void startPair(Pair* p) {
    p->a = makeSession("x_a", kSmallIni);
    p->b = makeSession("x_b", kSmallIni);
    scripts(p->a);
    shareUser(p->a, p->b);
    role(p->a, true);
    p->first.pid = spawnIn(p->a, {"-f"}, true);
    ASSERT_TRUE(until([&] { return fs::exists(p->a.dir / "copied"); }, 60000)) << "the first copied\n" << p->a.logs();
    ASSERT_TRUE(until([&] { return frames(dpy).size() == 1; }, 20000)) << windowList(dpy);
    p->aFrame = frames(dpy).front();
    role(p->a, false);
    p->second = startOnServer(p->b, {"-f"});
    ASSERT_TRUE(until([&] { return fs::exists(p->a.dir / "pasted"); }, 60000)) << "the second pasted\n" << p->b.logs();
    ASSERT_TRUE(until(
        [&] {
          for (::Window w : frames(dpy))
            if (w != p->aFrame) p->bFrame = w;
          return p->bFrame != 0;
        },
        20000))
        << windowList(dpy);
  }
  // Both closed as a user closes them (their documents are saved).
  void endPair(Pair* p) {
    sendCloseRequest(dpy, p->bFrame);
    expectExit(p->second, p->b);
    sendCloseRequest(dpy, p->aFrame);
    expectExit(std::exchange(p->first.pid, 0), p->a);
  }
};

TEST_F(ClipPeerXvfb, ASecondInstancePastesFromALiveFirstAsHeadless) {
  // Only a checkpoint: the pointer rests off every window.
  frameAt = {0, 0};
  const std::vector<Step> pasted = {{"pasted", Act::Checkpoint}};

  // Headless, one after the other on one clipboard file.
  const Session ha = makeSession("headless_a", kSmallIni), hb = makeSession("headless_b", kSmallIni);
  scripts(ha);
  shareUser(ha, hb);
  setenv("PLATFORM_CLIPBOARD_FILE", (ha.dir / "clipboard").c_str(), 1);
  role(ha, true);
  runHeadless(ha, {"-f"}, input::settle() + input::settle() + input::chord("ctrl+q"), "box IDNO\n");
  role(ha, false);
  if (!HasFatalFailure())
    runHeadless(hb, {"-f"}, input::settle() + input::settle() + inputOf(pasted, hb) + input::chord("ctrl+q"),
                "box IDNO\n");
  unsetenv("PLATFORM_CLIPBOARD_FILE");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(fs::exists(ha.dir / "copied")) << ha.logs();
  scripts_testing::expectVerdictsOk(ha.dir / "peer.txt", hb.logs());
  // The pasted lines are drawn selected: equal frames then mean something.
  const Snap shown = readSnap(hb.snap("pasted"));
  EXPECT_GT(std::count(shown.pixels.begin(), shown.pixels.end(), 0xFF0000u), 20) << "the selected lines are drawn";

  // On the server, the first still up while the second pastes.
  Pair pair;
  startPair(&pair);
  ASSERT_FALSE(HasFatalFailure());
  scripts_testing::expectVerdictsOk(pair.a.dir / "peer.txt", pair.b.logs());
  moveTo(parked);
  expectCheckpoint(hb, "pasted", pair.bFrame);
  endPair(&pair);
}

// The first hears the second's copy: the frame, which holds the clipboard
// for the program, answers WM_DESTROYCLIPBOARD with "aObjScratchReset" as
// the document windows do.
TEST_F(ClipPeerXvfb, TheFirstDropsItsScratchGroupWhenTheSecondCopies) {
  Pair pair;
  startPair(&pair);
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_TRUE(until([&] { return fs::exists(pair.a.dir / "reset"); }, 20000))
      << "the first ran aObjScratchReset on losing the clipboard\n" << pair.a.logs();
  endPair(&pair);
}

}  // namespace
