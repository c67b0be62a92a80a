// The console of the real program under a private Xvfb: "-d" opens it at the
// right edge of the screen; a line typed there and the clipboard's text run
// as FE and their output reaches "fe.log".
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/kit/display.h"

namespace {

using namespace kit;

using ConsoleOnXvfb = DisplayTest;

TEST_F(ConsoleOnXvfb, TypedLinesAndTheClipboardRunAndAreLogged) {
  KX_NEEDS_XDOTOOL();
  if (::access("/usr/bin/xclip", X_OK) != 0) KX_TOOL_MISSING("/usr/bin/xclip is not installed");
  const Session s = makeSession("console", "");
  fs::remove_all(s.user() / "Kestrune");  // the image's maker starts a user folder afresh
  ASSERT_TRUE(start_spawn::makeUserImage(s.user())) << readAll(s.user() / "make-image.log");
  // The frame on the left half: the tool palette, posted last, brings it to
  // the front, and it must not cover the console then.
  writeFile(s.user() / "Kestrune" / "Kestrune.ini",
            "[Defaults]\nScreenTop=0\nScreenLeft=0\nScreenHeight=420\nScreenWidth=600\n");
  const pid_t pid = startOnServer(s, {"-d"});

  ::Window console = 0;
  ASSERT_TRUE(until([&] { return (console = findWindow(dpy, "Kestrune FE Window")) != 0; }, 10000))
      << "no console appeared\n" << s.logs();
  // The tool palette comes last in start-up and activates the frame: the
  // console is clicked once it is there.
  ASSERT_TRUE(until([&] { return findWindow(dpy, "Tools") != 0; }, 10000))
      << "no tool palette appeared\n" << s.logs();
  const auto [at, size] = placement(dpy, console);
  // The X window is the client area: the frame's border and caption lie around it.
  const int right = DisplayWidth(dpy, DefaultScreen(dpy));
  EXPECT_LE(at.x + size.x, right);
  EXPECT_GE(at.x + size.x, right - 8) << "the console stands at the right edge";
  EXPECT_LE(at.y, 40) << "and at the top";

  auto logged = [&](const std::string& text) {
    return until([&] { return readAll(s.feLog()).find(text) != std::string::npos; });
  };
  click({at.x + 60, at.y + 80});
  xdotool({"type", "--delay", "30", "1 2 add =="});
  keys("Return");
  EXPECT_TRUE(logged("\n3\n")) << readAll(s.feLog());

  EXPECT_EQ(std::system(("printf '2 3 mul ==' | DISPLAY=" + display + " xclip -selection clipboard -i").c_str()), 0);
  keys("ctrl+shift+b");
  EXPECT_TRUE(logged("\n6\n")) << readAll(s.feLog());

  auto dark = [&] {
    int n = 0;
    for (uint32_t p : grab(dpy, console)) n += p == 0;
    return n;
  };
  const bool text = until([&] { return dark() > 0; });
  const fs::path shot = keep("console_xvfb.ppm", grab(dpy, console), size.x, size.y);
  EXPECT_TRUE(text) << "the console shows no text: " << shot;

  expectCloses(pid, s);
}

}  // namespace
