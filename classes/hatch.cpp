/*
 * Turns a boundary group and a hatch style into parallel line segments, then draws them or
 * converts them to line objects. A change message, the end of an edit and a read all pass through
 * hatchChange, which drops the cached lines and has generate build them again. generate takes the
 * style's families in turn: generateFamily reduces the boundary to edges in the family's frame,
 * and hatchScanEdges hands the spans between them back through a callback. draw only reads that
 * cache, while flatten fills it first when the family count is 0. The picturePreview flag is
 * shared by the whole path and skips the plane mapping and the busy and spin calls, so it must be
 * set before lines are generated.
 */
#include "classes/hatch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/alloc.h"
#include "base/log.h"
#include "base/message.h"
#include "classes/classesc.h"
#include "classes/clstool.h"
#include "classes/fill.h"
#include "classes/line.h"
#include "fe/obj.h"
#include "fe/op.h"
#include "fe/script.h"
#include "gx/gx.h"
#include "model/achkl.h"
#include "model/ctm.h"
#include "model/damage.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/lnfont.h"
#include "model/stream.h"
#include "model/vect.h"
#include "view/vwdraw.h"
#include "view/vwdrawc.h"
#include "view/vwops.h"
#include "view/wplane.h"

// A hatch owns its boundary (copies, one group reference) and one reference
// to a shared style. Its lines are a cache: one list per family of the
// style, generated in the plane of the axes the hatch keeps, each family in
// its own rotated frame where the lines run along x and a scan line at y
// meets the edges whose lower end lies strictly below y and whose upper end
// does not lie below it. A style that cannot give usable lines (no positive
// period, an empty boundary) generates nothing rather than scanning forever.

namespace {

uint16_t hatchCls = 0;
AChklEntry* hatchAttrTbl = nullptr;
bool picturePreview = false;

enum HatchAttr : int16_t { kSpace = 1, kAngle = 2 };
constexpr AChklDef kHatchAttrs[] = {{kSpace, "space", "R"}, {kAngle, "angle", "R"}, {0, nullptr, nullptr}};

// Line font 0, pen weight 1.
constexpr uint8_t kHatchStyleByte = 1 << 5;
constexpr int32_t kOnePixel = 16;  // pen widths in sixteenths

enum LineKind : uint16_t { kKindFont5 = 5, kKindThick = 6, kKindDashes = 7 };

intptr_t arg(const void* p) { return reinterpret_cast<intptr_t>(p); }
int32_t parent(int32_t msg, void* rec, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) {
  return objMeth(gobjectClass(), msg, rec, a, b, c);
}

// The count is cleared with the array, because flatten takes a count of 0 as the sign to generate
// and draw tests the pointer.
void freeLines(HatchObj* h) {
  delete[] h->lines;
  h->lines = nullptr;
  h->familyCount = 0;
}

// Asks the style for the number stored under a code. The fallback's 64 bits are passed as two
// 32-bit halves, low half first, and the fallback is also the answer for a null style, a failed
// query or a null result.
double styleReal(const Style* s, int32_t code, double fallback) {
  if (!s) return fallback;
  int32_t status = 0;
  uint64_t bits = 0;
  std::memcpy(&bits, &fallback, sizeof bits);
  const double* v = stQueryExtendedP(s, code, static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32), &status);
  return status == 0 && v ? *v : fallback;
}

int32_t familiesOf(const Style* s) { return s && s->kind == kStyleHatch ? s->hatch.count : 0; }

// The record starts zeroed, so a null style yields a set of zeros rather than stray memory.
HatchLineSet familyOf(const Style* s, int32_t i) {
  HatchLineSet set{};
  if (s) stQueryHatchLineSet(s, i, &set);
  return set;
}

// The stored length is capped at kHlsPatternMax, which keeps the loops over the pattern inside the
// set's dash entries.
int32_t dashCount(const HatchLineSet& set) {
  return std::min<int32_t>(hlsShort(set, kHlsPatternlen), kHlsPatternMax);
}

// --- Generation ---------------------------------------------------------------------------

// A 3x3 matrix, row-major, and its products.
struct M3 {
  double m[9];
};
M3 mul(const M3& a, const M3& b) {
  M3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) r.m[3 * i + j] += a.m[3 * i + k] * b.m[3 * k + j];
  return r;
}
// The product is built in a local array first, so p and out may be the same point.
void apply(const M3& a, const double p[3], double out[3]) {
  double r[3];
  for (int i = 0; i < 3; ++i) r[i] = a.m[3 * i] * p[0] + a.m[3 * i + 1] * p[1] + a.m[3 * i + 2] * p[2];
  vectCopy3(r, out);
}
// Rotation about z for column vectors, so a quarter turn takes (1, 0, 0) to (0, 1, 0).
M3 rotation(double turns) {
  double c = 1, s = 0;
  uCosSin(turns, &c, &s);
  return M3{{c, -s, 0, s, c, 0, 0, 0, 1}};
}
M3 identity() { return M3{{1, 0, 0, 0, 1, 0, 0, 0, 1}}; }

// The plane's axes and their cross product as columns; false when they
// span no plane.
bool planeMatrix(const HatchObj* h, M3* toWorld, M3* toPlane) {
  double z[3];
  vectCross(h->xAxis, h->yAxis, z);
  *toWorld = M3{{h->xAxis[0], h->yAxis[0], z[0], h->xAxis[1], h->yAxis[1], z[1], h->xAxis[2], h->yAxis[2], z[2]}};
  double inv[9];
  if (xformInvert(3, toWorld->m, inv, 0) != 0) return false;
  std::copy_n(inv, 9, toPlane->m);
  return true;
}

struct Family {
  double angle;  // turns, all rotations added
  HatchScan scan;
  double tolerance;
  bool dashed;
  double dashTotal;  // in pattern units
};

// Receives the boundary's points as moves and draws, takes them into the family's frame and keeps
// an edge for each draw. The z values are summed as well, because the lines are later laid at the
// points' mean height over the plane.
struct EdgeCollector {
  M3 toFrame;
  std::vector<HatchEdge> edges;
  double prev[3];
  double zSum = 0;
  int64_t points = 0;
  void take(const double* p, bool draw) {
    double q[3];
    apply(toFrame, p, q);
    // A point that is not finite is passed over without touching prev, so the next draw starts
    // from the last good point.
    if (!(std::isfinite(q[0]) && std::isfinite(q[1]) && std::isfinite(q[2]))) return;
    zSum += q[2];
    ++points;
    if (draw) {
      // Edges are stored with the lower end first; the scan's sort by y0 and its tests against y1
      // both count on that.
      if (prev[1] <= q[1]) edges.push_back({prev[0], prev[1], q[0], q[1]});
      else edges.push_back({q[0], q[1], prev[0], prev[1]});
    }
    vectCopy3(q, prev);
  }
};

int collectMove(const double* p, void* data) {
  static_cast<EdgeCollector*>(data)->take(p, false);
  return 0;
}
int collectLine(const double* p, void* data) {
  static_cast<EdgeCollector*>(data)->take(p, true);
  return 0;
}

struct LineSink {
  M3 toWorld;
  double z;
  std::vector<HatchLine>* out;
};

// Takes a span of the scan back to the world at the sink's height and appends it, so a family's
// list is in scan order, lowest y first.
void addLine(double y, double xs, double xe, double phase, void* data) {
  auto* sink = static_cast<LineSink*>(data);
  HatchLine line;
  const double a[3] = {xs, y, sink->z}, b[3] = {xe, y, sink->z};
  apply(sink->toWorld, a, line.start);
  apply(sink->toWorld, b, line.end);
  line.phase = phase;
  sink->out->push_back(line);
}

// Builds one family's lines into out. Returns 1 for a spacing or scan values that cannot work, for
// axes that span no plane, or when the scan fails; lines already appended then stay in out.
int generateFamily(HatchObj* h, const Family& fam, std::vector<HatchLine>* out) {
  const HatchScan& p = fam.scan;
  if (hatchSpacingBad(h)) return 1;
  if (!(p.period > 0) || !(p.size > 0) || (!p.align && !(p.startPeriod > 0))) return 1;
  // A tolerance that is no use (none, or NaN from a damaged style) is the
  // finest one the boundary needs.
  double tolerance = fam.tolerance;
  if (!(tolerance > 0 && tolerance <= p.size / 1024)) tolerance = p.size / 1024;

  M3 toWorld = identity(), toPlane = identity();
  // In a picture preview both matrices stay the identity, so the boundary's world x and y are
  // hatched directly and the hatch's axes are ignored.
  if (!picturePreview && !planeMatrix(h, &toWorld, &toPlane)) return 1;
  // Points go from world to plane and are then turned by minus the family's angle, which makes its
  // lines run along x. The sink below applies the exact inverse order.
  EdgeCollector edges{mul(rotation(-fam.angle), toPlane), {}, {0, 0, 0}};
  bool stopped = false;
  grpForEach(h->boundary, [&](GObj* m) {
    if (!stopped) objLinearizeWorld(m, tolerance, collectMove, collectLine, &edges);
    if (!picturePreview && classToolSeams.spin(1)) stopped = true;
    return 0;
  });

  HatchScan scan = p;
  scan.dashRef = 0;
  if (p.align && fam.dashed && !edges.edges.empty()) {
    double x0 = edges.edges.front().x0;
    // The leftmost end of all edges gives a single reference for the whole family, so the dashes
    // of different lines start from the same x.
    for (const HatchEdge& e : edges.edges) x0 = std::min({x0, e.x0, e.x1});
    const double length = p.scale * fam.dashTotal;
    // A pattern of no length has no repeat to align to.
    if (length > 0) {
      // Moves x0 left to a whole multiple of the pattern length. With length 4, x0 = 7 becomes 7 -
      // 3 = 4 and x0 = -7 becomes -7 - (4 - 3) = -8. A negative exact multiple such as -8 goes one
      // pattern further, to -12, which gives the same dash positions.
      if (x0 < 0) x0 -= length - std::fmod(std::fabs(x0), length);
      else if (x0 > 0) x0 -= std::fmod(x0, length);
    }
    scan.dashRef = x0;
  }
  LineSink sink{mul(toWorld, rotation(fam.angle)), edges.points ? edges.zSum / static_cast<double>(edges.points) : 0,
                out};
  return hatchScanEdges(edges.edges, scan, addLine, &sink);
}

// Allocates a fresh array without releasing an old one, so callers run freeLines first. A failing
// family ends the loop with result 1, but the families before it keep their lines and the count is
// still set.
int generate(HatchObj* h) {
  const Style* s = h->style;
  const double scale = styleReal(s, 1027, 1), rotation = styleReal(s, 1026, 0);
  const double tolerance = styleReal(s, 1028, 1), startPeriod = styleReal(s, 1029, 0);
  const int32_t families = familiesOf(s);
  if (!picturePreview) classToolSeams.busy(true);
  // At least one list is allocated, so after generating h->lines is not null even for a style
  // without families.
  h->lines = new std::vector<HatchLine>[static_cast<size_t>(std::max(families, 1))];
  double zoom = 0;
  vwGetZoomScale(&zoom);
  if (zoom == 0) zoom = 1;
  const double size = hatchBoundarySize(h);
  int result = 0;
  for (int32_t i = 0; i < families; ++i) {
    const HatchLineSet set = familyOf(s, i);
    const int32_t perGroup = hlsShort(set, kHlsLines);
    // A family with no lines ends the style's list: the ones after it are not generated and their
    // lists stay empty.
    if (perGroup == 0) break;
    Family fam{};
    fam.angle = hlsFloat(set, kHlsAngle) + h->rotationOffset + rotation;
    // Zooming in makes the tolerance finer, so curves are cut into shorter chords; a zoom of 0 was
    // replaced by 1 above to keep this division valid.
    fam.tolerance = tolerance / zoom;
    const int32_t dashes = dashCount(set);
    fam.dashed = dashes > 0;
    for (int32_t d = 0; d < dashes; ++d) fam.dashTotal += hlsFloat(set, kHlsPattern + 4 * d);
    // The lengths are scaled here, but startPeriod is used as stored and shift is multiplied by
    // the scale only when the scan works out the phase.
    fam.scan = HatchScan{.period = hlsFloat(set, kHlsSpacing) * scale,
                         .inset = hlsFloat(set, kHlsInset) * scale,
                         .offset = hlsFloat(set, kHlsOffset) * scale,
                         .lineSpace = hlsFloat(set, kHlsInterLineSpace) * scale,
                         .perGroup = perGroup,
                         .align = hlsShort(set, kHlsLockpoint) != 0,
                         .startPeriod = startPeriod,
                         .shift = hlsFloat(set, kHlsPhaseAngle),
                         .scale = scale,
                         .size = size,
                         .dashRef = 0};
    if (generateFamily(h, fam, &h->lines[i]) != 0) {
      result = 1;
      break;
    }
  }
  h->familyCount = static_cast<uint16_t>(families);
  if (!picturePreview) classToolSeams.busy(false);
  return result;
}

// --- Drawing and flattening ----------------------------------------------------------------

// A dash record of the family's dash lengths, summed; null without dashes.
LnfontDash* dashRecord(const HatchLineSet& set) {
  const int32_t n = dashCount(set);
  LnfontDash* d = lnfontAlloc(n);
  if (!d) return nullptr;
  for (int32_t i = 0; i < n; ++i) d->dashes[i] = hlsFloat(set, kHlsPattern + 4 * i);
  return lnfontSum(d);
}

// The engine positioned for the line: the style's scale as its spacing, its
// phase from the family's and the line's.
void positionDash(const HatchLineSet& set, double scale, const HatchLine& line) {
  lnfontSetSpacing(static_cast<float>(scale));
  lnfontSetPhase(static_cast<float>(hlsFloat(set, kHlsLinephase) * scale + line.phase));
}

template <class F>
void forEachLine(const std::vector<HatchLine>& lines, F&& fn) {
  // Newest first, as each line was put at the head of its list.
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) fn(*it);
}

// The parent draws first, and a hatch without cached lines gets nothing more. Line font and pen
// are shared drawing state, so they are set before the families and put back to font 0 and one
// pixel at the end.
int draw(HatchObj* h, intptr_t a, intptr_t b, intptr_t c) {
  parent(objmDraw, h, a, b, c);
  if (!h->lines) return 0;
  const double scale = styleReal(h->style, 1027, 1);
  objSeams.linefontSelect(0);
  gxPenWidth16(kOnePixel);
  for (int32_t i = 0; i < h->familyCount; ++i) {
    const std::vector<HatchLine>& lines = h->lines[i];
    if (lines.empty()) continue;
    const HatchLineSet set = familyOf(h->style, i);
    const uint16_t kind = hlsShort(set, kHlsLineType);
    if (kind == kKindDashes) {
      LnfontDash* dash = dashRecord(set);
      lnfontSet(dash);
      forEachLine(lines, [&](const HatchLine& l) {
        positionDash(set, scale, l);
        lnfontMoveTo(l.start);
        lnfontLineTo(l.end);
      });
      // The engine lets go of the record before it is freed, or it would be left holding a
      // dangling pointer.
      lnfontSet(nullptr);
      lnfontFree(dash);
      continue;
    }
    // Both are set for each family, so a thick or font 5 family does not carry over into the next
    // one.
    objSeams.linefontSelect(kind == kKindFont5 ? 5 : 0);
    gxPenWidth16(kind == kKindThick ? 2 * kOnePixel : kOnePixel);
    forEachLine(lines, [](const HatchLine& l) {
      fMoveTo(l.start);
      fLineTo(l.end);
    });
  }
  objSeams.linefontSelect(0);
  gxPenWidth16(kOnePixel);
  return 0;
}

// The drawn pieces of a line from a to b, as the dash engine's line-to cuts
// them from its current place in the pattern, as distances along the line.
template <class F>
void cutDashes(const LnfontDash* d, double length, F&& piece) {
  int32_t n = 0;
  float phase = 0;
  GetCurDush(&n);
  GetCurPhase(&phase);
  const int32_t count = d->count;
  // Without dashes the whole line is one piece; a length that is zero, negative or NaN gives none.
  if (count <= 0 || !(length > 0)) {
    if (length > 0) piece(0.0, length);
    return;
  }
  if (n < 1 || n > count) n = count;
  auto dashAt = [&](int32_t k) { return static_cast<double>(d->scaled[count - k]); };
  // The line ends inside the current dash, so it is either drawn whole or is all gap.
  if (phase + length < dashAt(n)) {
    if (n % 2 == 0) piece(0.0, length);
    return;
  }
  // Dashes that add up to nothing would never use up the remaining length and the loop below would
  // not end, so the line is drawn solid.
  if (!(d->scaledTotal > 0)) {
    piece(0.0, length);
    return;
  }
  double at = 0, from = 0, left = length;
  auto advance = [&](double by) {
    at += by;
    left -= by;
  };
  auto pen = [&] {
    if (n % 2 == 0 && at > from) piece(from, at);
    from = at;
  };
  // The first dash is already used up to phase, so only its remainder is advanced.
  advance(dashAt(n) - phase);
  for (;;) {
    pen();
    n = n == 1 ? count : n - 1;
    if (left <= dashAt(n)) break;
    advance(dashAt(n));
  }
  advance(left);
  pen();
}

// A style of 0xFF means that the new line keeps its own style and layer. Returns null when no line
// could be made, and the callers then add nothing.
GObj* flatLine(const HatchObj* h, const double* a, const double* b, uint8_t style) {
  GObj* line = lineMake(a, b);
  if (!line) return nullptr;
  line->color = h->g.color;
  if (style != 0xFF) {
    line->style = style;
    line->layer = h->g.layer;
  }
  return line;
}

// Puts a group of separate line objects in the slot, dashed lines being cut into one object per
// drawn piece. The slot receives the group even when there were no lines to add.
int flatten(HatchObj* h, GObj** slot) {
  if (h->familyCount == 0) {
    freeLines(h);
    generate(h);
  }
  const double scale = styleReal(h->style, 1027, 1);
  grpBegin();
  for (int32_t i = 0; i < h->familyCount && h->lines; ++i) {
    const HatchLineSet set = familyOf(h->style, i);
    const uint16_t kind = hlsShort(set, kHlsLineType);
    if (kind == kKindDashes) {
      LnfontDash* dash = dashRecord(set);
      // Without a dash record there is nothing to cut by, so the family adds no lines.
      if (!dash) continue;
      lnfontSet(dash);
      forEachLine(h->lines[i], [&](const HatchLine& l) {
        positionDash(set, scale, l);
        double d[3];
        vectSub3(l.end, l.start, d);
        const double length = vectMag3(d);
        cutDashes(dash, length, [&](double from, double to) {
          double a[3], b[3];
          for (int k = 0; k < 3; ++k) {
            a[k] = l.start[k] + d[k] * (from / length);
            b[k] = l.start[k] + d[k] * (to / length);
          }
          // The pieces keep a new line's header bytes but the hatch's colour.
          if (GObj* o = flatLine(h, a, b, 0xFF)) grpAdd(o);
        });
      });
      lnfontSet(nullptr);
      lnfontFree(dash);
      continue;
    }
    // The pen weight sits above the low five bits, so 2 << 5 is weight 2 with font 0, while 5 is
    // font 5 with weight 0.
    const uint8_t style = kind == kKindFont5 ? 5 : kind == kKindThick ? (2 << 5) : 0;
    forEachLine(h->lines[i], [&](const HatchLine& l) {
      if (GObj* o = flatLine(h, l.start, l.end, style)) grpAdd(o);
    });
  }
  *slot = reinterpret_cast<GObj*>(grpEnd());
  return 0;
}

// --- Messages ---------------------------------------------------------------------------

int newHatch(void* rec, intptr_t a) {
  auto** slot = reinterpret_cast<HatchObj**>(a);
  if (!*slot) uAllocT(slot, nullptr, 1);
  const int rc = parent(objmNew, rec, a);
  HatchObj* h = *slot;
  if (!h) return rc;
  h->g.style = kHatchStyleByte;
  vwWPVect(0, h->xAxis);
  vwWPVect(1, h->yAxis);
  feProcRun(feproc::kCrosshatchUpdateNameArray);
  return rc;
}

// Leaves boundary, lines and style empty so that the read and copy paths can fill the same object
// again.
void releaseAll(HatchObj* h) {
  objDeRef(&h->boundary);
  freeLines(h);
  styleUnref(h->style);
  h->style = nullptr;
}

// "space" and "angle" put the style's scale or rotation on a copy of it.
int attrPut(HatchObj* h, const FeObj* key, const FeObj* value, intptr_t c) {
  objDamage(&h->g);
  AChklValue v;
  const int id = uiAIdl(hatchAttrTbl, key, &v);
  if (id != kSpace && id != kAngle) return parent(objmAttrPut, h, arg(key), arg(value), c);
  if (uiAChkl(hatchAttrTbl, key, value, &v) != id) return v.error;
  Style* copy = nullptr;
  if (styleCopyHatch(h->style, &copy) != 0 || !copy) return 0;
  FeObj styleKey;
  feMakeNameX(&styleKey, id == kSpace ? "scale" : "rotation");
  FeObj real;
  feMakeReal(&real, v.real);
  styleAttrPut(copy, &styleKey, &real);
  if (hatchSetStyle(h, copy)) uError(0, "wHatch spacing too small", nullptr);
  return 0;
}

// Adds a byte count, or turns the total into -1 on a failure; callers test the total before the
// next field.
int32_t add(int32_t n, int32_t m) { return m < 0 ? -1 : n + m; }

// Reads or writes the fields in one fixed order: the parent's, rotation offset, axes, style,
// boundary. The version decides which are present. The cached lines are not part of the stream and
// are rebuilt after a read.
int32_t ioFields(HatchObj* h, IOStream* s, GObj** slot) {
  int32_t n = parent(objmIO, h, arg(s), arg(slot));
  if (n <= 0) return n;
  const bool reading = ioReading(s);
  const uint16_t version = ioClassVersion(s, hatchCls, s->version > 2 ? 3 : 2);
  if (version >= 2) n = add(n, ioFormat(s, "x", &h->rotationOffset));
  // Six doubles starting at xAxis cover both axes, so yAxis must directly follow xAxis in the
  // object.
  if (n >= 0 && version >= 3) n = add(n, ioFormat(s, "6d", h->xAxis));
  // Only a read handles this field; writing asks for version 3 at most.
  if (n >= 0 && reading && version >= 4) n = add(n, ioFormat(s, "3d", h->extra));
  if (n < 0) return n;
  if (!reading) {
    n = add(n, styleWrite(h->style, s));
    // The group field writes the count and each member.
    if (n >= 0) n = add(n, ioFormat(s, "G", &h->boundary));
    return n;
  }
  // Reading into a hatch that is already filled would otherwise lose its references and its line
  // array.
  if (h->boundary) releaseAll(h);
  Style* style = nullptr;
  const int32_t r = styleRead(&style, s);
  // A hatch cannot exist without a hatch style, so the slot is cleared and the read fails.
  if (!style || style->kind != kStyleHatch) {
    if (slot) *slot = nullptr;
    return -1;
  }
  n = add(n, r);
  styleRef(style);
  h->style = styleIntern(style);
  // The group field checks its count against the bytes left.
  if (n >= 0) n = add(n, ioFormat(s, "G", &h->boundary));
  if (n >= 0) hatchChange(&h->g);
  return n;
}

// styleIOEnd runs on failure too, because ioFields has several early returns and the begin must be
// matched.
int32_t io(HatchObj* h, IOStream* s, GObj** slot) {
  styleIOBegin(s);
  const int32_t n = ioFields(h, s, slot);
  styleIOEnd(s);
  return n;
}

// Copying onto itself is stopped early, since releaseAll would destroy the source. The copy gets
// its own boundary group but shares the style, with one more reference.
int copy(HatchObj* h, GObj** slot) {
  if (!*slot) newHatch(&hatchCls, arg(slot));
  HatchObj* c = hatchOf(*slot);
  if (!c || c == h) return 0;
  parent(objmCopy, h, arg(slot));
  releaseAll(c);
  c->boundary = grpCopy(h->boundary, 1);
  objRef(c->boundary);
  if (h->style) styleRef(h->style);
  c->style = h->style;
  c->rotationOffset = h->rotationOffset;
  vectCopy3(h->xAxis, c->xAxis);
  vectCopy3(h->yAxis, c->yAxis);
  // The same boundary and style give the same lines.
  if (h->lines) {
    // A separate array is needed because each hatch deletes its own in freeLines.
    c->lines = new std::vector<HatchLine>[std::max<size_t>(h->familyCount, 1)];
    std::copy_n(h->lines, h->familyCount, c->lines);
    c->familyCount = h->familyCount;
  }
  return 0;
}

bool isThread(const Style* s) { return s && s->nameLen == 6 && std::memcmp(s->name, "thread", 6) == 0; }

// Without a result slot nothing is transformed, not even the boundary.
int xform(HatchObj* h, const double* m, GObj** result) {
  if (!result) return 0;
  *result = &h->g;
  fillXformMembers(h->boundary, m);
  // The axes keep only their directions: the spacing follows a scaling
  // through the style (import) or not at all, never through the plane.
  vectNorm3(vectXform0(h->xAxis, m, h->xAxis), h->xAxis);
  vectNorm3(vectXform0(h->yAxis, m, h->yAxis), h->yAxis);
  // The matrix's first column is the image of the x axis: its length is the scaling along x and
  // its direction gives the angle.
  const double column[3] = {m[0], m[4], m[8]};
  const double length = vectMag3(column);
  // A style named "thread" turns with the object through the rotation offset, kept from 0 up to
  // but not including 1: 0.9 plus a quarter turn gives 0.15, and 0.1 minus a quarter turn gives
  // 0.85. The last test catches a tiny negative value that rounds to exactly 1 when 1 is added.
  if (isThread(h->style) && length > 0) {
    double turns = 0;
    uACos(column[0], length, &turns);
    // The arc cosine cannot tell the two directions of turning apart; the sign of the y component
    // does.
    if (column[1] < 0) turns = -turns;
    double r = std::fmod(h->rotationOffset + turns, 1.0);
    if (r < 0) r += 1;
    h->rotationOffset = r >= 1 ? 0 : r;
  }
  // In this mode the spacing follows the scaling: a style scale of 1.5 under a doubling along x
  // becomes 3, put on a copy of the style by attrPut.
  if (classToolSeams.dxMode() == 1) {
    FeObj key, value;
    feMakeNameX(&key, "space");
    feMakeReal(&value, length * styleReal(h->style, 1027, 1));
    attrPut(h, &key, &value, 0);
  }
  return 0;
}

// The members finish their edit first, so the lines are generated from the final boundary and
// drawn afterwards.
int editEnd(HatchObj* h, intptr_t a) {
  grpForEach(h->boundary, [a](GObj* m) {
    objEditEnd(m, a);
    return 0;
  });
  hatchChange(&h->g);
  objDrawDeferred(&h->g);
  return 0;
}

int info(HatchObj* h) {
  objInfoFields(&h->g, static_cast<uint32_t>(-49));
  // A locked hatch shows both values but does not let them be edited.
  const int32_t edit = (h->g.flags & kGobjLocked) ? 0 : 1;
  objSeams.infoAddLength("space", styleReal(h->style, 1027, 1), edit);
  objSeams.infoAddAngle("angle", styleReal(h->style, 1026, 0), edit);
  return 0;
}

}  // namespace

// --- The scan ----------------------------------------------------------------------------

double hatchFirstY(double lowest, const HatchScan& p) {
  const double D = lowest, P = p.period;
  if (!p.align) return D + p.offset + std::fmod(D, p.startPeriod);
  double y = D > 0 ? D - std::fmod(std::fabs(D), P) : D < 0 ? D - (P - std::fmod(std::fabs(D), P)) : D;
  return y + std::fmod(p.offset, P);
}

// Sweeps a line upwards over the edges and calls fn for each inside span. It filters and sorts the
// caller's vector in place. Returns 1 for unusable values or a lone crossing, which a closed
// boundary does not give; spans already passed to fn are not taken back.
int hatchScanEdges(std::vector<HatchEdge>& edges, const HatchScan& p, HatchSegFn fn, void* data) {
  const double P = p.period, g = p.lineSpace;
  const int32_t h = std::max<int32_t>(p.perGroup, 1);
  if (!(P > 0) || !(p.size > 0) || (!p.align && !(p.startPeriod > 0))) return 1;
  // A damaged boundary point would break the sort's order.
  std::erase_if(edges, [](const HatchEdge& e) {
    return !(std::isfinite(e.x0) && std::isfinite(e.y0) && std::isfinite(e.x1) && std::isfinite(e.y1));
  });
  if (edges.empty()) return 0;
  std::sort(edges.begin(), edges.end(), [](const HatchEdge& a, const HatchEdge& b) { return a.y0 < b.y0; });

  int64_t k = 0;
  double y = hatchFirstY(edges.front().y0, p);
  // A group is perGroup lines lineSpace apart, and the gap fills it up to one period. With period
  // 10, line space 2 and 3 lines, y runs 0, 2, 4, 10, 12, 14, 20. A group taller than the period
  // gets no gap.
  const double groupGap = h * g < P ? P - h * g : 0;
  const double groupRise = h * g + groupGap;  // what each whole group adds
  auto step = [&] {
    ++k;
    y += g;
    if (k % h == 0) y += groupGap;
  };
  // The aligned start may lie below the boundary; stepping rather than jumping to it keeps the
  // place within the group.
  if (p.align)
    for (const double D = edges.front().y0; y < D && std::isfinite(y);) step();

  const double close = 0.00001 * p.size;
  std::vector<size_t> active;
  std::vector<double> xs;
  size_t next = 0;
  double groupStart = -INFINITY;
  while (std::isfinite(y) && (!active.empty() || next < edges.size())) {
    // A stretch with no edge: whole groups are passed at once.
    if (active.empty() && edges[next].y0 >= y && groupRise > 0) {
      // One group is held back so that rounding cannot jump past the edge: with y = 0, a rise of
      // 10 and the next edge at 95, 8 groups are passed and y becomes 80. Whole groups leave the
      // place in the group unchanged, so k needs no correction.
      const double groups = std::floor((edges[next].y0 - y) / groupRise) - 1;
      if (groups >= 1) y += groups * groupRise;
    }
    if (!picturePreview) classToolSeams.spin(1);
    // Edges ending exactly at y stay active and edges starting at y wait, so a vertex where the
    // boundary runs on upwards counts once. A horizontal edge never becomes active, which keeps
    // the division below from being by zero.
    std::erase_if(active, [&](size_t i) { return edges[i].y1 < y; });
    for (; next < edges.size() && edges[next].y0 < y; ++next)
      if (edges[next].y1 >= y) active.push_back(next);
    xs.clear();
    for (size_t i : active) {
      const HatchEdge& e = edges[i];
      xs.push_back(e.x0 + (y - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0));
    }
    std::sort(xs.begin(), xs.end());
    if (xs.size() == 1) return 1;
    // An odd count cannot be paired. Two crossings closer than a hundred-thousandth of the size
    // are taken as one and the second is dropped; if there is no such pair, the last crossing is
    // left unpaired.
    if (xs.size() % 2) {
      for (size_t i = 0; i + 1 < xs.size(); ++i)
        if (xs[i + 1] - xs[i] < close) {
          xs.erase(xs.begin() + static_cast<std::ptrdiff_t>(i) + 1);
          break;
        }
    }
    // Crossings are paired by the even-odd rule, so holes stay empty: crossings 1, 4, 6, 9 with
    // inset 0.5 give 1.5 to 3.5 and 6.5 to 8.5. A span that the inset uses up is skipped.
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      const double xs0 = xs[i] + p.inset, xe = xs[i + 1] - p.inset;
      if (!(xs0 < xe)) continue;
      const double phase = std::fabs(xs0 - p.dashRef) - (y - p.offset) * p.shift * p.scale / P;
      fn(y, xs0, xe, phase, data);
    }
    step();
    // Far from the origin a step may no longer move y.
    if (k % h == 0) {
      if (!(y > groupStart)) break;
      groupStart = y;
    }
  }
  return 0;
}

// --- The class ----------------------------------------------------------------------------

uint16_t hatchClass() { return hatchCls; }

// Gives null for a null object, for another class and before hatchInit has registered the class,
// so callers can use it as their type check.
HatchObj* hatchOf(GObj* obj) {
  return obj && hatchCls && objInClass(obj, "hatch") > 0 ? reinterpret_cast<HatchObj*>(obj) : nullptr;
}

void hatchPicturePreview(bool on) { picturePreview = on; }

// The diagonal of the boundary's envelope, the measure for the tolerance, the closeness of
// crossings and the least spacing. It is 0 for a missing or empty boundary, and generateFamily
// then refuses to scan.
double hatchBoundarySize(const HatchObj* h) {
  if (!h->boundary || CountGroup(h->boundary) == 0) return 0;
  double box[6] = {0, 0, 0, 0, 0, 0};
  fillEnvelope(h->boundary, box);
  return PtDistance3(box, box + 3);
}

// The spacing must be at least 0.0002 of the boundary's size, so 0.02 for a diagonal of 100, which
// bounds the number of lines. NaN passes both comparisons here and is stopped by generateFamily's
// own test of the period.
int hatchSpacingBad(HatchObj* h) {
  const double size = hatchBoundarySize(h);
  const double scale = styleReal(h->style, 1027, 1);
  for (int32_t i = 0; i < familiesOf(h->style); ++i) {
    const HatchLineSet set = familyOf(h->style, i);
    if (hlsShort(set, kHlsLines) == 0) break;
    const double spacing = hlsFloat(set, kHlsSpacing) * scale;
    if (spacing < 0.0002 * size || spacing > 1e10) return 1;
  }
  return 0;
}

// The new style is referenced before the old one is released, so setting the same style again
// cannot free it in between. The style is kept even when the result reports its spacing as bad.
int hatchSetStyle(HatchObj* h, Style* style) {
  objDamage(&h->g);
  styleRef(style);
  styleUnref(h->style);
  h->style = styleIntern(style);
  const int bad = hatchSpacingBad(h);
  objChanged(&h->g, 0);
  return bad;
}

// Messages about shape, such as envelope and nearest point, are answered from the boundary group;
// those not handled here or by fillForward go to the parent. On free, the hatch's own references
// are released before the parent gets the record.
int32_t hatchMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  auto* h = static_cast<HatchObj*>(rec);
  int32_t result = 0;
  switch (msg) {
    case objmFree:
      releaseAll(h);
      return parent(msg, rec, a, b, c);
    case objmAttrPut: return attrPut(h, reinterpret_cast<const FeObj*>(a), reinterpret_cast<const FeObj*>(b), c);
    case objmNew: return newHatch(rec, a);
    case objmDraw: return draw(h, a, b, c);
    case objmEnvelope: return fillEnvelope(h->boundary, reinterpret_cast<double*>(a));
    case objmIO: return io(h, reinterpret_cast<IOStream*>(a), reinterpret_cast<GObj**>(b));
    case objmCopy: return copy(h, reinterpret_cast<GObj**>(a));
    case objmNearest2d: return fillNearest2d(h->boundary, reinterpret_cast<ObjNearest2dBlock*>(a));
    case objmChanged: return hatchChange(&h->g);
    case objmXform: return xform(h, reinterpret_cast<const double*>(a), reinterpret_cast<GObj**>(b));
    case objmEditBegin: return fillEditBegin(&h->g, h->boundary, a);
    case objmEditEnd: return editEnd(h, a);
    case objmFlatten: return flatten(h, reinterpret_cast<GObj**>(a));
    case objmInfo: return info(h);
    case objmViewBound: return 1;
    default:
      // Some messages reach the class without an object.
      if (h && fillForward(&h->g, h->boundary, msg, a, b, c, &result)) return result;
      return parent(msg, rec, a, b, c);
  }
}

void hatchInit() {
  // Freeing first lets the table be defined again after an earlier start without leaking the old
  // one.
  uiAChklFree(&hatchAttrTbl);
  uiDefAChkl(&hatchAttrTbl, kHatchAttrs);
  hatchCls = objClassDefD("hatch", gobjectClass(), hatchMethod);
  feInstallOpDS<aHatch>("aHatch", "Q[group]Q#B");
  feInstallOpDS<aHatchChangeStyle>("aHatchChangeStyle", "QQ");
  feInstallOpDS<aHatchGetStyle>("aHatchGetStyle", "Q#Q");
  feInstallOpDS<aHatchPicDraw>("aHatchPicDraw", "QA{IIII}");
  feInstallOpDS<aDefHatch>("aDefHatch", "S");
}

void hatchExit() {
  uiAChklFree(&hatchAttrTbl);
  picturePreview = false;
}

extern "C" {

// Rebuilds the cache and returns 1 when a family could not be generated. The old lines go first,
// since generate overwrites the pointer. An object that is not a hatch is ignored.
int hatchChange(GObj* obj) {
  HatchObj* h = hatchOf(obj);
  if (!h) return 0;
  parent(objmChanged, h);
  freeLines(h);
  return generate(h);
}

// Puts a new hatch over a copy of the group in a group of its own, so the caller's group is
// neither changed nor owned. No lines are generated here. The slot is written only on success.
int hatchMakeGrp(Group* group, Style* style, Group** slot) {
  if (!group || static_cast<const ObjHeader*>(static_cast<void*>(group))->cls != grpClass()) {
    panic("Expected group");
    return 0;
  }
  GObj* made = nullptr;
  newHatch(&hatchCls, arg(&made));
  HatchObj* h = hatchOf(made);
  if (!h) return 0;
  h->boundary = grpCopy(group, 1);
  objRef(h->boundary);
  if (style) styleRef(style);
  h->style = style;
  grpBegin();
  grpAdd(made);
  *slot = grpEnd();
  return 0;
}

// Works for hatches and fills alike and returns the object's own boundary, not a copy.
Group* getGroup(GObj* obj) {
  if (HatchObj* h = hatchOf(obj)) return h->boundary;
  if (FillObj* f = fillOf(obj)) return f->boundary;
  return nullptr;
}
Group* getObjs(GObj* obj) { return getGroup(obj); }

// Counts the style's line families, not the generated lines.
int16_t getHatchNumLines(GObj* obj) {
  const HatchObj* h = hatchOf(obj);
  return h ? static_cast<int16_t>(familiesOf(h->style)) : 0;
}
float getHatchRotation(GObj* obj) {
  const HatchObj* h = hatchOf(obj);
  return h ? static_cast<float>(styleReal(h->style, 1026, 0)) : 0.0f;
}
float getHatchScale(GObj* obj) {
  const HatchObj* h = hatchOf(obj);
  return h ? static_cast<float>(styleReal(h->style, 1027, 1)) : 0.0f;
}
const char* getHatchName(GObj* obj) {
  const HatchObj* h = hatchOf(obj);
  return h && h->style ? h->style->name : nullptr;
}
int16_t getHatchNameLen(GObj* obj) {
  const HatchObj* h = hatchOf(obj);
  return h && h->style ? static_cast<int16_t>(h->style->nameLen) : 0;
}
// The pointer leads into the style that the hatch refers to, so it must not be used after that
// style is released.
const HatchLineSet* getHatchLine(GObj* obj, int32_t i) {
  const HatchObj* h = hatchOf(obj);
  if (!h || i < 0 || i >= familiesOf(h->style)) return nullptr;
  return &h->style->hatch.sets[i];
}
float getHatchStyleOffset(const HatchLineSet* set) { return set ? hlsFloat(*set, kHlsOffset) : 0.0f; }
float getHatchStyleRotation(const HatchLineSet* set) { return set ? hlsFloat(*set, kHlsAngle) : 0.0f; }
float getHatchStyleSpacing(const HatchLineSet* set) { return set ? hlsFloat(*set, kHlsSpacing) : 0.0f; }
float getHatchStyleLineSpace(const HatchLineSet* set) { return set ? hlsFloat(*set, kHlsInterLineSpace) : 0.0f; }
float getHatchStylePhaseAngle(const HatchLineSet* set) { return set ? hlsFloat(*set, kHlsPhaseAngle) : 0.0f; }
int16_t getHatchStyleLines(const HatchLineSet* set) {
  return set ? static_cast<int16_t>(hlsShort(*set, kHlsLines)) : 0;
}
float getHatchStyleLinephase(const HatchLineSet* set) { return set ? hlsFloat(*set, kHlsLinephase) : 0.0f; }
int16_t getHatchStyleNumPattern(const HatchLineSet* set) {
  return set ? static_cast<int16_t>(hlsShort(*set, kHlsPatternlen)) : 0;
}
// The index is checked against the pattern's capacity, not the length in use. Dashes lie 4 bytes
// apart in the set.
float getHatchStylePattern(const HatchLineSet* set, int32_t i) {
  return set && i >= 0 && i < kHlsPatternMax ? hlsFloat(*set, kHlsPattern + 4 * i) : 0.0f;
}

}  // extern "C"
