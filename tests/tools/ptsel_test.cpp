// Point selection over the test sheet: point hits, box and click selection,
// the ambiguous list and its settings, the eyedropper.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/ini.h"
#include "base/translate.h"
#include "classes/line.h"
#include "fe/api.h"
#include "fe/exec.h"
#include "model/group.h"
#include "model/sieve.h"
#include "tests/kit/checker.h"
#include "tests/tools/ptsel_testing.h"
#include "tools/ptsel.h"
#include "tools/sel.h"

namespace {

using ptsel_testing::PointTools;

// Clicks and boxes on lines laid at known pixels of the test sheet, then checks the selected
// flags, the point masks and the script-visible answers. Most tests go through one box helper,
// where a box of no size stands for a click and the mode number picks what the click does,
// including the eyedropper. When several objects lie under a click, a script procedure stands in
// for the menu and this variable for its highlighted entry, counted from 0. A derived fixture adds
// a temporary ini file for the stored settings.
int32_t highlighted = 0;

class PtSel : public PointTools {
 protected:
  // The script names are given harmless definitions so that a selection can run them. The menu
  // procedure just drops its operand, so by default a menu ends without a choice; tests that need
  // one define it again.
  void SetUp() override {
    PointTools::SetUp();
    ptSelSeams.menuSelIndex = [] { return highlighted; };
    highlighted = 0;
    ASSERT_EQ(run("/aCountOfObjects 0 def /aSelectOneLineMenu null def /aDialogPopupShifted { pop } def "
                  "/aMessageEyeDropperCopy { } def /aMessageEyeDropperModify { } def /ErrorEyeDropper { } def"),
              0);
  }
  // A line between two pixels of the sheet.
  LineObj* segment(int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool pointsShown = false) {
    const int32_t a[2] = {x0, y0}, b[2] = {x1, y1};
    double p[3], q[3];
    vwScreenToWPlane(a, p);
    vwScreenToWPlane(b, q);
    GObj* o = lineMake(p, q);
    if (pointsShown) o->flags |= kGobjCtlPtsShown;
    sieveInsert(m->sieve, o);
    return reinterpret_cast<LineObj*>(o);
  }
  static bool selected(const LineObj* l) { return l->g.flags & kGobjSelected; }
  // Passes two corners, a tolerance of 8 pixels and the mode. Equal corners make a click.
  static bool box(double x0, double y0, double x1, double y1, int32_t mode) {
    const double b[4] = {x0, y0, x1, y1};
    return ptBoxSelect(b, 8, mode);
  }
  // The text is copied into a string before the value is freed, because the pointer refers to the
  // value's own characters.
  std::string popText() {
    FeObj v;
    fePopOpStack(&v);
    const char* t = nullptr;
    int32_t n = 0;
    std::string out = feValText(&v, &t, &n) == 0 ? std::string(t, static_cast<size_t>(n)) : "<not text>";
    feFree(&v);
    return out;
  }
  // Takes the top value off the stack; one that is not a boolean reads as false.
  bool popBool() {
    FeObj v;
    fePopOpStack(&v);
    const bool b = feIs(&v, FeType::Bool) && feValBool(&v) != 0;
    feFree(&v);
    return b;
  }
};

TEST_F(PtSel, ANearestPointSharedByThreeObjectsSelectsAllThree) {
  LineObj* a = segment(150, 100, 250, 100, true);
  LineObj* b = segment(150, 100, 150, 180, true);
  LineObj* c = segment(150, 100, 60, 30, true);
  LineObj* farther = segment(154, 100, 154, 20, true);
  // The shared point at x = 150 is 1 pixel away and the fourth line's start at x = 154 is 3 away.
  // Both are within the tolerance of 8, but only points within 1.1 times the best distance are
  // taken along, here 1.1 pixels.
  const double at[2] = {151, 100};
  EXPECT_TRUE(ptPointHit(at, 8, 0));
  // Bit 0 stands for the line's start, the point the three lines share.
  EXPECT_EQ(a->mask, 1);
  EXPECT_EQ(b->mask, 1);
  EXPECT_EQ(c->mask, 1);
  EXPECT_EQ(farther->mask, 0) << "3 px against 1 px lies beyond 1.1 times the best";
}

// A click right on the point as the sheet maps it: the nearest distance is 0.
TEST_F(PtSel, AClickRightOnASharedPointSelectsItInEachObject) {
  LineObj* a = segment(150, 100, 250, 100, true);
  LineObj* b = segment(150, 100, 150, 180, true);
  // This line's end is at (151, 100), one pixel from the shared point and well within the
  // tolerance of 8.
  LineObj* near = segment(151, 40, 151, 100, true);
  double p[3], q[3];
  // The click is taken from the point's own mapping back to the screen and not from the pixel
  // (150, 100), since the round trip need not return the whole number. The best distance is then
  // 0, and 1.1 times 0 leaves no room for a neighbour.
  objEvalPt(&a->g, 0, p);
  vwWorldToScreen(p, q);
  const double at[2] = {q[0], q[1]};
  EXPECT_TRUE(ptPointHit(at, 8, 0));
  EXPECT_EQ(a->mask, 1);
  EXPECT_EQ(b->mask, 1);
  EXPECT_EQ(near->mask, 0) << "a pixel off is no longer on it";
}

TEST_F(PtSel, PointCheckClearsEverySelectionEvenWithoutAHit) {
  LineObj* a = segment(20, 20, 80, 20, true);
  LineObj* b = segment(20, 60, 80, 60, true);
  objSelect(&a->g, 1);
  // A point selection has two parts, the mask of chosen points and the flag on the object; the
  // check must clear both.
  objPtSelect(&b->g, 0, 1, 1);
  b->g.flags |= kGobjPtsSelected;
  // The operands are the selected group, a position on an empty part of the sheet and the
  // tolerance.
  ASSERT_EQ(run("aSelected [250 180] 8 aPointCheck"), 0);
  EXPECT_FALSE(popBool());
  EXPECT_FALSE(selected(a));
  EXPECT_EQ(b->mask, 0);
  EXPECT_FALSE(b->g.flags & kGobjPtsSelected);
}

TEST_F(PtSel, ABoxUnderFourPixelsIsAClick) {
  struct Case {
    double width;
    bool objectSelected;  // a click picks the line
    uint16_t mask;        // a box takes the point inside it
  };
  // The box starts 2 pixels left of and above the line's start. At 3.9 wide it counts as a click
  // and selects the whole line; at 4.0 it covers x 148 to 152 and takes the start point alone, bit
  // 0 of the mask.
  const Case cases[] = {{3.9, true, 0}, {4.0, false, 1}};
  int32_t y = 40;
  for (const Case& c : cases) {
    LineObj* l = segment(150, y, 250, y);
    EXPECT_TRUE(box(148, y - 2, 148 + c.width, y - 2 + c.width, 1)) << c.width;
    EXPECT_EQ(selected(l), c.objectSelected) << c.width;
    EXPECT_EQ(l->mask, c.mask) << c.width;
    y += 40;
  }
}

TEST_F(PtSel, ObjectsWhollyInTheBoxFollowTheMode) {
  struct Case {
    int32_t mode;
    bool before;
    bool after;
  };
  // Add leaves a selected object; replace, remove and toggle toggle it
  // (replace clears first, so it ends selected).
  const Case cases[] = {{1, true, true}, {1, false, true}, {0, true, true},
                        {2, false, true}, {3, true, false}, {3, false, true}};
  int32_t y = 20;
  for (const Case& c : cases) {
    LineObj* l = segment(100, y, 120, y);
    objSelect(&l->g, c.before ? 1 : 0);
    // The box covers the line from 100 to 120 with 10 pixels to spare on each side. Rows are 30
    // pixels apart, so the lines of earlier cases stay out of it.
    box(90, y - 10, 130, y + 10, c.mode);
    EXPECT_EQ(selected(l), c.after) << "mode " << c.mode << " before " << c.before;
    objSelect(&l->g, 0);
    y += 30;
  }
}

TEST_F(PtSel, HoverQueriesSeeWhatLiesUnderThePoint) {
  LineObj* plain = segment(20, 40, 120, 40);
  LineObj* chosen = segment(20, 80, 120, 80);
  LineObj* withPoint = segment(20, 120, 120, 120);
  LineObj* hidden = segment(20, 160, 120, 160);
  objSelect(&chosen->g, 1);
  // Selects point 1, the line's end at (120, 120), so the start stays unselected.
  objPtSelect(&withPoint->g, 0, 1, 1);
  withPoint->g.flags |= kGobjPtsSelected;
  hidden->g.flags |= kGobjHidden;
  (void)plain;
  // A line with one selected point counts as a selected item only near that point: (119, 121) is
  // beside it, while (30, 121) finds the line but is 90 pixels away. The hidden line is not found
  // even by a position right on it.
  struct Case {
    double x, y;
    bool context, item, point;
  };
  const Case cases[] = {
      {70, 42, true, false, false},    // an unselected line
      {70, 82, true, true, false},     // a selected line
      {119, 121, true, true, true},    // the selected end of a line
      {30, 121, true, false, false},   // the same line away from its selected end
      {70, 160, false, false, false},  // a hidden line
      {200, 190, false, false, false},
  };
  for (const Case& c : cases) {
    const double at[2] = {c.x, c.y};
    EXPECT_EQ(ptCheckContext(at, 8), c.context) << c.x << " " << c.y;
    EXPECT_EQ(ptOverItem(at, 8), c.item) << c.x << " " << c.y;
    EXPECT_EQ(ptOverPoint(at, 8), c.point) << c.x << " " << c.y;
  }
}

TEST_F(PtSel, PointSelectGroupFollowsTheMode) {
  LineObj* l = segment(20, 40, 120, 40);
  struct Case {
    int32_t mode;
    uint16_t mask;
  };
  // The steps work on one line and build on each other: adding selects both points, mask 3;
  // toggling clears them and toggling again brings them back; removing ends at 0.
  for (const Case& c : {Case{1, 3}, Case{3, 0}, Case{3, 3}, Case{2, 0}}) {
    Group* g = grpObj(&l->g);
    // The group is made afresh for each step, and the reference holds it for the length of the
    // call.
    objRef(g);
    aPointSelectGroup(g, c.mode);
    objDeRefT(&g);
    EXPECT_EQ(l->mask, c.mask) << c.mode;
  }
}

TEST_F(PtSel, MaximumEntriesAnswerAndRefuse) {
  struct Case {
    const char* set;
    const char* answer;
  };
  // The order matters, as a refused value leaves the one before it: 4 and 101 both answer the 100
  // set earlier. A fraction is cut off, so 99.7 becomes 99. The accepted range is 5 to 100.
  const Case cases[] = {{"5", "5"}, {"10", "10"}, {"99.7", "99"}, {"100", "100"}, {"4", "100"}, {"101", "100"}};
  for (const Case& c : cases) {
    ASSERT_EQ(run(std::string(c.set) + " aSetMaxElAmbiguousSelect aGetMaxElAmbiguousSelect"), 0);
    EXPECT_EQ(popText(), c.answer) << c.set;
  }
}

// Adds an ini file of the test's own, so that the settings are saved to and loaded from a real
// file.
class PtSelIni : public PtSel {
 protected:
  void SetUp() override {
    PtSel::SetUp();
    // The process id in the name keeps test processes running at the same time out of each other's
    // directory.
    dir = std::filesystem::temp_directory_path() / ("ptsel-ini-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    path = (dir / "Kestrune.ini").string();
    // The file exists with its section before the ini code is pointed at it.
    std::ofstream(path) << "[Palette]\n";
    uiIniSetup(path.c_str(), static_cast<int32_t>(path.size()));
  }
  // The ini is closed before its directory is deleted, and the base fixture goes last.
  void TearDown() override {
    uiIniClose();
    std::filesystem::remove_all(dir);
    PtSel::TearDown();
  }
  // Reads the file with Python's configparser, so the stored text is checked without the code that
  // wrote it. Setting optionxform to str keeps the case of the keys, which configparser would
  // otherwise turn to lower case.
  std::string python(const std::string& key) const {
    std::string s = checker::printed(checker::python(
        {"-c",
         "import configparser, sys; c = configparser.ConfigParser(); c.optionxform = str; "
         "c.read(sys.argv[1]); print(c['Palette'][sys.argv[2]])",
         path, key}));
    // Keeps the first line only. If there is no newline, find returns npos, which erase would
    // reject with an exception, so the position is capped at the size.
    s.erase(std::min(s.find('\n'), s.size()));
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
  }
  std::filesystem::path dir;
  std::string path;
};

TEST_F(PtSelIni, AmbiguousSettingsRoundTripAsThreeDigits) {
  struct Case {
    int32_t max;
    const char* stored;
  };
  for (const Case& c : {Case{5, "005"}, Case{10, "010"}, Case{100, "100"}}) {
    ASSERT_TRUE(ambiguousSetMax(c.max));
    ambiguousSetEnabled(false);
    ambiguousSettingsSave();
    EXPECT_EQ(python("MaxAmbiguousObjects"), c.stored);
    EXPECT_EQ(python("EnableAmbiguousSelect"), "0");
    // Both settings are changed to other values first, so the checks below pass only if loading
    // really brings the saved ones back.
    ambiguousSetMax(50);
    ambiguousSetEnabled(true);
    ambiguousSettingsLoad();
    EXPECT_EQ(ambiguousMax(), c.max);
    EXPECT_FALSE(ambiguousEnabled());
  }
}

TEST_F(PtSelIni, AStoredMaximumOutsideTheRangeKeepsTen) {
  // The values are refused for different reasons: 7x9 is not a number, 004 is below 5, 101 and 999
  // are above 100, and 12 lies in the range but is not written with three digits.
  for (const char* stored : {"7x9", "004", "101", "999", "12"}) {
    ptSelClose();
    ASSERT_EQ(aPutIniString("/Palette/EnableAmbiguousSelect", "1"), 0);
    // Written straight to the ini, because saving through the settings would produce well-formed
    // text of three digits.
    ASSERT_EQ(aPutIniString("/Palette/MaxAmbiguousObjects", stored), 0);
    ambiguousSettingsLoad();
    EXPECT_EQ(ambiguousMax(), 10) << stored;
  }
}

// The menu script the tests give: the names it reads, then a choice.
constexpr char kMenuScript[] =
    "/names [ ] def "
    "/aDialogPopupShifted { pop /names [ 1 1 aCountOfObjects { aGetObjName } for ] def aMakeObjSel } def";

TEST_F(PtSel, ThreeObjectsUnderAClickOfferThreeNames) {
  ASSERT_EQ(run(kMenuScript), 0);
  LineObj* a = segment(100, 50, 100, 150);
  LineObj* b = segment(50, 100, 150, 100);
  LineObj* c = segment(60, 60, 140, 140);
  // The highlight counts from 0 while the script's names count from 1, so this picks the second
  // entry.
  highlighted = 1;
  // The three lines meet at (100, 100). The menu procedure runs inside this call, so the names
  // have been collected and the choice made by the time it returns.
  EXPECT_TRUE(box(100, 100, 100, 100, 0));
  ASSERT_EQ(run("names length"), 0);
  ASSERT_EQ(popReal(), 3);
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(run("names " + std::to_string(i) + " get"), 0);
    names.push_back(popText());
  }
  std::vector<std::string> expected;
  for (const LineObj* l : {a, b, c}) {
    char buf[32];
    // An object's name is its class and its masked id, padded with zeros to eight digits.
    std::snprintf(buf, sizeof buf, "line_%08u", static_cast<unsigned>(l->g.id & kSieveIdMask));
    expected.push_back(buf);
  }
  // Both lists are sorted because the order of the menu entries is not part of the check. For the
  // same reason the selection is counted below and not tied to one line.
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  EXPECT_EQ(int(selected(a)) + int(selected(b)) + int(selected(c)), 1) << "entry 1 (0-based) chosen";
  // Once the choice is made the list is empty again, for the C++ calls and for the script's count.
  EXPECT_EQ(ambiguousCount(), 0);
  EXPECT_EQ(ambiguousName(1), std::string());
  EXPECT_EQ(ambiguousPreviewed(), 0);
  ASSERT_EQ(run("aCountOfObjects"), 0);
  EXPECT_EQ(popReal(), 0);
}

TEST_F(PtSel, AHighlightBeyondTheListDoesNothing) {
  // Tries both a preview and a choice with the highlight at 11, far past the three entries.
  // Neither may touch an object, yet the click still reports a hit.
  ASSERT_EQ(run("/aDialogPopupShifted { pop aShowObj aMakeObjSel } def"), 0);
  LineObj* a = segment(100, 50, 100, 150);
  LineObj* b = segment(50, 100, 150, 100);
  LineObj* c = segment(60, 60, 140, 140);
  highlighted = 11;
  EXPECT_TRUE(box(100, 100, 100, 100, 0));
  EXPECT_FALSE(selected(a) || selected(b) || selected(c));
  EXPECT_EQ(ambiguousPreviewed(), 0);
}

TEST_F(PtSel, WithoutAmbiguousSelectionOnlyTheNearestIsToggled) {
  ASSERT_EQ(run("/aDialogPopupShifted { pop /shown true def } def /shown false def false aSetAmbiguousSelect"), 0);
  LineObj* a = segment(100, 50, 100, 150);
  // This line passes 2 pixels from the click, within the tolerance, while the other runs right
  // through it. With the ambiguous list switched off the nearer one is toggled and the menu
  // procedure never sets shown.
  LineObj* b = segment(50, 102, 150, 102);
  EXPECT_TRUE(box(100, 100, 100, 100, 0));
  EXPECT_TRUE(selected(a));
  EXPECT_FALSE(selected(b));
  ASSERT_EQ(run("shown"), 0);
  EXPECT_FALSE(popBool());
}

TEST_F(PtSel, EyedropperCopiesPenColourAndLayerLineToLine) {
  LineObj* src = segment(50, 50, 150, 50);
  LineObj* dst = segment(50, 150, 150, 150);
  src->g.style = 0x43;
  src->g.color = 5;
  src->g.layer = 2;
  // The style word belongs to the line record and not to the common header, so the copy has to
  // reach beyond the header fields.
  src->styleWord = 0x4003;
  objSelect(&src->g, 1);
  // Arms the eyedropper with the selected object as its source.
  ASSERT_EQ(run("SetDropperObj"), 0);
  EXPECT_EQ(eyeDropperSource(), &src->g);
  // Mode 10 makes the click an eyedropper click, which applies the source's properties to the line
  // under it.
  EXPECT_TRUE(box(100, 150, 100, 150, 10));
  EXPECT_EQ(dst->g.style, 0x43);
  EXPECT_EQ(dst->g.color, 5);
  EXPECT_EQ(dst->g.layer, 2);
  EXPECT_EQ(dst->styleWord, 0x4003);
}

// Stand-ins of the dimension and text classes: header records only.
struct Fake {
  GObj g;
};
// Frees the record as the Fake it was allocated as and passes the other messages on to the base
// object class.
int32_t fakeMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  if (msg == objmFree) {
    delete static_cast<Fake*>(rec);
    return 0;
  }
  return objMeth(gobjectClass(), msg, rec, a, b, c);
}
// Filled by the two copy seams, whose lambdas have no captures.
std::vector<std::string> copied;

TEST_F(PtSel, DimensionAndTextCopiesOnlyBetweenTheirClasses) {
  const uint16_t ldimen = objClassDefD("ldimen", gobjectClass(), fakeMethod);
  const uint16_t adimen = objClassDefD("adimen", gobjectClass(), fakeMethod);
  const uint16_t text = objClassDefD("textEd", gobjectClass(), fakeMethod);
  // Gives each record the reference that the loop at the end of the test drops.
  auto make = [](uint16_t cls) {
    auto* f = new Fake{};
    f->g.head.cls = cls;
    objRef(&f->g);
    return &f->g;
  };
  GObj* lin = make(ldimen);
  GObj* ang = make(adimen);
  GObj* t1 = make(text);
  GObj* t2 = make(text);
  LineObj* line = segment(20, 20, 80, 20);
  copied.clear();
  ptSelSeams.copyDimension = [](GObj*, GObj*, const char* a, const char* b) {
    copied.push_back(std::string("dimension ") + a + " " + b);
  };
  ptSelSeams.copyTextStyle = [](GObj*, GObj*) { copied.push_back("text"); };
  // Five pairs, of which two are copied: one dimension to another, with the source's class named
  // first, and one text to another. A dimension to a line, a line to a text and a text to itself
  // must reach neither seam.
  eyeDropperApply(lin, ang);
  eyeDropperApply(lin, &line->g);
  eyeDropperApply(&line->g, t1);
  eyeDropperApply(t1, t2);
  eyeDropperApply(t2, t2);
  EXPECT_EQ(copied, (std::vector<std::string>{"dimension ldimen adimen", "text"}));
  for (GObj* o : {lin, ang, t1, t2}) objDeRef(&o);
}

TEST_F(PtSel, ASourceTakenAwayWhileArmedIsNeitherReadNorCopied) {
  LineObj* src = segment(50, 50, 150, 50);
  LineObj* dst = segment(50, 150, 150, 150);
  src->g.color = 5;
  objSelect(&src->g, 1);
  ASSERT_EQ(run("SetDropperObj"), 0);
  objSelect(&src->g, 0);
  // What an undo of the source's creation does: out of the model, the
  // model's reference gone; only the eyedropper's holds it.
  sieveRemove(m->sieve, &src->g);
  // The source's colour was set to 5 above, so an unchanged colour here shows that nothing was
  // copied from the removed line.
  const uint8_t before = dst->g.color;
  EXPECT_TRUE(box(100, 150, 100, 150, 10));
  EXPECT_EQ(dst->g.color, before);
  EXPECT_EQ(eyeDropperSource(), &dst->g) << "the clicked object becomes the new source";
}

TEST_F(PtSel, ArmedWithoutASourceTheNextClickedObjectBecomesIt) {
  ASSERT_EQ(run("/modify 0 def /aMessageEyeDropperModify { /modify modify 1 add def } def"), 0);
  LineObj* first = segment(50, 50, 150, 50);
  LineObj* second = segment(50, 150, 150, 150);
  first->g.color = 3;
  second->g.color = 6;
  // Nothing is selected, so the eyedropper is armed with an empty source and waits for a click to
  // supply one.
  ASSERT_EQ(run("SetDropperObj"), 0);
  EXPECT_TRUE(eyeDropperArmed());
  EXPECT_EQ(eyeDropperSource(), nullptr);
  // The first click makes the line the source, selects it and runs the modify procedure once,
  // leaving its colour at 3. The second click then copies that 3 over the other line's 6.
  EXPECT_TRUE(box(100, 50, 100, 50, 10));
  EXPECT_EQ(eyeDropperSource(), &first->g);
  EXPECT_EQ(first->g.color, 3);
  EXPECT_TRUE(selected(first));
  ASSERT_EQ(run("modify"), 0);
  EXPECT_EQ(popReal(), 1);
  EXPECT_TRUE(box(100, 150, 100, 150, 10));
  EXPECT_EQ(second->g.color, 3);
  // A click on empty space ends the eyedropper.
  EXPECT_FALSE(box(280, 190, 280, 190, 10));
  EXPECT_FALSE(eyeDropperArmed());
  EXPECT_EQ(eyeDropperSource(), nullptr);
}

TEST_F(PtSel, SettingTheLastEyedropperBitOffRunsTheErrorProcedure) {
  ASSERT_EQ(run("/errors 0 def /ErrorEyeDropper { /errors errors 1 add def } def"), 0);
  // Turns off four of the five settings, leaving colour. The script pushes the error count and
  // then the colour setting, so the boolean is popped first: still on, with no error so far.
  ASSERT_EQ(run("aGetEyeDropperPen pop false aSetEyeDropperPen false aSetEyeDropperText false aSetEyeDropperDimention "
                "false aSetEyeDropperLayer errors aGetEyeDropperColor"),
            0);
  EXPECT_TRUE(popBool());
  EXPECT_EQ(popReal(), 0);
  // Turning off the fifth leaves nothing to copy, and the error procedure runs exactly once.
  ASSERT_EQ(run("false aSetEyeDropperColor errors"), 0);
  EXPECT_EQ(popReal(), 1);
}

}  // namespace
