// Texts in the program's document window: a "start" whose press drags out
// a text box ("aTextTrack") and clicks into it ("aTextSetSel"), whose
// characters go to "aTextIns" and whose Left key, with Shift or without, to
// "aTextCursCtl"; F2 exports the text and its selection. xdotool drags and
// types; the exports read back as typed, and the frame shows what the
// headless program shows after the same steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tools/sheet_program.h"

namespace {

using namespace sheet_program;

// The start: a press tracks a box and edits the new text; characters are
// typed into the text selection; Left (0x25) moves the caret, keeping the
// anchor with Shift (the key word's 0x200); F2 (0x71) writes the text and the selection beside
// the test's home; "q" quits.
std::string startFor(const fs::path& home) {
  const std::string text = (home / "text.txt").string(), sel = (home / "sel.txt").string();
  return "/kxInt { 12 string cvs print } def "
         "/onKey { exch "
         "dup 4096 eq { pop pop [ aEventPos ] 1 0.5 false (pop) aTextTrack "
         "{ dup aStore aDrawDeferList aEventPos aTextSetSel (tracked\\n) print } { (untracked\\n) print } ifelse } { "
         "dup 16#8000 and 0 ne { exch pop 16#FFFF and "
         "dup 16#80FF and 16#8025 eq { 16#200 and 0 ne { 256 } { 0 } ifelse aTextCursCtl (moved\\n) print } { "
         "16#80FF and 16#8071 eq { (" + text + ") 0 aTextExport pop (" + sel + ") 1 aTextExport pop (exported\\n) print } if "
         "} ifelse } { "
         "dup 113 eq { pop pop quit } { pop dup length 1 eq "
         "{ aTextCur { pop aTextIns (typed\\n) print } { pop } ifelse } { pop } ifelse } ifelse "
         "} ifelse } ifelse } def "
         "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
         "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";
}

std::vector<Pixel> boxDrag(int x, int y) { return {{x, y}, {x + 60, y + 30}, {x + 160, y + 60}}; }

using TextXvfb = ProgramTest;

TEST_F(TextXvfb, ABoxDraggedAndTypedIntoReadsBackAndShowsAsHeadless) {
  KX_NEEDS_XDOTOOL();
  const std::string start = startFor(home);
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(start, settle), hbox)) << log();
  const int hx = hbox[0] + 80, hy = hbox[1] + 100;
  const fs::path snapPath = home / "frame.ppm";
  const std::string steps = settle + input::drag(boxDrag(hx, hy)) + input::pause(300) + "type Hello world\n" +
                            input::pause(100) + "key backspace\n" + input::pause(100) + input::chord("shift+left") +
                            input::pause(100) + input::chord("shift+left") + input::pause(100) + "key f2\n" +
                            input::pause(100) + "snap mpKestrune " + snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(start, steps);
  EXPECT_NE(headlessLog.find("tracked\n"), std::string::npos) << headlessLog;
  ASSERT_NE(headlessLog.find("exported\n"), std::string::npos) << headlessLog;
  EXPECT_EQ(readAll(home / "text.txt"), "Hello worl");
  // The anchor ends the paragraph, so the copy ends in an empty one.
  EXPECT_EQ(readAll(home / "sel.txt"), "rl\n");
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << logs();
  fs::remove(home / "text.txt");
  fs::remove(home / "sel.txt");

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(start, &pid, box)) << logs();
  const int x = box[0] + 80, y = box[1] + 100;
  ASSERT_TRUE(dragLogged(boxDrag(x, y), "tracked")) << log();
  size_t before = log().size();
  type("Hello world");
  // Eleven characters, each logged once typed.
  ASSERT_TRUE(until([&] {
    const std::string l = log();
    size_t n = 0;
    for (size_t at = l.find("typed\n", before); at != std::string::npos; at = l.find("typed\n", at + 1)) ++n;
    return n == 11;
  }, 10000)) << log();
  before = log().size();
  keys("BackSpace");
  ASSERT_TRUE(logShows("typed\n", before)) << log();
  ASSERT_TRUE(keyLogged("shift+Left", "moved")) << log();
  ASSERT_TRUE(keyLogged("shift+Left", "moved")) << log();
  ASSERT_TRUE(keyLogged("F2", "exported")) << log();
  EXPECT_EQ(readAll(home / "text.txt"), "Hello worl");
  EXPECT_EQ(readAll(home / "sel.txt"), "rl\n");
  expectFrameShows(client);
  closeProgram(pid, "exported");
}

}  // namespace
