// The Custom edition itself on a private Xvfb: KestruneCustom, started from
// its program folder with a fresh user folder, reads a trimmed bicubic patch
// with a square hole and a line under it (an IGES file the reader plug-in
// takes), shows its draft view in render mode 2, and the frame comes to show
// what the same steps drew headless, within the tolerance OpenGL drawings
// get. The shading is OpenGL's on both sides: Mesa's surfaceless EGL
// headless, GLX on the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/src/png.h"
#include "tests/kit/display.h"
#include "tests/plugins/iges_files.h"

namespace {

using namespace kit;

constexpr char kCustomFrame[] = "Kestrune Customizable v8 SP1";
// What OpenGL drawings may differ by between drivers, as the headless GL
// tests allow: a channel off by 16, one pixel in a hundred.
constexpr int kGlChannel = 16;

// The patch over x 0.3 to 1.8, y -0.2 to -1.35 bulging towards the viewer,
// its middle third cut out, and a line under it; the patch red, the line
// black (IGES colours 2 and 1).
std::string shadedScene() {
  iges_files::Doc d;
  std::vector<double> pts;
  for (int v = 0; v < 4; ++v)
    for (int u = 0; u < 4; ++u) {  // u fastest
      const bool inner = (u == 1 || u == 2) && (v == 1 || v == 2);
      pts.insert(pts.end(), {0.3 + 0.5 * u, -0.2 - 0.383 * v, inner ? 0.6 : -0.3});
    }
  const std::vector<double> knots = {0, 0, 0, 0, 1, 1, 1, 1}, weights(16, 1.0), range = {0, 1, 0, 1};
  // Degree 3 both ways over 4 x 4 points, polynomial, not closed or periodic.
  const int surface = d.add(128, "128,3,3,3,3,0,0,1,0,0" + iges_files::list(knots) + iges_files::list(knots) +
                                     iges_files::list(weights) + iges_files::list(pts) + iges_files::list(range) + ";");
  const int hole = d.onSurface(d.box(0.35, 0.35, 0.65, 0.65, true));
  d.trimmed(surface, 0, {hole}, 0);
  d.file.ents.back().color = 2;
  d.file.ents[static_cast<size_t>(surface / 2)].color = 2;
  d.add(110, "110" + iges_files::list({0.1, -1.45, 0.2, 1.9, -1.45, 0.2}) + ";", false);
  d.file.ents.back().color = 1;
  return iges_files::joined(d.file.lines(), "\n");
}

class CustomProgramXvfb : public DisplayTest {
 protected:
  // A run of the Custom edition from the shipped sources, its start
  // followed by `start`; its frame at 0, 0 in 640 x 420.
  Session customSession(const std::string& name, const std::string& start) {
    Session r = makeSession(name, "");
    writeFile(r.user() / "Kestrune" / "verinfo.dat", "8.4.2");  // the edition's stamp keeps the INI
    const fs::path scripts = r.dir / "scripts";
    fs::create_directories(scripts / "Languages");
    fs::copy_file(fs::path(KX_PROGRAM_DIR) / "lang.fe", scripts / "lang.fe", fs::copy_options::overwrite_existing);
    writeFile(scripts / "draft.fe", readAll(fs::path(KX_PROGRAM_DIR) / "draft.fe") +
                                        "\n/kxStart /start load def /start { kxStart " + start + " } def\n");
    std::string userIni = kSmallIni;
    userIni.insert(userIni.find('\n') + 1, "FEPath=" + scripts.string() + "/\n");
    writeFile(r.user() / "Kestrune" / "KestruneCustom.ini", userIni);
    return r;
  }
  // KestruneCustom in the run's folder, headless (driven by its input) or
  // on the server; software OpenGL on both, Mesa's own leaks not counted.
  pid_t spawnCustom(const Session& r, bool onScreen) {
    const std::string lsan = "suppressions=" + std::string(KX_SOURCE_DIR) + "/tests/platform/gl/mesa_lsan.supp";
    return spawnIn(r, {"-f"}, onScreen, "KestruneCustom",
                   {{"LIBGL_ALWAYS_SOFTWARE", "1"}, {"LSAN_OPTIONS", lsan.c_str()}});
  }
};

// The program on the server, killed with the test if it is still up.
struct Running {
  pid_t pid = 0;
  ~Running() {
    if (pid > 0) waitOrKill(pid, 0);
  }
};

// A shade of the patch's red, from dark to the pink of a highlight; never
// the white, black or grey around it.
bool reddish(uint32_t p) {
  const int r = static_cast<int>(p >> 16 & 0xFF), g = static_cast<int>(p >> 8 & 0xFF), b = static_cast<int>(p & 0xFF);
  return r - std::max(g, b) >= 24;
}

TEST_F(CustomProgramXvfb, AShadedViewShowsAsTheHeadlessProgramDrawsIt) {
  const fs::path scene = home / "patch.igs";
  writeFile(scene, shadedScene());
  // The scene imported into a new document whose draft view is shaded and
  // zoomed to, then saved in the run's folder: the file tells the script is
  // done.
  auto script = [&](const std::string& run) {
    return "aFileNew (" + std::string(KX_PROGRAM_DIR) + "/IgesImport.so) aLoadDLL (IGES 4.0) (" + scene.string() +
           ") 0 aXlateIn aStore aCurView /render-mode 2 put aZoomAll (" + (home / run / "shaded.kx6").string() +
           ") aWrite";
  };

  frameAt = {0, 0};  // only a checkpoint: the pointer rests off every window
  const std::vector<Step> shown = {{"shaded", Act::Checkpoint}};
  const Session h = customSession("headless", script("headless"));
  writeFile(h.input(), input::settle() + input::settle() + inputOf(shown, h) + input::chord("ctrl+q"));
  writeFile(h.answers(), "box IDNO\n");
  const int ended = waitOrKill(spawnCustom(h, false), 120000);
  ASSERT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0)
      << "the headless program " << required_tool::ended(ended) << "\n" << h.logs();
  expectCleanLog(h);
  const Snap want = readSnap(h.snap("shaded"));
  ASSERT_FALSE(want.empty()) << h.logs();

  // Shaded, not wires: the patch fills an area in many shades of red, and
  // its hole in the middle is not filled.
  int left = want.width, right = -1, top = want.height, bottom = -1;
  std::vector<uint32_t> reds;
  for (int row = 0; row < want.height; ++row)
    for (int col = 0; col < want.width; ++col) {
      if (!reddish(want.at(col, row))) continue;
      reds.push_back(want.at(col, row));
      left = std::min(left, col), right = std::max(right, col), top = std::min(top, row), bottom = std::max(bottom, row);
    }
  EXPECT_GT(reds.size(), 2000u) << "the patch is not drawn filled";
  std::sort(reds.begin(), reds.end());
  EXPECT_GT(std::unique(reds.begin(), reds.end()) - reds.begin(), 20) << "the patch is not lit";
  EXPECT_FALSE(reddish(want.at((left + right) / 2, (top + bottom) / 2))) << "the hole is filled";

  const Session x = customSession("x", script("x"));
  Running server{spawnCustom(x, true)};
  ::Window f = 0;
  ASSERT_TRUE(until([&] { return (f = findPrefixed(dpy, kCustomFrame)) != 0; }, 60000)) << x.logs() << windowList(dpy);
  ASSERT_TRUE(until([&] { return fs::exists(x.dir / "shaded.kx6"); }, 30000))
      << "the script saved its document\n" << x.logs();
  moveTo(parked);

  // The server's frame comes to show the headless picture within the
  // tolerance; if not, both pictures and their differences are kept.
  const fs::path kept = keptFolder(), reference = kept / "shaded_headless.png";
  platform::gdi::Surface got;
  platform::gdi::surfaceAllocate(got, want.width, want.height, false, 0);
  std::copy(want.pixels.begin(), want.pixels.end(), got.pixels);
  ASSERT_TRUE(platform::writePng(reference.string(), got));
  const platform::GoldenTolerance tolerance{kGlChannel, static_cast<int64_t>(want.width) * want.height / 100};
  std::string verdict = "the frame's client area was never grabbed";
  const bool matched = until([&] {
    const std::vector<uint32_t> px = clientArea(dpy, f, want);
    if (px.size() != want.pixels.size()) return false;
    std::copy(px.begin(), px.end(), got.pixels);
    verdict = platform::goldenCompareNear(got, reference.string(), (kept / "shaded_x.png").string(),
                                          (kept / "shaded_diff.png").string(), false, tolerance);
    return verdict.empty();
  }, 20000);
  EXPECT_TRUE(matched) << verdict << "\n" << x.logs();
  if (matched) fs::remove_all(kept);
  // The document was saved: closing the frame asks nothing.
  sendCloseRequest(dpy, f);
  const int status = waitOrKill(server.pid);
  server.pid = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the program " << required_tool::ended(status) << "\n" << x.logs();
  expectCleanLog(x);
}

}  // namespace
