// Printing on a real X server: the program's script asks to print, the
// print dialog shows, Return in it prints, the "Printing" dialog shows while
// the pages go out, and the file arrives. Pictures of both dialogs are kept
// beside the test's log.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/kit/display.h"

namespace {

using namespace kit;

using PrintXvfb = DisplayTest;

// The number of distinct colours a window shows (one that shows its
// controls has several).
size_t colours(const std::vector<uint32_t>& px) { return std::set<uint32_t>(px.begin(), px.end()).size(); }

TEST_F(PrintXvfb, TheDialogsShowAndReturnPrints) {
  KX_NEEDS_XDOTOOL();
  const Session s = makeSession("print", "");
  const pid_t pid = startFromSources(s, "[/name (Screen plan) /minpage 1 /maxpage 8] aPrint pop (printed) print");

  ::Window dialog = 0;
  ASSERT_TRUE(until([&] { return (dialog = findWindow(dpy, "Print")) != 0; }, 30000)) << s.logs();
  // Drawn after it is mapped.
  EXPECT_TRUE(until([&] { return colours(grab(dpy, dialog)) > 2u; })) << "the print dialog shows its controls";
  const auto [corner, size] = placement(dpy, dialog);
  keep("print_dialog.ppm", grab(dpy, dialog), size.x, size.y);

  moveTo({corner.x + size.x / 2, corner.y + size.y / 2});
  keys("Return");

  ::Window printing = 0;
  EXPECT_TRUE(until([&] { return (printing = findWindow(dpy, "Printing")) != 0; }, 30000)) << windowList(dpy);
  if (printing) {
    const std::vector<uint32_t> px = grab(dpy, printing);
    const Pixel psize = placement(dpy, printing).second;
    keep("printing_dialog.ppm", px, psize.x, psize.y);
    EXPECT_GT(colours(px), 1u);
  }
  EXPECT_TRUE(until([&] { return readAll(s.feLog()).find("printed") != std::string::npos; }, 80000)) << s.logs();
  EXPECT_TRUE(fs::exists(s.prints() / "Screen plan.pdf")) << "the pages were printed";
  EXPECT_TRUE(until([&] { return findWindow(dpy, "Printing") == 0; }, 5000))
      << "the Printing dialog goes when the job ends";
  expectCloses(pid, s);
  EXPECT_NE(readAll(s.feLog()).find("printed"), std::string::npos) << s.logs();
}

}  // namespace
