// The point buffer's built-ins, the last values' and the calculator's
// ("lastPtInit"), and the hover assistant's stand-ins.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "base/alloc.h"
#include "classes/arcgeom.h"
#include "fe/op.h"
#include "model/units.h"
#include "model/vect.h"
#include "tools/iehover.h"
#include "tools/ietrack.h"
#include "tools/track.h"
#include "view/undo.h"
#include "view/wplane.h"

namespace {

void toSlots(const double* p, FeArgSlot* out) {
  for (int k = 0; k < 3; ++k) out[k].r = p[k];
}
void fromSlots(const FeArgSlot* in, double* p) {
  for (int k = 0; k < 3; ++k) p[k] = in[k].r;
}

int opIEClear() {
  ieClear();
  return 0;
}

// ieClear leaves the extra snap points alone, so they are emptied separately. When a nested tool
// had put a buffer aside, ieClear brings that one back, so the buffer need not be empty
// afterwards.
int opIENewTool() {
  trackRubberOff();
  ieClear();
  ieSnapExtraClear();
  return 0;
}

// A negative n drops that many newest entries, a positive one appends up to
// six; the answer is the count before.
int opPtBufSetCnt(int32_t n, int32_t* out) {
  int32_t count = 0;
  ieGetPtBuf(nullptr, &count);
  *out = count;
  // Zero is a plain query: returning here avoids the announcement and the edit flags that
  // ieSetCount brings even for an unchanged count.
  if (n == 0) return 0;
  // The sum is made in 64 bits so that an extreme n cannot overflow before the clamp. With 4
  // entries, n = 5 gives 9 and is cut to 6, n = -10 gives -6 and becomes 0; the answer is 4 both
  // times.
  const int64_t want = std::clamp<int64_t>(int64_t{count} + n, 0, kIeMaxPoints);
  ieSetCount(static_cast<int32_t>(want));
  return 0;
}

// Entry and coordinate outside the buffer answer -1 and -2.
int checkEntry(int32_t i) { return i < 0 || i >= kIeMaxPoints ? -1 : 0; }

int opIEPtSet(int32_t i, int32_t c, double value) {
  if (int rc = checkEntry(i)) return rc;
  if (c < 0 || c > 2) return -2;
  IePoint* b = nullptr;
  ieGetPtBuf(&b, nullptr);
  double p[3];
  // ieSetEntryPoint replaces the whole point, so the two other coordinates are copied along. It
  // also releases the entry's object, sets its code to 'n' and redraws the feedback.
  vectCopy3(b[i].point, p);
  p[c] = value;
  ieSetEntryPoint(i, p);
  return 0;
}

int opIEPtGet(int32_t i, FeArgSlot* out) {
  if (int rc = checkEntry(i)) return rc;
  IePoint* b = nullptr;
  ieGetPtBuf(&b, nullptr);
  toSlots(b[i].point, out);
  return 0;
}

// The two unnamed parameters take the "i<3>" and "P" of the signature; they must stay for the
// argument order to match.
int opLastPt(int32_t, intptr_t, FeArgSlot* out) {
  toSlots(ieLast().point, out);
  return 0;
}
int opLastDelta(int32_t, intptr_t, FeArgSlot* out) {
  toSlots(ieLast().delta, out);
  return 0;
}
int opLastLenAng(int32_t which, double* out) {
  *out = which == 0 ? ieLast().length : ieLast().angle;
  return 0;
}
int opLastPoint(int32_t, intptr_t, FeArgSlot* out) {
  toSlots(ieLast().trackEnd, out);
  return 0;
}
// Only the end point that "aLastPoint" answers changes; the point behind "aLastPt" is a separate
// member.
int opSetLastPoint(int32_t, const FeArgSlot* in, intptr_t) {
  fromSlots(in, ieLast().trackEnd);
  return 0;
}

// Only x and y are written, so a point sent through the string and back by opStringToPoint has z =
// 0.
int opPointToString(const FeArgSlot* in, FeTextOut* out) {
  char x[256], y[256];
  unitLengthToStr(in[0].r, x, sizeof x, 0);
  unitLengthToStr(in[1].r, y, sizeof y, 0);
  const std::string text = std::string(x) + "; " + y;
  strMake(text.data(), static_cast<int32_t>(text.size()), &out->text);
  out->length = static_cast<int32_t>(text.size());
  return 0;
}

// Pieces after the third are ignored; missing coordinates are 0.
int opStringToPoint(FeText in, FeArgSlot* out) {
  double p[3] = {0, 0, 0};
  int32_t start = 0;
  for (int k = 0; k < 3 && start <= in.length; ++k) {
    // "5;;7" gives the pieces "5", "" and "7": the empty one is skipped and y stays 0. After the
    // last piece start is length + 1, which ends the loop.
    int32_t end = start;
    while (end < in.length && in.text[end] != ';') ++end;
    double v = 0;
    // The value goes through v, so a piece that cannot be converted leaves its coordinate at 0;
    // the operator still answers 0.
    if (end > start && aStringToLength(in.text + start, end - start, &v) == 0) p[k] = v;
    start = end + 1;
  }
  toSlots(p, out);
  return 0;
}

// The angle call gets the second point first; the order matters there, unlike for the distance.
int opCalc(const FeArgSlot* a, const FeArgSlot* b, int32_t which, double* out) {
  double p[3], q[3];
  fromSlots(a, p);
  fromSlots(b, q);
  *out = which == 0 ? PtDistance3(p, q) : vectAngle2(q, p, 0);
  return 0;
}

int opCalcPt(const FeArgSlot* a, const FeArgSlot* b, double d, int32_t which, FeArgSlot* out) {
  double p[3], q[3], r[3];
  fromSlots(a, p);
  fromSlots(b, q);
  switch (which) {
    case 0: {  // at distance d from the second point towards the first
      const double len = PtDistance3(p, q);
      // Coinciding points give no direction and would divide by zero, so the second point is the
      // answer whatever d is.
      if (len == 0) {
        vectCopy3(q, r);
        break;
      }
      double dir[3];
      // The scale d / len makes the difference vector d long. From (10,0,0) and (0,0,0) with d = 4
      // it is 0.4, which gives (4,0,0); a negative d leads away from the first point.
      vectScale3(d / len, vectSub3(p, q, dir), dir);
      vectAdd3(q, dir, r);
      break;
    }
    case 1: {  // the plane's x axis, as long as the points are apart, turned by d
      double x[3], c, s;
      vwWPVect(0, x);
      vectScale3(PtDistance3(p, q), x, x);
      uCosSin(d, &c, &s);
      // The first point counts only through its distance. With the axis (1,0,0), points 5 apart
      // and c = 0, s = 1, the offset (5,0,0) becomes (0,5,0) and is added to the second point.
      const double turned[3] = {x[0] * c - x[1] * s, x[0] * s + x[1] * c, x[2]};
      vectAdd3(q, turned, r);
      break;
    }
    case 2: vectSub3(p, q, r); break;
    default: vectAdd3(p, q, r); break;
  }
  toSlots(r, out);
  return 0;
}

void lastPtInit() {
  feInstallOpDS<opLastPt>("aLastPt", "!i<3>P#AP{3D}");
  feInstallOpDS<opLastDelta>("aLastDelta", "!i<3>P#AV{3D}");
  feInstallOpDS<opLastLenAng>("aLastLen", "!I<0>#R");
  feInstallOpDS<opLastLenAng>("aLastAng", "!I<1>#R");
  feInstallOpDS<opLastPoint>("aLastPoint", "!i<3>P#AP{3D}");
  feInstallOpDS<opSetLastPoint>("aSetLastPoint", "!i<3> AP{3D} P#");
  feInstallOpDS<opPointToString>("aPointToString", "!A{DDD}#S");
  feInstallOpDS<opStringToPoint>("aStringToPoint", "!S#A{DDD}");
  feInstallOpDS<opCalc>("aCalcDistance", "A{DDD}A{DDD}I<0>#R");
  feInstallOpDS<opCalc>("aCalcAngle", "A{DDD}A{DDD}I<1>#R");
  feInstallOpDS<opCalcPt>("aCalcPtDistance", "A{DDD}A{DDD}RI<0>#A{DDD}");
  feInstallOpDS<opCalcPt>("aCalcPtAngle", "A{DDD}A{DDD}RI<1>#A{DDD}");
  // The difference and the sum do not use d, so a fixed 1.0 fills its place and the caller passes
  // just two points.
  feInstallOpDS<opCalcPt>("aCalcPtDelta", "A{DDD}A{DDD}R<1.0>I<2>#A{DDD}");
  feInstallOpDS<opCalcPt>("aCalcPtSum", "A{DDD}A{DDD}R<1.0>I<3>#A{DDD}");
}

}  // namespace

void ieInit() {
  feInstallOpDS<opIEClear>("aIEClear", "!");
  feInstallOpDS<opIENewTool>("aIENewTool", "!");
  ieXTrackInit();
  // With n fixed at 0 the same function only reads the count; "aPtBufSetCnt" takes n from the
  // caller.
  feInstallOpDS<opPtBufSetCnt>("aPtBufCnt", "!I<0>#I");
  feInstallOpDS<opPtBufSetCnt>("aPtBufSetCnt", "!I#I");
  feInstallOpDS<opIEPtSet>("aIEPtSet", "IIR");
  feInstallOpDS<opIEPtGet>("aIEPtGet", "I# AP{3D}");
  lastPtInit();
  ieRunInit();
  ieHookRedraw();
}
