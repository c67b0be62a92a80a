// The crosshatch: scan lines of a square (the lower edge excluded, the
// upper one included), groups, insets, the refused spacing, thread hatches
// turning with transforms, the dashes of a flattened family, damaged styles
// that must end, the built-ins and the plug-in accessors.
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "classes/clstool.h"
#include "classes/fill.h"
#include "classes/hatch.h"
#include "classes_testing.h"
#include "fe/string.h"
#include "fe/stack.h"
#include "model/group.h"
#include "model/lnfont.h"
#include "model/style.h"
#include "platform/testing.h"
#include "zoid_testing.h"

namespace {

using namespace classes_testing;
using namespace zoid_testing;

// The defaults give one family of solid horizontal lines, 1 apart, aligned. Angles count in turns,
// so 0.125 is 45 degrees. Two members land in fields of other names: shift goes to kHlsPhaseAngle
// and align to kHlsLockpoint. Dashes are given together with kind 7.
struct Fam {
  double angle = 0, spacing = 1, lineSpace = 0, inset = 0, offset = 0, shift = 0, linephase = 0;
  int lines = 1, kind = 0, align = 1;
  std::vector<double> dashes = {};
};

// Rotation is in turns and is added to the families' own angles. The period ends up in
// hatch.offset, which is not the offset of a family. A null name leaves the style's name as
// styleMakeHatch made it.
struct StyleSpec {
  std::vector<Fam> families = {};
  double rotation = 0, scale = 1, tolerance = 1, period = 0.0625;
  const char* name = nullptr;
};

// Builds the style field by field, without going through a pattern file. The doubles of the spec
// are narrowed to float on the way, so 0.1 is no longer exactly 0.1 afterwards; that is why
// results are rounded before they are compared. The caller has to take a reference, as the
// fixture's style() does.
Style* makeStyle(const StyleSpec& spec) {
  Style* s = nullptr;
  EXPECT_EQ(styleMakeHatch(nullptr, &s), 0);
  // The number of families goes in before the loop below fills hatch.sets by index.
  stSetLong(s, 1025, static_cast<int32_t>(spec.families.size()));
  s->hatch.rotation = static_cast<float>(spec.rotation);
  s->hatch.scale = static_cast<float>(spec.scale);
  s->hatch.tolerance = static_cast<float>(spec.tolerance);
  s->hatch.offset = static_cast<float>(spec.period);
  for (size_t i = 0; i < spec.families.size(); ++i) {
    const Fam& f = spec.families[i];
    HatchLineSet& set = s->hatch.sets[i];
    hlsSetFloat(set, kHlsAngle, static_cast<float>(f.angle));
    hlsSetFloat(set, kHlsSpacing, static_cast<float>(f.spacing));
    hlsSetFloat(set, kHlsInterLineSpace, static_cast<float>(f.lineSpace));
    hlsSetFloat(set, kHlsInset, static_cast<float>(f.inset));
    hlsSetFloat(set, kHlsOffset, static_cast<float>(f.offset));
    hlsSetFloat(set, kHlsPhaseAngle, static_cast<float>(f.shift));
    hlsSetFloat(set, kHlsLinephase, static_cast<float>(f.linephase));
    hlsSetShort(set, kHlsLines, static_cast<uint16_t>(f.lines));
    hlsSetShort(set, kHlsLineType, static_cast<uint16_t>(f.kind));
    hlsSetShort(set, kHlsLockpoint, static_cast<uint16_t>(f.align));
    hlsSetShort(set, kHlsPatternlen, static_cast<uint16_t>(f.dashes.size()));
    // The dashes lie one after another as 4-byte floats, so dash 1 is at kHlsPattern + 4 and dash
    // 2 at kHlsPattern + 8.
    for (size_t d = 0; d < f.dashes.size(); ++d)
      hlsSetFloat(set, kHlsPattern + 4 * static_cast<int32_t>(d), static_cast<float>(f.dashes[d]));
  }
  if (spec.name) {
    s->name = nullptr;
    FeObj key, value;
    feMakeNameX(&key, "name");
    feMakeString(&value, spec.name, static_cast<int32_t>(std::strlen(spec.name)));
    styleAttrPut(s, &key, &value);
    feFree(&value);
  }
  return s;
}

// Closes each shape into an outline and gathers them in one new group, which the caller must free
// or hand to hatch(). A square adds four lines to the group.
Group* outlines(const std::vector<Pts>& shapes) {
  grpBegin();
  for (const Pts& p : shapes) polyline(p, true);
  return grpEnd();
}

// Each line as (y, x start, x end), rounded to 1e-9, for a family at angle 0.
using Seg = std::vector<double>;
// Single precision in the style: rounded to 1e-6.
double r9(double v) { return std::round(v * 1e6) / 1e6 + 0.0; }
// Reads y from the start point alone, so the answer describes horizontal lines only. Sorting by y
// and then by x start makes the comparison independent of the order in which the lines were
// generated. A hatch without lines and a family index past the last both give an empty list.
std::vector<Seg> segments(const HatchObj* h, int family = 0) {
  std::vector<Seg> out;
  if (!h->lines || family >= h->familyCount) return out;
  for (const HatchLine& l : h->lines[family]) out.push_back({r9(l.start[1]), r9(l.start[0]), r9(l.end[0])});
  std::sort(out.begin(), out.end());
  return out;
}

// Keeps the groups and styles of a test alive until TearDown, so the raw HatchObj and Style
// pointers handed out stay usable for the whole test body. Groups go before styles because the
// hatches in them hold references to the styles, and the class exits run in the reverse order of
// the inits.
class Hatches : public Classes {
 protected:
  void SetUp() override {
    Classes::SetUp();
    styleClassInit();
    hatchInit();
    // An empty procedure under this name gives code that executes it something to find, and it
    // leaves the operand stack as it was.
    ASSERT_EQ(feExecute("/aCrosshatchUpdateNameArray { } def"), 0);
    platform::testing::clearAnswers();
  }
  void TearDown() override {
    for (Group* g : groups) grpFree(g);
    for (Style* s : styles) styleUnref(s);
    hatchExit();
    styleClose();
    Classes::TearDown();
  }
  // The reference taken here belongs to the fixture and is dropped in TearDown. It keeps a style
  // readable after a hatch has moved on to another one, which the tests that compare old and new
  // styles rely on.
  Style* style(const StyleSpec& spec) {
    Style* s = makeStyle(spec);
    styleRef(s);
    styles.push_back(s);
    return s;
  }
  // A hatch of the boundary (freed here) with its lines generated; the
  // generation's answer in *result.
  HatchObj* hatch(Group* boundary, Style* s, int* result = nullptr) {
    // The hatch comes back as the first object of a new group. Freeing the boundary straight away
    // is possible because the hatch works from an outline of its own, h->boundary. The returned
    // pointer is borrowed from the group, which the fixture frees.
    Group* made = nullptr;
    EXPECT_EQ(hatchMakeGrp(boundary, s, &made), 0);
    grpFree(boundary);
    groups.push_back(made);
    HatchObj* h = hatchOf(getObj(made, 0));
    EXPECT_NE(h, nullptr);
    const int rc = hatchChange(&h->g);
    if (result) *result = rc;
    return h;
  }
  std::vector<Group*> groups;
  std::vector<Style*> styles;
};

TEST_F(Hatches, ScanLinesOfASquare) {
  // With side 3 and spacing 1 the candidates are y = 0, 1, 2 and 3, and y = 0 falls on the
  // excluded lower edge. For pairs, the line at 0 is dropped but its partner at 0.1 stays, while
  // the partner of 3 at 3.1 lies outside. An inset of 1.6 would start a line at 1.6 and end it at
  // 1.4, so it is left out.
  const struct {
    const char* name;
    Fam fam;
    std::vector<Seg> want;
  } rows[] = {
      {"the lower edge is not met, the upper one is", Fam{}, {{1, 0, 3}, {2, 0, 3}, {3, 0, 3}}},
      {"pairs 0.1 apart, the pairs 1 apart", Fam{.lineSpace = 0.1, .lines = 2},
       {{0.1, 0, 3}, {1, 0, 3}, {1.1, 0, 3}, {2, 0, 3}, {2.1, 0, 3}, {3, 0, 3}}},
      {"an inset shortens both ends", Fam{.inset = 1}, {{1, 1, 2}, {2, 1, 2}, {3, 1, 2}}},
      {"an inset past half the segment suppresses it", Fam{.inset = 1.6}, {}},
      {"the offset moves the lines", Fam{.offset = 0.5}, {{0.5, 0, 3}, {1.5, 0, 3}, {2.5, 0, 3}}},
      {"without alignment the first line is the lowest y plus the offset", Fam{.offset = 0.25, .align = 0},
       {{0.25, 0, 3}, {1.25, 0, 3}, {2.25, 0, 3}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    int rc = -1;
    HatchObj* h = hatch(outlines({square(0, 0, 3)}), style({.families = {row.fam}}), &rc);
    // The answer is 0 even for the inset that suppresses all lines: ending up without lines is not
    // in itself a refusal.
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(segments(h), row.want);
  }
}

// The hole runs from y = 2 to y = 4. Its lower edge is excluded like that of the outer square, so
// the line at y = 2 still crosses in one piece, and those at 3 and 4 are cut in two.
TEST_F(Hatches, ARingIsCutAtItsHoleAndTurnedFamiliesMapBack) {
  HatchObj* h = hatch(outlines({square(0, 0, 6), square(2, 2, 2)}), style({.families = {Fam{}}}));
  // The hole's sides stay active up to and including y = 4.
  EXPECT_EQ(segments(h), (std::vector<Seg>{{1, 0, 6}, {2, 0, 6}, {3, 0, 2}, {3, 4, 6}, {4, 0, 2}, {4, 4, 6}, {5, 0, 6},
                                           {6, 0, 6}}));
  // A quarter turn by the style's rotation: vertical lines at x = -(y) of
  // the turned frame, that is at x = 0 (excluded), ..., each from 0 to 3.
  HatchObj* v = hatch(outlines({square(0, 0, 3)}), style({.families = {Fam{}}, .rotation = 0.25}));
  std::vector<Seg> xs;
  for (const HatchLine& l : v->lines[0]) {
    EXPECT_NEAR(l.start[0], l.end[0], 1e-12);
    // A turned line may run in either direction, so its ends are ordered before they are compared.
    xs.push_back({r9(l.start[0]), r9(std::min(l.start[1], l.end[1])), r9(std::max(l.start[1], l.end[1]))});
  }
  std::sort(xs.begin(), xs.end());
  // In the turned frame y is -x, so the square reaches from -3 to 0. Its lower edge there is x =
  // 3, which is excluded, and its upper edge is x = 0, which is included.
  EXPECT_EQ(xs, (std::vector<Seg>{{0, 0, 3}, {1, 0, 3}, {2, 0, 3}}));
}

TEST_F(Hatches, ASpacingTooSmallIsRefused) {
  // 0.0002 of the 3x3 square's diagonal is 0.000849.
  Group* g = outlines({square(0, 0, 3)});
  // Starts at 7 so that the refusal has to write the 0 that is checked below.
  int32_t made = 7;
  EXPECT_EQ(aHatch(g, style({.families = {Fam{.spacing = 0.0008}}}), &made), 1);
  EXPECT_EQ(made, 0);
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"Hatch spacing too small"});
  platform::testing::clearAnswers();
  // A successful aHatch leaves one object on the operand stack, popped below. The group g serves
  // both calls and is freed at the end, so aHatch does not take it over.
  const int32_t depth = feStackDepth(feOperandStack);
  EXPECT_EQ(aHatch(g, style({.families = {Fam{.spacing = 0.0009}}}), &made), 0);
  EXPECT_EQ(made, 1);
  EXPECT_TRUE(boxTexts().empty());
  EXPECT_EQ(feStackDepth(feOperandStack), depth + 1);
  feExecute("pop");
  // An open outline.
  grpBegin();
  polyline(square(0, 0, 3), false);
  Group* open = grpEnd();
  EXPECT_EQ(aHatch(open, style({.families = {Fam{}}}), &made), 1);
  EXPECT_EQ(boxTexts(), std::vector<std::string>{"Objects are not closed"});
  grpFree(open);
  grpFree(g);
}

TEST_F(Hatches, ThreadHatchesTurnWithTransforms) {
  // The matrices are stored by rows and applied to column vectors: quarter sends (x, y) to (-y,
  // x), and back sends it to (y, -x).
  const double quarter[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const double back[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // The offset counts in turns and wraps into 0 to 1: 0.875 + 0.25 = 1.125 becomes 0.125, and
  // 0.125 - 0.25 = -0.125 becomes 0.875. A style under another name keeps its 0.5, so the name
  // decides whether the offset follows the turn.
  const struct {
    const char* name;
    const double* m;
    double start, want;
  } rows[] = {{"thread", quarter, 0, 0.25}, {"thread", quarter, 0.875, 0.125}, {"thread", back, 0.125, 0.875},
              {"other", quarter, 0.5, 0.5}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.name) + " from " + std::to_string(row.start));
    HatchObj* h = hatch(outlines({square(0, 0, 3)}), style({.families = {Fam{}}, .name = row.name}));
    h->rotationOffset = row.start;
    GObj* out = nullptr;
    EXPECT_EQ(objXform(&h->g, row.m, &out, 0), 0);
    // The same object comes back: the transform works in place and makes no copy.
    EXPECT_EQ(out, &h->g);
    EXPECT_NEAR(h->rotationOffset, row.want, 1e-12);
    // The boundary turned with it, and the plane's axes.
    double box[6];
    objEnvelope(&h->g, box);
    // After the quarter turn the square covers x from -3 to 0, after the turn back x from 0 to 3.
    // The x axis (1, 0) becomes (0, 1) or (0, -1).
    EXPECT_NEAR(box[0], row.m == quarter ? -3 : 0, 1e-12);
    EXPECT_NEAR(h->xAxis[1], row.m == quarter ? 1 : -1, 1e-12);
  }
}

TEST_F(Hatches, ImportedHatchesScaleTheirSpacing) {
  // With this answer from the seam, doubling the object also doubles the style's scale, from 0.5
  // to 1. The lines were 0.5 apart on a side of 3 and end up 1 apart on a side of 6, six of them
  // before and after.
  classToolSeams.dxMode = [] { return 1; };
  HatchObj* h = hatch(outlines({square(0, 0, 3)}), style({.families = {Fam{}}, .scale = 0.5}));
  Style* before = h->style;
  const double twice[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  GObj* out = nullptr;
  objXform(&h->g, twice, &out, 0);
  EXPECT_NE(h->style, before);  // a copy: the shared style stays
  EXPECT_EQ(before->hatch.scale, 0.5f);
  EXPECT_EQ(h->style->hatch.scale, 1.0f);
  // No hatchChange is called here: objXform has already generated the lines anew.
  EXPECT_EQ(segments(h), (std::vector<Seg>{{1, 0, 6}, {2, 0, 6}, {3, 0, 6}, {4, 0, 6}, {5, 0, 6}, {6, 0, 6}}));
}

TEST_F(Hatches, AFlattenedDashFamilyGivesOneLinePerDash) {
  // Dashes 1 on, 1 off from x = 0 along lines 10 long: five dashes each.
  HatchObj* h = hatch(outlines({square(0, 0, 10)}),
                      style({.families = {Fam{.spacing = 5, .kind = 7, .dashes = {1, 1}}}}));
  // Spacing 5 on a side of 10 gives the lines y = 5 and y = 10. One dash and one gap take 2 units,
  // so dashes start at x = 0, 2, 4, 6 and 8, ten pieces in all.
  ASSERT_EQ(segments(h).size(), 2u);
  GObj* flat = nullptr;
  ASSERT_EQ(objFlatten(&h->g, &flat), 0);
  // The flattened result is a new group handed over as a GObj. It belongs to the caller and is
  // freed apart from the hatch.
  Group* g = reinterpret_cast<Group*>(flat);
  std::vector<Seg> pieces;
  grpForEach(g, [&](GObj* m) {
    LineObj* l = lineOf(m);
    EXPECT_NE(l, nullptr);
    double a[3], b[3];
    lineStart(l, a);
    lineEnd(l, b);
    // The order of a piece's ends is left open, so they are sorted by x first. Returning 0 from
    // the callback lets grpForEach go on to the next member.
    pieces.push_back({r9(a[1]), r9(std::min(a[0], b[0])), r9(std::max(a[0], b[0]))});
    return 0;
  });
  std::sort(pieces.begin(), pieces.end());
  std::vector<Seg> want;
  for (double y : {5.0, 10.0})
    for (double x = 0; x < 10; x += 2) want.push_back({y, x, x + 1});
  EXPECT_EQ(pieces, want);
  grpFree(g);

  // Other kinds: one line per hatch line, with the font or the weight.
  for (int kind : {0, 5, 6}) {
    HatchObj* k = hatch(outlines({square(0, 0, 10)}), style({.families = {Fam{.spacing = 5, .kind = kind}}}));
    k->g.color = 3;
    flat = nullptr;
    objFlatten(&k->g, &flat);
    g = reinterpret_cast<Group*>(flat);
    EXPECT_EQ(CountGroup(g), 2);
    grpForEach(g, [&](GObj* m) {
      // Kind 5 puts 5 into the line's style, kind 6 puts 2 << 5, which is 64, and kind 0 leaves it
      // 0. The colour set on the hatch carries over to the lines.
      EXPECT_EQ(m->style, kind == 5 ? 5 : kind == 6 ? 2 << 5 : 0);
      EXPECT_EQ(m->color, 3);
      return 0;
    });
    grpFree(g);
  }
}

// Each of these damaged styles must end, without lines where none can be.
TEST_F(Hatches, DamagedStylesEndAndDrawNothingWrong) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The last column is the answer of hatchChange: 1 where the generation is refused, 0 where it
  // runs to its end, whether or not it leaves lines.
  const struct {
    const char* name;
    StyleSpec spec;
    bool emptyBoundary;
    int want;
  } rows[] = {
      {"start period 0 without alignment", {.families = {Fam{.align = 0}}, .period = 0}, false, 1},
      {"spacing 0", {{Fam{.spacing = 0}}}, false, 1},
      {"negative spacing", {{Fam{.spacing = -1}}}, false, 1},
      {"an empty boundary", {{Fam{}}}, true, 1},
      {"dashes 0 and 0", {{Fam{.kind = 7, .dashes = {0, 0}}}}, false, 0},
      {"NaN spacing", {{Fam{.spacing = nan}}}, false, 1},
      {"NaN angle", {{Fam{.angle = nan}}}, false, 0},
      {"NaN offset", {{Fam{.offset = nan}}}, false, 0},
      {"NaN line space", {{Fam{.lineSpace = nan, .lines = 3}}}, false, 0},
      {"NaN scale", {.families = {Fam{}}, .scale = nan}, false, 1},
      {"NaN rotation", {.families = {Fam{}}, .rotation = nan}, false, 0},
      {"NaN tolerance", {.families = {Fam{}}, .tolerance = nan}, false, 0},
      {"a huge offset below", {{Fam{.offset = -1e12, .align = 0}}}, false, 0},
      {"far from the origin", {{Fam{.spacing = 0.01, .offset = 1e17}}}, false, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The comma expression opens a group and closes it at once, which gives a group without
    // members.
    Group* boundary = row.emptyBoundary ? (grpBegin(), grpEnd()) : outlines({square(0, 0, 3)});
    Style* s = style(row.spec);
    Group* made = nullptr;
    hatchMakeGrp(boundary, s, &made);
    grpFree(boundary);
    groups.push_back(made);
    HatchObj* h = hatchOf(getObj(made, 0));
    // Runs on a second thread so that an endless loop shows up as a failure after 20 seconds and
    // does not hang the whole run.
    auto done = std::async(std::launch::async, [h] { return hatchChange(&h->g); });
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
      ADD_FAILURE() << "the generation did not end";
      // Returning normally is no way out here: the destructor of a future from std::async waits
      // for its thread, which would hang on the very loop just reported.
      std::abort();
    }
    EXPECT_EQ(done.get(), row.want);
    // A result of 0 may still come with lines. Those that exist must have finite coordinates and
    // run from left to right.
    for (const Seg& s : segments(h)) {
      EXPECT_TRUE(std::isfinite(s[0]) && std::isfinite(s[1]) && std::isfinite(s[2]));
      EXPECT_LE(s[1], s[2]);
    }
    // Drawing and flattening the result end too.
    gxtest::MemDc m(32, 32);
    gxtest::PortOn port(m.dc);
    grpBegin();
    // The hatch now sits in two groups. Freeing this one must leave it alive, because it is
    // flattened next and its first group is freed in TearDown.
    grpAdd(&h->g);
    Group* one = grpEnd();
    vwDrawGroupIn(one, HWND{}, vwdraw_testing::kSceneXform, nullptr, kGxCopy);
    grpFree(one);
    GObj* flat = nullptr;
    objFlatten(&h->g, &flat);
    grpFree(reinterpret_cast<Group*>(flat));
  }
}

TEST_F(Hatches, OneCrossingStopsTheGenerationAndEarlierFamiliesKeepTheirLines) {
  // A single vertical side from y = 0 to y = 3. The scan line at y = 1 meets it once and finds no
  // partner to end a segment, so the answer is 1 and the callback is not called.
  std::vector<HatchEdge> edges = {{0, 0, 0, 3}};
  const HatchScan scan{.period = 1, .inset = 0, .offset = 0, .lineSpace = 0, .perGroup = 1, .align = true,
                       .startPeriod = 0, .shift = 0, .scale = 1, .size = 3, .dashRef = 0};
  int calls = 0;
  EXPECT_EQ(hatchScanEdges(edges, scan, [](double, double, double, double, void* d) { ++*static_cast<int*>(d); }, &calls),
            1);
  EXPECT_EQ(calls, 0);
  // Three crossings with two of them together: the second is dropped.
  std::vector<HatchEdge> three = {{0, 0, 0, 2}, {2, 0, 2, 2}, {2 + 1e-7, 0, 2 + 1e-7, 2}};
  std::vector<Seg> got;
  auto collect = [](double y, double xs, double xe, double, void* d) {
    static_cast<std::vector<Seg>*>(d)->push_back({r9(y), r9(xs), r9(xe)});
  };
  HatchScan wide = scan;
  // For this scan size goes from 3 to 100, and crossings 1e-7 apart have to count as one. The
  // crossings 0, 2 and 2 + 1e-7 then leave the pair 0 and 2, a segment for y = 1 and for y = 2.
  wide.size = 100;
  EXPECT_EQ(hatchScanEdges(three, wide, collect, &got), 0);
  EXPECT_EQ(got, (std::vector<Seg>{{1, 0, 2}, {2, 0, 2}}));
}

TEST_F(Hatches, ChangeStyleTakesTheOtherObjectsAndGetStyleAnswersTheFirst) {
  Style* a = style({.families = {Fam{}}});
  Style* b = style({.families = {Fam{.spacing = 0.5}}});
  HatchObj* h = hatch(outlines({square(0, 0, 3)}), a);
  grpBegin();
  grpAdd(&h->g);
  polyline(square(0, 0, 1), true);
  Group* g = grpEnd();
  // The hatch in the group takes the style, and the plain lines beside it become its new boundary
  // in place of the square of side 3. The lines are generated anew in the same call: 0.5 and 1 on
  // a side of 1.
  EXPECT_EQ(aHatchChangeStyle(g, b), 0);
  EXPECT_EQ(h->style, b);
  EXPECT_EQ(CountGroup(h->boundary), 4);
  EXPECT_EQ(segments(h), (std::vector<Seg>{{0.5, 0, 1}, {1, 0, 1}}));
  void* out = nullptr;
  EXPECT_EQ(aHatchGetStyle(g, &out), 0);
  EXPECT_EQ(out, b);
  grpFree(g);
}

TEST_F(Hatches, TheAccessorsReadTheStyle) {
  // These numbers are exact in single precision, so the floats can be compared with EXPECT_EQ.
  StyleSpec spec{.families = {Fam{.angle = 0.125, .spacing = 2, .lineSpace = 0.25, .offset = 0.5, .shift = 0.75,
                      .linephase = -0.5, .lines = 3, .kind = 7, .dashes = {0.5, 0.25}}},
                 .rotation = 0.375, .scale = 1.5, .name = "brick"};
  HatchObj* h = hatch(outlines({square(0, 0, 30)}), style(spec));
  GObj* o = &h->g;
  EXPECT_EQ(getGroup(o), h->boundary);
  EXPECT_EQ(getObjs(o), h->boundary);
  EXPECT_EQ(getHatchNumLines(o), 1);
  EXPECT_EQ(getHatchRotation(o), 0.375f);
  EXPECT_EQ(getHatchScale(o), 1.5f);
  // The name is read by its length, without relying on a terminating zero.
  EXPECT_EQ(std::string(getHatchName(o), static_cast<size_t>(getHatchNameLen(o))), "brick");
  const HatchLineSet* set = getHatchLine(o, 0);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(getHatchLine(o, 1), nullptr);
  EXPECT_EQ(getHatchStyleOffset(set), 0.5f);
  EXPECT_EQ(getHatchStyleRotation(set), 0.125f);
  EXPECT_EQ(getHatchStyleSpacing(set), 2.0f);
  EXPECT_EQ(getHatchStyleLineSpace(set), 0.25f);
  EXPECT_EQ(getHatchStylePhaseAngle(set), 0.75f);
  EXPECT_EQ(getHatchStyleLines(set), 3);
  EXPECT_EQ(getHatchStyleLinephase(set), -0.5f);
  EXPECT_EQ(getHatchStyleNumPattern(set), 2);
  EXPECT_EQ(getHatchStylePattern(set, 1), 0.25f);
  // A fill answers its boundary too.
  fillInit();
  ASSERT_EQ(feExecute("/aFillUpdateNameArray { } def"), 0);
  GObj* fill = nullptr;
  Group* g = outlines({square(0, 0, 1)});
  ASSERT_EQ(fillMake(g, 0.01, &fill), 0);
  grpFree(g);
  EXPECT_EQ(getGroup(fill), fillOf(fill)->boundary);
  EXPECT_EQ(getGroup(nullptr), nullptr);
  // The fill has to go before fillExit closes its class.
  objFree(fill);
  fillExit();
}

// A copy adds one reference to the shared style but gets a boundary group of its own. Its lines
// are there without another hatchChange, and freeing it gives the reference back.
TEST_F(Hatches, CopiesShareTheStyleAndKeepTheLines) {
  Style* s = style({.families = {Fam{}}});
  HatchObj* h = hatch(outlines({square(0, 0, 3)}), s);
  h->rotationOffset = 0.25;
  const int32_t refs = s->h.ref;
  GObj* c = objDup(&h->g);
  HatchObj* copy = hatchOf(c);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->style, s);
  EXPECT_EQ(s->h.ref, refs + 1);
  EXPECT_EQ(copy->rotationOffset, 0.25);
  EXPECT_NE(copy->boundary, h->boundary);
  EXPECT_EQ(CountGroup(copy->boundary), 4);
  EXPECT_EQ(segments(copy), segments(h));
  objFree(c);
  EXPECT_EQ(s->h.ref, refs);
}

TEST_F(Hatches, TheAttributesPutTheScaleAndRotationOnACopy) {
  Style* s = style({.families = {Fam{}}});
  HatchObj* h = hatch(outlines({square(0, 0, 3)}), s);
  // Putting "space" changes the scale of a private copy of the style, so the shared s keeps 1. The
  // lines follow at once: a side of 3 at 0.5 apart gives six.
  EXPECT_EQ(putReal(&h->g, "space", 0.5), 0);
  EXPECT_NE(h->style, s);
  EXPECT_EQ(h->style->hatch.scale, 0.5f);
  EXPECT_EQ(s->hatch.scale, 1.0f);
  EXPECT_EQ(segments(h).size(), 6u);
  EXPECT_EQ(putReal(&h->g, "angle", 0.25), 0);
  EXPECT_EQ(h->style->hatch.rotation, 0.25f);
  // The second put starts from the style the first one left, so the scale of 0.5 survives the new
  // rotation.
  EXPECT_EQ(h->style->hatch.scale, 0.5f);
  EXPECT_EQ(infoFieldsOf(&h->g), (std::vector<std::string>{"space", "angle"}));
}

}  // namespace

namespace {

TEST_F(Hatches, APictureOfAStyleMatchesItsReviewedImage) {
  // Solid lines at 45 degrees and dashed ones across them, 0.1 and 0.2 apart.
  Style* s = style({.families = {Fam{.angle = 0.125, .spacing = 0.1},
                                 Fam{.angle = 0.25, .spacing = 0.2, .kind = 7, .dashes = {0.1, 0.05}}}});
  gxtest::MemDc m(64, 64);
  gxtest::PortOn port(m.dc);
  // The dash engine draws through the device, as start-up connects it.
  lnfontViewSeams.gxMoveTo = [](int32_t x, int32_t y) { gxMoveTo(POINT{x, y}); };
  lnfontViewSeams.gxLineTo = [](int32_t x, int32_t y) { gxLineTo(POINT{x, y}); };
  FeArgSlot rect[4];
  // The rectangle runs from 0, 0 to 64, 64 and so covers the whole bitmap that is compared.
  rect[0].i = 0;
  rect[1].i = 0;
  rect[2].i = 64;
  rect[3].i = 64;
  ASSERT_EQ(aHatchPicDraw(s, rect), 0);
  // The seams are global, so they are put back before anything else can draw through them.
  lnfontViewSeamsReset();
  EXPECT_EQ(goldenMatches(m, "hatch_picture"), "");
  // Nothing of the sample is left behind.
  EXPECT_EQ(s->h.ref, 1);
}

}  // namespace
