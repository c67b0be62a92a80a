// The palettes' first places under a real window manager (openbox): beside
// the document's area, clear of its scroll bars, which lie inside the
// frame's client area.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/kit/display.h"
#include "tests/kit/window_manager.h"

namespace {

using namespace kit;

struct Box {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom outside
};
std::string text(const Box& b) {
  return std::to_string(b.left) + "," + std::to_string(b.top) + " - " + std::to_string(b.right) + "," +
         std::to_string(b.bottom);
}
bool overlap(const Box& a, const Box& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
bool inside(const Box& in, const Box& out) {
  return in.left >= out.left && in.top >= out.top && in.right <= out.right && in.bottom <= out.bottom;
}
Box rootBox(::Display* d, ::Window w) {
  const auto [at, size] = placement(d, w);
  return {at.x, at.y, at.x + size.x, at.y + size.y};
}

class PalettesUnderWindowManager : public WindowManagerTest {
 protected:
  // A new document (Ctrl+N) fills the frame's client area; the tool and
  // info palettes, where the program first puts them, lie in that area at
  // its right, the info palette below the tool palette (`infoBelow`) or,
  // where the frame is too low for that, on its left; neither covers the
  // other or the document's scroll bars. The program says where the
  // document's client area and its bars lie; the server says where the
  // window manager put the frame and the palettes. `iniMore` continues the
  // user's INI.
  void expectPalettesBesideTheDocument(const std::string& name, const std::string& iniMore, bool infoBelow) {
    const Session s = makeSession(name, "");
    const pid_t pid =
        startFromSources(s,
                         "/kxNew /aFileNew load def "
                         "/aFileNew { kxNew aPostInfoPalette (places: ) print aCurDoc /sheets get 0 get /window get "
                         "/bbox get { 12 string cvs print ( ) print } forall aSliderSize exch 12 string cvs print "
                         "( ) print 12 string cvs print (\\n) print } def (started\\n) print",
                         iniMore);
    ::Window frame = 0, tools = 0;
    ASSERT_TRUE(until([&] { return s.logs().find("started") != std::string::npos; }, 60000)) << s.logs();
    ASSERT_TRUE(until([&] { return (frame = managed(dpy, kFrame)) != 0 && (tools = findWindow(dpy, "Tools")) != 0; },
                      20000))
        << windowList(dpy);
    ASSERT_TRUE(settled(dpy, frame));
    // The key goes to the frame: a click on its empty client area gives it
    // the focus.
    const Box shown = rootBox(dpy, frame);
    click({shown.left + 300, shown.bottom - 200});
    keys("ctrl+n");
    std::string line;
    ASSERT_TRUE(until(
        [&] {
          const std::string log = s.logs();
          const size_t at = log.find("places: ");
          if (at == std::string::npos || log.find('\n', at) == std::string::npos) return false;
          line = log.substr(at + 8, log.find('\n', at) - at - 8);
          return true;
        },
        20000))
        << s.logs();
    Box client;
    int barWidth = 0, barHeight = 0;
    std::istringstream in(line);
    ASSERT_TRUE(in >> client.left >> client.top >> client.right >> client.bottom >> barWidth >> barHeight) << line;
    // The bars are sliders in a strip along the right and bottom edges of
    // the document's client area.
    const Box vertical{client.right - barWidth, client.top, client.right, client.bottom - barHeight};
    const Box horizontal{client.left, client.bottom - barHeight, client.right - barWidth, client.bottom};
    EXPECT_TRUE(inside(vertical, shown) && inside(horizontal, shown))
        << "the scroll bars " << text(vertical) << " and " << text(horizontal) << " outside the frame's client area "
        << text(shown);
    // The tool palette is up from the start and undecorated; the info
    // palette comes with the document here, and the window manager frames
    // it.
    ::Window info = 0;
    std::vector<long> extents;
    ASSERT_TRUE(until([&] { return (info = managed(dpy, "Info")) != 0 &&
                                   cardinals(dpy, info, "_NET_FRAME_EXTENTS", &extents, 4) && settled(dpy, info, 1000); },
                      20000))
        << windowList(dpy);
    Box framed = rootBox(dpy, info);
    framed = {framed.left - static_cast<int>(extents[0]), framed.top - static_cast<int>(extents[2]),
              framed.right + static_cast<int>(extents[1]), framed.bottom + static_cast<int>(extents[3])};
    const Box toolBox = rootBox(dpy, tools);
    const struct {
      const char* name;
      Box box;
      int edge;  // what its right edge stands against
    } palettes[] = {{"tool palette", toolBox, client.right},
                    {"info palette", framed, infoBelow ? client.right : toolBox.left}};
    for (const auto& p : palettes) {
      SCOPED_TRACE(p.name);
      EXPECT_FALSE(overlap(p.box, vertical)) << text(p.box) << ", vertical bar " << text(vertical);
      EXPECT_FALSE(overlap(p.box, horizontal)) << text(p.box) << ", horizontal bar " << text(horizontal);
      // Beside the document's area: within it, at its right.
      EXPECT_TRUE(inside(p.box, client)) << text(p.box) << ", document " << text(client);
      EXPECT_TRUE(p.box.right > p.edge - 40 && p.box.right <= p.edge)
          << text(p.box) << ", document " << text(client) << ", tool palette " << text(toolBox);
    }
    if (infoBelow) EXPECT_GE(framed.top, toolBox.bottom) << text(framed) << ", tool palette " << text(toolBox);
    // Nor does one palette stand over the other.
    EXPECT_FALSE(overlap(toolBox, framed)) << "tool palette " << text(toolBox) << ", info palette " << text(framed);
    keys("ctrl+q");
    expectExit(pid, s);
  }
};

TEST_F(PalettesUnderWindowManager, ThePalettesLeaveTheDocumentsScrollBarsClear) {
  KX_NEEDS_XDOTOOL();
  expectPalettesBesideTheDocument("tools", "", true);
}

// A frame the user made smaller, its place kept in the INI, on the
// screen's left; the tool palette's place was kept on a wider screen than
// this one and is off it now. Both palettes come inside the frame, the
// info palette beside the tool palette: below it there is no room.
TEST_F(PalettesUnderWindowManager, APaletteComesInsideAFrameMadeSmaller) {
  KX_NEEDS_XDOTOOL();
  expectPalettesBesideTheDocument("smaller", "ScreenLeft=60\nScreenTop=40\nScreenWidth=860\nScreenHeight=800\n"
                                             "\n[Palette]\nToolsLeft=1700\nToolsTop=80\n",
                                  false);
}

}  // namespace
