// The snap feedback drawn over the test sheet's window, the remembered
// points, the alignment table, the percent parameters and the per-document
// snap settings with their preference variables.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/alloc.h"
#include "base/errcodes.h"
#include "classes/arcsub.h"
#include "classes/grid.h"
#include "classes/line.h"
#include "fe/api.h"
#include "fe/class.h"
#include "fe/name.h"
#include "model/event.h"
#include "model/sieve.h"
#include "model/stream.h"
#include "model/units.h"
#include "platform/src/gdi_entry.h"
#include "tests/tools/dafeed_testing.h"
#include "tools/dafeed.h"
#include "tools/snap.h"
#include "view/docdata.h"
#include "view/vwdraw.h"
#include "view/vwview.h"

namespace {

// Drives the snapper and its drawn feedback against a real window surface and judges the result by
// the snap state, the feedback's own queries and the window's pixels. The base fixture supplies a
// document, its model and a window; on top of it, pixel positions are turned into world points so
// that a test can place geometry and pointer in the same units. Drawing tests copy the pixels
// before feedback appears and expect the identical picture once it is cleared. Later fixtures
// reach the same per-document settings by attribute messages and by streams, so a value set one
// way is checked through another.
class DaFeed : public dafeed_testing::Feedback {
 protected:
  void SetUp() override {
    Feedback::SetUp();
    // The current document's snap settings, kept so that a test can hand the same block back to
    // daDocSettings.
    slice = docDataCur()->snap;
    // Three neighbouring pixels give the world origin and the world step of one pixel right and
    // one pixel down; at() extrapolates from these.
    const int32_t o[2] = {150, 100}, x[2] = {151, 100}, y[2] = {150, 101};
    vwScreenToWPlane(o, origin);
    double wx[3], wy[3];
    vwScreenToWPlane(x, wx);
    vwScreenToWPlane(y, wy);
    vectSub3(wx, origin, ux);
    vectSub3(wy, origin, uy);
    // Paints the view now, so that the blank picture a test copies later differs from the next one
    // only by what the test draws.
    vwRedrawViewNow(vwGetCurView());
  }
  void TearDown() override {
    // The state goes to daEnd while its arrays still exist; they are freed afterwards. Both
    // pointers start null in a zeroed state, which std::free accepts.
    daEnd(&state);
    std::free(state.prevPts);
    std::free(state.dirs);
    Feedback::TearDown();
  }

  // Works linearly from pixel (150, 100): at(140, 100) is origin - 10 * ux. The result is a
  // temporary, so a pointer from data() lasts only to the end of the calling statement.
  std::vector<double> at(double px, double py) const {
    std::vector<double> w(3);
    for (int k = 0; k < 3; ++k) w[k] = origin[k] + (px - 150) * ux[k] + (py - 100) * uy[k];
    return w;
  }
  GObj* segment(std::vector<double> a, std::vector<double> b) {
    GObj* o = lineMake(a.data(), b.data());
    sieveInsert(m->sieve, o);
    return o;
  }
  int32_t snap(const char* letters, int32_t px, int32_t py) {
    state.counter = 0;
    state.hitRadius = 8;
    // Copies at most size - 1 characters, so the last byte stays the zero it was initialised to.
    // The padding with zeros also wipes what a longer earlier string left behind.
    std::strncpy(state.snapStr, letters, sizeof state.snapStr - 1);
    state.screen[0] = px;
    state.screen[1] = py;
    return daSnap(&state);
  }
  // Returns a copy, so a snapshot stays unchanged while the window is drawn on. Pixel (x, y) sits
  // at index y * width + x; without a store the result is empty.
  std::vector<uint32_t> store() const {
    const platform::gdi::Surface* s = platform::gdi::windowStore(windows.back());
    if (!s) return {};
    std::vector<uint32_t> px;
    for (int32_t y = 0; y < s->height; ++y) px.insert(px.end(), s->row(y), s->row(y) + s->width);
    return px;
  }

  uint8_t* slice = nullptr;
  SnapState state{};
  double origin[3], ux[3], uy[3];
};

// ---- Feedback -----------------------------------------------------------------------------

TEST_F(DaFeed, HoveringNearALineEndShowsTheLabelAndLeavingErasesIt) {
  segment(at(100, 100), at(140, 100));
  daBegin(&state);
  const std::vector<uint32_t> blank = store();
  // The pointer is 2 pixels left of and 1 below the line's end at (140, 100), inside the hit
  // radius of 8 that snap() sets.
  ASSERT_EQ(snap("e", 138, 101), 0);
  EXPECT_EQ(state.code, 'e');
  EXPECT_EQ(daFeedbackFlags(), kDaShown | kDaLabel | kDaMarker);
  EXPECT_STREQ(daFeedbackLabel(), "endpoint");
  const std::vector<uint32_t> shown = store();
  EXPECT_NE(shown, blank);
  // Along the same end: the same point, nothing redrawn.
  ASSERT_EQ(snap("e", 139, 99), 0);
  EXPECT_EQ(store(), shown);
  EXPECT_EQ(daClearFeedback(1), 0);
  EXPECT_EQ(daFeedbackFlags(), 0u);
  // Equality over the whole window also catches stray pixels that the erasing would leave outside
  // the label and marker.
  EXPECT_EQ(store(), blank);
}

TEST_F(DaFeed, AnUnchangedConstructionLineIsNotRedrawn) {
  // Allocated with realloc because TearDown releases the array with std::free; capacity and count
  // must agree with the one point stored.
  state.prevPts = static_cast<Vect3*>(std::realloc(state.prevPts, sizeof(Vect3)));
  state.prevCap = state.prevCount = 1;
  vectCopy3(at(150, 140).data(), state.prevPts[0]);
  const std::vector<uint32_t> blank = store();
  // The pointer is 1 pixel off the vertical through the previous point at (150, 140), so the snap
  // lands on that line.
  ASSERT_EQ(snap("a o", 151, 100), 0);
  ASSERT_EQ(state.lineKind[0], 'a');
  EXPECT_EQ(daFeedbackLinesDrawn(), 1);
  // Further along the same direction: the line stays, only the label moves.
  ASSERT_EQ(snap("a o", 151, 95), 0);
  ASSERT_EQ(state.lineKind[0], 'a');
  // The count covers the latest update only: it was 1 after the first snap and is 0 now, although
  // the line is still on screen.
  EXPECT_EQ(daFeedbackLinesDrawn(), 0);
  daClearFeedback(1);
  EXPECT_EQ(store(), blank);
}

TEST_F(DaFeed, HiddenAroundDeferredDrawingAndShownAgain) {
  segment(at(100, 100), at(140, 100));
  const std::vector<uint32_t> blank = store();
  ASSERT_EQ(snap("e", 139, 100), 0);
  const std::vector<uint32_t> shown = store();
  // Erasing takes the feedback off the window without forgetting it, so the redraw below can bring
  // back the same pixels.
  vwSnapFeedbackSeams.erase();
  EXPECT_EQ(store(), blank);
  vwSnapFeedbackSeams.redraw();
  EXPECT_EQ(store(), shown);
  // Hidden, then replaced: the old parts are not drawn a second time.
  vwSnapFeedbackSeams.erase();
  // Snaps to the other end, (100, 100), while the first label is hidden. If the old parts were
  // drawn again, they would survive the clearing and spoil the comparison with the blank picture.
  ASSERT_EQ(snap("e", 101, 100), 0);
  daClearFeedback(1);
  EXPECT_EQ(store(), blank);
}

// A vertex snap says what the vertex is: a selected circle offers its
// centre among its points, which is labelled as the centre.
TEST_F(DaFeed, AVertexAtAnArcsCentreIsLabelledTheCentre) {
  struct Case {
    const char* name;
    bool circle;
    int32_t px, py;
    const char* label;
  };
  // Objects of earlier cases stay in the sieve. The last pick, (139, 101), is about 11 pixels from
  // the circles' centre, beyond the radius of 8, so only the line's end can answer.
  const Case cases[] = {
      {"a selected circle's centre", true, 151, 99, "center"},
      {"a point on the selected circle", true, 180, 100, "vertex"},
      {"a selected line's end", false, 139, 101, "vertex"},
  };
  daBegin(&state);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double normal[3];
    vwWPVect(2, normal);
    GObj* o = c.circle ? circle2Pt(at(150, 100).data(), at(180, 100).data(), normal)
                       : lineMake(at(100, 100).data(), at(140, 100).data());
    ASSERT_NE(o, nullptr);
    // Marks the object as selected, which is what makes its own points available to the vertex
    // snap.
    o->flags |= kGobjCtlPtsShown;
    sieveInsert(m->sieve, o);
    ASSERT_EQ(snap("v", c.px, c.py), 0);
    EXPECT_EQ(state.code, 'v');
    EXPECT_STREQ(daFeedbackLabel(), c.label);
    daClearFeedback(1);
  }
}

TEST_F(DaFeed, GridCrossingsAreReportedAsGrid) {
  GObj* a = lineMake(at(100, 100).data(), at(200, 100).data());
  GObj* b = lineMake(at(150, 50).data(), at(150, 150).data());
  // Neither line enters the model, so the test holds its own references until it is done with
  // them.
  objRef(a);
  objRef(b);
  // Fills in by hand what a snap to the crossing of two grid lines would leave, then calls the
  // update directly without running the snapper.
  state.code = 'i';
  state.objCount = 2;
  state.obj = a;
  state.obj2 = b;
  state.lineKind[0] = state.lineKind[1] = 'g';
  vectCopy3(at(150, 100).data(), state.point);
  daFeedbackUpdate(&state);
  EXPECT_EQ(daFeedbackCode(), 'g');
  EXPECT_STREQ(daFeedbackLabel(), "grid");
  SnapLine line{};
  // With both lines from the grid, the crossing is reported as one grid point and no construction
  // line is offered.
  EXPECT_EQ(trackSnapSeams.feedbackLine(0, &line), -1);
  // One grid line and an object: the line is shown as a construction line.
  state.lineKind[1] = 0;
  daFeedbackUpdate(&state);
  EXPECT_EQ(daFeedbackCode(), 'i');
  ASSERT_EQ(trackSnapSeams.feedbackLine(0, &line), 0);
  EXPECT_EQ(line.kind, 'g');
  EXPECT_EQ(line.obj, a);
  daClearFeedback(1);
  objDeRefT(&a);
  objDeRefT(&b);
  // The state still points at the two lines whose references were just given up, so it is emptied
  // before TearDown passes it to daEnd.
  state = SnapState{};
}

// ---- Remembered points -------------------------------------------------------------------

TEST_F(DaFeed, RememberedPointsKeepEightAndEraseTheOldestMarker) {
  const std::vector<uint32_t> blank = store();
  // The points lie at x = 20, 30, ... 100. The ninth pushes out the one at 20, so entry 0 is then
  // the point at 30.
  for (int i = 0; i < 9; ++i) daRememberPt(at(20 + 10 * i, 50).data(), 'c');
  EXPECT_EQ(daRememberedCount(), kDaMaxRemembered);
  int32_t key = 0;
  double p[3];
  ASSERT_EQ(trackSnapSeams.remembered(0, &key, p), 0);
  EXPECT_NEAR(p[0], at(30, 50)[0], 1e-9);
  // The same centre again moves to the newest place and keeps one entry.
  daRememberPt(at(30, 50).data(), 'c');
  EXPECT_EQ(daRememberedCount(), kDaMaxRemembered);
  ASSERT_EQ(trackSnapSeams.remembered(kDaMaxRemembered - 1, &key, p), 0);
  EXPECT_NEAR(p[0], at(30, 50)[0], 1e-9);
  daForgetRemembered();
  EXPECT_EQ(daRememberedCount(), 0);
  EXPECT_EQ(store(), blank);
}

// ---- Clipping -----------------------------------------------------------------------------

TEST_F(DaFeed, ClipLineAgainstTheOutputSquare) {
  double p[3], d[3], t0 = 0, t1 = 0;
  vectCopy3(at(150, 100).data(), p);
  // Along x on screen: one world unit of ux is one pixel.
  vectCopy3(ux, d);
  daClipLine(p, d, false, &t0, &t1);
  // The start is at pixel x = 150 and each unit of t moves one pixel, so the range runs from -150
  // (pixel 0) to 32617 (pixel 32767).
  EXPECT_NEAR(t0, -150, 1e-6);
  EXPECT_NEAR(t1, 32767 - 150, 1e-6);
  // Straight into the screen: limited by the farthest edge over the depth.
  double normal[3];
  vwWPVect(2, normal);
  daClipLine(p, normal, false, &t0, &t1);
  EXPECT_LT(t0, 0);
  EXPECT_NEAR(t0, -t1, 1e-9);
  EXPECT_LT(t1, 1e98);
  // No direction at all.
  const double zero[3] = {0, 0, 0};
  daClipLine(p, zero, false, &t0, &t1);
  // A zero direction never meets an edge, so the range stays at its widest, ±1e99. The bound of
  // 1e98 above thus proves that real clipping took place.
  EXPECT_EQ(t0, -1e99);
  EXPECT_EQ(t1, 1e99);
}

// ---- Settings -----------------------------------------------------------------------------

TEST_F(DaFeed, PercentParameters) {
  struct Case {
    std::vector<double> percents;
    std::vector<double> first;
    int32_t count;
  };
  // Each percentage is repeated below 100: 25 gives 25, 50 and 75, while 1 gives 99 values. Steps
  // of 0.5 and 0.1 give none, and beside 50 the 0.1 is skipped without affecting the other entry.
  const Case cases[] = {
      {{25}, {0.25, 0.5, 0.75}, 3}, {{1}, {0.01, 0.02}, 99}, {{0.5}, {}, 0}, {{0.1}, {}, 0}, {{50, 0.1}, {0.5}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percents[0]);
    daSetList(0, c.percents.data(), static_cast<int32_t>(c.percents.size()));
    const double* params = nullptr;
    ASSERT_EQ(daPercentParams(&params), c.count);
    for (size_t i = 0; i < c.first.size(); ++i) EXPECT_NEAR(params[i], c.first[i], 1e-12);
    if (c.count == 99) EXPECT_NEAR(params[98], 0.99, 1e-12);
    // The snapper takes them as percentages.
    const double* pcts = nullptr;
    ASSERT_EQ(trackSnapSeams.percents(&pcts), c.count);
    // The snapper's list holds percentages and the parameter list fractions, in the same order: 25
    // against 0.25.
    if (c.count) EXPECT_NEAR(pcts[0] / 100, params[0], 1e-12);
  }
}

TEST_F(DaFeed, AlignmentTableLabelsAndDirections) {
  // Angles are fractions of a turn: 0.25 is the y direction and 0.125 is 45 degrees.
  const double list1[] = {0, 0.25, 0.125};
  daSetList(1, list1, 3);
  // Three angles of the first list, the plane's normal that follows them, and the two the second
  // list holds by default.
  ASSERT_EQ(daAlignCount(), 3 + 1 + 2);
  EXPECT_STREQ(daAlignEntry(0)->label, "x");
  EXPECT_STREQ(daAlignEntry(1)->label, "y");
  char* text = nullptr;
  int32_t length = 0;
  // The expected label comes from the same formatter, so the test doesn't depend on how angles are
  // written. The text comes with a length and must be released with uFree.
  ASSERT_EQ(aAngleToString(0.125, &text, &length), 0);
  EXPECT_EQ(std::string(daAlignEntry(2)->label), std::string(text, static_cast<size_t>(length)));
  uFree(&text);
  EXPECT_STREQ(daAlignEntry(3)->label, "z");
  double plane[3], world[3], wx[3];
  ASSERT_EQ(daGetAlignLine(1, plane, world), 0);
  EXPECT_NEAR(plane[0], 0, 1e-12);
  EXPECT_NEAR(plane[1], 1, 1e-12);
  vwWPVect(1, wx);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(world[k], wx[k], 1e-12);
  EXPECT_EQ(daGetAlignLine(3, plane, world), 0);  // the normal closes the first list
  // The table has six entries, but index 4 lies past the first list and its normal, and is
  // refused.
  EXPECT_EQ(daGetAlignLine(4, plane, world), -1);
  // In the screen plane the normal has no length: hidden and not offered.
  daAlignUpdate();
  EXPECT_EQ(daAlignEntry(3)->flags & 1, 1u);
  SnapDir dirs[kSnapMaxDirs];
  // The hidden normal is left out of both answers: three directions from the first list, or 3 + 2
  // = 5 from both lists.
  EXPECT_EQ(trackSnapSeams.alignDirs(1, dirs, kSnapMaxDirs), 3);
  EXPECT_EQ(trackSnapSeams.alignDirs(0, dirs, kSnapMaxDirs), 5);
}

// The class "snap" through its attribute messages.
class DaSnapObj : public DaFeed {
 protected:
  // Key and value travel as addresses cast to integers, so both must stay alive until objSend
  // returns. The result is the message's error code.
  int put(const char* key, const FeObj& value) {
    FeObj k;
    feMakeNameX(&k, key);
    return objSend(obj.inst, objmAttrPut, reinterpret_cast<intptr_t>(&k), reinterpret_cast<intptr_t>(&value));
  }
  int get(const char* key, FeObj* out) {
    FeObj k;
    feMakeNameX(&k, key);
    return objSend(obj.inst, objmAttrGet, reinterpret_cast<intptr_t>(&k), reinterpret_cast<intptr_t>(out));
  }
  void SetUp() override {
    DaFeed::SetUp();
    ASSERT_EQ(daSnapOfDocument(doc, &obj), 0);
  }
  void TearDown() override {
    feFree(&obj);
    DaFeed::TearDown();
  }
  FeObj obj{};
};

TEST_F(DaSnapObj, EnableIsTheComplementOfTheDisabledKinds) {
  FeObj v;
  // Every bit but the lowest is enabled, so the stored mask of disabled kinds is 0x1, and reading
  // inverts it again.
  feMakeInt(&v, static_cast<int32_t>(~0x1u));
  ASSERT_EQ(put("enable", v), 0);
  EXPECT_EQ(trackSnapSeams.disabled(), 0x1u);
  FeObj out;
  ASSERT_EQ(get("enable", &out), 0);
  EXPECT_EQ(out.i, static_cast<int32_t>(~0x1u));
}

TEST_F(DaSnapObj, ListsTakeNumbersOnly) {
  FeObj v;
  // The string in the middle is dropped without an error, and the numbers around it keep their
  // order.
  ASSERT_EQ(feExecute("[ 25 (x) 10.0 ]"), 0);
  fePopOpStack(&v);
  ASSERT_EQ(put("percent", v), 0);
  feFree(&v);
  FeObj out;
  ASSERT_EQ(get("percent", &out), 0);
  double r[4];
  // Goes in as the room in r and comes back as the number of values read.
  int32_t n = 4;
  ASSERT_EQ(feValReals(&out, &n, r), 0);
  feFree(&out);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(r[0], 25);
  EXPECT_EQ(r[1], 10);
  const double* params = nullptr;
  // 25 gives 3 parameters and 10 gives 9. The value 50 arises from both and is counted twice, so
  // duplicates stay.
  EXPECT_EQ(daPercentParams(&params), 3 + 9);
  feMakeInt(&v, 3);
  EXPECT_EQ(put("align", v), FE_TYPECHECK);
  EXPECT_EQ(put("nothing", v), FE_UNKNOWNKEY);
}

TEST_F(DaSnapObj, FontText) {
  FeObj v;
  ASSERT_EQ(feExecute("(12.b)"), 0);
  fePopOpStack(&v);
  ASSERT_EQ(put("font", v), 0);
  feFree(&v);
  FeObj out;
  ASSERT_EQ(get("font", &out), 0);
  const char* text = nullptr;
  int32_t length = 0;
  ASSERT_EQ(feValText(&out, &text, &length), 0);
  const std::string font(text, static_cast<size_t>(length));
  feFree(&out);
  // The text does not come back as it was put: the size now follows a dot, so only that part is
  // looked for.
  EXPECT_NE(font.find(".12"), std::string::npos) << font;
}

TEST_F(DaSnapObj, AGoneDocumentAnswersNoDoc) {
  // The object obtained in SetUp outlives the settings it refers to and must answer with an error.
  // The call with 1 afterwards restores them for TearDown.
  daDocSettings(2, slice);
  FeObj out;
  EXPECT_EQ(get("enable", &out), errNoDoc);
  daDocSettings(1, slice);
}

// ---- Preference variables ----------------------------------------------------------------

class DaVars : public DaFeed {
 protected:
  void SetUp() override {
    DaFeed::SetUp();
    // The process id in the name keeps test processes running side by side from sharing a file.
    file = (std::filesystem::temp_directory_path() / ("kxdavars" + std::to_string(::getpid()))).string();
  }
  void TearDown() override {
    std::filesystem::remove(file);
    DaFeed::TearDown();
  }
  // Runs fn over a raw stream of the file; 0 or the abort's code.
  template <class F>
  int32_t with(uint32_t flags, F fn) {
    IoExit exit;
    IOStream* s = nullptr;
    try {
      // A failed open returns its code before fn runs; otherwise the result of closing is the
      // answer. Stream errors inside arrive as a thrown IoAbort and become a return code too.
      if (int32_t rc = ioOpen(&s, file.c_str(), static_cast<int32_t>(file.size()), flags, 0, &exit)) return rc;
      fn(s);
      return ioClose(s);
    } catch (const IoAbort& abort) {
      return abort.code;
    }
  }
  std::string file;
};

TEST_F(DaVars, EveryVariableRoundTrips) {
  const double pct[] = {20}, a1[] = {0, 0.25, 0.0625}, a2[] = {0.125};
  daSetList(0, pct, 1);
  daSetList(1, a1, 3);
  daSetList(2, a2, 1);
  docDataCur()->hitRadius = 11;
  daSetOn(false);
  const char* names[] = {"$MIDPT", "$ALIGNV", "$HITRAD", "$DASSIST"};
  ASSERT_EQ(with(kIoWrite, [&](IOStream* s) {
              // The stream holds bare values without names, so reading must ask for the variables
              // in the order they were written.
              for (const char* n : names) daPrefIO(n, nullptr, s);
            }),
            0);
  // Every setting is moved away from its written value, so the checks after reading can pass only
  // with data from the file.
  daSetList(0, nullptr, 0);
  daSetList(1, nullptr, 0);
  daSetList(2, nullptr, 0);
  docDataCur()->hitRadius = 8;
  daSetOn(true);
  ASSERT_EQ(with(kIoRead, [&](IOStream* s) {
              for (const char* n : names) daPrefIO(n, nullptr, s);
            }),
            0);
  const DaSettings* st = daCurrentSettings();
  ASSERT_EQ(st->percentCount, 1);
  EXPECT_EQ(st->percents[0], 20);
  ASSERT_EQ(st->alignCount[0], 3);
  EXPECT_EQ(st->align[0][2], 0.0625);
  ASSERT_EQ(st->alignCount[1], 1);
  // Three angles, the normal and one angle of the second list.
  EXPECT_EQ(daAlignCount(), 5);
  EXPECT_EQ(docDataCur()->hitRadius, 11);
  EXPECT_FALSE(daIsOn());
  const double* params = nullptr;
  EXPECT_EQ(daPercentParams(&params), 4);
}

TEST_F(DaVars, DamagedCountsAndRadiiAreRefused) {
  const double pct[] = {25};
  daSetList(0, pct, 1);
  struct Case {
    const char* name;
    std::vector<int32_t> ints;
  };
  // The integers are written raw in place of a real variable: $MIDPT starts with its count,
  // $ALIGNV with a version followed by its counts.
  const Case cases[] = {
      {"$MIDPT", {1000000, 1}},
      {"$MIDPT", {-3}},
      {"$ALIGNV", {1, 1000000, 0}},
      {"$ALIGNV", {2, 1, 1}},  // another version: nothing read past it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(with(kIoWrite, [&](IOStream* s) {
                for (int32_t v : c.ints) ioFormat(s, "i", &v);
              }),
              0);
    // Refused data is no stream error: the read still returns 0, and the settings keep the one
    // percentage set above and the first list's default two angles.
    ASSERT_EQ(with(kIoRead, [&](IOStream* s) { daPrefIO(c.name, nullptr, s); }), 0);
    EXPECT_EQ(daCurrentSettings()->percentCount, 1);
    EXPECT_EQ(daCurrentSettings()->alignCount[0], 2);
  }
  // The radius is clamped into 1 to 1000.
  for (int32_t r : {0, -5, 5000}) {
    ASSERT_EQ(with(kIoWrite, [&](IOStream* s) { ioFormat(s, "i", &r); }), 0);
    ASSERT_EQ(with(kIoRead, [&](IOStream* s) { daPrefIO("$HITRAD", nullptr, s); }), 0);
    // 0 and -5 become 1, and 5000 becomes 1000.
    EXPECT_EQ(docDataCur()->hitRadius, r > 0 ? 1000 : 1) << r;
  }
}

// ---- Built-ins ----------------------------------------------------------------------------

TEST_F(DaFeed, TheSwitchTurnsSnappingOff) {
  segment(at(100, 100), at(140, 100));
  ASSERT_EQ(feExecute("false aDAOnOff aDAGetState"), 0);
  EXPECT_FALSE(fePopBool());
  // The pointer is 1 pixel from the line's end, yet the call succeeds with code 'n', no snap. The
  // same position snaps again once the switch is back on.
  ASSERT_EQ(snap("e", 139, 100), 0);
  EXPECT_EQ(state.code, 'n');
  ASSERT_EQ(feExecute("true aDAOnOff aDAGetState"), 0);
  EXPECT_TRUE(fePopBool());
  ASSERT_EQ(snap("e", 139, 100), 0);
  EXPECT_EQ(state.code, 'e');
  daClearFeedback(1);
}

TEST_F(DaFeed, TheDocumentsSnapKey) {
  FeObj out;
  ASSERT_EQ(docSliceOwners.snap(doc, &out), 0);
  // The cast relies on an instance starting with its object header, from which the class can be
  // read.
  EXPECT_EQ(reinterpret_cast<ObjHeader*>(out.inst)->cls, daSnapClass());
  feFree(&out);
  EXPECT_EQ(daSnapOfDocument(nullptr, &out), errNoDoc);
}

}  // namespace

namespace {
// The coordinates draw in three columns of the rectangle "aSetCoordRect"
// gave, and only while its window is the one drawn in.
TEST_F(DaFeed, CoordinatesShowInTheirRectangleOfTheirWindow) {
  const std::vector<uint32_t> blank = store();
  const int32_t width = platform::gdi::windowStore(windows.back())->width;
  const auto p = at(200, 150);
  daShowCoords(p.data());  // no rectangle yet
  EXPECT_EQ(store(), blank);
  ASSERT_EQ(run("[20 10 320 30] aSetCoordRect"), 0);
  HWND here{};
  gxGetWindow(&here);
  // With no current window the call must draw nothing, although the rectangle is now set. The real
  // window is put back before the pixels are compared.
  gxSetWindow(HWND{});
  daShowCoords(p.data());
  gxSetWindow(here);
  EXPECT_EQ(store(), blank);
  daShowCoords(p.data());
  const std::vector<uint32_t> shown = store();
  bool column[3] = {};
  for (size_t i = 0; i < shown.size(); ++i) {
    if (shown[i] == blank[i]) continue;
    const int32_t x = static_cast<int32_t>(i) % width, y = static_cast<int32_t>(i) / width;
    ASSERT_TRUE(x >= 20 && x <= 320 && y >= 10 && y <= 30) << x << "," << y;
    // The rectangle is 300 pixels wide, so each column takes 100: x = 119 falls in column 0 and x
    // = 120 in column 1. The right edge, x = 320, would give 3 and is held to 2.
    column[std::min((x - 20) / 100, 2)] = true;
  }
  EXPECT_TRUE(column[0] && column[1] && column[2]);
}
}  // namespace
