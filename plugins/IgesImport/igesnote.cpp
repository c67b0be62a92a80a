/*
 * Builds placed texts and leader lines from Parameter Data. generalNote reads the strings of a
 * note one after another and gives each to buildText, which makes the text, narrows it to its box,
 * sets colour and slant, and takes it through rotation, transform stack, view and unit scale
 * before it joins the open group. leaderEntity works out end points and leaves the placing of its
 * lines to buildLine.
 */
#include "plugins/IgesImport/igesnote.h"

#include <cmath>
#include <cstring>

#include "plugins/IgesImport/igescurve.h"
#include "plugins/IgesImport/igesfield.h"
#include "plugins/IgesImport/igeshost.h"
#include "plugins/IgesImport/igesin.h"
#include "plugins/IgesImport/igesparams.h"
#include "plugins/IgesImport/igesplace.h"
#include "plugins/IgesImport/igesstate.h"

bool igesInSubfigureDef = false;

namespace {

constexpr double kMinFit = 0.7;
constexpr char kPlotter[] = "plotter";

// The text attribute codes of textMake.
enum : int32_t {
  kEnd = 0,
  kChars = 275,
  kSize = 292,
  kFont = 307,
  kJustify = 321,
  kAnchor = 341,
  kBox = 449,
  kMeasure = 465,
  kMatrix = 486,
};

// The object may come back as a new one; the old one is then freed and the caller's pointer
// changed, so copies of the pointer taken earlier are no longer valid.
void transform(GObj** obj, const double* m) {
  GObj* slot = *obj;
  objXform(*obj, m, &slot, -1);
  if (slot && slot != *obj) {
    objFree(*obj);
    *obj = slot;
  }
}

// The transform stack from its top down; an instance gives its scale and
// translation only (a text needs no arc adjustment).
void textStack(double* acc) {
  // A positive stack entry points to a transformation, a negative one is the index of an instance
  // with its sign turned. igesChain(acc, m, acc) puts m after what is gathered, so the top entry
  // acts first.
  const IgesReader& r = igesState;
  igesIdentity(acc);
  double m[16];
  for (int32_t i = r.depth - 1; i >= 0; --i) {
    const int32_t e = r.stack[i];
    if (e > 0) {
      if (readTransform(e, m)) igesChain(acc, m, acc);
    } else if (-e >= 1 && -e <= kIgesInstanceMax) {
      const IgesInstance& k = r.instances[-e];
      igesScaleMove(k.scale, k.x, k.y, k.z, m);
      igesChain(acc, m, acc);
    }
  }
}

// Shared by measurePiece, which raises it during txDxfText, and buildText, which zeroes it before
// and reads it after.
double widest;  // the widest laid-out piece of the text being fitted

int32_t measurePiece(GObj*, Style*, const char*, int32_t count, double, double, double width, double, double,
                     const double*) {
  if (count > 0 && width > widest) widest = width;
  return 0;
}

void putReal(GObj* text, int32_t (*put)(GObj*, const void*, intptr_t), const char* key, double value) {
  FeObj name{}, real{};
  feMakeName(&name, key, static_cast<int32_t>(std::strlen(key)));
  feMakeReal(&real, value);
  put(text, &name, reinterpret_cast<intptr_t>(&real));
}

}  // namespace

// A line of 100 in a box of 80 gives 0.8; in a box of 50 the 0.5 is raised to 0.7, so the text
// then still overruns its box.
double fitRatio(double box, double line) {
  if (line < 1e-20 || line <= box) return 1.0;
  const double ratio = box / line;
  return ratio < kMinFit ? kMinFit : ratio;
}

int32_t arrowKind(int32_t form) {
  static const int32_t kinds[12] = {0, 0, 2, 1, 3, 7, 6, 0, 0, 4, 4, 2};
  return form >= 0 && form < 12 ? kinds[form] : 0;
}

int32_t buildText(const double* origin, const char* text, int32_t length, double height, double angle, double slant,
                  int32_t color, bool fit, double boxWidth) {
  IgesReader& r = igesState;
  GObj* obj = textMake(kChars, text, length, kFont, kPlotter, static_cast<int32_t>(sizeof kPlotter - 1), kAnchor,
                       origin, kSize, height, kJustify, static_cast<int32_t>(2), kBox, static_cast<int32_t>(1),
                       kMeasure, static_cast<int32_t>(1), kEnd);
  if (!obj) return 1;
  if (fit) {
    // The widest line decides, once: narrowing per line would narrow a text
    // of several wide lines more than any of them needs.
    widest = 0.0;
    txDxfText(obj, measurePiece);
    const double ratio = fitRatio(boxWidth, widest);
    if (ratio != 1.0) {
      double m[16];
      textGetAttr(obj, kMatrix, m, kEnd);
      for (int32_t i = 0; i < 3; ++i) m[i] *= ratio;
      textSetAttr(obj, kMatrix, m, kEnd);
    }
  }
  objPutAttr(obj, "colorno", 'I', color);
  putReal(obj, objPutStyleChar, "slant", slant);
  double m[16];
  if (angle != 0.0) {
    const double a = angle * M_PI / 180.0, c = std::cos(a), s = std::sin(a);
    igesIdentity(m);
    m[0] = c;
    m[1] = -s;
    m[4] = s;
    m[5] = c;
    // The translation keeps the text's origin fixed: for origin (10, 0) and 90 degrees it is (10,
    // -10), which brings the turned origin (0, 10) back to (10, 0).
    m[3] = origin[0] - c * origin[0] + s * origin[1];
    m[7] = origin[1] - s * origin[0] - c * origin[1];
    transform(&obj, m);
  }
  textStack(m);
  transform(&obj, m);
  // Only state 1 moves a text into a view; ksetup also handles states 2 and 3 for geometry.
  if (r.viewState == 1 && r.viewIndex >= 0 && r.viewIndex < r.viewCount) {
    const IgesView& v = r.views[r.viewIndex];
    double s[16];
    igesScaleMove(v.scale, v.x, v.y, 0.0, s);
    if (v.transformed) igesChain(v.xform, s, s);
    transform(&obj, s);
    // The size in world units comes back to the file's height.
    if (!igesInSubfigureDef && v.scale != 0.0) {
      double size = 0.0;
      textGetAttr(obj, kSize, &size, kEnd);
      textSetAttr(obj, kSize, size / v.scale, kEnd);
    }
  }
  setLayerFromLevel(obj, r.entry.level);
  if (r.applyScale) transform(&obj, r.unitXform);
  grpAdd(obj);
  return 0;
}

// IgesParams has already taken the type number, so the first value is the number of strings.
// Angles are turned from radians into the degrees buildText expects: 1.5708 becomes 90. A record
// that ends early stops the loop.
int32_t generalNote(char* line) {
  IgesParams p(line);
  const int32_t strings = p.integer();
  const int32_t depth = igesStackDepth();
  const int32_t color = igesColorMap(igesState.entry.color);
  for (int32_t i = 0; i < strings && !p.ended; ++i) {
    igesSetStackDepth(depth);
    p.integer();  // the character count: the string's own length counts
    const double wt = p.real(), ht = p.real();
    p.integer();  // font code
    const double slant = p.real(), angle = p.real();
    p.integer();  // mirror
    p.integer();  // rotation inside the box
    double at[3];
    p.reals(at, 3);
    p.next();
    buildText(at, p.text, static_cast<int32_t>(std::strlen(p.text)), ht, angle * 57.29577950560105, slant, color,
              true, wt);
  }
  igesSetStackDepth(depth);
  return 0;
}

int32_t leaderEntity(char* line) {
  char slots[kIgesSlot][kIgesSlot];
  const int32_t filled = readParamSlots(line, slots, kIgesSlot);
  auto real = [&](int32_t i) {
    double v = 0.0;
    if (i < filled) igesParseReal(slots[i], &v);
    return v;
  };
  int32_t n = 0;
  if (filled > 1) igesParseInt(slots[1], &n);
  if (n < 1) return 0;
  // Slots: type, N, A, B, ZT, the arrow point, then the segments' points.
  double from[3] = {real(5), real(6), 0.0};
  // Segment i ends at slots 7 + 2i and 8 + 2i, so the second one uses 9 and 10; a pair cut off by
  // the end of the filled slots ends the leader.
  for (int32_t i = 0; i < n; ++i) {
    const int32_t at = 7 + 2 * i;
    if (at + 1 >= filled) break;
    const double to[3] = {real(at), real(at + 1), 0.0};
    buildLine(from, to);
    std::memcpy(from, to, sizeof from);
  }
  return 0;
}
