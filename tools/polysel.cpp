// Polygon and fence selection.
//
// Every test is made on the screen, through the current view, so that what
// the user sees inside the polygon is what gets selected. A curve is inside
// when none of the polygon's edge curves crosses it and its test point (its
// end, or a spline's first control point) lies strictly inside; compounds
// answer from their members. Class ids are looked up by name at each
// selection and compared exactly: subclasses have no test of their own.
#include "tools/polysel.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "base/log.h"
#include "base/alloc.h"
#include "classes/classesc.h"
#include "classes/hatch.h"
#include "fe/api.h"
#include "fe/class.h"
#include "fe/exec.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/isect.h"
#include "model/vect.h"
#include "view/vwview.h"
#include "view/wplane.h"

namespace {

bool noTextBox(GObj*, double*, double*, double*) { return false; }
bool noCorners(GObj*, double*) { return false; }
GObj* noObject(GObj*) { return nullptr; }
bool noPoint(GObj*, double*) { return false; }

}  // namespace

SelPolySeams selPolySeams;

void selPolySeamsReset() {
  selPolySeams = {
      .textBox = noTextBox,
      .bitmapCorners = noCorners,
      .dimText = noObject,
      .labelGdt = noObject,
      .gdtPlacement = noCorners,
      .splineFirstPt = noPoint,
  };
}

namespace {
// Runs at load, after selPolySeams above is initialised, so the hooks can be called before anyone
// replaces them.
[[maybe_unused]] const bool seamsSet = (selPolySeamsReset(), true);
}  // namespace

// Adds up the signed angles under which the edges are seen from p: a full turn inside, zero
// outside. The closing edge may be left out, since it takes off less than half a turn: the centre
// of a square given by four vertices sums to 270 degrees, still over the limit of 180. v holds n
// pairs of x and y.
int32_t pointInPolygon(int32_t n, const double* v, const double p[2]) {
  constexpr double kPi = std::numbers::pi;
  for (int32_t i = 0; i + 1 < n; ++i) {
    const double dx = v[2 * i] - p[0], dy = v[2 * i + 1] - p[1];
    // The distance is squared, so this means within 0.001 of a vertex, where atan2 would give no
    // useful direction.
    if (dx * dx + dy * dy < 1e-6) return kPolyOnVertex;
  }
  auto angle = [&](int32_t i) {
    const double a = std::atan2(v[2 * i + 1] - p[1], v[2 * i] - p[0]);
    return a < 0 ? a + 2 * kPi : a;
  };
  double sum = 0;
  double prev = n > 0 ? angle(0) : 0;
  for (int32_t i = 0; i + 1 < n; ++i) {
    const double next = angle(i + 1);
    double d = prev - next;
    // Takes the short way round: from 350 to 10 degrees the difference of 340 becomes -20.
    if (d > kPi) d -= 2 * kPi;
    else if (d < -kPi) d += 2 * kPi;
    // Seen under a half turn, to 0.01 degree, the edge passes through the point.
    if (kPi - std::fabs(d) < kPi / 18000) return kPolyOnEdge;
    sum += d;
    prev = next;
  }
  return std::fabs(sum) > kPi ? kPolyInside : kPolyOutside;
}

// Corners run round the outline from the text's own origin, along the width and then down the
// height, as outlineTest joins neighbours into edges.
void textBoxCorners(double width, double height, const double matrix[16], double corners[12]) {
  const double own[4][3] = {{0, 0, 0}, {width, 0, 0}, {width, -height, 0}, {0, -height, 0}};
  for (int i = 0; i < 4; ++i) vectXform3(own[i], matrix, corners + 3 * i);
}

namespace {

// The classes with a polygon test.
struct PolyClassIds {
  uint16_t line, arcctr, ellipse, spline, textEd, adimen, arclendimen, ldimen, raddimen, diadimen, rdimen, clump,
      hatch, wall, balloon, fill, gdt, label, instanc2, bitmap, arc3pt, arctan;
};

// The values are matched to the fields by position and share one type, so a swapped pair would
// compile; keep both lists in the same order.
PolyClassIds polyClassIdsLoad() {
  return {objFindClass("line"),    objFindClass("arcctr"),   objFindClass("ellipse"), objFindClass("spline"),
          objFindClass("textEd"),  objFindClass("adimen"),   objFindClass("arclendimen"),
          objFindClass("ldimen"),  objFindClass("raddimen"), objFindClass("diadimen"), objFindClass("rdimen"),
          objFindClass("clump"),   objFindClass("hatch"),    objFindClass("wall"),    objFindClass("balloon"),
          objFindClass("fill"),    objFindClass("gdt"),      objFindClass("label"),   objFindClass("instanc2"),
          objFindClass("bitmap"),  objFindClass("arc3pt"),   objFindClass("arctan")};
}

// A missing class is id 0, the root, which no object has.
bool is(const GObj* obj, uint16_t id) { return id != 0 && obj->head.cls == id; }

// The two tests differ only in how members and box edges add up and in
// their log texts: "atObjectSelectPolygon" wants every part inside,
// "aSelectByPolygon" the tri-state answer.
struct PolyRun {
  int32_t n;
  // The n vertices as x, y pairs on the screen; edges holds the same outline as curves. Both are
  // borrowed and must outlive the run.
  const double* v;
  const Group* edges;
  PolyClassIds ids;
  bool tri;
};

// True as soon as one edge has an intersection on screen. The two result arrays belong to this
// call and are freed for each edge, hit or not.
bool curveCrossesPolygon(const Group* edges, GObj* obj) {
  return grpForEach(edges, [obj](GObj* edge) {
           int32_t count = 0;
           uint32_t capacity = 0;
           IsectParamPt* pa = nullptr;
           IsectParamPt* pb = nullptr;
           curveApparentIntersect(edge, 0, obj, 0, &count, &capacity, &pa, &pb, 0);
           uFree(&pa);
           uFree(&pb);
           return count > 0 ? 1 : 0;
         }) != 0;
}

// A world point on the screen; code 'c' takes it in work-plane coordinates.
void atPtToIPt(const double* p, char code, double screen[2]) {
  double world[3], s[3];
  if (code == 'c') vwWPXVect(0, p, nullptr, world);
  else vectCopy3(p, world);
  vwWorldToScreen(world, s);
  screen[0] = s[0];
  screen[1] = s[1];
}

// 0, or the attribute read's code.
int testPoint(GObj* obj, char code, double screen[2]) {
  // Codes 'c' and 'e' both read the endpt attribute; they differ only in atPtToIPt, which takes
  // 'c' through the work plane. A non-zero return leaves screen unset.
  double p[3];
  if (code == 's') {
    if (!selPolySeams.splineFirstPt(obj, p)) return -1;
  } else if (code == 'c' || code == 'e') {
    FeObj key, value;
    feMakeNameX(&key, "endpt");
    const int rc = objAttrGet(obj, &key, &value);
    if (rc) return rc;
    const int read = feValVect3(&value, p);
    feFree(&value);
    if (read) return read;
  } else {
    print("system error : atObjectSelectPolygon[atPtToIPt] : id=%c\n", code);
    return -1;
  }
  atPtToIPt(p, code, screen);
  return 0;
}

// Once no edge crosses the curve, it lies wholly on one side and a single point decides. A point
// on a vertex or edge counts as outside.
int32_t curveTest(const PolyRun& run, GObj* obj, char code, const char* who) {
  if (curveCrossesPolygon(run.edges, obj)) return kPolyCrossing;
  double s[2];
  if (int rc = testPoint(obj, code, s)) {
    print("%s > no endpt point(rc=%d)\n", who, rc);
    return kPolyUntestable;
  }
  return pointInPolygon(run.n, run.v, s) == kPolyInside ? kPolyIn : kPolyOut;
}

// Adds up the parts of a compound or the edges of a box.
struct Tally {
  bool tri;
  int32_t result = 0;  // set once decided
  bool anyIn = false;
  bool done() const { return result != 0; }
  // In a strict run the first part that is not inside decides. In a tri-state run a crossing or
  // untestable part decides, and otherwise one inside part is enough: out, in, out gives in, where
  // the strict run gives out.
  void add(int32_t r) {
    if (done()) return;
    if (!tri) {
      if (r != kPolyIn) result = kPolyOut;
      return;
    }
    if (r == kPolyCrossing || r == kPolyUntestable) result = r == kPolyCrossing ? kPolyCrossing : -1;
    anyIn = anyIn || r == kPolyIn;
  }
  // With no parts at all the strict answer is inside and the tri-state one outside. The -1 that
  // add stores for an untestable part is turned back here.
  int32_t answer() const {
    if (result == -1) return kPolyUntestable;
    if (result) return result;
    if (!tri) return kPolyIn;
    return anyIn ? kPolyIn : kPolyOut;
  }
};

int32_t objectTest(const PolyRun& run, GObj* obj);

// Each edge of a closed outline of world corners, made into a line for its
// test and freed after it.
int32_t outlineTest(const PolyRun& run, const double* corners, int32_t count) {
  Tally t{run.tri};
  for (int32_t i = 0; i < count && !t.done(); ++i) {
    GObj* edge = lineMake(corners + 3 * i, corners + 3 * ((i + 1) % count));
    if (!edge) {
      t.add(kPolyUntestable);
      continue;
    }
    t.add(curveTest(run, edge, 'c', run.tri ? "selpolyCurveTest" : "curvePolygonTest"));
    objFree(edge);
  }
  return t.answer();
}

int32_t textTest(const PolyRun& run, GObj* text) {
  double w = 0, h = 0, m[16], corners[12];
  // A dimension without a text object arrives here as null and is answered like a text without a
  // box.
  if (!text || !selPolySeams.textBox(text, &w, &h, m)) return run.tri ? kPolyUntestable : kPolyOut;
  textBoxCorners(w, h, m, corners);
  return outlineTest(run, corners, 4);
}

struct MemberWalk {
  const PolyRun* run;
  Tally tally;
};
// Enumeration callback: 1 ends the walk once the tally is decided, so later members are not
// tested.
int memberTest(void* item, void* data) {
  auto* w = static_cast<MemberWalk*>(data);
  w->tally.add(objectTest(*w->run, static_cast<GObj*>(item)));
  return w->tally.done() ? 1 : 0;
}

int32_t groupTest(const PolyRun& run, const Group* g) {
  MemberWalk w{&run, Tally{run.tri}};
  grpForEach(g, [&w](GObj* m) { return memberTest(m, &w); });
  return w.tally.answer();
}

int32_t membersTest(const PolyRun& run, GObj* obj) {
  MemberWalk w{&run, Tally{run.tri}};
  objEnumMembers(obj, memberTest, &w, 0);
  return w.tally.answer();
}

// An instance is tested through its symbol's members placed as it places
// them, never through its header's link word.
void instanceMatrix(GObj* inst, double m[16]) {
  // The placement starts as identity, so a hook that writes nothing leaves the members unturned.
  // The shift puts the negated origin in elements 3, 7 and 11, the fourth column.
  double origin[3] = {0, 0, 0}, placement[16], shift[16];
  xformIdentN(4, placement);
  objSeams.instPlacement(inst, origin, placement);
  xformIdentN(4, shift);
  for (int i = 0; i < 3; ++i) shift[4 * i + 3] = -origin[i];
  xformMult(4, shift, placement, m);
}

struct PlacedWalk {
  double m[16];
  int (*fn)(void* item, void* data);
  void* data;
};
int placedMember(void* item, void* data) {
  auto* w = static_cast<PlacedWalk*>(data);
  GObj* copy = nullptr;
  if (objCopyXform(static_cast<GObj*>(item), w->m, &copy) != 0 || !copy) return 0;
  // The reference keeps the copy alive through fn and is dropped afterwards, so fn must not keep
  // the bare pointer. fenceVisit also relies on it, as it reports a count of 0 as an error.
  objRef(copy);
  const int rc = w->fn(copy, w->data);
  objDeRef(&copy);
  return rc;
}
int instEnumPlaced(GObj* inst, int (*fn)(void* item, void* data), void* data) {
  PlacedWalk w{{}, fn, data};
  instanceMatrix(inst, w.m);
  return objSeams.instEnumMembers(inst, placedMember, &w);
}

// A frame's members are local: each is tested where its placement puts it,
// a text by its placed box.
struct FrameWalk {
  MemberWalk w;
  double m[16];
};
int frameMember(void* item, void* data) {
  auto* f = static_cast<FrameWalk*>(data);
  auto* obj = static_cast<GObj*>(item);
  double width = 0, height = 0, own[16];
  // A text is recognised by having a box. The box is moved by the frame's matrix instead of
  // copying the text, then tested edge by edge.
  if (selPolySeams.textBox(obj, &width, &height, own)) {
    double placed[16], corners[12];
    xformMult(4, own, f->m, placed);
    textBoxCorners(width, height, placed, corners);
    f->w.tally.add(outlineTest(*f->w.run, corners, 4));
    return f->w.tally.done() ? 1 : 0;
  }
  GObj* copy = nullptr;
  if (objCopyXform(obj, f->m, &copy) != 0 || !copy) return 0;
  objRef(copy);
  const int rc = memberTest(copy, &f->w);
  objDeRef(&copy);
  return rc;
}

int32_t frameTest(const PolyRun& run, GObj* frame) {
  FrameWalk f{MemberWalk{&run, Tally{run.tri}}, {}};
  // Without a placement the members are tested where they stand.
  if (!selPolySeams.gdtPlacement(frame, f.m)) return membersTest(run, frame);
  objEnumMembers(frame, frameMember, &f, 0);
  return f.w.tally.answer();
}

int32_t instanceTest(const PolyRun& run, GObj* inst) {
  MemberWalk w{&run, Tally{run.tri}};
  instEnumPlaced(inst, memberTest, &w);
  return w.tally.answer();
}

// Picks the test by exact class and may call itself: members of a clump, an instance or a label's
// frame come back here. A class that is not listed gives untestable in a tri-state run and outside
// in a strict one.
int32_t objectTest(const PolyRun& run, GObj* obj) {
  const PolyClassIds& k = run.ids;
  const int32_t none = run.tri ? kPolyUntestable : kPolyOut;
  const char* curveWho = run.tri ? "selpolyCurveTest" : "curvePolygonTest";
  if (is(obj, k.line) || is(obj, k.arcctr) || is(obj, k.arc3pt) || is(obj, k.arctan))
    return curveTest(run, obj, 'c', curveWho);
  if (is(obj, k.ellipse)) return curveTest(run, obj, 'e', run.tri ? "selpolyEllipseTest" : curveWho);
  if (is(obj, k.spline)) return curveTest(run, obj, 's', curveWho);
  if (is(obj, k.textEd)) return textTest(run, obj);
  // A dimension is judged by its text alone; nothing else of it is tested.
  if (is(obj, k.adimen) || is(obj, k.arclendimen) || is(obj, k.ldimen) || is(obj, k.raddimen) ||
      is(obj, k.diadimen) || is(obj, k.rdimen))
    return textTest(run, selPolySeams.dimText(obj));
  if (is(obj, k.hatch) || is(obj, k.fill)) return groupTest(run, getGroup(obj));
  if (is(obj, k.clump) || is(obj, k.wall) || is(obj, k.balloon)) return membersTest(run, obj);
  if (is(obj, k.gdt)) return frameTest(run, obj);
  if (is(obj, k.label)) {
    GObj* frame = selPolySeams.labelGdt(obj);
    if (!frame) {
      print(run.tri ? "selpolyLabelTest > label without gdt !!\n" : "atObjectSelectPorlgon > label without gdt !!\n");
      return none;
    }
    return objectTest(run, frame);
  }
  if (is(obj, k.instanc2)) return instanceTest(run, obj);
  if (is(obj, k.bitmap)) {
    double corners[12];
    if (!selPolySeams.bitmapCorners(obj, corners)) return none;
    return outlineTest(run, corners, 4);
  }
  return none;
}

bool isGroup(const void* rec) { return rec && objInClass(rec, "group") > 0; }

// Candidates may be a group or one object, told apart by class; null means none. A lone object's
// return value is dropped.
template <class F>
void forEachCandidate(void* candidates, F&& fn) {
  if (!candidates) return;
  if (isGroup(candidates)) grpForEach(static_cast<const Group*>(candidates), fn);
  else fn(static_cast<GObj*>(candidates));
}

// Selects obj, noting it when its selection changed.
struct Selecting {
  explicit Selecting(int32_t m) : mode(m) {}
  int32_t mode;
  int32_t changed = 0;
  GObj* first = nullptr;
  std::vector<GObj*> seen;
  void select(GObj* obj) {
    // The flag is compared before and after, so an object already in the wanted state is not
    // counted.
    const uint16_t before = obj->flags & kGobjSelected;
    objSelect(obj, mode);
    if ((obj->flags & kGobjSelected) == before) return;
    if (!first) first = obj;
    ++changed;
    // An object given twice may change twice: changed then counts 2, while the group lists it
    // once.
    if (std::find(seen.begin(), seen.end(), obj) == seen.end()) seen.push_back(obj);
  }
  Group* group() const {
    grpBegin();
    for (GObj* o : seen) grpAdd(o);
    return grpEnd();
  }
};

}  // namespace

int32_t polyObjectTest(GObj* obj, int32_t n, const double* v, const Group* edges) {
  const PolyRun run{n, v, edges, polyClassIdsLoad(), true};
  return objectTest(run, obj);
}

// Selects what lies wholly inside, in two passes: first the tests, then the selection, so
// selecting cannot disturb the candidates while they are walked.
int32_t polySelectInside(int32_t n, const double* v, void* candidates, void* edges, int32_t mode, Group** changed) {
  const PolyRun run{n, v, static_cast<const Group*>(edges), polyClassIdsLoad(), false};
  if (!isGroup(edges)) {
    print("atObjectSelectPolygon > error2 : grp_cut bad\n");
    return 0;
  }
  // The bounding box of the vertices; objBoxTest uses it to rule objects out before the
  // edge-by-edge test.
  RECT box{0, 0, 0, 0};
  if (n > 0) {
    double lo[2] = {v[0], v[1]}, hi[2] = {v[0], v[1]};
    for (int32_t i = 1; i < n; ++i)
      for (int k = 0; k < 2; ++k) {
        lo[k] = std::min(lo[k], v[2 * i + k]);
        hi[k] = std::max(hi[k], v[2 * i + k]);
      }
    box = {static_cast<int32_t>(lo[0]), static_cast<int32_t>(lo[1]), static_cast<int32_t>(hi[0]),
           static_cast<int32_t>(hi[1])};
  }
  std::vector<GObj*> passing;
  forEachCandidate(candidates, [&](GObj* obj) {
    if (objBoxTest(obj, &box) && objectTest(run, obj) == kPolyIn) passing.push_back(obj);
    return 0;
  });
  Selecting sel(mode);
  for (GObj* obj : passing) sel.select(obj);
  // Decided by how many passed, not by how many changed. None passing also clears the feedback.
  if (passing.size() == 1) objSend(passing[0], objmFeedbackSetup);
  else feExecute("10 aClearFeedback");
  if (changed) *changed = sel.group();
  return sel.changed;
}

namespace {

// Untestable matches no flag, so such an object is left out whatever the caller asks for.
bool matches(int32_t r, int32_t flags) {
  return (r == kPolyIn && (flags & kPolyFlagInside)) || (r == kPolyOut && (flags & kPolyFlagOutside)) ||
         (r == kPolyCrossing && (flags & kPolyFlagCrossing));
}

}  // namespace

int32_t polySelectByPolygon(int32_t n, const double* v, void* candidates, void* edges, int32_t mode, int32_t flags,
                            Group** changed) {
  Selecting sel(mode);
  if (!isGroup(edges)) {
    print("selpolySelectByPolygon > error2 : pPolyGrp bad\n");
  } else if (CountGroup(static_cast<const Group*>(edges)) == n) {
    const PolyRun run{n, v, static_cast<const Group*>(edges), polyClassIdsLoad(), true};
    forEachCandidate(candidates, [&](GObj* obj) {
      if (matches(objectTest(run, obj), flags)) sel.select(obj);
      return 0;
    });
  }
  if (changed) *changed = sel.group();
  return sel.changed;
}

namespace {

// One vertex per edge curve, in group order.
std::vector<double> polyFromCurves(const Group* edges, const PolyClassIds& ids) {
  // Neighbours in the group must be neighbours on the outline, because the vertices are joined in
  // this order. A curve without a test point adds no vertex, and a curved edge is seen by
  // pointInPolygon as a straight one.
  std::vector<double> v;
  grpForEach(edges, [&](GObj* c) {
    const char code = is(c, ids.spline) ? 's' : is(c, ids.ellipse) ? 'e' : 'c';
    double s[2];
    if (testPoint(c, code, s) == 0) v.insert(v.end(), {s[0], s[1]});
    return 0;
  });
  return v;
}

}  // namespace

// Builds its polygon from the edge curves and collects the matches in a group, leaving the
// selection alone.
int32_t polySelectGroup(void* candidates, void* edges, int32_t flags, Group** out) {
  if (!isGroup(edges)) return 0;
  const auto* g = static_cast<const Group*>(edges);
  const PolyClassIds ids = polyClassIdsLoad();
  const std::vector<double> v = polyFromCurves(g, ids);
  if (v.empty()) return 0;
  const PolyRun run{static_cast<int32_t>(v.size() / 2), v.data(), g, ids, true};
  std::vector<GObj*> added;
  forEachCandidate(candidates, [&](GObj* obj) {
    if (std::find(added.begin(), added.end(), obj) == added.end() && matches(objectTest(run, obj), flags))
      added.push_back(obj);
    return 0;
  });
  grpBegin();
  for (GObj* o : added) grpAdd(o);
  *out = grpEnd();
  return static_cast<int32_t>(added.size());
}

// --- Fence -------------------------------------------------------------------------

namespace {

// Counts bisectSplit calls over all searches until fenceBisectionsReset.
int32_t bisections = 0;

// A parameter range of an object, or of the fence line itself (obj null),
// with its screen box (minimum x, y, z then maximum).
struct Bisect {
  GObj* obj;
  double t0, t1;
  // The ends of the fence line; an object piece leaves them at zero.
  double a[3], b[3];
  double box[6];
  // While false, box must not be relied on and the piece overlaps nothing.
  bool valid;
};

void bisectBox(Bisect& r) {
  r.valid = true;
  if (!r.obj) {
    for (int k = 0; k < 3; ++k) {
      // A range past 0 or 1 simply extends the line: from x 100 to 200, t 0.5 to 1.001 gives 150
      // to 200.1.
      const double p = r.a[k] + r.t0 * (r.b[k] - r.a[k]), q = r.a[k] + r.t1 * (r.b[k] - r.a[k]);
      r.box[k] = std::min(p, q);
      r.box[3 + k] = std::max(p, q);
    }
    return;
  }
  double env[6];
  if (objRangeEnvelope(r.obj, r.t0, r.t1, env) != 0) {
    r.valid = false;
    return;
  }
  // All eight corners are taken to the screen, since a turned view can make any of them the
  // extreme. Bit 0 picks x, bit 1 y and bit 2 z: corner 5 is maximum x, minimum y, maximum z.
  // Corner 0 starts the box.
  for (int corner = 0; corner < 8; ++corner) {
    const double p[3] = {env[corner & 1 ? 3 : 0], env[corner & 2 ? 4 : 1], env[corner & 4 ? 5 : 2]};
    double s[3];
    vwWorldToScreen(p, s);
    for (int k = 0; k < 3; ++k) {
      r.box[k] = corner ? std::min(r.box[k], s[k]) : s[k];
      r.box[3 + k] = corner ? std::max(r.box[3 + k], s[k]) : s[k];
    }
  }
}

Bisect bisectInit(GObj* obj, double t0, double t1, const double* a, const double* b) {
  Bisect r{obj, t0, t1, {0, 0, 0}, {0, 0, 0}, {}, false};
  if (a) vectCopy3(a, r.a);
  if (b) vectCopy3(b, r.b);
  bisectBox(r);
  return r;
}

// Both halves keep the midpoint, so no gap opens between them. r is read again after first is
// written, so neither output may be r itself.
void bisectSplit(const Bisect& r, Bisect* first, Bisect* second) {
  ++bisections;
  const double mid = (r.t0 + r.t1) / 2;
  *first = r;
  first->t1 = mid;
  bisectBox(*first);
  *second = r;
  second->t0 = mid;
  bisectBox(*second);
}

double boxSize(const Bisect& r) { return std::fabs(r.box[3] - r.box[0]) + std::fabs(r.box[4] - r.box[1]); }

// Disjoint boxes end a branch. Two boxes of at most 1 pixel that still overlap count as a
// crossing; otherwise whichever is larger than that is halved. A 100 pixel fence piece takes 7
// halvings to get below 1: 100 / 128 is 0.78.
bool bisectOverlap(const Bisect& r1, const Bisect& r2) {
  if (!r1.valid || !r2.valid || !bboxOverlap(r1.box, r2.box)) return false;
  const bool big1 = boxSize(r1) > 1, big2 = boxSize(r2) > 1;
  if (!big1 && !big2) return true;
  Bisect a1, a2, b1, b2;
  if (big1 && !big2) {
    bisectSplit(r1, &a1, &a2);
    return bisectOverlap(a1, r2) || bisectOverlap(a2, r2);
  }
  if (!big1) {
    bisectSplit(r2, &b1, &b2);
    return bisectOverlap(r1, b1) || bisectOverlap(r1, b2);
  }
  bisectSplit(r1, &a1, &a2);
  bisectSplit(r2, &b1, &b2);
  return bisectOverlap(a1, b1) || bisectOverlap(a1, b2) || bisectOverlap(a2, b1) || bisectOverlap(a2, b2);
}

// A thousandth beyond each end, so that a curve just touching the fence's end is still found.
constexpr double kFenceLo = -0.001, kFenceHi = 1.001;

bool fenceCrossTest(GObj* obj, const double a[3], const double b[3]) {
  const Bisect fence = bisectInit(nullptr, kFenceLo, kFenceHi, a, b);
  const Bisect curve = bisectInit(obj, kFenceLo, kFenceHi, nullptr, nullptr);
  return bisectOverlap(curve, fence);
}

// One record serves all candidates of a fenceSelect call: the class ids are looked up once, and
// found is cleared for each candidate.
struct Fence {
  double a[3], b[3];
  uint16_t textEd, hatch, fill, instanc2;
  bool found;
};

void fenceVisit(Fence& f, GObj* obj);

int fenceMember(void* item, void* data) {
  auto* f = static_cast<Fence*>(data);
  fenceVisit(*f, static_cast<GObj*>(item));
  return f->found ? 1 : 0;
}

// Looks for one crossing and stops. Texts come first, then curves, and only then containers, whose
// members return here through fenceMember. Anything else is not found.
void fenceVisit(Fence& f, GObj* obj) {
  if (f.found || !obj) return;
  if (is(obj, f.textEd)) {
    double w = 0, h = 0, m[16], corners[12];
    if (!selPolySeams.textBox(obj, &w, &h, m)) return;
    textBoxCorners(w, h, m, corners);
    // Only the box's edges count, so a fence lying wholly within the box does not find the text.
    for (int i = 0; i < 4 && !f.found; ++i) {
      GObj* edge = lineMake(corners + 3 * i, corners + 3 * ((i + 1) % 4));
      if (!edge) continue;
      f.found = fenceCrossTest(edge, f.a, f.b);
      objFree(edge);
    }
    return;
  }
  if (objInClass(obj, "curve") > 0) {
    // The test holds a reference of its own; an object nobody holds would
    // be freed when it is dropped.
    if (obj->head.ref == 0) {
      print("internal error: unreferenced object in trim\n");
      f.found = fenceCrossTest(obj, f.a, f.b);
      return;
    }
    objRef(obj);
    f.found = fenceCrossTest(obj, f.a, f.b);
    objDeRef(&obj);
    return;
  }
  // Instance members are placed as the instance places them.
  if (is(obj, f.instanc2)) {
    instEnumPlaced(obj, fenceMember, &f);
    return;
  }
  if (is(obj, f.hatch) || is(obj, f.fill)) {
    grpForEach(getGroup(obj), [&f](GObj* m) { return fenceMember(m, &f); });
    return;
  }
  if (objIsCompound(obj)) objEnumMembers(obj, fenceMember, &f, 0);
}

}  // namespace

Group* fenceSelect(const double a[2], const double b[2], void* candidates) {
  Fence f{{a[0], a[1], 0}, {b[0], b[1], 0}, objFindClass("textEd"), objFindClass("hatch"), objFindClass("fill"),
          objFindClass("instanc2"), false};
  std::vector<GObj*> found;
  forEachCandidate(candidates, [&](GObj* obj) {
    // Left set, it would make fenceVisit return at once and count this candidate as found.
    f.found = false;
    fenceVisit(f, obj);
    if (f.found) found.push_back(obj);
    return 0;
  });
  grpBegin();
  for (GObj* o : found) grpAdd(o);
  return grpEnd();
}

int32_t fenceBisections() { return bisections; }
void fenceBisectionsReset() { bisections = 0; }
