/*
 * Keeps a table of small polygons, scaled when they are defined, and turns one into world points
 * whenever an arrowhead is needed. arrowInit has to run first: an undefined kind yields no points,
 * so nothing is drawn or made. arrowGetPoints scales by a single size and arrowGetPointsHW by a
 * wanted length, height and width; drawing and object making take their points from these two. The
 * rest works on the 16-bit style word of a line or arc, where changing an arrowhead setting means
 * finding a line style with the new values and storing its index in the word.
 */
#include "classes/arrow.h"

#include <algorithm>
#include <cmath>

#include "base/errcodes.h"
#include "base/translate.h"
#include "classes/fill.h"
#include "classes/line.h"
#include "fe/api.h"
#include "fe/argcode.h"
#include "fe/op.h"
#include "fe/array.h"
#include "fe/exec.h"
#include "gx/gx.h"
#include "gx/gxplot.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/lnfont.h"
#include "model/pen.h"
#include "model/penop.h"
#include "model/vect.h"
#include "view/vwdrawc.h"

// A kind's polygon is kept scaled, with its tip at the origin and the arrow
// along +x; a closed kind repeats its first point at the end. Every placing
// maps (x, y, z) to tip + x·u + y·v + (0, 0, z) for an axis u along the curve
// and a side axis v.

namespace {

// Shared by all users of a kind: a new definition changes what is drawn from then on, and a
// pointer from arrowGet then shows the new polygon.
Arrowhead kinds[kArrowKinds];

struct BuiltIn {
  int32_t closed;
  double scale;
  int32_t count;
  int32_t xy[26];
};
// Thirteen points with the first repeated at the end, which makes a twelve-sided outline. The open
// kind 7 needs the repeat to close its outline, and for the closed kind 6 it stops arrowDefine
// from adding another.
constexpr int32_t kDot[] = {4, 1, 3, 3, 1, 4, -1, 4, -3, 3, -4, 1, -4, -1, -3, -3, -1, -4, 1, -4, 3, -3, 4, -1, 4, 1};
// Kind 3 has no points and stays undefined until aDefArrow fills it. Kinds 6 and 7 leave their own
// list empty because arrowInit takes kDot for a count of 13.
constexpr BuiltIn kBuiltIn[kArrowKinds] = {
    {1, 0.3, 4, {0, 0, 5, 1, 4, 0, 5, -1}},
    {1, 0.25, 3, {0, 0, 4, 1, 4, -1}},
    {0, 0.25, 5, {0, 0, 5, 1, 4, 0, 5, -1, 0, 0}},
    {0, 0, 0, {}},
    {1, 0.0625, 4, {4, 5, 5, 4, -4, -5, -5, -4}},
    {1, 0.0625, 4, {-4, 5, -5, 4, 4, -5, 5, -4}},
    {1, 0.05, 13, {}},
    {0, 0.05, 13, {}},
};
constexpr double kBuiltInNominal = 4;

const Arrowhead* defined(int32_t kind) {
  // The mask keeps the index inside the table: 8 is read as kind 0 and -1 as kind 7.
  const Arrowhead* a = &kinds[kind & 7];
  return a->count > 0 ? a : nullptr;
}

// unit(v)·s, or the zero vector for a zero v.
void unitScaled(const double* v, double s, double* out) {
  if (!vectNorm3(v, out)) vectZero3(out);
  vectScale3(s, out, out);
}

int32_t place(const Arrowhead* a, const double* tip, const double* u, const double* v, double (*out)[3]) {
  for (int32_t i = 0; i < a->count; ++i) {
    // x and y are scaled through the lengths of u and v, while z is added as it is; arrowDefine
    // sets z to 0.
    const double* p = a->points[i];
    for (int k = 0; k < 3; ++k) out[i][k] = tip[k] + p[0] * u[k] + p[1] * v[k];
    out[i][2] += p[2];
  }
  return a->count;
}

// The side axis: the given side, else u turned a quarter turn in the xy plane.
void sideAxis(const double* u, const double* side, double* v) {
  // The turned axis keeps u's length in the xy plane, so a scaled u gives a side axis of the same
  // scale: (2, 0, 0) becomes (0, 2, 0).
  if (side) vectCopy3(side, v);
  else vectSet3(v, -u[1], u[0], 0);
}

void drawPoints(const Arrowhead* a, double (*pts)[3], int32_t n) {
  linefontSelect(0);
  // A closed kind is traced twice, first as a filled polygon and then as its outline; an open kind
  // gets just the outline.
  if (a->closed) {
    gxPolygon(0);
    fMoveTo(pts[0]);
    for (int32_t i = 1; i < n; ++i) fLineTo(pts[i]);
    gxPolygon(1);
  }
  fMoveTo(pts[0]);
  for (int32_t i = 1; i < n; ++i) fLineTo(pts[i]);
}

}  // namespace

void arrowDefine(int32_t kind, int32_t closed, double scale, int32_t count, double nominal, const int32_t* xy) {
  if (count < 1 || count > kArrowMaxPoints) return;
  Arrowhead& a = kinds[kind & 7];
  // The old record is wiped first, so that maxX and maxY grow from 0 and no old points remain.
  a = Arrowhead{};
  a.closed = closed != 0;
  // The nominal length need not be the largest x. Kind 0 has scale 0.3 and nominal 4, so its
  // length is 1.2, where its notch lies, while its barbs reach x = 1.5.
  a.length = scale * nominal;
  for (int32_t i = 0; i < count; ++i) {
    vectSet3(a.points[i], xy[2 * i] * scale, xy[2 * i + 1] * scale, 0);
    a.maxX = std::max(a.maxX, std::fabs(a.points[i][0]));
    a.maxY = std::max(a.maxY, std::fabs(a.points[i][1]));
  }
  a.count = count;
  // A list that already ends where it began is closed as it stands.
  if (a.closed && (count == 1 || !vectEq3(a.points[0], a.points[count - 1]))) vectCopy3(a.points[0], a.points[a.count++]);
}

const Arrowhead* arrowGet(int32_t kind) { return defined(kind); }

// Uses the nominal length, where arrowExtent uses the largest x. Kind 0 at size 10 gives 12 by 6;
// an undefined kind still gets a plausible 10 by 4.
void arrowSize(int32_t kind, double size, double out[2]) {
  if (const Arrowhead* a = defined(kind)) {
    out[0] = size * a->length;
    out[1] = size * 2 * a->maxY;
  } else {
    out[0] = size;
    out[1] = 0.4 * size;
  }
}

void arrowExtent(int32_t kind, double out[2]) {
  const Arrowhead* a = defined(kind);
  out[0] = a ? a->maxX : 0;
  out[1] = a ? 2 * a->maxY : 0;
}

// Kind 0 at size 10 gives a point length of 15 and a height and width of 6. An undefined kind
// gives zeros.
void arrowDims(double size, int32_t kind, double* pointLength, double* height, double* width) {
  double e[2];
  arrowExtent(kind, e);
  *pointLength = size * e[0];
  *height = *width = size * e[1];
}

void arrowDimsV(const float* size, int32_t kind, float* pointLength, float* height, float* width) {
  double l, h, w;
  arrowDims(*size, kind, &l, &h, &w);
  *pointLength = static_cast<float>(l);
  *height = static_cast<float>(h);
  *width = static_cast<float>(w);
}

int32_t arrowGetClosedAttr(int32_t kind) {
  const Arrowhead* a = defined(kind);
  return a ? a->closed : 0;
}

int32_t arrowGetPoints(int32_t kind, const double tip[3], const double towards[3], double size, const double* side,
                       double (*out)[3]) {
  const Arrowhead* a = defined(kind);
  if (!a) return 0;
  double d[3], u[3], v[3];
  // If towards equals tip there is no direction: u becomes zero, and with it a side axis derived
  // from u, so the points fall together on the tip.
  unitScaled(vectSub3(towards, tip, d), size, u);
  if (side) unitScaled(side, size, v);
  else sideAxis(u, nullptr, v);
  return place(a, tip, u, v, out);
}

int32_t arrowGetPointsHW(int32_t kind, const double tip[3], const double towards[3], double length, double height,
                         double width, const double* side, double (*out)[3]) {
  const Arrowhead* a = defined(kind);
  if (!a) return 0;
  double d[3], u[3], v[3], dir[3];
  vectSub3(towards, tip, d);
  const bool spanLength = (kind & 7) < 4;
  // Kinds 0 to 3 lie behind the tip, so maxX maps to the length. The others lie around the tip and
  // reach maxX both ways, so the width is divided by twice that. Kind 0 with length 3 and height
  // 1.2 gets 3 / 1.5 = 2 and 1.2 / 0.6 = 2, which puts the barb (1.5, 0.3) at 3 along and 0.6
  // aside. maxX and maxY must not be zero here; aDefArrow refuses such polygons.
  unitScaled(d, spanLength ? length / a->maxX : width / (2 * a->maxX), u);
  sideAxis(u, side, dir);
  unitScaled(dir, spanLength ? height / (2 * a->maxY) : width / (2 * a->maxY), v);
  return place(a, tip, u, v, out);
}

// Draws without saving the graphics state, which arrowDrawHW does save, so line font 0 stays
// selected afterwards.
void arrowDraw(int32_t kind, const double tip[3], const double towards[3], double size, const double* side) {
  double pts[kArrowMaxPoints + 1][3];
  const int32_t n = arrowGetPoints(kind, tip, towards, size, side, pts);
  if (n > 0) drawPoints(defined(kind), pts, n);
}

void arrowDrawHW(int32_t kind, const double tip[3], const double towards[3], double length, double height,
                 double width, const double* side) {
  double pts[kArrowMaxPoints + 1][3];
  const int32_t n = arrowGetPointsHW(kind, tip, towards, length, height, width, side, pts);
  if (n <= 0) return;
  gxPushState();
  drawPoints(defined(kind), pts, n);
  gxPopState();
}

int32_t arrowMakeObjs(int32_t kind, const double tip[3], const double towards[3], double length, double height,
                      double width, const double* side, uint8_t style) {
  double pts[kArrowMaxPoints + 1][3];
  const int32_t n = arrowGetPointsHW(kind, tip, towards, length, height, width, side, pts);
  if (n <= 0) return n;
  const bool closed = defined(kind)->closed;
  // The caller must have a group open. A closed kind opens another inside it, so that its edges
  // can be handed to the fill as one outline; an open kind's edges go straight into the caller's
  // group.
  if (closed) grpBegin();
  GObj* last = nullptr;
  for (int32_t i = 1; i < n; ++i) {
    GObj* edge = nullptr;
    lineReMake(&edge, pts[i - 1], pts[i], nullptr);
    // An edge that could not be made is skipped, and the return value still counts points: a
    // three-point closed kind returns 4 for its three lines.
    if (!edge) continue;
    edge->style = style;
    lineUpdateStyle(edge);
    grpAdd(edge);
    last = edge;
  }
  if (!closed) return n;
  // The group being built holds the outline's one reference.
  Group* outline = grpEnd();
  grpAdd(reinterpret_cast<GObj*>(outline));
  GObj* fill = nullptr;
  // The fill copies colour and layer from an edge so that the two match; without an edge there is
  // nothing to fill.
  if (last && fillMakeA(outline, 0.01, &fill) == 0 && fill) {
    fill->color = last->color;
    fill->layer = last->layer;
    grpAdd(fill);
  }
  return n;
}

void envAddPoints(double* min, double* max, const double (*points)[3], int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    for (int k = 0; k < 3; ++k) {
      // The box must already hold a point: a value that lowers min is not compared with max, so
      // starting from an inverted empty box would leave max unset.
      if (points[i][k] < min[k]) min[k] = points[i][k];
      else if (points[i][k] > max[k]) max[k] = points[i][k];
    }
}

void arrowSetPref(const char* name, double value) {
  // Running the name leaves it on the operand stack, the value goes on top, and store takes both.
  // If the name fails, the value is not pushed.
  if (feExecute(name) != 0) return;
  feRealPush(value);
  feExecute(" store");
}

const LnStyle* arrowShownStyle(uint16_t word) {
  if (!(word & (kArrowAtStart | kArrowAtEnd))) return nullptr;
  const int32_t index = word & kLineStyleIndexMask;
  if (index >= lnstyleCount()) return nullptr;
  const LnStyle* s = lnstyleGet(index);
  return s->pointSize > 0 ? s : nullptr;
}

void arrowRestyle(uint16_t* word, int32_t kind, double size, double width, double height, const double* normal) {
  // The word is pointed at a style with these values instead of the present one being edited,
  // because other words may hold the same index.
  const int32_t index = lnstyleFind(static_cast<uint8_t>(kind), static_cast<float>(size), static_cast<float>(width),
                                    static_cast<float>(height), normal);
  *word = static_cast<uint16_t>((*word & (kArrowAtStart | kArrowAtEnd)) | (index & kLineStyleIndexMask));
}

void arrowStylePut(uint16_t* word, ArrowField field, double value) {
  if (!(*word & (kArrowAtStart | kArrowAtEnd))) return;
  const LnStyle s = *lnstyleGet(*word & kLineStyleIndexMask);  // a copy: a new style may move the table
  arrowRestyle(word, field == kArrowFieldKind ? static_cast<int32_t>(value) : s.kind,
               field == kArrowFieldSize ? value : s.pointSize, field == kArrowFieldWidth ? value : s.width,
               field == kArrowFieldHeight ? value : s.height, s.normal);
  // Indexed by ArrowField, so the order must match the enum. The kind has no preference and is not
  // stored.
  constexpr const char* kPrefs[] = {nullptr, "/aArrowPt ", "/aArrowWidth ", "/aArrowHeight "};
  if (const char* pref = kPrefs[field]) arrowSetPref(pref, value);
}

double arrowStyleGet(uint16_t word, ArrowField field) {
  if (!(word & (kArrowAtStart | kArrowAtEnd))) return 0;
  const LnStyle* s = lnstyleGet(word & kLineStyleIndexMask);
  switch (field) {
    case kArrowFieldKind: return s->kind;
    case kArrowFieldSize: return s->pointSize;
    case kArrowFieldWidth: return s->width;
    case kArrowFieldHeight: return s->height;
  }
  return 0;
}

void arrowSetEnds(uint16_t* word, int32_t ends) {
  constexpr uint16_t kBits = kArrowAtStart | kArrowAtEnd;
  const bool hadArrows = *word & kBits;
  *word = static_cast<uint16_t>((*word & ~kBits) | ((ends & 3) << 14));
  if (!(*word & kBits) || lnstyleGet(*word & kLineStyleIndexMask)->pointSize > 0) return;
  double prefs[3];
  arrowGetPrefs(prefs);
  // With arrowheads already on, just the missing size comes from the preferences and the rest of
  // the style is kept. Without them the word takes kind 0 and all three preferred sizes.
  if (hadArrows) {
    const LnStyle s = *lnstyleGet(*word & kLineStyleIndexMask);
    arrowRestyle(word, s.kind, prefs[2], s.width, s.height, s.normal);
  } else {
    arrowRestyle(word, 0, prefs[2], prefs[0], prefs[1], nullptr);
  }
}

void arrowInfoFields(uint16_t word, int32_t edit) {
  const char* choices = nullptr;
  translate(0, "none;at-start;at-end;both", &choices);
  // The top two bits serve directly as the index into the four choices, so their order must stay
  // none, start, end, both.
  objSeams.infoAddChoice("arrowhead", word >> 14, 'I', edit, choices);
  if (!(word & (kArrowAtStart | kArrowAtEnd))) return;
  const LnStyle* s = lnstyleGet(word & kLineStyleIndexMask);
  objSeams.infoAddChoice("arrowtype", s->kind, 'I', edit, nullptr);
  objSeams.infoAddReal("arrowsize", s->pointSize, edit);
  objSeams.infoAddLength("arrowheight", s->height, edit);
  objSeams.infoAddLength("arrowwidth", s->width, edit);
}

void arrowStyleFromOneSize(LnStyle* st) {
  // Read first, because pointSize is overwritten below. A size of 10 becomes width 12, height 6
  // and size 2.52.
  const float size = st->pointSize;
  st->width = 1.2f * size;
  st->height = 0.6f * size;
  st->pointSize = static_cast<float>(0.36 * 0.7 * size);
}

int aDefArrow(int32_t kind, int32_t closed, double scale, double nominal, const FeObj* points) {
  if (!feIs(points, FeType::Array)) return FE_TYPECHECK;
  const int32_t n = feArrayLength(points);
  int32_t xy[2 * kArrowMaxPoints];
  // The checks come before the table is touched, so a refused definition leaves the kind as it
  // was. The limit check must also precede the copy into xy, which has room for 25 points.
  for (int32_t i = 0; i < n; ++i)
    if (!feIs(feArrayAt(points, i), FeType::Int)) return FE_TYPECHECK;
  if (n % 2) return FE_LENGTHCHECK;
  if (n / 2 > kArrowMaxPoints) return FE_LIMITCHECK;
  int32_t maxX = 0, maxY = 0;
  for (int32_t i = 0; i < n; ++i) {
    xy[i] = feValInt(feArrayAt(points, i));
    // A polygon flat along either axis cannot be scaled to a length or height.
    int32_t& largest = i % 2 ? maxY : maxX;
    // The absolute value of INT32_MIN does not fit an int, so the largest int is used for it.
    largest = std::max(largest, xy[i] == INT32_MIN ? INT32_MAX : std::abs(xy[i]));
  }
  // An empty array ends here as well, since both maxima are still 0.
  if (maxX * std::fabs(scale) == 0 || maxY * std::fabs(scale) == 0) return FE_RANGECHECK;
  arrowDefine(kind, closed, scale, n / 2, nominal, xy);
  return 0;
}

void arrowInit() {
  for (int32_t k = 0; k < kArrowKinds; ++k) {
    const BuiltIn& b = kBuiltIn[k];
    if (b.count > 0) arrowDefine(k, b.closed, b.scale, b.count, kBuiltInNominal, b.count == 13 ? kDot : b.xy);
  }
  feInstallOpDS<aDefArrow>("aDefArrow", "iBRRO");
}

void arrowReset() {
  for (Arrowhead& a : kinds) a = Arrowhead{};
}
