// A text as every graphic object: snap points, the handle drags that move
// and resize a box, corner enumeration and point selection, transforms,
// the nearest point on screen, the envelope and outline, the whole copy,
// the keyed attributes through the generic setter, the info fields and
// the feedback values. Corners are computed here from the matrix, not
// through the module's own helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "base/errcodes.h"
#include "classes/clstool.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "model/gobject.h"
#include "model/style.h"
#include "model/units.h"
#include "model/viewseams.h"
#include "tests/text/tx_device_testing.h"
#include "text/fntmeasure.h"
#include "text/fntsel.h"
#include "text/txapi.h"
#include "text/txgeom.h"
#include "text/txstyle.h"

namespace {

// Exercises a text through the generic object calls (objEval, objPtMove, objXform, objCopy,
// objAttrPut and so on) and compares the answers with points worked out here. The fixture's
// turned() writes a known matrix straight into a box text and keeps the same axes and origin in x,
// y and o, from which at() derives the expected world points. Those three are not updated when a
// test moves or transforms the text, so at() describes it as turned() left it. Where the module
// calls out to drawing, view or info code, a test puts a lambda without captures into a seam and
// gathers the calls in static or global variables.
constexpr double kDpi = tx_testing::kDeviceDpi;

using Vec = std::vector<double>;

// Gives a + s * b, so with an axis as b it steps s text units along that axis. It reads three
// components, which is why flat points here still carry a third 0.
Vec add(const Vec& a, const Vec& b, double s = 1) { return {a[0] + s * b[0], a[1] + s * b[1], a[2] + s * b[2]}; }
Vec mid(const Vec& a, const Vec& b) { return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2}; }

// Reads three doubles from got, so it also takes an anchor or a stored point; the fourth matrix
// column has to be gathered into an array first.
void expectNear(const Vec& want, const double* got, const std::string& what, double tol = 1e-9) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tol) << what << " [" << i << "]";
}

class TextGeom : public tx_testing::TextOnDevice {
 protected:
  // The seams are global, so a dxMode lambda left in place would still be answering in the tests
  // that follow.
  void TearDown() override {
    classToolSeamsReset();
    TextOnDevice::TearDown();
  }

  // A box text of two paragraphs, turned by 30 degrees, its x axis 1.5 and
  // its y axis 2 long, its top-left at (1, -1, 0.25).
  TextObj* turned(double width = 1, double height = 0.5) {
    // The LF splits the five characters into two paragraphs, "ab" and "cd".
    GObj* g = txMakeTextBox("ab\ncd", 5, width, height, nullptr, nullptr);
    texts.push_back(g);
    TextObj* t = txOf(g);
    // With these values x is about (1.299, 0.75, 0) and y is (-1, 1.732, 0). Their unequal lengths
    // and the turn make a mix-up of world and text units show in the results.
    const double a = std::numbers::pi / 6, c = std::cos(a), s = std::sin(a);
    x = {1.5 * c, 1.5 * s, 0};
    y = {-2 * s, 2 * c, 0};
    o = {1, -1, 0.25};
    // The axes stand in the columns: elements 0, 4, 8 are x, elements 1, 5, 9 are y, and 3, 7, 11
    // are the origin.
    const double m[16] = {x[0], y[0], 0, o[0], x[1], y[1], 0, o[1], 0, 0, 1, o[2], 0, 0, 0, 1};
    std::memcpy(t->matrix, m, sizeof m);
    // The matrix was written directly, without a call that could note the change, so the flag has
    // to be set by hand.
    t->xformChanged = 1;
    return t;
  }
  // The world point of text point (u, v), y up.
  Vec at(const TextObj* t, double u, double v) const {
    (void)t;
    // The origin is the top-left corner and y points up, so points inside the box have v from 0
    // down to -height. The bottom-right of the default box is at(1, -0.5), about (2.799, -1.116,
    // 0.25).
    return add(add(o, x, u), y, v);
  }
  // Its device pixel under kOut.
  static Vec device(const Vec& w) { return {20 + kDpi * w[0], 20 - kDpi * w[1], 0}; }

  static FeObj name(const char* key) {
    FeObj n{};
    EXPECT_EQ(feMakeName(&n, key, static_cast<int32_t>(std::strlen(key))), 0);
    return n;
  }
  static int put(TextObj* t, const char* key, double value) {
    FeObj k = name(key), v{};
    feMakeReal(&v, value);
    return objAttrPut(&t->g, &k, &v);
  }
  static int putInt(TextObj* t, const char* key, int32_t value) {
    FeObj k = name(key), v{};
    feMakeInt(&v, value);
    return objAttrPut(&t->g, &k, &v);
  }
  static double getReal(TextObj* t, const char* key) {
    // v starts as NAN so that a value feValNum does not deliver fails the caller's comparison
    // instead of passing as some number.
    FeObj k = name(key), out{};
    EXPECT_EQ(objAttrGet(&t->g, &k, &out), 0) << key;
    double v = NAN;
    feValNum(&out, &v);
    feFree(&out);
    return v;
  }

  // The axes and the origin set by turned(). Each call stores the same values, so at() fits
  // whichever text was made last, as long as its matrix is untouched.
  Vec x, y, o;
};

// ---- Snap points ------------------------------------------------------------------

TEST_F(TextGeom, SnapPointsAreTheEdgeMidpointsAndTheCentre) {
  TextObj* t = turned(1.2, 0.4);
  // The corners go round the box: top-left, top-right, bottom-right, bottom-left. Each
  // neighbouring pair is therefore an edge, and c0 with c2 is a diagonal whose middle is the
  // centre.
  const Vec c0 = at(t, 0, 0), c1 = at(t, 1.2, 0), c2 = at(t, 1.2, -0.4), c3 = at(t, 0, -0.4);
  // A row gives the parameter, the expected return value, and whether a point is expected; without
  // one the output must be zeros.
  struct Row {
    double t;
    int answer;
    bool point;
    Vec want;
  };
  // Each edge takes 3 units of the parameter, with its midpoint at 3k + 1.5; 4.5 is 3 + 1.5, the
  // middle of the right edge, at(1.2, -0.2). The centre sits apart at -0.5. A parameter within
  // 5e-7 of a snap value still hits it, while 1e-5 away misses. A miss from 0 to 12 answers 0 with
  // a zero point, and the values outside, NAN among them, answer 999.
  const Row rows[] = {
      {1.5, 0, true, mid(c0, c1)},       {4.5, 0, true, mid(c1, c2)},   {7.5, 0, true, mid(c2, c3)},
      {10.5, 0, true, mid(c3, c0)},      {-0.5, 0, true, mid(c0, c2)},  {10.5 + 5e-7, 0, true, mid(c3, c0)},
      {-0.5 - 5e-7, 0, true, mid(c0, c2)}, {3.0, 0, false, {}},        {0, 0, false, {}},
      {12, 0, false, {}},                {1.5 + 1e-5, 0, false, {}},    {13, 999, false, {}},
      {-2, 999, false, {}},              {-0.4, 999, false, {}},        {NAN, 999, false, {}},
  };
  for (const Row& r : rows) {
    // Filled with 7 so that the expected zeros prove the call wrote them, also when it answers
    // 999.
    double out[3] = {7, 7, 7};
    EXPECT_EQ(objEval(&t->g, r.t, 0, 0, out), r.answer) << r.t;
    if (r.point) expectNear(r.want, out, "t = " + std::to_string(r.t));
    else expectNear({0, 0, 0}, out, "no point at t = " + std::to_string(r.t));
  }
  // A derivative at a valid parameter answers 1 with a zero point, but at 20 the range is checked
  // before the order and the answer is 999.
  double d[3] = {7, 7, 7};
  EXPECT_EQ(objEval(&t->g, 1.5, 1, 0, d), 1) << "a derivative";
  expectNear({0, 0, 0}, d, "the derivative's point");
  EXPECT_EQ(objEval(&t->g, 20, 1, 0, d), 999) << "outside first";
}

// ---- Handles ----------------------------------------------------------------------

TEST_F(TextGeom, EachHandleMaskMovesOrResizesAsItsRowSays) {
  // d is 0.3 along the x axis and 0.2 along the y axis, in text units.
  struct Row {
    // One bit for each corner: 1 top-left, 2 top-right, 4 bottom-left, 8 bottom-right. Two corners
    // that share an edge stand for that edge.
    uint16_t mask;
    double ox, oy;  // origin moved by these times the axes
    double w, h;    // width and height after
  };
  constexpr double W = 1, H = 0.5, dx = 0.3, dy = 0.2;
  // The drag goes right and up. A left handle gives up width and takes the origin along x; a top
  // handle gains height and takes the origin along y. Mask 1 does both: width 1 - 0.3 = 0.7,
  // height 0.5 + 0.2 = 0.7. Mask 4 leaves the top edge alone, so its origin shifts along x only.
  // Diagonal pairs and three or four corners shift the origin and keep the size.
  const Row rows[] = {
      {0, 0, 0, W, H},
      {1, dx, dy, W - dx, H + dy},  // top-left
      {2, 0, dy, W + dx, H + dy},   // top-right
      {3, 0, dy, W, H + dy},        // the top edge
      {4, dx, 0, W - dx, H - dy},   // bottom-left
      {5, dx, 0, W - dx, H},        // the left edge
      {6, dx, dy, W, H},            // diagonal corners move the text
      {7, dx, dy, W, H},
      {8, 0, 0, W + dx, H - dy},    // bottom-right
      {9, dx, dy, W, H},
      {10, 0, 0, W + dx, H},        // the right edge
      {11, dx, dy, W, H},
      {12, 0, 0, W, H - dy},        // the bottom edge: only the height
      {13, dx, dy, W, H},
      {14, dx, dy, W, H},
      {15, dx, dy, W, H},
  };
  for (const Row& r : rows) {
    // A new text for each row, since a drag changes the matrix and size that the next row starts
    // from.
    TextObj* t = turned(W, H);
    t->flags = static_cast<uint16_t>((t->flags & ~kTxHandles) | r.mask);
    // objPtMove takes a world vector, here 0.3 x + 0.2 y, about (0.190, 0.571, 0). It has to be
    // mapped back through the turned and scaled axes to give 0.3 and 0.2 again.
    const Vec d = add(Vec{0, 0, 0}, add(Vec{x[0] * dx, x[1] * dx, 0}, y, dy));
    EXPECT_EQ(objPtMove(&t->g, d.data(), -1, 0), 0);
    const double origin[3] = {t->matrix[3], t->matrix[7], t->matrix[11]};
    expectNear(add(add(o, x, r.ox), y, r.oy), origin, "origin of mask " + std::to_string(r.mask));
    EXPECT_NEAR(t->width, r.w, 1e-9) << r.mask;
    EXPECT_NEAR(t->height, r.h, 1e-9) << r.mask;
    EXPECT_NE(t->xformChanged, 0) << r.mask;
  }
}

// Mask 8 dragged by -5 would leave a width of 1 - 5 = -4, which is held at 0. The comparisons are
// exact because the limit is 0 itself, not a value close to it, and the side that was not dragged
// must keep its size.
TEST_F(TextGeom, DraggingPastTheOppositeEdgeLeavesZeroNeverLess) {
  struct Row {
    uint16_t mask;
    double alongX, alongY;  // the drag in text units
    double w, h;
  };
  const Row rows[] = {
      {8, -5, 0, 0, 0.5},   // bottom-right far left
      {1, 5, 0, 0, 0.5},    // top-left far right
      {12, 0, 5, 1, 0},     // bottom edge far up
      {3, 0, -5, 1, 0},     // top edge far down
      {4, 5, 5, 0, 0},      // bottom-left past both
  };
  for (const Row& r : rows) {
    TextObj* t = turned(1, 0.5);
    t->flags = static_cast<uint16_t>((t->flags & ~kTxHandles) | r.mask);
    const Vec d = add(Vec{x[0] * r.alongX, x[1] * r.alongX, 0}, y, r.alongY);
    objPtMove(&t->g, d.data(), -1, 0);
    EXPECT_EQ(t->width, r.w) << r.mask;
    EXPECT_EQ(t->height, r.h) << r.mask;
  }
}

TEST_F(TextGeom, HandleSelectionFollowsModesAndEnumerationCountsAllCorners) {
  TextObj* t = turned(1, 0.5);
  struct Step {
    intptr_t mode, index;
    uint16_t handles;
  };
  // Mode 1 adds the handle, 2 toggles it and 0 removes it, with 1 << index as its bit. The steps
  // build on each other: 0x1, then 0x1 | 0x8 = 0x9, toggling 0 leaves 0x8, toggling 2 gives 0xC,
  // removing 3 leaves 0x4. Index 4 has no corner and changes nothing.
  const Step steps[] = {{1, 0, 0x1}, {1, 3, 0x9}, {2, 0, 0x8}, {2, 2, 0xC}, {0, 3, 0x4}, {1, 4, 0x4}, {0, 2, 0}};
  for (const Step& s : steps) {
    objPtSelect(&t->g, 0, static_cast<int32_t>(s.mode), s.index);
    EXPECT_EQ(t->flags & kTxHandles, s.handles) << s.mode << " " << s.index;
    // The object's own flag must follow the mask: set while some handle is selected, cleared with
    // the last one.
    EXPECT_EQ((t->g.flags & kGobjPtsSelected) != 0, s.handles != 0) << s.mode << " " << s.index;
  }
  std::vector<Vec> seen;
  // It captures nothing, so the vector travels through the data argument.
  auto collect = [](void* item, void* data) {
    const double* p = static_cast<const double*>(item);
    static_cast<std::vector<Vec>*>(data)->push_back({p[0], p[1], p[2]});
    return 0;
  };
  // Counting starts at the index passed in: 5 plus four corners gives 9.
  EXPECT_EQ(objEnumPts(&t->g, collect, &seen, 5), 9) << "the next index";
  // The order here is that of the handle bits, left to right and then top to bottom, not round the
  // box as in the other tests.
  const Vec want[4] = {at(t, 0, 0), at(t, 1, 0), at(t, 0, -0.5), at(t, 1, -0.5)};
  ASSERT_EQ(seen.size(), 4u);
  for (int k = 0; k < 4; ++k) expectNear(want[k], seen[k].data(), "corner " + std::to_string(k));
  seen.clear();
  // The last step above left no handle selected, so these two are the whole selection.
  objPtSelect(&t->g, 0, 1, 1);
  objPtSelect(&t->g, 0, 1, 2);
  // Two corners are reported, yet the index advances by four, 2 + 4 = 6, so the numbering does not
  // depend on the selection.
  EXPECT_EQ(objPtEnumSel(&t->g, collect, &seen, 2), 6) << "all four counted";
  ASSERT_EQ(seen.size(), 2u);
  expectNear(want[1], seen[0].data(), "top-right");
  expectNear(want[2], seen[1].data(), "bottom-left");
}

TEST_F(TextGeom, AnEditBeginsAndEndsAroundAHandleDrag) {
  static int deferred = 0;
  // A static keeps its value when the test is repeated in one run, so it is set back to 0 here.
  deferred = 0;
  viewSeams.objDrawDeferred = [](GObj*) { return ++deferred, 0; };
  TextObj* t = turned(1, 0.5);
  // Index 3 is the bottom-right corner, so a drag along x changes the width and leaves the origin
  // in place.
  objPtSelect(&t->g, 0, 1, 3);
  const double before[16] = {t->matrix[0], t->matrix[1], t->matrix[2], t->matrix[3]};
  EXPECT_EQ(objEditBegin(&t->g, 0), -1) << "the text draws its own feedback";
  EXPECT_EQ(t->flags & kTxHandleEdit, kTxHandleEdit);
  EXPECT_EQ(std::memcmp(t->savedMatrix, t->matrix, sizeof t->matrix), 0);
  const Vec d = add(Vec{0, 0, 0}, x, 0.25);
  // Each move adds to the one before: 1 + 3 * 0.25 = 1.75. The deltas are not measured from the
  // start of the edit.
  for (int step = 0; step < 3; ++step) objPtMove(&t->g, d.data(), step, 0);
  EXPECT_NEAR(t->width, 1.75, 1e-9);
  EXPECT_EQ(t->savedMatrix[3], before[3]);
  // Cleared so that the check below shows objEditEnd itself setting it, not the drag.
  t->xformChanged = 0;
  EXPECT_EQ(objEditEnd(&t->g, 0), 0);
  EXPECT_EQ(t->flags & kTxHandleEdit, 0);
  EXPECT_NE(t->xformChanged, 0);
  EXPECT_EQ(deferred, 1) << "queued for drawing";
}

// ---- Transforms --------------------------------------------------------------------

TEST_F(TextGeom, TransformRowsKeepTheAnchorOnTheTextFlattenAndDrop) {
  struct Row {
    const char* what;
    double m[16];
    bool tilted;     // the text's x axis leans out of its plane
    int32_t dxMode;
    bool kept;       // the slot still holds the text
  };
  // The rotation is by 60 degrees. Its translation is p - R p for p = (2, 1), about (1.866,
  // -1.232), which keeps that point fixed.
  const double c = std::cos(std::numbers::pi / 3), s = std::sin(std::numbers::pi / 3);
  const Row rows[] = {
      {"a rotation about (2, 1)", {c, -s, 0, 2 - 2 * c + s, s, c, 0, 1 - 2 * s - c, 0, 0, 1, 0, 0, 0, 0, 1}, false, 0, true},
      {"mode 3 on a tilted text", {1, 0, 0, 0.5, 0, 1, 0, 0, 0, 0, 1, 2, 0, 0, 0, 1}, true, 3, true},
      {"a projection zeroing z", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, false, 0, false},
      {"a projection zeroing x", {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, false, 0, false},
  };
  for (const Row& r : rows) {
    // Static so that the lambda can read it without a capture.
    static int32_t mode = 0;
    mode = r.dxMode;
    classToolSeams.dxMode = [] { return mode; };
    TextObj* t = turned(1, 0.5);
    if (r.tilted) t->matrix[8] = 0.5;  // x leans into z
    // The anchor on the text: the box's centre.
    const Vec a = {t->matrix[0] * 0.5 - t->matrix[1] * 0.25 + t->matrix[3],
                   t->matrix[4] * 0.5 - t->matrix[5] * 0.25 + t->matrix[7],
                   t->matrix[8] * 0.5 - t->matrix[9] * 0.25 + t->matrix[11]};
    // The centre is half the width along x and half the height, 0.25, down y. With the anchor
    // placed there, it can be compared afterwards with the centre worked out from the new matrix.
    std::memcpy(t->anchor, a.data(), sizeof t->anchor);
    // It starts null, so a pointer found here later was put there by objXform. The two projections
    // flatten an axis and leave it null, though the call still answers 0 and updates the matrix
    // and anchor.
    GObj* slot = nullptr;
    t->xformChanged = 0;
    EXPECT_EQ(objXform(&t->g, r.m, &slot, -1), 0) << r.what;
    EXPECT_EQ(slot != nullptr, r.kept) << r.what;
    if (slot) {
      EXPECT_EQ(slot, &t->g) << r.what;
    }
    EXPECT_NE(t->xformChanged, 0) << r.what;
    // The anchor is where the text's own centre went.
    const Vec centre = {t->matrix[0] * 0.5 - t->matrix[1] * 0.25 + t->matrix[3],
                        t->matrix[4] * 0.5 - t->matrix[5] * 0.25 + t->matrix[7],
                        t->matrix[8] * 0.5 - t->matrix[9] * 0.25 + t->matrix[11]};
    // Mode 3 puts the text flat into the plane z = 0: the third matrix row becomes 0 0 1 0 and the
    // anchor's z becomes 0, despite the tilt and the shift of 2 in z. In x and y the anchor still
    // follows the centre.
    if (r.dxMode == 3) {
      EXPECT_EQ(t->matrix[8], 0) << r.what;
      EXPECT_EQ(t->matrix[9], 0) << r.what;
      EXPECT_EQ(t->matrix[10], 1) << r.what;
      EXPECT_EQ(t->matrix[11], 0) << r.what;
      EXPECT_EQ(t->anchor[2], 0) << r.what;
      EXPECT_NEAR(t->anchor[0], centre[0], 1e-9) << r.what;
      EXPECT_NEAR(t->anchor[1], centre[1], 1e-9) << r.what;
    } else {
      expectNear(centre, t->anchor, r.what);
    }
  }
}

// ---- The nearest point on screen -------------------------------------------------

TEST_F(TextGeom, NearestIsZeroInsideAndTheEdgeDistanceBesideEachEdge) {
  TextObj* t = turned(1, 0.5);
  // The corners go round the box, so edge k runs from corner k to corner k + 1, the numbering the
  // returned position uses.
  const Vec corners[4] = {device(at(t, 0, 0)), device(at(t, 1, 0)), device(at(t, 1, -0.5)), device(at(t, 0, -0.5))};
  const Vec centre = mid(corners[0], corners[2]);
  double dist = 0, where = 0;
  EXPECT_EQ(objNearest2d(&t->g, centre.data(), nullptr, nullptr, &dist, &where, nullptr), 0);
  EXPECT_EQ(dist, 0) << "inside";
  for (int k = 0; k < 4; ++k) {
    const Vec& p = corners[k];
    const Vec& q = corners[(k + 1) % 4];
    const Vec m = mid(p, q);
    // 10 pixels out from the edge's middle.
    Vec n = {q[1] - p[1], p[0] - q[0], 0};
    const double len = std::hypot(n[0], n[1]);
    // The perpendicular may point either way, depending on which way round the corners run on
    // screen, so it is turned to face away from the centre.
    if ((m[0] - centre[0]) * n[0] + (m[1] - centre[1]) * n[1] < 0) n = {-n[0], -n[1], 0};
    const Vec probe = {m[0] + 10 * n[0] / len, m[1] + 10 * n[1] / len, 0};
    // Set to -7 so that values left from the previous edge cannot pass.
    dist = where = -7;
    EXPECT_EQ(objNearest2d(&t->g, probe.data(), nullptr, nullptr, &dist, &where, nullptr), 0) << k;
    // The distance comes back squared, 10 * 10 = 100. The position is the edge number plus the
    // fraction along it, so the middle of the bottom edge, number 2, gives 2.5.
    EXPECT_NEAR(dist, 100, 1e-6) << "squared, beside edge " << k;
    EXPECT_NEAR(where, k + 0.5, 1e-9) << "the foot: edge " << k << " at its middle";
  }
  // matrix[9] is 0 already, so clearing these two removes the whole y axis and the matrix has no
  // inverse.
  t->matrix[1] = t->matrix[5] = 0;  // squashed to a line: no mapping back
  t->xformChanged = 1;
  EXPECT_EQ(objNearest2d(&t->g, centre.data(), nullptr, nullptr, &dist, &where, nullptr), -1);
}

// ---- Envelope, outline, copy and the small messages ------------------------------

TEST_F(TextGeom, EnvelopeOutlineAndTheFixedAnswers) {
  TextObj* t = turned(1, 0.5);
  const Vec c[4] = {at(t, 0, 0), at(t, 1, 0), at(t, 1, -0.5), at(t, 0, -0.5)};
  // The three minima come first, then the three maxima. In z both are 0.25, since the text lies
  // flat.
  double box[6];
  ASSERT_EQ(objEnvelope(&t->g, box), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(box[i], std::min({c[0][i], c[1][i], c[2][i], c[3][i]}), 1e-12);
    EXPECT_NEAR(box[3 + i], std::max({c[0][i], c[1][i], c[2][i], c[3][i]}), 1e-12);
  }
  // The callbacks capture nothing, so they write to statics, which must be cleared before use.
  // Each one's comma expression ends in 0, its return value.
  static std::string path;
  static std::vector<Vec> pts;
  path.clear();
  pts.clear();
  auto moveTo = [](const double* p, void*) { return path += 'M', pts.push_back({p[0], p[1], p[2]}), 0; };
  auto lineTo = [](const double* p, void*) { return path += 'L', pts.push_back({p[0], p[1], p[2]}), 0; };
  EXPECT_EQ(objLinearize(&t->g, 0.01, moveTo, lineTo, nullptr), 0);
  // Each edge is a segment of its own with its own move, not one closed line, so edge k is found
  // at points 2k and 2k + 1.
  EXPECT_EQ(path, "MLMLMLML");
  ASSERT_EQ(pts.size(), 8u);
  for (int k = 0; k < 4; ++k) {
    expectNear(c[k], pts[2 * k].data(), "segment start");
    expectNear(c[(k + 1) % 4], pts[2 * k + 1].data(), "segment end");
  }
  const char* type = nullptr;
  ASSERT_EQ(objSend(&t->g, objmTypeName, reinterpret_cast<intptr_t>(&type)), 0);
  EXPECT_STREQ(type, "text");
  EXPECT_EQ(objSend(&t->g, objmViewBound), 1);
  // The text is compared with itself, and even then the answer is not a match.
  EXPECT_EQ(objSend(&t->g, objmCompare, reinterpret_cast<intptr_t>(&t->g)), -1) << "never duplicates";
  // Deselecting or toggling a box text erases its old frame at the next
  // draw; selecting does not, nor anything for a text without a box.
  const struct {
    int32_t mode;
    uint16_t box;
    bool erase;
  } selects[] = {{1, kTxBox, false}, {0, kTxBox, true}, {2, kTxBox, true}, {2, kTxBox, true}, {1, 0, false},
                 {0, 0, false}};
  for (const auto& s : selects) {
    // The erase bit is cleared before each row, so finding it set shows that this objSelect did
    // it. The object's selection state is not reset, so the second toggle starts from where the
    // first one left it.
    t->flags = static_cast<uint16_t>((t->flags & ~(kTxBox | kTxEraseFrame)) | s.box);
    objSelect(&t->g, s.mode);
    EXPECT_EQ((t->flags & kTxEraseFrame) != 0, s.erase) << s.mode << " " << s.box;
  }
}

TEST_F(TextGeom, ACopyWithoutTargetTakesTheWholeText) {
  TextObj* t = text();
  para(t, "first", "A0 B2");
  // An empty paragraph has no characters but still has a run, and both the paragraph and its run
  // must survive the copy.
  para(t, "", "C0");
  para(t, "third", "A0");
  const double m[16] = {2, 0, 0, 1, 0, 2, 0, 2, 0, 0, 2, 3, 0, 0, 0, 1};
  std::memcpy(t->matrix, m, sizeof m);
  t->width = 3;
  t->height = 1.5;
  // The erase bit and the two handle bits belong to the original's momentary state and must not
  // reach the copy.
  t->flags = kTxBox | kTxOneLine | kTxEraseFrame | 0x3;
  t->anchor[0] = 4;
  t->justification = 0x31;
  // A null slot asks for a new text; a slot that already holds one is taken as the target, as
  // further down.
  GObj* slot = nullptr;
  ASSERT_EQ(objCopy(&t->g, &slot), 0);
  ASSERT_NE(slot, nullptr);
  texts.push_back(slot);
  TextObj* c = txOf(slot);
  ASSERT_NE(c, nullptr);
  const auto ps = paras(c);
  ASSERT_EQ(ps.size(), 3u);
  EXPECT_EQ(charsOf(ps[0]) + "|" + charsOf(ps[1]) + "|" + charsOf(ps[2]), "first||third");
  EXPECT_EQ(runsOf(ps[0]) + "|" + runsOf(ps[1]) + "|" + runsOf(ps[2]), "A0 B2|C0|A0");
  EXPECT_NE(c->textStyle, nullptr);
  EXPECT_NE(c->textStyle, t->textStyle) << "a copy of the text style";
  EXPECT_TRUE(styleEqual(c->textStyle, t->textStyle));
  EXPECT_EQ(std::memcmp(c->matrix, m, sizeof m), 0);
  EXPECT_EQ(c->width, 3);
  EXPECT_EQ(c->height, 1.5);
  // kTxCached is masked out, so the copy may or may not have it set.
  EXPECT_EQ(c->flags & ~kTxCached, kTxBox | kTxOneLine) << "only the box and one-line bits";
  EXPECT_NE(c->xformChanged, 0);
  EXPECT_EQ(c->anchor[0], 4);
  EXPECT_EQ(c->justification, 0x31);
  // A target given: only the header is copied into it.
  TextObj* target = text();
  para(target, "kept", "A0");
  // The colour is part of the header, so it must arrive in the target while the target's
  // paragraphs stay.
  t->g.color = 5;
  GObj* into = &target->g;
  ASSERT_EQ(objCopy(&t->g, &into), 0);
  EXPECT_EQ(into, &target->g);
  EXPECT_EQ(charsOf(target->firstPara), "kept");
  EXPECT_EQ(target->g.color, 5);
}

// ---- Keyed attributes ------------------------------------------------------------------

TEST_F(TextGeom, AttributesReadAndWriteThroughTheGenericSetter) {
  TextObj* t = turned(1, 0.5);
  // origin.y moves the text along y only, through "origin".
  ASSERT_EQ(put(t, "origin.y", 3), 0);
  // The put replaces one component: x and z must keep the values from turned().
  EXPECT_EQ(t->matrix[3], 1);
  EXPECT_EQ(t->matrix[7], 3);
  EXPECT_EQ(t->matrix[11], 0.25);
  EXPECT_EQ(getReal(t, "origin.y"), 3) << "read by the parent through \"origin\"";
  FeObj k = name("origin"), out{};
  ASSERT_EQ(objAttrGet(&t->g, &k, &out), 0);
  double p[3];
  ASSERT_EQ(feValVect3(&out, p), 0);
  feFree(&out);
  expectNear({1, 3, 0.25}, p, "origin read back");

  ASSERT_EQ(put(t, "width", -2.5), 0);
  EXPECT_EQ(t->width, 2.5) << "the absolute value";
  EXPECT_EQ(getReal(t, "width"), 2.5);
  ASSERT_EQ(putInt(t, "flags", kTxBox | 0x0200), 0);
  EXPECT_EQ(t->flags, kTxBox | 0x0200) << "the whole word";
  EXPECT_EQ(getReal(t, "flags"), kTxBox | 0x0200);

  // The margins land in the text style; a text sharing it keeps its own.
  TextObj* other = turned(1, 0.5);
  ASSERT_EQ(txPutStyleReal(t, objmPutStyleText, "leftMargin", 0.125), 0);
  ASSERT_EQ(txPutStyleReal(other, objmPutStyleText, "leftMargin", 0.125), 0);
  ASSERT_EQ(t->textStyle, other->textStyle) << "interned alike";
  // Both texts point to one style, so the put must give t another one. Writing into the shared
  // style would change the other text's margin from 0.125 to 0.5 as well.
  ASSERT_EQ(put(t, "leftMargin", 0.5), 0);
  EXPECT_EQ(t->textStyle->text.leftMargin, 0.5);
  EXPECT_EQ(getReal(t, "leftMargin"), 0.5);
  EXPECT_EQ(other->textStyle->text.leftMargin, 0.125);
  ASSERT_EQ(put(t, "bottomMargin", 0.0625), 0);
  EXPECT_EQ(t->textStyle->text.bottomMargin, 0.0625);

  // "string" joins the paragraphs with LF.
  FeObj s = name("string");
  ASSERT_EQ(objAttrGet(&t->g, &s, &out), 0);
  const char* chars = nullptr;
  int32_t n = 0;
  ASSERT_EQ(feValText(&out, &chars, &n), 0);
  // The characters are copied into a std::string before feFree releases the value.
  EXPECT_EQ(std::string(chars, n), "ab\ncd");
  feFree(&out);

  FeObj unknown = name("noSuchKey"), v{}, none{};
  feMakeReal(&v, 1);
  // Reading an unknown key reports it as unknown, but writing one is treated as storing a named
  // attribute, so a real fails on its type instead.
  EXPECT_EQ(objAttrGet(&t->g, &unknown, &none), kGobjUnknownKey);
  EXPECT_EQ(objAttrPut(&t->g, &unknown, &v), FE_TYPECHECK) << "named attributes are texts";
}

TEST_F(TextGeom, PuttingTheHeightRecentresALineWhoseMarginsDidNotFit) {
  TextObj* t = turned(2, 1);
  ASSERT_EQ(txPutStyleChars(t, objmPutStyleChar, "fontName", "Arial", 5), 0);
  ASSERT_EQ(txPutStyleReal(t, objmPutStyleChar, "size", 0.2), 0);
  ASSERT_EQ(txPutStyleReal(t, objmPutStyleText, "topMargin", 0.1), 0);
  ASSERT_EQ(txPutStyleReal(t, objmPutStyleText, "bottomMargin", 0.1), 0);
  FntSizeResult r{};
  // An empty string is enough, because ascent and descent come from the font and size in the run's
  // style, not from characters.
  fntQuerySize(nullptr, t->firstPara->runs.items[0].charStyle, 0, 1, "", 0, &r);
  const double line = r.ascent + r.descent;
  ASSERT_GT(line, 0);
  // Between the line alone and the line with both margins: centred.
  ASSERT_EQ(put(t, "height", -(line + 0.05)), 0);
  // The sign is dropped, as for the width. Both margins of 0.1 would need line + 0.2, but only
  // 0.05 is spare, so each becomes 0.05 / 2 = 0.025.
  EXPECT_NEAR(t->height, line + 0.05, 1e-12);
  EXPECT_NEAR(getReal(t, "topMargin"), 0.025, 1e-9);
  EXPECT_NEAR(getReal(t, "bottomMargin"), 0.025, 1e-9);
  // Room for both margins: they stay.
  ASSERT_EQ(put(t, "height", line + 1), 0);
  // The margins stay at 0.025 and do not return to 0.1, because centring wrote the new values into
  // the text style.
  EXPECT_NEAR(getReal(t, "topMargin"), 0.025, 1e-9);
}

// ---- Info fields and feedback -----------------------------------------------------------

struct Field {
  // One recorded call of an info seam: numbers go into value, strings into text, and the other
  // member stays empty or 0.
  std::string name, text;
  double value;
};
// Global so that the seam lambdas, which cannot capture, can add to it.
std::vector<Field> fields;

TEST_F(TextGeom, InfoFieldsGiveSizeAndFontOnlyWhenEveryRunAgrees) {
  objSeams.infoAddLength = [](const char* n, double v, int32_t) { fields.push_back({n, "", v}); };
  objSeams.infoAddTextSize = [](const char* n, double v, int32_t) { fields.push_back({n, "", v}); };
  // The point is folded into one number; the origin (1, -1) gives 0, which is the
  // "origin=0.000000" expected below.
  objSeams.infoAddPoint = [](const char* n, const double* p, int32_t) { fields.push_back({n, "", p[0] + p[1]}); };
  objSeams.infoAddText = [](const char* n, const char* s, int32_t len, int32_t) {
    fields.push_back({n, std::string(s, len), 0});
  };
  viewSeams.viewScale = [](int32_t) { return 4.0; };
  TextObj* t = turned(1, 0.5);
  ASSERT_EQ(txPutStyleChars(t, objmPutStyleChar, "fontName", "Arial", 5), 0);
  ASSERT_EQ(txPutStyleReal(t, objmPutStyleChar, "size", 0.25), 0);
  ASSERT_EQ(txPutStyleReal(t, objmPutStyleText, "rightMargin", 0.125), 0);
  // Sends the info message afresh and joins the fields of interest in the order they arrived, so
  // the expected strings check the order as well. Fields with other names are ignored, and a field
  // that was not reported is simply missing.
  auto collect = [&] {
    fields.clear();
    objSend(&t->g, objmInfo);
    std::string out;
    for (const Field& f : fields)
      if (f.name == "font") out += "font='" + f.text + "' ";
      else if (f.name == "size" || f.name == "width" || f.name == "rightMargin" || f.name == "origin")
        out += f.name + "=" + std::to_string(f.value) + " ";
    return out;
  };
  // size 0.25 times the view's 4 times the y axis's 2.
  EXPECT_EQ(collect(), "origin=0.000000 width=1.000000 rightMargin=0.125000 size=2.000000 font='Arial' ");
  // One run of the second paragraph in another size and font.
  TxRange second{t->firstPara->next, 0, t->firstPara->next, 1};
  // This sets Times on the whole text, so after the next put only the size differs. The size field
  // then disappears while the font is still named.
  ASSERT_EQ(txPutStyleChars(t, objmPutStyleChar, "fontName", "Times", 5), 0);
  FeObj k = name("size"), v{};
  feMakeReal(&v, 0.5);
  ASSERT_EQ(txPutCharStyle(t, second, &k, &v, false), 0);
  EXPECT_EQ(collect(), "origin=0.000000 width=1.000000 rightMargin=0.125000 font='Times' ") << "sizes differ";
  FeObj f = name("fontName"), arial{};
  ASSERT_EQ(feMakeString(&arial, "Arial", 5), 0);
  ASSERT_EQ(txPutCharStyle(t, second, &f, &arial, false), 0);
  feFree(&arial);
  // Differing fonts are treated unlike differing sizes: the font field is still sent, but with an
  // empty string.
  EXPECT_EQ(collect(), "origin=0.000000 width=1.000000 rightMargin=0.125000 font='' ") << "fonts differ too";
  fields.clear();
}

TEST_F(TextGeom, FeedbackHandsFiveLengthTextsAndLeavesTheStacks) {
  ASSERT_EQ(feExecute("/aTextFeedback { /textLayout } def "
                      "/aFeedbackSetup { pop /handed exch def } def "
                      "/aFeedBoxShowDim { /shown true def } def /shown false def"),
            0);
  TextObj* t = turned(1, 0.5);
  const Vec tl = at(t, 0, 0), tr = at(t, 1, 0), br = at(t, 1, -0.5);
  // The origin's three coordinates, then the world x from top-left to top-right, about 1.299, and
  // the world y from top-left to bottom-right, 0.75 - 0.866 = -0.116. The last two are signed
  // differences, not the box's width and height.
  const double want[5] = {tl[0], tl[1], tl[2], tr[0] - tl[0], br[1] - tl[1]};
  // Taken before the message, so an operand left behind or one taken too many shows as a changed
  // depth.
  const int32_t depth = feOperandStack->top;
  ASSERT_EQ(objSend(&t->g, objmFeedbackSetup), 0);
  EXPECT_EQ(feOperandStack->top, depth) << "the stack as it was";
  // Leaves the flag below the length, so the length has to be popped first.
  ASSERT_EQ(feExecute("shown handed length"), 0);
  int32_t count = 0;
  ASSERT_EQ(feLongPop(&count), 0);
  EXPECT_EQ(count, 5);
  EXPECT_TRUE(fePopBool()) << "shown";
  for (int i = 0; i < 5; ++i) {
    char buf[64] = {};
    // The expected text is made by the same formatter, so the check does not depend on how lengths
    // are written.
    unitLengthToStr(want[i], buf, sizeof buf, 255);
    ASSERT_EQ(feExecf("handed %d get", i), 0);
    FeObj s{};
    fePop(feOperandStack, &s);
    const char* chars = nullptr;
    int32_t n = 0;
    ASSERT_EQ(feValText(&s, &chars, &n), 0) << i;
    EXPECT_EQ(std::string(chars, n), buf) << i;
    feFree(&s);
  }
}

}  // namespace
