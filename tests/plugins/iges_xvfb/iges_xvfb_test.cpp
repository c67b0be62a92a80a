// The IGES reader's refusal as a user sees it: the program on a real X
// server loads the plug-in and imports a text file; a warning box shows the
// missing Start section, a second one the failed read, each closed by the
// user, and the program goes on. Headless, message boxes are answered
// without being drawn, so there is no headless picture to compare with: the
// boxes are told apart by their size, the longer text giving the wider box.
#include <gtest/gtest.h>

#include <string>

#include "tests/kit/display.h"

namespace {

using namespace kit;

class IgesXvfb : public DisplayTest {};

TEST_F(IgesXvfb, ATextFileIsRefusedWithTheMissingStartSection) {
  const Session s = makeSession("iges", "");
  const fs::path text = s.dir / "notes.txt";
  writeFile(text, "These are notes, not a drawing.\nA second line.\n");
  const pid_t pid = startFromSources(s, "(" KX_IGES_PLUGIN ") aLoadDLL (kept) (IGES 4.0) (" + text.string() +
                                            ") 0 aXlateIn aCount (objects ) print = (kept) eq { (kept ok) print } if");
  ::Window first = awaitWindow(dpy, "Warning", 60000);
  ASSERT_NE(first, 0u) << s.logs() << windowList(dpy);
  const int firstWidth = placement(dpy, first).second.x;
  EXPECT_FALSE(grab(dpy, first).empty());
  sendCloseRequest(dpy, first);

  ::Window second = 0;
  EXPECT_TRUE(until([&] {
    const ::Window w = findWindow(dpy, "Warning");
    return w != 0 && w != first && (second = awaitWindow(dpy, "Warning", 1000)) != 0 && second != first;
  }, 20000))
      << s.logs() << windowList(dpy);
  if (second != 0 && second != first) {
    EXPECT_GT(firstWidth, placement(dpy, second).second.x) << "the longer text first";
    sendCloseRequest(dpy, second);
  }
  // The script goes on with the empty group and its own string.
  EXPECT_TRUE(until([&] { return readAll(s.feLog()).find("kept ok") != std::string::npos; }, 20000)) << s.logs();
  EXPECT_NE(readAll(s.feLog()).find("objects 0"), std::string::npos) << s.logs();
  expectCloses(pid, s);
}

}  // namespace
