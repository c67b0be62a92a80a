// Pen and brush primitives: lines, curves, polygons, boxes, ellipses, arcs,
// rectangle fills and single pixels.
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "platform/src/metafile.h"
#include "platform/win/kernel.h"

namespace platform::gdi {
namespace {

// Declared early because polyPolygon records through it, while its body stands further down beside
// the other record helpers.
void metaPoly(Dc& dc, uint16_t fn, const POINT* pts, int64_t count);

// The DC's pen resolved to device terms. The defaults describe a pen that draws nothing: none is
// true and width stays 1, so a test for width > 1 is already false for a null pen, while code for
// thin pens has to look at none itself.
struct PenPaint {
  bool none = true;
  int width = 1;  // 1 for every width <= 1, negative widths included
  int style = PS_SOLID;
  Paint paint;
  Paint gap;  // dotted pens in opaque mode paint gaps in the background colour
};

// A pen handle that yields no object and a PS_NULL pen give the same result, the default PenPaint.
PenPaint penPaint(Dc& dc) {
  PenPaint pp;
  PenObj* p = penGet(dc.st.pen);
  if (!p || p->style == PS_NULL) return pp;
  pp.none = false;
  // Width 0 is one pixel under any mapping; other widths are logical units.
  int64_t w = p->width <= 0 ? 1 : mapLenX(dc.st, p->width);
  // A mapping that shrinks the pen to nothing still leaves one pixel. The upper bound of 2^20
  // makes the cast to int safe and keeps the later sums of coordinates and width small.
  pp.width = static_cast<int>(std::clamp<int64_t>(w, 1, 1 << 20));
  // The mapped width decides, not the logical one, so pp.width must be set first: a dashed pen of
  // logical width 1 turns solid under a mapping that doubles lengths.
  pp.style = pp.width > 1 ? PS_SOLID : p->style;  // styled wide pens draw solid
  pp.paint.rop2 = dc.st.rop2;
  pp.paint.color = dcPixel(dc, p->color);
  pp.gap.rop2 = dc.st.rop2;
  pp.gap.color = dcPixel(dc, dc.st.bk);
  return pp;
}

Pt64 dev(const Dc& dc, int64_t x, int64_t y) {
  // The mapping comes first and the origin is added afterwards, because the origin is already in
  // surface pixels. The shape code below works on these 64-bit results.
  return Pt64{mapX(dc.st, x) + dc.origin.x, mapY(dc.st, y) + dc.origin.y};
}

// On/off runs of the styled cosmetic pens, in pixels.
std::span<const int> stylePattern(int style) {
  // Runs at even indices are on and those at odd indices off. The periods are 24 for dash, 6 for
  // dot, and 24 for the other two. The arrays are static because the returned span only points at
  // them, and an empty span is how callers recognise a solid line.
  static constexpr int dash[] = {18, 6}, dot[] = {3, 3}, dashDot[] = {9, 6, 3, 6}, dashDotDot[] = {9, 3, 3, 3, 3, 3};
  switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashDot;
    case PS_DASHDOTDOT: return dashDotDot;
    default: return {};
  }
}

// Draws one segment of a one-pixel pen. styleStep carries the pattern phase in and out, so a
// caller that passes the same variable to successive segments gets one unbroken run of dashes
// round the corners.
void thinSegment(Dc& dc, const Target& t, const PenPaint& pp, Pt64 a, Pt64 b, int64_t& styleStep) {
  auto pattern = stylePattern(pp.style);
  if (pattern.empty()) {
    drawThinLine(t, a, b, pp.paint);
    return;
  }
  int period = 0;
  for (int v : pattern) period += v;
  const Region& clip = *t.clip;
  bool opaque = dc.st.bkMode == OPAQUE;
  // Counts steps along the longer axis, where a thin line has one pixel per step. Equal lengths
  // count as x.
  bool xMajor = std::llabs(b.x - a.x) >= std::llabs(b.y - a.y);
  int64_t base = styleStep;
  // The style phase comes from the distance along the major axis, so clipping
  // the walk to the visible box keeps dots in place.
  lineWalk(a, b, &t.box, [&](int64_t x, int64_t y) {
    // With a dash pen, a base of 20 and a pixel 5 steps along, the phase is 25 % 24 = 1, which
    // lies in the first run of 18 and is on.
    int64_t pos = (base + std::llabs(xMajor ? x - a.x : y - a.y)) % period;
    bool on = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
      if (pos < pattern[i]) {
        on = (i % 2) == 0;
        break;
      }
      pos -= pattern[i];
    }
    // The walk is limited only to the bounding box, so a clip region of another shape needs this
    // test at each pixel. Off pixels are left untouched unless the background mode is opaque.
    if (!rgnContains(clip, static_cast<int32_t>(x), static_cast<int32_t>(y))) return;
    if (on) paintPixel(t, x, y, pp.paint);
    else if (opaque) paintPixel(t, x, y, pp.gap);
  });
  // Advances by the whole segment, not by the part that was visible, so clipping does not shift
  // the next one. A dot pen starting at 0 on a segment 10 long leaves 10 % 6 = 4, and the next
  // segment begins inside a gap.
  styleStep = (base + std::max(std::llabs(b.x - a.x), std::llabs(b.y - a.y))) % period;
}

// Outline of a path with the DC's pen; thin lines leave out each segment's
// last pixel, wide ones are painted once as a whole.
void strokePath(Dc& dc, const Target& t, const PenPaint& pp, std::span<const Pt64> pts, bool closed) {
  if (pp.none || pts.size() < 2) return;
  if (pp.width > 1) {
    int64_t top = INT64_MAX, bottom = INT64_MIN;
    for (const Pt64& p : pts) {
      top = std::min(top, p.y);
      bottom = std::max(bottom, p.y);
    }
    // Leaves a full pen width of spare rows above and below the points. One coverage collects the
    // whole path, so places where its segments overlap are painted once, which matters for raster
    // operations that read the destination.
    Coverage c = coverageFor(t, top - pp.width, bottom + pp.width + 1);
    addWideStroke(c, pts, closed, pp.width);
    paintCoverage(t, c, pp.paint);
    return;
  }
  // Shared by all segments of the path and reset for each call, so every outline starts with a
  // fresh pattern.
  int64_t step = 0;
  for (size_t i = 0; i + 1 < pts.size(); ++i) thinSegment(dc, t, pp, pts[i], pts[i + 1], step);
  // With two points the closing segment would only run back over the first one, so it is left out.
  if (closed && pts.size() > 2) thinSegment(dc, t, pp, pts.back(), pts.front(), step);
}

// Half-open: l and t are the first pixels inside, r and b the first ones outside.
struct Box {
  int64_t l, t, r, b;
};

// A logical box in surface pixels, ordered; negative extents flip it.
Box normBox(const Dc& dc, int l, int t, int r, int b) {
  // The corners are ordered after mapping, so a mapping whose y axis points up is covered as well
  // as a caller who swaps the corners. Without offsets or scaling, x values 10 and 5 become l = 5
  // and r = 10.
  Pt64 a = dev(dc, l, t), c = dev(dc, r, b);
  if (a.x > c.x) std::swap(a.x, c.x);
  if (a.y > c.y) std::swap(a.y, c.y);
  return Box{a.x, a.y, c.x, c.y};
}

// Boxes so large that their ellipses would not fit our integer arithmetic fail,
// so callers can fall back to their own curves.
bool boxTooLarge(const Box& b) { return b.r - b.l > (int64_t{1} << 31) || b.b - b.t > (int64_t{1} << 31); }

// A shape given by a row function: the pen covers the ring between the
// outer shape and its interior, the brush the interior. A one-pixel pen takes
// the outer shape's boundary pixels (8-connected, one pixel thick); a wider
// pen reaches to the shape inset by its width. With a null pen the brush
// covers the outer shape one pixel smaller, as boxes do there.
template <class RowFn, class Keep>
void drawBoxShape(Dc& dc, Box box, RowFn&& row, Keep&& keepPen, Keep&& keepFill, bool fill) {
  // The row function returns the half-open span of the shape on one row, or false if it has none.
  // The keep predicates then restrict pen and brush to part of it, which is how arcs, chords and
  // pies share this code with whole shapes.
  Target t = dcTarget(dc);
  PenPaint pp = penPaint(dc);
  // A box from 0 to 10 becomes 0 to 9 here, so the brush reaches pixels 0 to 8.
  if (pp.none) {
    box.r -= 1;
    box.b -= 1;
  }
  const int64_t pw = pp.none ? 0 : pp.width;
  const Box inner{box.l + pw, box.t + pw, box.r - pw, box.b - pw};
  // Interior of row y; false when the row has none.
  auto interior = [&](int64_t y, int64_t& a, int64_t& b) {
    if (pw == 0) return row(box, 0, y, a, b);
    // The inset is passed beside the shrunken box because a rounded shape must also reduce its
    // corners. The rectangle and ellipse rows need only the box.
    if (pw > 1) return row(inner, pw, y, a, b);
    int64_t pa, pb, na, nb;
    // For a one-pixel pen, a pixel is interior only if its left, right, upper and lower neighbours
    // are in the shape. The first and last rows lack a neighbour row and so belong wholly to the
    // pen.
    if (!row(box, 0, y, a, b) || !row(box, 0, y - 1, pa, pb) || !row(box, 0, y + 1, na, nb)) return false;
    // Example: the row spans 2 to 10, the one above 4 to 8, the one below 1 to 11. Then a = max(3,
    // 4, 1) = 4 and b = min(9, 8, 11) = 8, leaving pixels 2, 3, 8 and 9 to the pen.
    a = std::max({a + 1, pa, na});
    b = std::min({b - 1, pb, nb});
    return a < b;
  };
  auto addKept = [&](Coverage& c, Keep& keep, int64_t y, int64_t a, int64_t b) {
    // Cutting to the visible box first bounds the work, since the predicate runs for each
    // remaining pixel of the row.
    a = std::max<int64_t>(a, t.box.left);
    b = std::min<int64_t>(b, t.box.right);
    for (int64_t x = a; x < b;) {  // split where the predicate changes
      int64_t e = x;
      bool k = keep(x, y);
      while (e < b && keep(e, y) == k) ++e;
      if (k) coverageAdd(c, y, x, e);
      x = e;
    }
  };
  Paint brush;
  std::array<uint32_t, 64> pat;
  // The brush goes first and takes exactly the interior spans that the pen pass below leaves out.
  // No pixel gets both, so a raster operation that combines with the destination is applied once
  // per pixel.
  if (fill && dcBrushPaint(dc, dc.st.brush, brush, pat)) {
    Coverage c = coverageFor(t, box.t, box.b);
    for (size_t i = 0; i < c.rows.size(); ++i) {
      int64_t y = c.y0 + static_cast<int64_t>(i), a, b;
      if (interior(y, a, b)) addKept(c, keepFill, y, a, b);
    }
    paintCoverage(t, c, brush);
  }
  if (pp.none) return;
  Coverage c = coverageFor(t, box.t, box.b);
  for (size_t i = 0; i < c.rows.size(); ++i) {
    int64_t y = c.y0 + static_cast<int64_t>(i), oa, ob, ia, ib;
    if (!row(box, 0, y, oa, ob)) continue;
    // Without an interior the pen covers the full row. A rectangle 5 pixels wide with a pen of 3
    // has inner edges 3 and 2, so it becomes solid pen.
    if (!interior(y, ia, ib) || ia >= ib) {
      addKept(c, keepPen, y, oa, ob);
    } else {
      // min and max hold both pieces inside the outer span even where the inner shape's rounded
      // edge falls outside it.
      addKept(c, keepPen, y, oa, std::min(ia, ob));
      addKept(c, keepPen, y, std::max(ib, oa), ob);
    }
  }
  paintCoverage(t, c, pp.paint);
}

// The unnamed inset parameter is there only to match the row function signature; the box passed in
// is already reduced.
bool rectRow(const Box& b, int64_t, int64_t y, int64_t& x1, int64_t& x2) {
  if (y < b.t || y >= b.b || b.l >= b.r) return false;
  x1 = b.l;
  x2 = b.r;
  return true;
}

bool ellipseBoxRow(const Box& b, int64_t, int64_t y, int64_t& x1, int64_t& x2) {
  return ellipseRow(b.l, b.t, b.r, b.b, y, x1, x2);
}

// Anticlockwise sweep (y up) from the radial through s to that through e, in
// doubled coordinates around the box centre.
struct Sweep {
  // Doubling keeps the centre whole: a box from 0 to 10 has its centre at 4.5, stored as 9.
  int64_t cx2, cy2;  // doubled centre
  // Directions from the centre to the start and end points, with y pointing up. makeSweep makes
  // sure that neither is zero.
  int64_t sx, sy, ex, ey;
  bool full;

  // Returns 0 if v lies 0 up to but not including 180 degrees anticlockwise from a, otherwise 1.
  // Comparing halves first lets contains order directions without trigonometry, and the 128-bit
  // products keep the test exact for large boxes.
  static int half(int64_t ax, int64_t ay, int64_t vx, int64_t vy) {
    __int128 cr = static_cast<__int128>(ax) * vy - static_cast<__int128>(ay) * vx;
    __int128 dt = static_cast<__int128>(ax) * vx + static_cast<__int128>(ay) * vy;
    return (cr > 0 || (cr == 0 && dt > 0)) ? 0 : 1;
  }
  bool contains(int64_t x, int64_t y) const {
    if (full) return true;
    int64_t px = 2 * x - cx2, py = cy2 - 2 * y;
    // The centre pixel has no direction to compare, so it counts as inside.
    if (px == 0 && py == 0) return true;
    int hp = half(sx, sy, px, py);
    int he = half(sx, sy, ex, ey);
    // In different halves the lower half comes first; in the same half, p is inside if it does not
    // lie past e. With s pointing right and e pointing down, he is 1; a p pointing up has hp = 0
    // and is inside.
    if (hp != he ? hp < he : static_cast<__int128>(px) * ey - static_cast<__int128>(py) * ex >= 0) return true;
    // Pixels within half a pixel of either radial belong to the arc, so its
    // end pixels lie on the radials.
    return nearRay(sx, sy, px, py) || nearRay(ex, ey, px, py);
  }
  static bool nearRay(int64_t rx, int64_t ry, int64_t px, int64_t py) {
    long double dot = static_cast<long double>(rx) * px + static_cast<long double>(ry) * py;
    // Rejects pixels behind the centre, which would otherwise match the radial's extension on the
    // far side.
    if (dot <= 0) return false;
    long double cr = static_cast<long double>(rx) * py - static_cast<long double>(ry) * px;
    long double len2 = static_cast<long double>(rx) * rx + static_cast<long double>(ry) * ry;
    // cr squared over len2 is the squared distance from the line through the radial. Comparing it
    // with len2 avoids both a division and a square root.
    return cr * cr <= len2;  // doubled coordinates: distance <= 1/2 pixel
  }
};

Sweep makeSweep(const Box& b, int64_t xs, int64_t ys, int64_t xe, int64_t ye) {
  Sweep s{};
  // Pixel (x, y) is the point (x, y); the box's pixels l..r-1 centre on (l+r-1)/2.
  s.cx2 = b.l + b.r - 1;
  s.cy2 = b.t + b.b - 1;
  s.sx = 2 * xs - s.cx2;
  // The sign is turned round against x because device rows count downwards while the sweep is
  // measured with y up.
  s.sy = s.cy2 - 2 * ys;
  s.ex = 2 * xe - s.cx2;
  s.ey = s.cy2 - 2 * ye;
  // A point exactly on the centre gives no direction, so it is taken as pointing right.
  // radialPoint makes the same choice, which keeps the sweep and the drawn line ends in agreement.
  if (s.sx == 0 && s.sy == 0) s.sx = 1;
  if (s.ex == 0 && s.ey == 0) s.ex = 1;
  __int128 cr = static_cast<__int128>(s.sx) * s.ey - static_cast<__int128>(s.sy) * s.ex;
  __int128 dt = static_cast<__int128>(s.sx) * s.ex + static_cast<__int128>(s.sy) * s.ey;
  // Compares directions, not points: two points at different distances on one radial also mean the
  // whole ellipse. contains must test this flag first, because its angle comparison would accept
  // only pixels around that radial.
  s.full = cr == 0 && dt > 0;  // same radial: the whole ellipse
  return s;
}

// Where the radial through (x, y) meets the pen's centre line, in pixels.
Pt64 radialPoint(const Box& b, int64_t x, int64_t y) {
  double cx = (b.l + b.r - 1) / 2.0, cy = (b.t + b.b - 1) / 2.0;
  // The half axes reach the centres of the outermost pixels. The floor of 0.5 prevents a division
  // by zero when the box is one pixel wide or high.
  double a = std::max((b.r - b.l - 1) / 2.0, 0.5), bb = std::max((b.b - b.t - 1) / 2.0, 0.5);
  double dx = static_cast<double>(x) - cx, dy = static_cast<double>(y) - cy;
  if (dx == 0 && dy == 0) dx = 1;
  // Scales the direction until it meets the ellipse. In a box of 21 by 11 at the origin, the
  // centre is (10, 5) and the half axes are 10 and 5; the point (30, 5) gives k = 1/2 and so the
  // result (20, 5).
  double k = 1.0 / std::sqrt((dx / a) * (dx / a) + (dy / bb) * (dy / bb));
  return Pt64{static_cast<int64_t>(std::llround(cx + k * dx)), static_cast<int64_t>(std::llround(cy + k * dy))};
}

// The values index the names and fns tables in arcShape, so the order must be the same in all
// three.
enum class ArcKind { Arc, Chord, Pie };

// Draws the curved part and the fill through drawBoxShape, with predicates that select pixels by
// angle or chord side. The straight edges of chords and pies are then stroked on top, between the
// points found by radialPoint.
BOOL arcShape(HDC hdc, ArcKind kind, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  Dc* dc = dcGet(hdc);
  if (!dc) return FALSE;
  static constexpr const char* names[] = {"Arc", "Chord", "Pie"};
  dcRecord(*dc, names[static_cast<int>(kind)], {l, t, r, b, xs, ys, xe, ye});
  static constexpr uint16_t fns[] = {wmf::kArc, wmf::kChord, wmf::kPie};
  // Metafile records hold the arguments in reverse order, last one first, as in the other
  // metaWords calls below.
  if (dc->meta) metaWords(*dc, fns[static_cast<int>(kind)], {ye, xe, ys, xs, b, r, t, l});
  // Recording comes before this test, so a DC that does not draw still keeps the call and reports
  // success.
  if (!dcDraws(*dc)) return TRUE;
  Box box = normBox(*dc, l, t, r, b);
  if (boxTooLarge(box)) return FALSE;
  // Arcs run anticlockwise on the device, whatever the mapping's flips.
  Pt64 ds = dev(*dc, xs, ys), de = dev(*dc, xe, ye);
  Sweep sw = makeSweep(box, ds.x, ds.y, de.x, de.y);
  Pt64 ps = radialPoint(box, ds.x, ds.y);
  Pt64 pe = radialPoint(box, de.x, de.y);
  auto inSweep = [&](int64_t x, int64_t y) { return sw.contains(x, y); };
  // Chord side: right of the directed chord start -> end (y up), in doubled coordinates.
  auto chordSide = [&](int64_t x, int64_t y) {
    // Equal radials leave no chord, so the fill covers the whole ellipse.
    if (sw.full) return true;
    int64_t dx = 2 * (pe.x - ps.x), dy = -2 * (pe.y - ps.y);
    int64_t vx = 2 * (x - ps.x), vy = -2 * (y - ps.y);
    // Going anticlockwise, the arc lies to the right of its chord. From (1, 0) to (0, 1) with y
    // up, the point (1, 1) gives -1 * 1 - 1 * 0 = -1 and is kept; points on the chord itself give
    // 0 and are kept too.
    return static_cast<__int128>(dx) * vy - static_cast<__int128>(dy) * vx <= 0;
  };
  if (kind == ArcKind::Arc) {
    // An arc uses the pen only, never the brush.
    auto keepFn = [&](int64_t x, int64_t y) { return inSweep(x, y); };
    drawBoxShape(*dc, box, ellipseBoxRow, keepFn, keepFn, false);
    return TRUE;
  }
  auto fillKeep = [&](int64_t x, int64_t y) { return kind == ArcKind::Pie ? inSweep(x, y) : chordSide(x, y); };
  auto penKeep = [&](int64_t x, int64_t y) { return inSweep(x, y); };
  // Both lambdas must share a type for the template: wrap them.
  std::function<bool(int64_t, int64_t)> fk = fillKeep, pk = penKeep;
  drawBoxShape(*dc, box, ellipseBoxRow, pk, fk, true);
  // A full sweep has neither a chord nor radials to draw.
  if (!sw.full) {
    Target tg = dcTarget(*dc);
    PenPaint pp = penPaint(*dc);
    if (kind == ArcKind::Chord) {
      Pt64 line[] = {ps, pe};
      if (pp.width > 1) strokePath(*dc, tg, pp, line, false);
      else if (!pp.none) {
        int64_t step = 0;
        thinSegment(*dc, tg, pp, ps, pe, step);
      }
    } else {
      Pt64 c{(box.l + box.r - 1) / 2, (box.t + box.b - 1) / 2};
      // One path through the centre, so a wide pen paints the meeting point of both radials once
      // and a styled pen keeps its phase across it.
      Pt64 path[] = {ps, c, pe};
      strokePath(*dc, tg, pp, path, false);
    }
  }
  return TRUE;
}

std::vector<Pt64> devPoints(const Dc& dc, const POINT* pts, size_t n) {
  std::vector<Pt64> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = dev(dc, pts[i].x, pts[i].y);
  return out;
}

BOOL polyPolygon(HDC hdc, const char* name, const POINT* pts, const INT* counts, int polys) {
  Dc* dc = dcGet(hdc);
  // Arguments are checked in full before anything is recorded or drawn, so one polygon with fewer
  // than two points rejects the entire call.
  if (!dc || !pts || !counts || polys <= 0) return FALSE;
  size_t total = 0;
  for (int i = 0; i < polys; ++i) {
    if (counts[i] < 2) return FALSE;
    total += static_cast<size_t>(counts[i]);
  }
  dcRecord(*dc, name, {polys, static_cast<int64_t>(total)});
  if (dc->meta) {
    if (polys == 1) return metaPoly(*dc, wmf::kPolygon, pts, counts[0]), TRUE;
    MetaParams m;
    m.u16(static_cast<uint32_t>(std::min(polys, 0xFFFF)));
    for (int i = 0; i < polys && i < 0xFFFF; ++i) m.u16(static_cast<uint32_t>(counts[i]));
    for (size_t i = 0; i < total; ++i) m.s16(pts[i].x).s16(pts[i].y);
    metaPut(*dc, wmf::kPolyPolygon, m);
  }
  if (!dcDraws(*dc)) return TRUE;
  std::vector<Pt64> dp = devPoints(*dc, pts, total);
  std::vector<int> cnt(counts, counts + polys);
  Target t = dcTarget(*dc);
  if (rgnEmpty(*t.clip)) return TRUE;
  Paint brush;
  std::array<uint32_t, 64> pat;
  // Filling comes before the outlines, which then lie on top. All polygons go in together, so the
  // fill mode decides how overlapping ones combine.
  if (dcBrushPaint(*dc, dc->st.brush, brush, pat)) fillPolygon(t, dp, cnt, dc->st.polyFill == WINDING, brush);
  PenPaint pp = penPaint(*dc);
  size_t base = 0;
  // A single polygon does not need this branch, because strokePath already gathers its wide
  // outline into one coverage.
  if (pp.width > 1 && polys > 1) {
    // One coverage for all outlines, so a wide pen paints each pixel once.
    int64_t top = INT64_MAX, bottom = INT64_MIN;
    for (const Pt64& p : dp) {
      top = std::min(top, p.y);
      bottom = std::max(bottom, p.y);
    }
    Coverage c = coverageFor(t, top - pp.width, bottom + pp.width + 1);
    for (int n : cnt) {
      // The points of all polygons lie end to end in dp, and base marks where the current one
      // begins.
      addWideStroke(c, std::span(dp).subspan(base, static_cast<size_t>(n)), true, pp.width);
      base += static_cast<size_t>(n);
    }
    if (!pp.none) paintCoverage(t, c, pp.paint);
    return TRUE;
  }
  for (int n : cnt) {
    strokePath(*dc, t, pp, std::span(dp).subspan(base, static_cast<size_t>(n)), true);
    base += static_cast<size_t>(n);
  }
  return TRUE;
}

// Appends the points after p0 only. The caller puts the first point in, so joined curves do not
// repeat the point they share.
void bezierFlatten(Pt64 p0, Pt64 p1, Pt64 p2, Pt64 p3, std::vector<Pt64>& out) {
  // Enough pieces that each is about two pixels long.
  double len = std::hypot(double(p1.x - p0.x), double(p1.y - p0.y)) + std::hypot(double(p2.x - p1.x), double(p2.y - p1.y)) +
               std::hypot(double(p3.x - p2.x), double(p3.y - p2.y));
  // The control polygon is never shorter than the curve, so its length is a cheap upper estimate.
  // A length of 100 gives 50 pieces; the cap of 1024 limits the output for huge curves.
  int n = static_cast<int>(std::clamp(len / 2.0, 1.0, 1024.0));
  for (int i = 1; i <= n; ++i) {
    // At i = n, t is exactly 1 and u is 0, so the last point is p3 itself and the next curve joins
    // without a gap.
    double t = static_cast<double>(i) / n, u = 1 - t;
    double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    out.push_back(Pt64{std::llround(a * p0.x + b * p1.x + c * p2.x + d * p3.x),
                       std::llround(a * p0.y + b * p1.y + c * p2.y + d * p3.y)});
  }
}

// A polyline or polygon record; polylines longer than a record holds
// continue in the next from their last point.
void metaPoly(Dc& dc, uint16_t fn, const POINT* pts, int64_t count) {
  // The largest count that fits the signed 16-bit field at the head of the record.
  constexpr int64_t kMax = 0x7FFF;
  for (int64_t from = 0;;) {
    int64_t n = std::min(count - from, kMax);
    MetaParams m;
    m.s16(n);
    for (int64_t i = 0; i < n; ++i) m.s16(pts[from + i].x).s16(pts[from + i].y);
    metaPut(dc, fn, m);
    // A polygon cannot be carried on like this, since each record would be closed as a shape of
    // its own.
    if (fn != wmf::kPolyline || from + n >= count) return;
    // Steps back by one so the joining point is repeated. With 40000 points the first record holds
    // 0 to 32766 and the second starts at 32766 with the remaining 7234.
    from += n - 1;
  }
}

HBRUSH brushArg(HBRUSH b) {
  // A system colour index + 1 stands for that colour's brush, as window classes pass it.
  if (b.v >= 1 && b.v <= 25) return GetSysColorBrush(static_cast<int>(b.v) - 1);
  return b;
}

}  // namespace

// Fills a rectangle of DC coordinates with a brush or paint, clipped.
void fillDcRect(Dc& dc, const RECT& rc, const Paint& p) {
  if (!dcDraws(dc)) return;
  const RECT box = dcClipBox(dc);
  // The rectangle must already have gone through the mapping, as only the DC origin is added here.
  int64_t l = int64_t{rc.left} + dc.origin.x, r = int64_t{rc.right} + dc.origin.x;
  // Limiting the rows to the clip box keeps the loop short for rectangles that extend far beyond
  // the surface.
  int64_t top = std::max<int64_t>(int64_t{rc.top} + dc.origin.y, box.top);
  int64_t bot = std::min<int64_t>(int64_t{rc.bottom} + dc.origin.y, box.bottom);
  const RECT drawn{static_cast<LONG>(std::clamp<int64_t>(l, box.left, box.right)), static_cast<LONG>(top),
                   static_cast<LONG>(std::clamp<int64_t>(r, box.left, box.right)), static_cast<LONG>(std::max(top, bot))};
  Target t = dcTarget(dc, &drawn);
  for (int64_t y = top; y < bot; ++y) paintSpan(t, y, l, r, p);
}

// bits holds one byte per pixel in rows of exactly w bytes without padding, and nonzero means
// paint. A null pointer is accepted when either dimension is zero. The position takes the DC
// origin but not the mapping.
bool paintMask(HDC hdc, int32_t left, int32_t top, int32_t w, int32_t h, const uint8_t* bits, COLORREF color) {
  Dc* dc = dcGet(hdc);
  if (!dc || w < 0 || h < 0 || (!bits && w && h)) return false;
  if (!dcDraws(*dc)) return true;
  const RECT drawn{left + dc->origin.x, top + dc->origin.y, left + w + dc->origin.x, top + h + dc->origin.y};
  Target t = dcTarget(*dc, &drawn);
  Paint p;
  p.color = dcPixel(*dc, color);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* row = bits + static_cast<size_t>(y) * static_cast<size_t>(w);
    int64_t dy = int64_t{top} + y + dc->origin.y;
    // The row 0 1 1 0 1 yields the spans 1 to 3 and 4 to 5. Trailing zeros leave start and x both
    // at w, which the last test skips.
    for (int32_t x = 0; x < w;) {  // runs of set bytes become spans
      while (x < w && !row[x]) ++x;
      int32_t start = x;
      while (x < w && row[x]) ++x;
      if (x > start) paintSpan(t, dy, int64_t{left} + start + dc->origin.x, int64_t{left} + x + dc->origin.x, p);
    }
  }
  return true;
}

}  // namespace platform::gdi

using namespace platform::gdi;

BOOL MoveToEx(HDC hdc, int x, int y, LPPOINT old) {
  Dc* dc = dcGet(hdc);
  if (!dc) return FALSE;
  dcRecord(*dc, "MoveTo", {x, y});
  if (dc->meta) metaWords(*dc, wmf::kMoveTo, {y, x});
  if (old) *old = dc->st.cur;
  // Kept in logical units, so a mapping changed before the next LineTo also moves that line's
  // starting point.
  dc->st.cur = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC hdc, int x, int y) {
  Dc* dc = dcGet(hdc);
  if (!dc) return FALSE;
  dcRecord(*dc, "LineTo", {x, y});
  if (dc->meta) metaWords(*dc, wmf::kLineTo, {y, x});
  if (dcDraws(*dc)) {
    Pt64 pts[] = {dev(*dc, dc->st.cur.x, dc->st.cur.y), dev(*dc, x, y)};
    Target t = dcTarget(*dc);
    strokePath(*dc, t, penPaint(*dc), pts, false);
  }
  // Moves on even when nothing was drawn. A thin line leaves out its last pixel, so the next
  // LineTo paints the shared point once.
  dc->st.cur = POINT{x, y};
  return TRUE;
}

BOOL LineDDA(int x1, int y1, int x2, int y2, LINEDDAPROC proc, LPARAM data) {
  if (!proc) return FALSE;
  // Coordinates are used as given, without a DC or mapping, and the null box means the walk is not
  // clipped.
  lineWalk(Pt64{x1, y1}, Pt64{x2, y2}, nullptr,
           [&](int64_t x, int64_t y) { proc(static_cast<int>(x), static_cast<int>(y), data); });
  return TRUE;
}

// Neither uses nor moves the current position, unlike LineTo.
BOOL Polyline(HDC hdc, const POINT* pts, int count) {
  Dc* dc = dcGet(hdc);
  if (!dc || !pts || count < 2) return FALSE;
  dcRecord(*dc, "Polyline", {count});
  if (dc->meta) metaPoly(*dc, wmf::kPolyline, pts, count);
  if (!dcDraws(*dc)) return TRUE;
  std::vector<Pt64> dp = devPoints(*dc, pts, static_cast<size_t>(count));
  Target t = dcTarget(*dc);
  strokePath(*dc, t, penPaint(*dc), dp, false);
  return TRUE;
}

BOOL PolyBezier(HDC hdc, const POINT* pts, DWORD count) {
  Dc* dc = dcGet(hdc);
  // One start point plus three per curve: 4, 7 and 10 are valid counts, 5 and 6 are not.
  if (!dc || !pts || count < 4 || (count - 1) % 3 != 0) return FALSE;
  dcRecord(*dc, "PolyBezier", {count});
  if (dc->meta) {
    // Metafiles have no curves: the flattened logical path.
    std::vector<Pt64> path{Pt64{pts[0].x, pts[0].y}};
    for (DWORD i = 0; i + 3 < count; i += 3)
      bezierFlatten(Pt64{pts[i].x, pts[i].y}, Pt64{pts[i + 1].x, pts[i + 1].y}, Pt64{pts[i + 2].x, pts[i + 2].y},
                    Pt64{pts[i + 3].x, pts[i + 3].y}, path);
    std::vector<POINT> flat(path.size());
    for (size_t i = 0; i < path.size(); ++i)
      flat[i] = POINT{static_cast<int32_t>(path[i].x), static_cast<int32_t>(path[i].y)};
    metaPoly(*dc, wmf::kPolyline, flat.data(), static_cast<int64_t>(flat.size()));
  }
  if (!dcDraws(*dc)) return TRUE;
  // Mapped before flattening, so the number of pieces suits the size on the device. The recorded
  // path above is flattened in logical units instead.
  std::vector<Pt64> dp = devPoints(*dc, pts, count), path{dp[0]};
  for (DWORD i = 0; i + 3 < count; i += 3) bezierFlatten(dp[i], dp[i + 1], dp[i + 2], dp[i + 3], path);
  Target t = dcTarget(*dc);
  strokePath(*dc, t, penPaint(*dc), path, false);
  return TRUE;
}

BOOL Polygon(HDC hdc, const POINT* pts, int count) {
  INT counts[] = {count};
  return polyPolygon(hdc, "Polygon", pts, counts, 1);
}

BOOL PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, int polys) {
  return polyPolygon(hdc, "PolyPolygon", pts, counts, polys);
}

BOOL Rectangle(HDC hdc, int l, int t, int r, int b) {
  Dc* dc = dcGet(hdc);
  if (!dc) return FALSE;
  dcRecord(*dc, "Rectangle", {l, t, r, b});
  if (dc->meta) metaWords(*dc, wmf::kRectangle, {b, r, t, l});
  if (!dcDraws(*dc)) return TRUE;
  Box box = normBox(*dc, l, t, r, b);
  PenPaint pp = penPaint(*dc);
  if (!pp.none && pp.width == 1 && !stylePattern(pp.style).empty()) {
    // Styled frames (rubber bands) run their dots around the box.
    Paint brush;
    std::array<uint32_t, 64> pat;
    Target tg = dcTarget(*dc);
    if (dcBrushPaint(*dc, dc->st.brush, brush, pat))
      for (int64_t y = std::max<int64_t>(box.t + 1, tg.box.top); y < std::min<int64_t>(box.b - 1, tg.box.bottom); ++y)
        paintSpan(tg, y, box.l + 1, box.r - 1, brush);
    // An empty box has no frame, and its r - 1 or b - 1 corners would lie before l or t.
    if (box.r - box.l < 1 || box.b - box.t < 1) return TRUE;
    // The corners are pixels inside the box, hence the - 1. Each side leaves out its last pixel,
    // which the next side starts with, so a corner is not painted twice in a box of at least two
    // pixels each way.
    Pt64 corners[] = {{box.l, box.t}, {box.r - 1, box.t}, {box.r - 1, box.b - 1}, {box.l, box.b - 1}};
    strokePath(*dc, tg, pp, corners, true);
    return TRUE;
  }
  auto keep = [](int64_t, int64_t) { return true; };
  // No size limit is needed as for ellipses, because rectRow only compares edges.
  drawBoxShape(*dc, box, rectRow, keep, keep, true);
  return TRUE;
}

BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int w, int h) {
  Dc* dc = dcGet(hdc);
  if (!dc) return FALSE;
  dcRecord(*dc, "RoundRect", {l, t, r, b, w, h});
  if (dc->meta) metaWords(*dc, wmf::kRoundRect, {h, w, b, r, t, l});
  if (!dcDraws(*dc)) return TRUE;
  Box box = normBox(*dc, l, t, r, b);
  if (boxTooLarge(box)) return FALSE;
  // Corners never round more than the whole box.
  int64_t cw = std::min(mapLenX(dc->st, std::abs(int64_t{w})), box.r - box.l);
  int64_t ch = std::min(mapLenY(dc->st, std::abs(int64_t{h})), box.b - box.t);
  auto row = [cw, ch](const Box& bx, int64_t inset, int64_t y, int64_t& x1, int64_t& x2) {
    // Both sides of the corner ellipse lose the inset: a corner width of 20 with a pen of 3 leaves
    // 14 for the inner edge.
    return roundRectRow(bx.l, bx.t, bx.r, bx.b, cw - 2 * inset, ch - 2 * inset, y, x1, x2);
  };
  auto keep = [](int64_t, int64_t) { return true; };
  drawBoxShape(*dc, box, row, keep, keep, true);
  return TRUE;
}

BOOL Ellipse(HDC hdc, int l, int t, int r, int b) {
  Dc* dc = dcGet(hdc);
  if (!dc) return FALSE;
  dcRecord(*dc, "Ellipse", {l, t, r, b});
  if (dc->meta) metaWords(*dc, wmf::kEllipse, {b, r, t, l});
  if (!dcDraws(*dc)) return TRUE;
  Box box = normBox(*dc, l, t, r, b);
  if (boxTooLarge(box)) return FALSE;
  auto keep = [](int64_t, int64_t) { return true; };
  drawBoxShape(*dc, box, ellipseBoxRow, keep, keep, true);
  return TRUE;
}

BOOL Arc(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return arcShape(hdc, ArcKind::Arc, l, t, r, b, xs, ys, xe, ye);
}
BOOL Chord(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return arcShape(hdc, ArcKind::Chord, l, t, r, b, xs, ys, xe, ye);
}
BOOL Pie(HDC hdc, int l, int t, int r, int b, int xs, int ys, int xe, int ye) {
  return arcShape(hdc, ArcKind::Pie, l, t, r, b, xs, ys, xe, ye);
}

int FillRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  Dc* dc = dcGet(hdc);
  if (!dc || !rc) return FALSE;
  // Replaced before recording, so the log and the metafile see the real brush handle and not the
  // colour index.
  brush = brushArg(brush);
  dcRecord(*dc, "FillRect", {rc->left, rc->top, rc->right, rc->bottom, brush.v});
  Paint p;
  std::array<uint32_t, 64> pat;
  // A brush that exists but has nothing to paint counts as success; a handle with no brush behind
  // it is a failure.
  if (!dcBrushPaint(*dc, brush, p, pat)) return brushGet(brush) ? TRUE : FALSE;
  if (dc->meta) return metaBrushRect(*dc, *rc, brush, PATCOPY), TRUE;
  p.rop2 = R2_COPYPEN;  // FillRect ignores the DC's ROP2
  fillDcRect(*dc, mapRect(dc->st, *rc), p);
  return TRUE;
}

int FrameRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  Dc* dc = dcGet(hdc);
  if (!dc || !rc) return FALSE;
  brush = brushArg(brush);
  dcRecord(*dc, "FrameRect", {rc->left, rc->top, rc->right, rc->bottom, brush.v});
  Paint p;
  std::array<uint32_t, 64> pat;
  if (!dcBrushPaint(*dc, brush, p, pat)) return brushGet(brush) ? TRUE : FALSE;
  p.rop2 = R2_COPYPEN;
  if (rc->right <= rc->left || rc->bottom <= rc->top) return TRUE;
  // The frame is one logical unit wide.
  auto fill = [&](const RECT& r) {
    if (dc->meta) metaBrushRect(*dc, r, brush, PATCOPY);
    else fillDcRect(*dc, mapRect(dc->st, r), p);
  };
  // Top and bottom edges take the corners, and the sides run between them. For a rectangle of 10
  // by 5, rows 0 and 4 are filled across and the sides cover rows 1 to 3.
  fill(RECT{rc->left, rc->top, rc->right, rc->top + 1});
  // At a height of one unit the bottom edge is the top edge, so it is not filled again.
  if (rc->bottom - rc->top > 1) fill(RECT{rc->left, rc->bottom - 1, rc->right, rc->bottom});
  fill(RECT{rc->left, rc->top + 1, rc->left + 1, rc->bottom - 1});
  if (rc->right - rc->left > 1) fill(RECT{rc->right - 1, rc->top + 1, rc->right, rc->bottom - 1});
  return TRUE;
}

BOOL InvertRect(HDC hdc, const RECT* rc) {
  Dc* dc = dcGet(hdc);
  if (!dc || !rc) return FALSE;
  dcRecord(*dc, "InvertRect", {rc->left, rc->top, rc->right, rc->bottom});
  if (dc->meta) metaBrushRect(*dc, *rc, dc->st.brush, DSTINVERT);
  Paint p;
  // R2_NOT inverts the destination and ignores the paint's colour, so none is set.
  p.rop2 = R2_NOT;
  fillDcRect(*dc, mapRect(dc->st, *rc), p);
  return TRUE;
}

COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  Dc* dc = dcGet(hdc);
  if (!dc) return CLR_INVALID;
  dcRecord(*dc, "SetPixel", {x, y, color});
  if (dc->meta) metaPut(*dc, wmf::kSetPixel, MetaParams{}.u32(color).s16(y).s16(x));
  if (!dcDraws(*dc)) return color & 0x00FFFFFFu;
  Paint p;
  p.rop2 = dc->st.rop2;
  p.color = dcPixel(*dc, color);
  Pt64 d = dev(*dc, x, y);
  Target t = dcTarget(*dc);
  // Clamping before the cast stops a far-off coordinate from wrapping round into the clip region.
  if (!rgnContains(*t.clip, static_cast<int32_t>(std::clamp<int64_t>(d.x, INT32_MIN, INT32_MAX)),
                   static_cast<int32_t>(std::clamp<int64_t>(d.y, INT32_MIN, INT32_MAX))))
    return CLR_INVALID;
  paintPixel(t, d.x, d.y, p);
  // Gives the requested colour as the surface can hold it, not the outcome of combining it with
  // the old pixel under the DC's ROP2.
  return rgbFromPixel(p.color);
}

BOOL SetPixelV(HDC hdc, int x, int y, COLORREF color) { return SetPixel(hdc, x, y, color) != CLR_INVALID; }

COLORREF GetPixel(HDC hdc, int x, int y) {
  Dc* dc = dcGet(hdc);
  if (!dc || !dc->surface) return CLR_INVALID;
  Pt64 d = dev(*dc, x, y);
  // This bounds test has to come first: it makes the narrowing casts and the row access below
  // valid.
  if (d.x < 0 || d.y < 0 || d.x >= dc->surface->width || d.y >= dc->surface->height) return CLR_INVALID;
  if (!rgnContains(dc->effClip, static_cast<int32_t>(d.x), static_cast<int32_t>(d.y))) return CLR_INVALID;
  if (!surfaceReady(*dc->surface)) return CLR_INVALID;
  return rgbFromPixel(dc->surface->row(static_cast<int32_t>(d.y))[d.x]);
}
