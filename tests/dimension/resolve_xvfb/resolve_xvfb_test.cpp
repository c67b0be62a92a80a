// A resolve in the program's document window: a 4 by 3 rectangle of lines
// with a horizontal and a vertical dimension; "r" gives the horizontal one
// the text "5" and resolves the drawing, "c" adds a dimension of the
// diagonal that contradicts the sides and resolves again, "h" highlights the
// first conflict with "aDrawConflict". Each time the frame shows what the
// headless program shows after the same keys.
#include <gtest/gtest.h>

#include <string>

#include "tests/tools/sheet_program.h"

namespace {

using namespace sheet_program;

constexpr char kStart[] =
    "/kxInt { 12 string cvs print } def "
    "/kxLine { /kxTo exch def /kxFrom exch def [/pt0 kxFrom /pt1 kxTo] aLineMake aStore } def "
    "/kxDim { /kxAt exch def /kxTo exch def /kxFrom exch def /kxType exch def "
    "[/dimtype kxType /pt0 kxFrom /pt1 kxTo /textpt kxAt] false 0 aLDimen dup aStore } def "
    "/kxResolve { { aAll aResolve } stopped { (failed\\n) print } { (resolved\\n) print } ifelse aInvalAll } def "
    "/onKey { exch dup 4096 eq { pop pop } "
    "{ dup 114 eq { kxAcross [/text (5)] aSetAttr kxResolve } if "
    "dup 99 eq { /kxAcrossToo 2 [0 0 0] [5 3 0] [2 2.5 0] kxDim def kxAcrossToo [/text (9)] aSetAttr kxResolve } if "
    "dup 104 eq { { 0 aDrawConflict (conflict: ) print print (\\n) print } stopped { (no conflict\\n) print } if } if "
    "113 eq { quit } if pop } ifelse } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
    "[0 0 0] [4 0 0] kxLine [4 0 0] [4 3 0] kxLine [4 3 0] [0 3 0] kxLine [0 3 0] [0 0 0] kxLine "
    "/kxAcross 1 [0 0 0] [4 0 0] [2 -1 0] kxDim def /kxUp 0 [4 0 0] [4 3 0] [5 1.5 0] kxDim def aInvalAll "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

using ResolveXvfb = ProgramTest;

TEST_F(ResolveXvfb, AChangedTextResolvesAndAConflictIsShownAsHeadless) {
  KX_NEEDS_XDOTOOL();
  const std::string settle = settleSteps();
  const fs::path drawn = home / "drawn.ppm", resolved = home / "resolved.ppm", failed = home / "failed.ppm",
                 conflict = home / "conflict.ppm";
  auto snapAfter = [](const char* key, const fs::path& p) {
    return std::string("key ") + key + "\n" + input::pause(300) + "snap mpKestrune " + p.string() + "\n";
  };
  const std::string headlessLog =
      runHeadless(kStart, settle + "snap mpKestrune " + drawn.string() + "\n" + snapAfter("r", resolved) +
                              snapAfter("c", failed) + snapAfter("h", conflict));
  const size_t once = headlessLog.find("resolved\n");
  ASSERT_NE(once, std::string::npos) << headlessLog;
  ASSERT_NE(headlessLog.find("failed\n", once), std::string::npos) << headlessLog;
  const size_t shown = headlessLog.find("conflict: ");
  ASSERT_NE(shown, std::string::npos) << headlessLog;
  EXPECT_EQ(headlessLog.compare(shown, 61, "conflict: Cannot put the point at a distance 9 from the point"), 0)
      << headlessLog.substr(shown);
  const Snap afterResolve = readSnap(resolved), afterFailure = readSnap(failed), afterConflict = readSnap(conflict);
  ASSERT_GT(afterResolve.width * afterResolve.height, 0) << logs();
  EXPECT_NE(readSnap(drawn).pixels, afterResolve.pixels) << "the rectangle grows";
  EXPECT_NE(afterFailure.pixels, afterConflict.pixels) << "the conflict is highlighted";

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << logs();
  ASSERT_TRUE(keyLogged("r", "resolved\n")) << log();
  expectFrameShows(afterResolve);
  ASSERT_TRUE(keyLogged("c", "failed\n")) << log();
  expectFrameShows(afterFailure);
  ASSERT_TRUE(keyLogged("h", "conflict: ")) << log();
  expectFrameShows(afterConflict);
  closeProgram(pid, "conflict: ");
}

}  // namespace
