// The IGES writer's entity writers for curves, groups, fills and surfaces.
#include "plugins/IgesExport/igesentity.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <utility>

#include "plugins/EpsExport/epsends.h"
#include "plugins/IgesExport/igesdim.h"
#include "plugins/IgesExport/igeshost.h"
#include "plugins/IgesExport/igesnote.h"
#include "plugins/IgesExport/igesout.h"

namespace {

// Writes drawing objects as IGES entities: igesWriteEntity picks a writer by class, and that
// writer fetches the geometry, builds a comma-separated parameter record and passes it with a
// directory entry to igesEntity for a pointer. Whatever a record refers to is written before it: a
// 124 before its arc or ellipse, curves before their 102, the surface and its 142s before the 144.
// Groups, volumes and trim loops come back through igesWriteEntity for their parts. The writers
// share igesOut: its annotation and paramSpace flags are raised around subordinate entities and
// then put back, and lastDE and deSeq show a caller what was written.
constexpr int32_t kThreeDoubles = '3' * 256 + 'D';
// An attribute type code packs two characters, the first in the high byte: '9' is 57 and 'D' is
// 68, so this is 57 * 256 + 68 = 14660.
constexpr int32_t kNineDoubles = '9' * 256 + 'D';
constexpr double kTwoPi = 2 * std::numbers::pi;
// A normal whose x and y are both smaller than this counts as lying along z, which lets an arc go
// out without a 124.
constexpr double kLevel = 1e-15;

template <class T>
T field(const void* rec, size_t at) {
  return igesField<T>(rec, at);
}

// Appends "%.*f," of each value.
void reals(std::string* r, std::initializer_list<double> values) {
  for (double v : values) *r += igesReal(v) + ",";
}

struct V3 {
  double x = 0, y = 0, z = 0;
};
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
V3 scale(V3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
V3 add(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
double len(V3 a) { return std::sqrt(dot(a, a)); }
V3 v3(const double* p) { return {p[0], p[1], p[2]}; }

// The frame with axes as columns and the origin as translation, as the
// 124's first three rows.
void frameRows(V3 x, V3 y, V3 z, V3 o, double* m) {
  // Each row takes one coordinate of the three axes and then of the origin, so applying the rows
  // to (a, b, c) gives a*x + b*y + c*z + o.
  const double rows[12] = {x.x, y.x, z.x, o.x, x.y, y.y, z.y, o.y, x.z, y.z, z.z, o.z};
  std::memcpy(m, rows, sizeof rows);
}

// Follows the next links until a null, so a null first gives an empty list. The objects are only
// borrowed.
std::vector<GObj*> chain(GObj* first) {
  std::vector<GObj*> out;
  for (GObj* c = first; c; c = field<GObj*>(c, kIgesGobjNextAt)) out.push_back(c);
  return out;
}

// Writes each curve by its class's writer; the pointers of those written.
std::vector<int32_t> writeCurves(const std::vector<GObj*>& curves) {
  std::vector<int32_t> pointers;
  for (GObj* c : curves) {
    // A writer may write nothing, as for an arc of radius 0, and lastDE would then still name an
    // earlier entity. Comparing deSeq catches that. When something was written, lastDE is the
    // curve itself, since its 124 goes out ahead of it.
    const int32_t before = igesOut->deSeq;
    igesWriteEntity(c);
    if (igesOut->deSeq != before) pointers.push_back(igesOut->lastDE);
  }
  return pointers;
}

// The directory entry is made from the first curve, so first must be a real object. Pointers 5, 7
// and 9 give the record "102,3,5,7,9,".
int32_t compositeOut(GObj* first, const std::vector<int32_t>& pointers) {
  std::string r = "102," + igesInt(static_cast<int32_t>(pointers.size())) + ",";
  for (int32_t p : pointers) r += igesInt(p) + ",";
  return igesEntity(igesDEOf(first, 102), r);
}

}  // namespace

// The EPS writer's walk serves here too: it reads a group's later chunks,
// which only the interpreter reaches.
bool igesGroupMembers(const Group* g, std::vector<GObj*>* out) { return epsGroupMembers(g, out); }

void igesWriteEntity(GObj* obj) {
  // Classes that end in the default case write nothing and report nothing, so a caller that needs
  // a pointer must check that deSeq moved, as writeCurves does.
  const int32_t method = igesFindClass(obj);
  switch (method) {
    case 1: igesLineOut(obj); return;
    case 3:
    case 4:
    case 5:
    case 6: igesArcOut(obj); return;
    case 12:
    case 14:
    case 19:
    case 20: igesGroupOut(obj); return;
    case 15: igesSplineOut(obj); return;
    case 16: igesEllipseOut(obj); return;
    case 22: igesFillOut(obj); return;
    // The trimmed flag chooses between a 144 built around the surface and a bare 128. The return
    // codes are dropped here, so a skipped surface does not stop the objects after it.
    case 23:
      if (field<uint8_t>(obj, kIgesSurfFlagsAt) & kIgesSurfTrimmed) igesTrimmedNurbSurfOut(obj);
      else igesNurbSurfOut(obj);
      return;
    case 24: igesVolumeOut(obj); return;
    case 7: igesTextOut(obj); return;
    case 8: igesLinearDimOut(obj); return;
    case 9: igesDiameterDimOut(obj); return;
    case 10: igesRadiusDimOut(obj); return;
    case 11: igesAngularDimOut(obj); return;
    case 17: igesLabelOut(obj); return;
    case 18: igesGdtOut(obj); return;
    case 21: igesBalloonOut(obj); return;
    case kIgesNoClass: print("[igesout] Unknown value from igesFindClass: %d", method); return;
    default: return;  // rect and point
  }
}

void igesLineOut(GObj* line) {
  double p[2][3] = {};
  objGetAttr(line, "pt0", kThreeDoubles, p[0], nullptr);
  objGetAttr(line, "pt1", kThreeDoubles, p[1], nullptr);
  std::string r = "110,";
  reals(&r, {p[0][0], p[0][1], p[0][2], p[1][0], p[1][1], p[1][2]});
  igesEntity(igesDEOf(line, 110), r);
}

int32_t igesXformOut(const double* m, const char* status, int32_t font, int32_t weight, int32_t colour) {
  std::string r = "124,";
  // Only the first 12 values are read, so a row-major 4x4 matrix can be passed too, as the note
  // writer does.
  for (int32_t i = 0; i < 12; ++i) r += igesReal(m[i]) + ",";
  return igesEntity(igesDEWith(124, font, weight, colour, status), r);
}

void igesArcOut(GObj* arc) {
  double c[3], s[3], e[3], n[3];
  arcData(reinterpret_cast<const ArcObj*>(arc), c, s, e, n, nullptr, nullptr);
  double sweep = 0;
  arcInfo(reinterpret_cast<const ArcObj*>(arc), nullptr, nullptr, nullptr, &sweep);
  // The sweep is counted in turns, so 1 or -1 is a full circle. Its end is made exactly equal to
  // its start, because rounding between the two could otherwise turn the circle into a sliver or
  // leave it open.
  if (std::fabs(std::fabs(sweep) - 1) < 1e-12) std::memcpy(e, s, sizeof e);
  V3 centre = v3(c), start = v3(s), end = v3(e), normal = v3(n);
  IgesDE de = igesDEOf(arc, 100);
  // An arc lying flat needs no 124: its centre and ends go out in model coordinates, with z as the
  // plane's height.
  if (std::fabs(normal.x) < kLevel && std::fabs(normal.y) < kLevel) {
    if (start.x == centre.x && start.y == centre.y && start.z == centre.z) return;
    // A 100 runs counterclockwise seen from +z. With the normal pointing down, the arc from (1, 0)
    // to (0, 1) runs clockwise through 270 degrees; swapped, it runs counterclockwise from (0, 1)
    // to (1, 0) over the same points.
    if (normal.z < 0) std::swap(start, end);
    std::string r = "100, ";
    for (double v : {centre.z, centre.x, centre.y, start.x, start.y, end.x, end.y}) r += igesReal(v) + ", ";
    // Drops the last blank and keeps the comma before it.
    r.resize(r.size() - 1);
    igesEntity(de, r);
    return;
  }
  const V3 radial = sub(start, centre);
  const double radius = len(radial);
  // Both lengths are divisors below, so a zero radius or normal ends here, before a 124 has been
  // written for nothing.
  if (radius == 0 || len(normal) == 0) return;
  // The frame's x axis points at the arc's start and z lies along its normal, so the start becomes
  // (radius, 0) and the arc already runs counterclockwise. No swap is needed here.
  const V3 x = scale(radial, 1 / radius), z = scale(normal, 1 / len(normal)), y = cross(z, x);
  double m[12];
  frameRows(x, y, z, centre, m);
  de.xform = igesXformOut(m, "00010000", 0, 0, 0);
  const V3 d = sub(end, centre);
  // The end measured along the frame's axes: a quarter turn of radius 2 gives (0, 2).
  const double ex = dot(d, x), ey = dot(d, y);
  std::string r = "100, ";
  for (double v : {0.0, 0.0, 0.0, radius, 0.0, ex, ey}) r += igesReal(v) + ", ";
  r.resize(r.size() - 1);
  igesEntity(de, r);
}

void igesSplineOut(GObj* spline) {
  int32_t count = 0, capacity = 0, order = 0;
  double *x = nullptr, *y = nullptr, *z = nullptr, *w = nullptr, *knots = nullptr;
  if (SplineData(reinterpret_cast<Spline*>(spline), &count, &capacity, &order, &x, &y, &z, &w, &knots) != 0 ||
      count <= 0 || order <= 0 || !x || !y || !z || !knots)
    return;
  // Equal weights cancel out of the rational form, so the curve counts as polynomial when they all
  // match, whatever their value, and also when there is no weight row.
  bool polynomial = true;
  if (w)
    for (int32_t i = 1; i < count; ++i)
      if (w[i] != w[0]) polynomial = false;
  std::string r = "126,";
  // The 126 wants the highest index and the degree, each one below the count and the order: 4
  // poles of order 4 are written as 3, 3 and followed by 4 + 4 = 8 knots.
  for (int32_t v : {count - 1, order - 1, 0, 0, polynomial ? 1 : 0, 0}) r += igesInt(v) + ",";
  for (int32_t i = 0; i < count + order; ++i) r += igesReal(knots[i]) + ",";
  for (int32_t i = 0; i < count; ++i) r += igesReal(w ? w[i] : 1.0) + ",";
  // The rows hold the weights multiplied in: divided here, in the record
  // only, so the document's spline is never touched.
  for (int32_t i = 0; i < count; ++i) {
    // A stored x of 6 with weight 2 is the pole 3. A weight of 0 divides by 1 instead, so no
    // infinity reaches the record.
    const double d = w && w[i] != 0 ? w[i] : 1.0;
    reals(&r, {x[i] / d, y[i] / d, z[i] / d});
  }
  // The parameter range is fixed at 0 to 1, which relies on knots that span it. The last three
  // values are the normal, along z.
  reals(&r, {0.0, 1.0, 0.0, 0.0, 1.0});
  igesEntity(igesDEOf(spline, 126), r);
}

void igesEllipseOut(GObj* ellipse) {
  double f[9] = {};  // rows of (A1, A2, C)
  objGetAttr(ellipse, "trans9", kNineDoubles, f, nullptr);
  // The angles are in turns: 0.25 becomes the unit circle point (0, 1).
  double t0 = 0, t1 = 0;
  objGetAttr(ellipse, "startangle", 'R', &t0, nullptr);
  objGetAttr(ellipse, "endangle", 'R', &t1, nullptr);
  // The axes are the columns of the array. A point of the curve is centre + u * cos + v * sin, so
  // while u and v are perpendicular their lengths are the semi-axes.
  V3 u{f[0], f[3], f[6]}, v{f[1], f[4], f[7]};
  const V3 centre{f[2], f[5], f[8]};
  // The ends as points of the unit circle, then of the ellipse's own frame.
  double s[2] = {std::cos(t0 * kTwoPi), std::sin(t0 * kTwoPi)};
  double e[2] = {std::cos(t1 * kTwoPi), std::sin(t1 * kTwoPi)};
  double a = len(u), b = len(v);
  // Written as a negated test so that a length that is not a number is turned away too.
  if (!(a > 1e-16 && b > 1e-16)) return;
  const V3 normal = cross(u, v);
  if (std::fabs(dot(u, v)) > 1e-8) {
    // Skewed axes are replaced by the true ones: at this angle u * cos + v * sin is longest, and a
    // quarter turn on it is shortest. For u = (1, 0, 0) and v = (1, 1, 0) it is about 58.3
    // degrees, with semi-axes of about 1.618 and 0.618.
    const double theta = 0.5 * std::atan2(2 * dot(u, v), dot(u, u) - dot(v, v));
    V3 p = add(scale(u, std::cos(theta)), scale(v, std::sin(theta)));
    V3 q = add(scale(u, std::cos(theta + std::numbers::pi / 2)), scale(v, std::sin(theta + std::numbers::pi / 2)));
    double lp = len(p), lq = len(q);
    if (std::fabs(lp - lq) <= 1e-16) {
      // A circle drawn with skewed axes: any perpendicular pair will do.
      q = scale(cross(normal, p), 1 / len(normal));
      lq = lp;
    }
    if (lq > lp) {
      std::swap(p, q);
      std::swap(lp, lq);
    }
    const V3 pu = scale(p, 1 / len(p)), qu0 = scale(q, 1 / len(q));
    // Keep the turning of the curve: the frame's z along the old normal.
    const V3 qu = dot(cross(pu, qu0), normal) < 0 ? scale(qu0, -1) : qu0;
    // The cosines and sines belong to the old pair of axes, so each end is rebuilt as a vector
    // from the centre and measured along the new ones.
    for (double* pt : {s, e}) {
      const V3 d = add(scale(u, pt[0]), scale(v, pt[1]));
      pt[0] = dot(d, pu);
      pt[1] = dot(d, qu);
    }
    u = scale(pu, lp);
    v = scale(qu, lq);
    a = lp;
    b = lq;
  } else {
    // Gives the ends as lengths in the ellipse's frame, as the other branch does: with semi-axes 3
    // and 2, (0, 1) becomes (0, 2).
    for (double* pt : {s, e}) pt[0] *= a, pt[1] *= b;
  }
  // Both branches leave u and v with lengths a and b, so these are unit axes.
  const V3 x = scale(u, 1 / a), y = scale(v, 1 / b);
  double m[12];
  frameRows(x, y, cross(x, y), centre, m);
  IgesDE de = igesDEOf(ellipse, 104);
  de.xform = igesXformOut(m, "00000000", de.font, 1, de.colour);
  de.form = 1;
  std::string r = "104,";
  // The coefficients of x²/a² + y²/b² - 1 = 0, then the z offset and the two ends. Semi-axes 2 and
  // 1 give 0.25, 0, 1, 0, 0, -1.
  reals(&r, {1 / (a * a), 0, 1 / (b * b), 0, 0, -1, 0, s[0], s[1], e[0], e[1]});
  igesEntity(de, r);
}

void igesGroupOut(GObj* group) {
  GObj* flat = nullptr;
  if (objFlatten(group, &flat) != 0 || !flat) return;
  std::vector<GObj*> members;
  igesGroupMembers(reinterpret_cast<const Group*>(flat), &members);
  for (GObj* m : members) {
    // A member still marked as changed goes through objChanged first, so this has to stay ahead of
    // the call that reads its geometry.
    if (field<uint16_t>(m, kIgesGobjFlagsAt) & kIgesGobjChanged) objChanged(m, 0);
    igesWriteEntity(m);
  }
  // The flattened object is this method's to free, and only after the loop, since the members are
  // reached through it.
  objFree(flat);
}

namespace {

// The callback igesFillOut gives to fillXlateOut. One four-cornered area becomes four 110 edges, a
// 102 joining them and a 230 that names the 102 as its boundary.
int32_t fillBoundaryOut(const double* bl, const double* br, const double* tr, const double* tl, int32_t colour,
                        const char*) {
  // The first corner is repeated so that edge i runs from corner i to i + 1 and the last edge
  // closes the outline.
  const double* corners[5] = {bl, br, tr, tl, bl};
  const bool was = igesOut->annotation;
  igesOut->annotation = true;
  std::string composite = "102, 4,";
  for (int32_t i = 0; i < 4; ++i) {
    std::string r = "110,";
    reals(&r, {corners[i][0], corners[i][1], corners[i][2], corners[i + 1][0], corners[i + 1][1], corners[i + 1][2]});
    IgesDE de;
    de.type = 110;
    de.font = igesFontNumber("CO");
    de.colour = igesColorNumber(colour);
    composite += igesInt(igesEntity(de, r)) + ",";
  }
  IgesDE de;
  de.type = 102;
  de.colour = igesColorNumber(colour);
  const int32_t boundary = igesEntity(de, composite);
  // The flag covers the edges and the 102 only; the 230 is written with the caller's setting.
  igesOut->annotation = was;
  IgesDE area;
  area.type = 230;
  area.colour = igesColorNumber(colour);
  area.status = "00000000";
  igesEntity(area, "230, " + igesInt(boundary) + ", 19, 0., 0., 0., 0., 0., 0;");
  return 0;
}

}  // namespace

void igesFillOut(GObj* fill) {
  fillXlateOut(fill, fillBoundaryOut);
}

int32_t igesNurbSurfOut(GObj* surface) {
  int32_t nu = 0, nv = 0, ou = 0, ov = 0;
  getNurbSurfInfo(surface, &nu, &nv, &ou, &ov);
  // These are orders, one above the degree, so cubic is the highest that is written.
  if (ou > 4 || ov > 4) {
    print("[igesNurbSurfOut] degree is over   !!! skip\n");
    return 3;
  }
  if (nu <= 0 || nv <= 0 || ou <= 0 || ov <= 0) return 3;
  const size_t n = static_cast<size_t>(nu) * static_cast<size_t>(nv);
  // getNurbSurfData is given no sizes, so the arrays must match the counts: 4 by 4 poles of order
  // 4 need 16 values each and 8 knots each way.
  std::vector<double> x(n), y(n), z(n), w(n), uk(static_cast<size_t>(nu + ou)), vk(static_cast<size_t>(nv + ov));
  getNurbSurfData(surface, x.data(), y.data(), z.data(), w.data(), uk.data(), vk.data());
  bool polynomial = true;
  for (size_t i = 0; i < n; ++i) {
    // Checked before anything is written, so a skipped surface leaves no entity behind and the
    // division by the weights further down needs no test.
    if (w[i] == 0) {
      print("[igesNurbSurfOut] weight = 0       !!! skip\n");
      return 2;
    }
    if (w[i] != w[0]) polynomial = false;
  }
  std::string r = "128,";
  for (int32_t v : {nu - 1, nv - 1, ou - 1, ov - 1, 0, 0, polynomial ? 1 : 0, 0, 0}) r += igesInt(v) + ",";
  for (double k : uk) r += igesReal(k) + ",";
  for (double k : vk) r += igesReal(k) + ",";
  for (double k : w) r += igesReal(k) + ",";
  for (size_t i = 0; i < n; ++i) reals(&r, {x[i] / w[i], y[i] / w[i], z[i] / w[i]});
  reals(&r, {0.0, 1.0, 0.0, 1.0});
  igesEntity(igesDEOf(surface, 128), r);
  return 0;
}

int32_t igesCurveOnSurfOut(int32_t surface, const std::vector<GObj*>& param, const std::vector<GObj*>& model) {
  if (param.size() > kIgesMaxLoopCurves || model.size() > kIgesMaxLoopCurves) {
    print("[igesCurveOnSurfOut] uv elements is too many !!! skip\n");
    return 2;
  }
  // compositeOut takes its attributes from the first curve of each list, so neither may be empty.
  if (param.empty() || model.empty()) return 2;
  const int32_t modelComposite = compositeOut(model.front(), writeCurves(model));
  const bool was = igesOut->paramSpace;
  // Raised only while the loop's curves in the surface's u and v are written, and put back before
  // the 102 that joins them.
  igesOut->paramSpace = true;
  const std::vector<int32_t> uv = writeCurves(param);
  igesOut->paramSpace = was;
  const int32_t paramComposite = compositeOut(param.front(), uv);
  std::string r = "142,";
  // The u, v curve comes before the model space one, and the closing 1 marks it as the preferred
  // one.
  for (int32_t v : {0, surface, paramComposite, modelComposite, 1}) r += igesInt(v) + ",";
  igesEntity(igesDEOf(param.front(), 142), r);
  return 0;
}

int32_t igesTrimmedNurbSurfOut(GObj* surface) {
  const char* regions = field<const char*>(surface, kIgesSurfRegionsAt);
  const int32_t count = field<int32_t>(surface, kIgesSurfRegionCountAt);
  auto region = [&](int32_t i) { return regions + static_cast<size_t>(i) * kIgesRegionBytes; };
  int32_t kept = -1, keptCount = 0;
  // A null region table skips the loop, so the count stays 0 and the surface is turned away below.
  for (int32_t i = 0; regions && i < count; ++i)
    if (!(field<uint16_t>(region(i), kIgesRegionFlagsAt) & kIgesRegionRemoved)) {
      kept = i;
      ++keptCount;
    }
  if (keptCount != 1) {
    print("[igesTrimmedNurbSurfOut] solid regions number is %d (isn't 1) !!! skip\n", keptCount);
    return 4;
  }
  const bool was = igesOut->annotation;
  igesOut->annotation = true;
  // Puts the annotation flag back on each early return, if the writer state still exists by then.
  struct Restore {
    bool was;
    ~Restore() {
      if (igesOut) igesOut->annotation = was;
    }
  } restore{was};
  if (int32_t rc = igesNurbSurfOut(surface)) return rc;
  // Taken at once, because the loops written next move lastDE on.
  const int32_t surfacePointer = igesOut->lastDE;
  int32_t outer = 0;
  std::vector<int32_t> inner;
  // Region 0 has no loop of its own to write: when it is the kept one, the surface's natural edge
  // is the outer boundary and outer stays 0.
  for (int32_t i = 1; i < count; ++i) {
    const char* reg = region(i);
    const char* loops = field<const char*>(reg, kIgesRegionLoopsAt);
    if (!loops || field<int32_t>(reg, kIgesRegionLoopCountAt) <= 0) continue;
    const std::vector<GObj*> param = chain(field<GObj*>(loops, kIgesLoopFirstAt));
    std::vector<GObj*> model = chain(field<GObj*>(reg, kIgesRegionTrimCurvesAt));
    // Only the last model curves, as many as the loop has u, v curves, are used: with 5 against 3
    // the first 2 are dropped.
    if (model.size() > param.size()) model.erase(model.begin(), model.end() - static_cast<ptrdiff_t>(param.size()));
    if (igesCurveOnSurfOut(surfacePointer, param, model) != 0) {
      print("[igesTrimmedNurbSurfOut] igesCurveOnSurfOut error return !!! skip\n");
      return 3;
    }
    (i == kept ? outer : inner.emplace_back()) = igesOut->lastDE;
  }
  // The 144 itself is written with the caller's setting, so the flag goes back here and not only
  // when the method ends.
  igesOut->annotation = was;
  std::string r = "144,";
  // Region 0 kept with two holes gives surface, 0, 2, 0 and two pointers. Region 1 kept with
  // region 2 as a hole gives surface, 1, 1, outer and one pointer.
  for (int32_t v : {surfacePointer, kept != 0 ? 1 : 0, static_cast<int32_t>(inner.size()), outer}) r += igesInt(v) + ",";
  for (int32_t p : inner) r += igesInt(p) + ",";
  IgesDE de = igesDEOf(surface, 144);
  de.status = "00000000";
  igesEntity(de, r);
  return 0;
}

// Members of other classes are passed over. Surfaces go through igesWriteEntity, so a trimmed one
// still becomes a 144.
void igesVolumeOut(GObj* volume) {
  // The class's member walk hands out only its curves.
  for (GObj* m : chain(field<GObj*>(volume, kIgesVolumeFirstAt)))
    if (igesFindClass(m) == 23) igesWriteEntity(m);
}
