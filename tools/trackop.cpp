// The line-tracking built-ins ("trackInit").
#include <cmath>

#include "base/errcodes.h"
#include "classes/classesc.h"
#include "classes/line.h"
#include "classes/point.h"
#include "fe/api.h"
#include "fe/op.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/layer.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "tools/ietrack.h"
#include "tools/snap.h"
#include "tools/track.h"
#include "view/modelvars.h"
#include "view/undo.h"

namespace {

void toSlots(const double* p, FeArgSlot* out) {
  for (int k = 0; k < 3; ++k) out[k].r = p[k];
}

int opLineTrack(const FeArgSlot* screen, int32_t mode) { return aLineTrack(screen, mode); }

// Runs a track of one point with the point class and hands the result back through the input
// buffer, not as an object. The point is copied into the script's slots before ieClear ends the
// track.
int opTrackPoint(const FeArgSlot* screen, FeArgSlot* out) {
  const int32_t pixel[2] = {screen[0].i, screen[1].i};
  ieTrackMode(kIeModeNest);
  ieTrackClass(pixel, 1, pointClass(), nullptr);
  IePoint* b = nullptr;
  ieGetPtBuf(&b, nullptr);
  toSlots(b[0].point, out);
  ieClear();
  return 0;
}

// Storing comes first, then curObjAdd, which also makes the object's end the current point; that
// is how a following opAddLine continues from it.
void storeAndMakeCurrent(GObj* obj) {
  objStore(obj);
  curObjAdd(obj);
}

int opAddStartPoint(const FeArgSlot* at) {
  const double p[3] = {at[0].r, at[1].r, at[2].r};
  GObj* point = ptObjMake(p);
  if (!point) return 0;
  layerNameSet(point, ".temp", 5, 0);
  // As every start point on ".temp": no step of its own for Undo.
  undoSuspend(1);
  storeAndMakeCurrent(point);
  undoSuspend(-1);
  // The changed bit makes aCmdEnd rebuild the last points from the ends of the current objects. It
  // is set here by hand, as curObjAdd does not set it.
  curObjChanged();
  return 0;
}

// Type 0 takes the point as given, 1 as an offset from the current point, 2 as a distance and an
// angle. Without a last point there is nothing to measure from, so only type 0 is accepted, and it
// places a start point instead of a line.
int opAddLine(int32_t type, const FeArgSlot* in) {
  ModelVars* v = trackVars();
  if (!v) return errNoDoc;
  const double given[3] = {in[0].r, in[1].r, in[2].r};
  if (v->lastCount == 0) {
    if (type != 0) return errCannotDelta;
    return opAddStartPoint(in);
  }
  double end[3];
  if (type == 1 || type == 2) {
    // The argument came converted as a work-plane point; the delta and polar
    // forms are a vector and two numbers on the plane, so the plane's origin
    // must not shift them.
    double typed[3], step[3];
    vectCopy3(given, typed);
    feArgWPConvert(typed, 257);
    if (type == 1) {
      vectCopy3(typed, step);
    } else {
      double c, s;
      // Polar input holds the distance first and the angle second: distance 10 at a quarter turn
      // gives the step (0, 10, 0) on the plane.
      uCosSin(typed[1], &c, &s);
      vectSet3(step, typed[0] * c, typed[0] * s, 0);
    }
    feArgWPConvert(step, 2);
    // The step is added only after its conversion from the plane, since curPt is a world point.
    vectAdd3(v->curPt, step, end);
  } else {
    vectCopy3(given, end);
  }
  GObj* line = lineMake(v->curPt, end);
  if (!line) return 0;
  objSelect(line, 1);
  storeAndMakeCurrent(line);
  return 0;
}

// Deletes the newest current object. If that was a lone line, its start goes back in as a start
// point, so the command can continue: after backing up a single line from A to B, the next line
// starts at A. The ends must be read before the deletion.
int opLineBackup() {
  ModelVars* v = trackVars();
  if (!v || v->curCount == 0) return 0;
  GObj* newest = v->curObjs[v->curCount - 1];
  double start[3], end[3];
  const bool onlyLine = v->curCount == 1 && lineGetEnds(newest, start, end) == 0;
  objDelete(newest, 1);
  if (!onlyLine) return 0;
  FeArgSlot at[3];
  toSlots(start, at);
  return opAddStartPoint(at);
}

int opCmdEnd() { return aCmdEnd(); }

int opMakeCurrent(void* obj) {
  auto* g = static_cast<GObj*>(obj);
  // An object already in the sieve is not stored a second time.
  if (!(g->flags & kGobjInSieve)) objStore(g);
  curObjAdd(g);
  return 0;
}

int opNewCurrent() { return aNewCurrent(); }

// Last point i modulo the count; negative counts from the newest.
int opIndexPoint(int32_t i, FeArgSlot* out) {
  ModelVars* v = trackVars();
  if (!v) return errNoSheet;
  if (v->lastCount == 0) return errNoPoint;
  const int32_t n = v->lastCount;
  // The remainder keeps the sign of i, hence the second step: with 3 points, -1 gives -1 + 3 = 2,
  // the newest, and 4 gives 1.
  toSlots(v->lastPts[((i % n) + n) % n], out);
  return 0;
}

int opTrackEscaped(int32_t* out) {
  *out = ieEscaped() ? 1 : 0;
  return 0;
}

int opStartDragged(int32_t* out) {
  *out = trackStartDragged() ? 1 : 0;
  return 0;
}

// Without a current model this answers 0 and no error, unlike opIndexPoint.
int opPointCount(int32_t* out) {
  ModelVars* v = trackVars();
  *out = v ? v->lastCount : 0;
  return 0;
}

}  // namespace

void trackInit() {
  snapOpsInit();
  feInstallOpDS<opLineTrack>("aLineTrack", "A{II}I");
  feInstallOpDS<opIndexPoint>("aStartPoint", "I<0>#AP{3D}");
  feInstallOpDS<opIndexPoint>("aIndexPoint", "I#AP{3D}");
  feInstallOpDS<opTrackPoint>("aTrackPoint", "!A{II}#AP{3D}");
  feInstallOpDS<opAddStartPoint>("aAddStartPoint", "!AP{3D}");
  feInstallOpDS<opAddLine>("aAddLine", "!IAP{3D}");
  feInstallOpDS<opLineBackup>("aLineBackup", "!");
  feInstallOpDS<opCmdEnd>("aCmdEnd", "!");
  feInstallOpDS<opMakeCurrent>("aMakeCurrent", "!Q[gobject]");
  feInstallOpDS<opNewCurrent>("aNewCurrent", "!");
  // The same function as aStartPoint, with -1 in place of 0: the newest point instead of the
  // oldest one kept.
  feInstallOpDS<opIndexPoint>("aCurPoint", "I<-1>#AP{3D}");
  feInstallOpDS<opPointCount>("aPointCount", "!#I");
  feInstallOpDS<opTrackEscaped>("aTrackEscaped", "!#B");
  feInstallOpDS<opStartDragged>("aStartDragged", "!#B");
  // Besides the enumerators, this registers the redraw hook that puts the current-point marker
  // back after a repaint.
  trackRegisterEnums();
}
