// Menus of the real program on an X server: the program, started from its
// text sources, builds a menu bar and shows a palette pop-up from its "start"
// procedure. The palette, the bar, the "File" pull-down opened by a click and
// "Edit" opened by Alt+E each equal their reference image; Esc dismisses the
// palette and the script hears of it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/src/png.h"
#include "platform/src/surface.h"
#include "tests/golden_update.h"
#include "tests/kit/display.h"

namespace {

using namespace kit;

class MenuXvfb : public DisplayTest {
 protected:
  static ::Window popup() { return popupMenu(dpy); }

  // Pixels of a window as a surface; an empty one when they cannot be read.
  static platform::gdi::Surface surfaceOf(const std::vector<uint32_t>& px, int width, int height) {
    platform::gdi::Surface s;
    if (px.empty()) return s;
    platform::gdi::surfaceAllocate(s, width, height, false, 0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) s.row(y)[x] = px[static_cast<size_t>(y * width + x)];
    return s;
  }
  static platform::gdi::Surface capture(::Window w, int x, int y, int width, int height) {
    return surfaceOf(grabArea(dpy, w, x, y, width, height), width, height);
  }
  static platform::gdi::Surface captureWhole(::Window w) {
    const Pixel size = placement(dpy, w).second;
    return surfaceOf(grab(dpy, w), size.x, size.y);
  }

  // Waits for what `shot` shows to equal the reference image; the server's
  // picture and the difference stay in the test's folder.
  void expectReference(const std::string& name, const std::function<platform::gdi::Surface()>& shot) {
    const fs::path out = keptFolder();
    const std::string ref = std::string(KX_SOURCE_DIR) + "/tests/golden/" + name + ".png";
    const std::string actual = (out / (name + ".actual.png")).string(), diff = (out / (name + ".diff.png")).string();
    if (golden_update::on()) {
      rest(300);
      EXPECT_EQ(platform::goldenCompare(shot(), ref, actual, diff, true), "");
      return;
    }
    std::string message;
    until(
        [&] {
          message = platform::goldenCompare(shot(), ref, actual, diff, false);
          return message.empty();
        },
        10000);
    EXPECT_EQ(message, "");
  }
};

TEST_F(MenuXvfb, BarPullDownsAndPaletteEqualTheirReferenceImages) {
  KX_NEEDS_XDOTOOL();
  const Session s = makeSession("menu", "");
  const fs::path scripts = s.dir / "scripts", program(KX_PROGRAM_DIR);
  fs::create_directories(scripts / "Languages");
  fs::copy_file(program / "lang.fe", scripts / "lang.fe");
  const std::string start = R"(
/aMenuExec { dup null eq { pop (aMenuExec null\n) print } { exec } ifelse } def
/start {
  aStartMenus
  [/name (File) 1 [/text (Open)] 2 [/text (Save) /check true] 3 [/text (-)] 4 [/text (Quit)]] aMenu /kxfile exch def
  [/name (Edit) 1 [/text (Undo) /mask 65537] 2 [/text (Options) /sub [1 [/text (Grid)] 2 [/text (Snap)]]]
   3 [/text (Copy)]] aMenu /kxedit exch def
  [kxfile kxedit] aMenuSet
  0 aMenuMask
  [/type (palette)
   1 [/bbox [0 0 15 15] /rgb-color [65535 0 0]] 2 [/bbox [0 16 15 31] /rgb-color [0 65535 0]]
   3 [/bbox [16 0 31 15] /rgb-color [0 0 65535]] 4 [/bbox [16 16 31 31] /rgb-color [32768 32768 32768]]
   5 [/bbox [32 0 47 15] /rgb-color [65535 65535 0] /enable false]
   6 [/bbox [32 16 47 31] /pic <FFFF80018001800180018001800180018001800180018001800180018001FFFF>]] aMenu /kxpal exch def
  (menus made) print
  kxpal 40 40 0 aMenuPopUp
  (palette closed) print
} def
)";
  writeFile(scripts / "draft.fe", readAll(program / "draft.fe") + start);
  writeFile(s.user() / "Kestrune" / "Kestrune.ini", "[Defaults]\nFEPath=" + scripts.string() + "/\n");
  const pid_t pid = startOnServer(s, {"-f"});

  ::Window frame = 0, palette = 0;
  EXPECT_TRUE(until([&] { return (palette = popup()) != 0; }, 30000)) << s.logs();
  frame = findWindow(dpy, kFrame);
  if (palette && frame) {
    expectReference("menu_xvfb_palette", [&] { return captureWhole(palette); });
    keys("Escape");
    EXPECT_TRUE(until([&] { return popup() == 0; }, 10000));
    // Start-up runs on after the pop-up. Its "print" lines opened the
    // interpreter console, which came up active above the frame, so keys
    // would go to the console: a click into the frame's client area makes
    // the frame active first.
    EXPECT_TRUE(until([&] { return readAll(s.feLog()).find("palette closed") != std::string::npos; }, 10000));
    const Pixel at = placement(dpy, frame).first;
    click({at.x + 400, at.y + 400});
    rest(300);

    expectReference("menu_xvfb_bar", [&] { return capture(frame, 0, 0, 160, 24); });

    keys("alt+e");
    ::Window pull = 0;
    EXPECT_TRUE(until([&] { return (pull = popup()) != 0; }, 10000)) << windowList(dpy);
    if (pull) expectReference("menu_xvfb_edit", [&] { return captureWhole(pull); });
    keys("Escape Escape");
    EXPECT_TRUE(until([&] { return popup() == 0; }, 10000));
    click({at.x + 12, at.y + 8});
    EXPECT_TRUE(until([&] { return (pull = popup()) != 0; }, 10000)) << windowList(dpy);
    if (pull) expectReference("menu_xvfb_file", [&] { return captureWhole(pull); });
    keys("Escape Escape");
    EXPECT_TRUE(until([&] { return popup() == 0; }, 10000));
  }

  ASSERT_NE(frame, 0u) << windowList(dpy);
  expectCloses(pid, s);
  const std::string text = readAll(s.feLog());
  EXPECT_NE(text.find("menus made"), std::string::npos) << text;
  EXPECT_NE(text.find("aMenuExec null\n"), std::string::npos) << text;
  EXPECT_NE(text.find("palette closed"), std::string::npos) << text;
}

}  // namespace
