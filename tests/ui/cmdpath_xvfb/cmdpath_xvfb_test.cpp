// The command path in the real program on an X server. The script defines a
// command key at top level (so the image it writes carries it) and builds a
// bar in "start": the pull-down shows the key text right-aligned as drawn
// headless, the key pressed runs the item's procedure, and the window
// manager's close runs the item with help id 162, which quits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/src/png.h"
#include "platform/src/surface.h"
#include "tests/kit/display.h"
#include "tests/ui/cmdpath_xvfb/cmdpath_scripts.h"

namespace {

using namespace kit;

class CmdPathXvfb : public DisplayTest {
 protected:
  // What the window shows against the reference image; empty when equal.
  // The server's picture and the difference stay in the test's folder.
  std::string compareWithReference(::Window w, const std::string& name) {
    const Pixel size = placement(dpy, w).second;
    const std::vector<uint32_t> px = grab(dpy, w);
    if (px.empty()) return "the window could not be read";
    platform::gdi::Surface s;
    platform::gdi::surfaceAllocate(s, size.x, size.y, false, 0);
    for (int y = 0; y < size.y; ++y)
      for (int x = 0; x < size.x; ++x) s.row(y)[x] = px[static_cast<size_t>(y * size.x + x)];
    const fs::path out = keptFolder();
    return platform::goldenCompare(s, std::string(KX_SOURCE_DIR) + "/tests/golden/" + name + ".png",
                                   (out / (name + ".xvfb.actual.png")).string(),
                                   (out / (name + ".xvfb.diff.png")).string(), false);
  }
};

TEST_F(CmdPathXvfb, KeyTextsCommandKeysAndTheCloseBoxReachTheScript) {
  KX_NEEDS_XDOTOOL();
  const Session s = makeSession("cmdpath", "");
  const fs::path scripts = s.dir / "scripts", program(KX_PROGRAM_DIR), out = s.dir / "commands.txt";
  fs::create_directories(scripts / "Languages");
  fs::copy_file(program / "lang.fe", scripts / "lang.fe");
  writeFile(scripts / "draft.fe", std::string(kxvfb::kKeysScript) + "\n" + readAll(program / "draft.fe") +
                                      "\n/start { /kxOut /(" + out.string() + ") /(w) file def " +
                                      kxvfb::kMenuScript + " [kxtools] aMenuSet (menus made) print } def\n");
  writeFile(s.user() / "Kestrune" / "Kestrune.ini", "[Defaults]\nFEPath=" + scripts.string() + "/\nSkipFebBuild=FALSE\n");
  const pid_t pid = startOnServer(s, {"-f"});
  ::Window frame = 0;
  ASSERT_TRUE(until([&] { return readAll(s.feLog()).find("menus made") != std::string::npos; }, 30000)) << s.logs();
  ASSERT_TRUE(until([&] { return (frame = findWindow(dpy, kFrame)) != 0; })) << windowList(dpy);
  EXPECT_NE(readAll(scripts / "Languages" / "English(USA).feb").find("cmdkeys"), std::string::npos)
      << "the image carries the command keys";

  const Pixel at = placement(dpy, frame).first;
  // The first input after start-up may be lost on the platform: a click into
  // the client area first, then "Tools" on the bar until its pull-down shows.
  click({at.x + 300, at.y + 300});
  ::Window pull = 0;
  ASSERT_TRUE(until([&] {
    if (!popupMenu(dpy)) click({at.x + 14, at.y + 8});
    return until([&] { return (pull = popupMenu(dpy)) != 0; }, 1000);
  })) << windowList(dpy);
  std::string difference;
  EXPECT_TRUE(until([&] { return (difference = compareWithReference(pull, "cmdkey_pulldown")).empty(); }))
      << difference;
  keys("Escape Escape");
  EXPECT_TRUE(until([&] { return popupMenu(dpy) == 0; }));

  click({at.x + 300, at.y + 300});
  keys("ctrl+shift+F5");
  EXPECT_TRUE(until([&] { return readAll(out) == "redraw ran\n"; })) << readAll(out) << s.logs();

  expectCloses(pid, s);
  EXPECT_NE(readAll(s.feLog()).find("menus made"), std::string::npos) << s.logs();
}

}  // namespace
