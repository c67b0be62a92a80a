// Dimensions made by clicks in the program's document window: the angle
// between two lines drawn by dragging the line tool, and the radius,
// diameter and arc length of stored arcs. Each test's document then holds
// what its steps made, and the frame shows what the headless program shows
// after the same steps fed as scripted input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/tools/sheet_program.h"

namespace {

using namespace sheet_program;

// A click tracks a line, or after "a" one pick of the angular dimension,
// whose made group is stored; "n" ends the run of connected lines, "b" logs
// the document's lines and angular dimensions, "q" quits; the document
// window logs where its sheet is.
constexpr char kStart[] =
    "/kxInt { 12 string cvs print } def /kxAngle false def "
    "/onKey { exch dup 4096 eq { pop pop kxAngle { [ aEventPos ] null aADimenAddPt "
    "{ aStore (angled\\n) print } { (picked\\n) print } ifelse } "
    "{ [ aEventPos ] 10 aLineTrack (tracked\\n) print } ifelse } "
    "{ dup 110 eq { aNewCurrent (new\\n) print } if dup 97 eq { /kxAngle true def (angle\\n) print } if "
    "dup 98 eq { (lines ) print aAll (line) aTypeCount kxInt ( angles ) print aAll (adimen) aTypeCount kxInt "
    "(\\n) print } if 113 eq { quit } if pop } ifelse } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print";

// From the sheet's corner: a horizontal and a vertical line meeting at
// (200, 200), then a click on each, away from their ends.
std::vector<std::vector<Pixel>> lineDrags(int x, int y) {
  return {{{x + 100, y + 200}, {x + 200, y + 200}, {x + 300, y + 200}},
          {{x + 200, y + 100}, {x + 200, y + 200}, {x + 200, y + 300}}};
}
std::vector<Pixel> picks(int x, int y) { return {{x + 270, y + 200}, {x + 200, y + 130}}; }

using AdimenXvfb = ProgramTest;

TEST_F(AdimenXvfb, TwoClicksOnTwoLinesMakeTheirAngleAsTheHeadlessProgramDoes) {
  KX_NEEDS_XDOTOOL();
  const std::string settle = settleSteps();
  int hbox[4];
  ASSERT_TRUE(sheetBox(runHeadless(kStart, settle), hbox)) << log();
  const fs::path snapPath = home / "frame.ppm";
  std::string steps = settle;
  for (const auto& drag : lineDrags(hbox[0], hbox[1]))
    steps += input::drag(drag) + input::pause(300) + "key enter\nkey n\n";
  steps += "key a\n";
  for (const Pixel& p : picks(hbox[0], hbox[1])) steps += input::move(p) + input::pause(200) + input::click() + input::pause(300);
  steps += "key b\nsnap mpKestrune " + snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(kStart, steps);
  EXPECT_NE(headlessLog.find("picked\n"), std::string::npos) << headlessLog;
  EXPECT_NE(headlessLog.find("angled\n"), std::string::npos) << headlessLog;
  EXPECT_NE(headlessLog.find("lines 2 angles 1\n"), std::string::npos) << headlessLog;
  const Snap client = readSnap(snapPath);
  ASSERT_GT(client.width * client.height, 0) << logs();

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kStart, &pid, box)) << logs();
  for (const auto& drag : lineDrags(box[0], box[1])) {
    ASSERT_TRUE(dragLogged(drag, "tracked")) << log();
    keys("Return");
    keys("n");
    ASSERT_TRUE(logShows("new\n")) << log();
  }
  keys("a");
  ASSERT_TRUE(logShows("angle\n")) << log();
  const std::vector<Pixel> at = picks(box[0], box[1]);
  for (size_t k = 0; k < at.size(); ++k) {
    // Pressed and released after a rest, as the headless input does.
    moveTo(at[k]);
    rest(200);
    press();
    rest(100);
    release();
    ASSERT_TRUE(logShows(k == 0 ? "picked\n" : "angled\n")) << log();
  }
  keys("b");
  EXPECT_TRUE(logShows("lines 2 angles 1\n")) << log();
  expectFrameShows(client);
  closeProgram(pid, "angled");
}

// Radius, diameter and arc-length dimensions of stored arcs: the start
// stores a circle and an arc and logs where their centres and their points
// at angle 0 lie ("circle at CX CY EX EY"). A digit key picks the next
// click's dimension, which runs "aRDimen" at the click: "1" the circle's
// radius on a leader (kind 0), "2" its diameter with the line across it
// (kind 3), "3" the arc's radius with the line from its centre (kind 1),
// "4" its diameter on a leader (kind 2); after "l" a click runs
// "aArclenDimen" on a copy of the arc, which the dimension consumes. Each
// made dimension is stored ("kxText") and logs where its text lies ("text
// at X Y"); "b" logs what the document holds.
constexpr char kArcStart[] =
    "/kxInt { 12 string cvs print } def /kxMode 0 def "
    "/kxAt { aWorldToScreen aload pop pop exch kxReal ( ) print kxReal } def "
    "/kxReal { 24 string cvs print } def "
    "/kxText { dup { /kxDim exch def } forall aStore kxDim /textpt get (text at ) print kxAt (\\n) print } def "
    "/onKey { exch dup 4096 eq { pop pop "
    "kxMode 5 eq { kxArc aDuplicate dup aStore null aArclenDimen exch kxText (rejected ) print kxInt "
    "(\\n) print } "
    "{ (click at ) print aEventPos exch kxInt ( ) print kxInt (\\n) print "
    "[ aEventPos ] kxMode 2 le { kxCircle } { kxArc } ifelse "
    "[ /dimtype [ 0 3 1 2 ] kxMode 1 sub get ] aRDimen kxText (dimensioned\\n) print } ifelse } "
    "{ dup 49 ge 1 index 52 le and { dup 48 sub /kxMode exch def (mode\\n) print } if "
    "dup 108 eq { /kxMode 5 def (mode\\n) print } if "
    "dup 98 eq { (radii ) print aAll (raddimen) aTypeCount kxInt ( diameters ) print aAll (diadimen) aTypeCount kxInt "
    "( lengths ) print aAll (arclendi) aTypeCount kxInt ( arcs ) print aAll (arc) aTypeCount kxInt (\\n) print } if "
    "113 eq { quit } if pop } ifelse } def "
    "/kxdoc << /type /doc /name (Plan) /bbox [40 60 440 360] >> aWind def kxdoc aNewDoc "
    "(sheet at ) print aCurSheet /screenbox get { kxInt ( ) print } forall (\\n) print "
    "/kxCircle [ /ctrpt [ 1.8 -2.0 0.0 ] /radius 0.8 ] aCircle dup aStore aGList def "
    "/kxArc [ /ctrpt [ 4.6 -2.0 0.0 ] /radius 0.8 /startangle 0.0 /angle 0.375 ] aArc dup aStore aGList def "
    "(circle at ) print [ 1.8 -2.0 0.0 ] kxAt ( ) print [ 2.6 -2.0 0.0 ] kxAt (\\n) print "
    "(arc at ) print [ 4.6 -2.0 0.0 ] kxAt ( ) print [ 5.4 -2.0 0.0 ] kxAt (\\n) print";

// Where the start logged a stored arc: its centre and its radius on screen.
struct Round {
  Pixel centre;
  int radius = 0;
};
bool roundOf(const std::string& log, const char* what, Round* r) {
  const std::string key = std::string(what) + " at ";
  const size_t at = log.find(key);
  double cx = 0, cy = 0, ex = 0, ey = 0;
  if (at == std::string::npos || std::sscanf(log.c_str() + at + key.size(), "%lf %lf %lf %lf", &cx, &cy, &ex, &ey) != 4)
    return false;
  r->centre = {static_cast<int>(std::lround(cx)), static_cast<int>(std::lround(cy))};
  r->radius = static_cast<int>(std::lround(std::hypot(ex - cx, ey - cy)));
  return r->radius > 4;
}

// The clicks: each key, then a click outside or inside the target (a
// radius of the circle outside below it, its diameter inside, the arc's
// radius inside and its diameter outside, both within its sweep), and last
// the arc length; placed so that no text runs into another dimension.
struct ArcClick {
  const char* key;
  bool onCircle;
  double along;  // the click's distance from the centre, in radii
  double turn;   // its direction, in turns from the x axis
  const char* logged;
};
constexpr ArcClick kArcClicks[] = {
    {"1", true, 1.5, 0.7, "dimensioned\n"},  {"2", true, 0.5, 0.3, "dimensioned\n"},
    {"3", false, 0.5, 0.1, "dimensioned\n"}, {"4", false, 1.6, 0.36, "dimensioned\n"},
    {"l", false, 1.3, 0.15, "rejected 0\n"},
};
// The click's pixel, from the view's corner at (dx, dy) (the view's y runs
// down).
Pixel clickAt(const ArcClick& c, const Round& circle, const Round& arc, int dx, int dy) {
  const Round& r = c.onCircle ? circle : arc;
  const double a = 2 * M_PI * c.turn;
  return {dx + r.centre.x + static_cast<int>(std::lround(c.along * r.radius * std::cos(a))),
          dy + r.centre.y - static_cast<int>(std::lround(c.along * r.radius * std::sin(a)))};
}

// Where the made dimensions' texts lie, as logged ("text at X Y").
std::vector<Pixel> textsOf(const std::string& log) {
  std::vector<Pixel> at;
  for (size_t from = log.find("text at "); from != std::string::npos; from = log.find("text at ", from + 1)) {
    double x = 0, y = 0;
    if (std::sscanf(log.c_str() + from, "text at %lf %lf", &x, &y) == 2)
      at.push_back({static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y))});
  }
  return at;
}
// The pixels around a text point that the dimensions changed: a text of an
// eighth of an inch is some twelve pixels high here.
int changedAround(const Snap& before, const Snap& after, Pixel p) {
  int n = 0;
  for (int row = p.y - 6; row <= p.y + 6; ++row)
    for (int col = p.x - 14; col <= p.x + 14; ++col)
      if (after.at(col, row) != before.at(col, row)) ++n;
  return n;
}

TEST_F(AdimenXvfb, ClicksOnStoredArcsMakeRadiiDiametersAndAnArcLengthAsTheHeadlessProgramDoes) {
  KX_NEEDS_XDOTOOL();
  const std::string settle = settleSteps();
  const std::string first = runHeadless(kArcStart, settle);
  int hbox[4];
  Round circle, arc;
  ASSERT_TRUE(sheetBox(first, hbox) && roundOf(first, "circle", &circle) && roundOf(first, "arc", &arc)) << first;
  const fs::path snapPath = home / "frame.ppm", beforePath = home / "before.ppm";
  // The pointer's first move lets the view draw what the start stored.
  const Pixel aside = {hbox[0] + 20, hbox[1] + 20};
  std::string steps = settle + input::move(aside) + input::pause(300) + "snap mpKestrune " + beforePath.string() + "\n";
  for (const ArcClick& c : kArcClicks)
    steps += "key " + std::string(c.key) + "\n" + input::pause(200) + input::move(clickAt(c, circle, arc, hbox[0], hbox[1])) +
             input::pause(200) + input::click() + input::pause(300);
  steps += "key b\nsnap mpKestrune " + snapPath.string() + "\n";
  const std::string headlessLog = runHeadless(kArcStart, steps);
  // Each click of "aRDimen" reached the view where it was aimed, outside or
  // inside.
  for (const ArcClick& c : kArcClicks) {
    if (std::string(c.logged) == "dimensioned\n") {
      const Pixel p = clickAt(c, circle, arc, 0, 0);
      EXPECT_NE(headlessLog.find("click at " + std::to_string(p.x) + " " + std::to_string(p.y) + "\n"), std::string::npos)
          << c.key << headlessLog;
    }
  }
  // The copy of the arc is consumed; the stored arc and circle stay.
  EXPECT_NE(headlessLog.find("radii 2 diameters 2 lengths 1 arcs 2\n"), std::string::npos) << headlessLog;
  const Snap client = readSnap(snapPath), before = readSnap(beforePath);
  ASSERT_GT(client.width * client.height, 0) << logs();
  ASSERT_EQ(before.width * before.height, client.width * client.height) << logs();
  // Every dimension shows its text away from the arcs (a text without a
  // size, or with no face, leaves its point bare).
  const std::vector<Pixel> texts = textsOf(headlessLog);
  EXPECT_EQ(texts.size(), std::size(kArcClicks)) << headlessLog;
  for (const Pixel& t : texts) EXPECT_GE(changedAround(before, client, t), 12) << "the text at " << t.x << " " << t.y;

  pid_t pid = 0;
  int box[4];
  ASSERT_TRUE(startShown(kArcStart, &pid, box)) << logs();
  moveTo({box[0] + 20, box[1] + 20});
  for (const ArcClick& c : kArcClicks) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(keyLogged(c.key, "mode\n")) << log();
    // Pressed and released after a rest, as the headless input does.
    const size_t before = log().size();
    moveTo(clickAt(c, circle, arc, box[0], box[1]));
    rest(200);
    press();
    rest(100);
    release();
    ASSERT_TRUE(logShows(c.logged, before)) << log();
  }
  keys("b");
  EXPECT_TRUE(logShows("radii 2 diameters 2 lengths 1 arcs 2\n")) << log();
  expectFrameShows(client);
  closeProgram(pid, "rejected 0");
}

}  // namespace
