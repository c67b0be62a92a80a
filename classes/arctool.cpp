/*
 * Lets the user draw arcs and circles by clicking and dragging points, with a preview that follows
 * the cursor. Arcs go through arcTool, which tracks three buffered points while arcctrTrack or
 * arctanTrack builds the preview arc in the slot. Circles go through aCircleTool, whose callbacks
 * rebuild one circle from a CircleTrack record. Each tool hands its result over as a group of one
 * object on the operand stack and sets made to 1. The centre-point arc keeps its turning history
 * in a file-wide record, so it can follow one arc at a time.
 */
#include "classes/arctool.h"

#include <cmath>
#include <cstring>

#include "classes/arcgeom.h"
#include "classes/arcsub.h"
#include "classes/line.h"
#include "classes/ptmark.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/exec.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "gx/dpmouse.h"
#include "gx/gx.h"
#include "model/damage.h"
#include "model/group.h"
#include "model/lnfont.h"
#include "model/pen.h"
#include "model/sieve.h"
#include "model/units.h"
#include "model/vect.h"
#include "model/vertex.h"
#include "tools/ietrack.h"
#include "view/vwdraw.h"

// Everything here is exclusive-or feedback, drawn once to show and once
// more to erase: a tracking step erases what the step before drew (through
// the previous cursor point) and draws the new state; the feedback step
// (2) draws the buffer's whole feedback in the mode its caller set.

namespace {

constexpr int32_t kCtrMarker = 2;
constexpr int32_t kTrackMarker = 9;
constexpr int32_t kModeCtrArc = kIeModePlane | kIeModeFirstAgain;

// The centre-point arc's turning sense while it is tracked: the normal and
// the history of where the end lay (bit 0: on the start's side of the
// centre, bit 1: also turning with the normal, one step back).
struct CtrTrack {
  int32_t state;
  Vect3 normal;
};
CtrTrack arcctrTrackState{};

// The circle tools' record.
struct CircleTrack {
  int32_t mode;  // 0 from the centre, 1 across a diameter
  Vect3 normal;
  // Nonzero when one click is enough: the second point is then the first plus vector.
  int32_t fixed;
  Vect3 vector;
  // Null until the first build; later steps rebuild the same object, and aCircleTool hands it over
  // in a group at the end.
  GObj* circle;
};

const double* at(const IePoint& e) { return e.point; }

void segmentAndMarker(const IePoint* b, int32_t marker) {
  trackDrawSegment(at(b[0]), at(b[1]));
  ptDrawMode(at(b[0]), marker, -1);
}

// The arc follows the third point; while it lies on the start's side the
// turning sense follows it, so that a short arc dragged back across its
// start turns round instead of becoming nearly a whole circle.
void ctrThird(const IePoint* b, GObj** slot) {
  // The buffer holds the centre, the start and the end in that order; ds and de run from the
  // centre.
  double ds[3], de[3], cross[3];
  vectSub3(at(b[1]), at(b[0]), ds);
  vectSub3(at(b[2]), at(b[0]), de);
  vectCross(ds, de, cross);
  CtrTrack& t = arcctrTrackState;
  int32_t state = t.state;
  // This step's bits go in as 4 and 8, above the previous step's 1 and 2, so one number holds
  // both. An end 10 degrees past the start, turning with the normal, leaves 3 after the shift
  // below.
  if (vectDot3(ds, de) > 0) {
    state |= 4;
    if (vectDot3(cross, t.normal) > 0) state |= 8;
  }
  // 7 means that both steps lie on the start's side, the previous one turning with the normal and
  // this one not: the end has crossed the start. Going from 10 degrees to -10 gives 3 + 4 = 7, so
  // the normal is taken anew and the arc sweeps 10 degrees the other way instead of 350.
  if (!*slot || state == 7) {
    vectNorm3(cross, t.normal);
    // A unit normal has length 1, so less than 0.5 means that the three points lie in one line and
    // fix no plane. The plane's own axis is used instead, and the old history is moved up so that
    // the shift below brings it back unchanged.
    if (vectMag3(t.normal) < 0.5) {
      arcPlaneAxis(2, t.normal);
      state = (state & 3) * 4;
    }
  }
  t.state = state >> 2;
  // The old arc must be drawn over before arcFromCenter changes it; afterwards its shape is lost
  // and its trace would stay on screen.
  if (*slot) objDraw(*slot);
  arcFromCenter(slot, at(b[1]), at(b[0]), at(b[2]), t.normal, 0);
  ArcObj* a = arcOf(*slot);
  if (!a) return;
  objDraw(*slot);
  // The angle reading is signed: a clockwise sweep is reported as negative.
  setLastAng(arcIsClockwise(a) ? -a->sweep : a->sweep);
}

// The values as texts, pushed as one array, then the script's setup.
void pushTexts(const double* values, const bool* isAngle, int32_t n, const char* setup) {
  FeObj array;
  // Without the array the scripts are not run, since they would miss their operand.
  if (feMakeArray(&array, nullptr, n) != 0) return;
  for (int32_t k = 0; k < n; ++k) {
    char text[256];
    // A null isAngle makes all the values lengths.
    if (isAngle && isAngle[k]) unitAngleToStr(values[k], text, sizeof text, -1);
    else unitLengthToStr(values[k], text, sizeof text, 255);
    feMakeString(feGetPtr(&array, k), text, static_cast<int32_t>(std::strlen(text)));
  }
  fePushFree(&feOperandStack, &array);
  feExecuteX(setup);
  feExecuteX("aFeedBoxShowDim");
}

void pushGroupOfOne(GObj* obj) {
  FeObj v{};
  v.flags = static_cast<uint16_t>(FeType::Instance);
  v.inst = grpObj(obj);
  fePushOpStack(&v);
}

// --- The circle tools ----------------------------------------------------------------------

void circleBuild(const IePoint* b, int32_t count, CircleTrack* t) {
  double p[3], q[3], centre[3];
  vectCopy3(at(b[0]), p);
  if (t->fixed) vectAdd3(p, t->vector, q);
  else if (count >= 2) vectCopy3(at(b[1]), q);
  else return;
  // In mode 0, p is the centre and q lies on the circle; in mode 1 both lie on it and the centre
  // is halfway. With p (0, 0) and q (4, 0), mode 0 gives radius 4 about p and mode 1 gives radius
  // 2 about (2, 0).
  const double* through = p;
  if (t->mode == 1) {
    vectInterpolate(3, 0.5, p, q, centre);
  } else {
    vectCopy3(p, centre);
    through = q;
  }
  if (t->circle) objDraw(t->circle);
  // Start and end are the same point, so the curve closes on itself.
  arcFromCenter(&t->circle, through, centre, through, t->normal, 1);
  if (t->circle && dpMouseDown()) objDraw(t->circle);
}

int circleTrackPoint(IePoint* b, int32_t count, const IePoint* previous, int32_t, void* data) {
  auto* t = static_cast<CircleTrack*>(data);
  const IePoint& moved = b[count - 1];
  if (previous) ptDrawMode(at(*previous), kTrackMarker, -1);
  ptDrawMode(at(moved), kTrackMarker, -1);
  // Without a previous cursor point this one is new, so the last point is recorded once and not at
  // each move.
  if (!previous) setLastPt(at(moved));
  circleBuild(b, count, t);
  return 0;
}

void circleTrackDraw(int32_t) {
  IePoint* b = nullptr;
  int32_t n = 0;
  ieGetPtBuf(&b, &n);
  if (n < 1 || n > 2) return;
  for (int32_t i = 0; i < n; ++i) ptDrawMode(at(b[i]), kTrackMarker, -1);
}

int arcTool(const FeArgSlot* screen, uint16_t cls, int32_t mode, int32_t* made) {
  *made = 0;
  gxPushState();
  gxNormal();
  gxMode(kGxXor);
  ieTrackMode(mode);
  feExecuteX("/EnableUpdateArc 1 store");
  int32_t count = 0;
  ieGetPtBuf(nullptr, &count);
  // An empty buffer starts a new arc, which must not inherit the last one's turning history. With
  // points already in the buffer the history carries on.
  if (count == 0) arcctrTrackState = CtrTrack{};
  GObj* arc = nullptr;
  const int32_t pixel[2] = {screen[0].i, screen[1].i};
  ieTrackClass(pixel, 3, cls, &arc);
  ieGetPtBuf(nullptr, &count);
  // An arc counts as finished only with its third point in the buffer; then the buffer is cleared
  // for the next one. Otherwise the partial arc is freed here, because no group has taken it over,
  // and the points are not cleared.
  if (arc && count >= 3) {
    objDraw(arc);  // the feedback arc, erased
    pushGroupOfOne(arc);
    ieClear();
    *made = 1;
  } else {
    if (arc) objFree(arc);
    ieTrackMode(kIeModeFirstAgain);
  }
  gxPopState();
  return 0;
}

}  // namespace

// Line font 1 and pen 0 stay selected afterwards, so a caller that goes on to draw something else
// must select its own.
void trackDrawSegment(const double* p, const double* q) {
  linefontSelect(1);
  penSelect(0);
  fMoveTo(p);
  fLineTo(q);
}

// Steps 0 and 1 take the same path, chosen by the number of points; the last point in the buffer
// is the one being placed. The segments and the arc are drawn in the current mode, so the caller
// must have set exclusive-or, as arcTool does.
int32_t arcctrTrack(intptr_t step, const IeTrackRec* t, GObj** slot) {
  if (step < 0 || !t || t->count <= 0 || !slot) return 0;
  const IePoint* b = t->buffer;
  const int32_t n = t->count;
  if (step == 2) {
    penSelect(0);
    if (n == 1) ptDrawMode(at(b[0]), kCtrMarker, -1);
    else if (n == 2) segmentAndMarker(b, kCtrMarker);
    else if (n == 3) {
      trackDrawSegment(at(b[1]), at(b[2]));
      segmentAndMarker(b, kCtrMarker);
    }
    return 0;
  }
  if (n == 1) {
    if (t->previous) ptDrawMode(at(*t->previous), kCtrMarker, kGxXor);
    ptDrawMode(at(b[0]), kCtrMarker, kGxXor);
    setLastPt(at(b[0]));
  } else if (n == 2) {
    // The centre end of the band stays put, so drawing it to the previous cursor point erases
    // exactly the old band.
    if (t->previous) trackDrawSegment(at(b[0]), at(*t->previous));
    trackDrawSegment(at(b[0]), at(b[1]));
    setLastLen(PtDistance3(at(b[0]), at(b[1])));
    setLastAng(vectAngle2(at(b[0]), at(b[1]), 0));
  } else if (n == 3) {
    ctrThird(b, slot);
  }
  return 0;
}

// Unlike arcctrTrack this keeps no history between steps: with three points the arc is set anew
// from the buffer each time.
int32_t arctanTrack(intptr_t step, const IeTrackRec* t, GObj** slot) {
  if (step < 0 || !t || t->count <= 0 || !slot) return 0;
  const IePoint* b = t->buffer;
  const int32_t n = t->count;
  if (step == 2) {
    if (n == 1) ptDrawMode(at(b[0]), kTrackMarker, -1);
    else if (n <= 3) segmentAndMarker(b, kTrackMarker);
    return 0;
  }
  if (n == 1) {
    if (t->previous) ptDrawMode(at(*t->previous), kTrackMarker, -1);
    ptDrawMode(at(b[0]), kTrackMarker, -1);
  } else if (n == 2) {
    if (t->previous) trackDrawSegment(at(b[0]), at(*t->previous));
    trackDrawSegment(at(b[0]), at(b[1]));
  } else if (n == 3) {
    if (*slot) objDraw(*slot);
    arctanSet(slot, at(b[0]), at(b[1]), at(b[2]));
    if (ArcObj* a = arcOf(*slot)) {
      a->flags &= static_cast<uint16_t>(~kArcFullCircle);
      if (dpMouseDown()) objDraw(*slot);
    }
  }
  if (n <= 3) setLastPt(at(b[n - 1]));
  return 0;
}

int32_t arcFeedbackSetup(ArcObj* a) {
  double s[3], e[3], c[3], f[3];
  arcStart(a, s);
  arcEnd(a, e);
  arcCentre(a, c);
  vertexPoint(a->fourth, f);
  // The two constructions are tested before the sweep, so an arc of either class keeps its own set
  // of texts even when it sweeps a full turn.
  if (objInClass(a, "arc3pt") > 0) {
    const double v[9] = {s[0], s[1], s[2], f[0], f[1], f[2], e[0], e[1], e[2]};
    pushTexts(v, nullptr, 9, "aArc3Feedback aFeedbackSetup");
  } else if (objInClass(a, "arctan") > 0) {
    // The end is given relative to the start: from (1, 1, 0) to (4, 5, 0) the last three values
    // are 3, 4 and 0.
    const double v[7] = {s[0], s[1], s[2], lineAngleInPlane(s, f), e[0] - s[0], e[1] - s[1], e[2] - s[2]};
    const bool angle[7] = {false, false, false, true, false, false, false};
    pushTexts(v, angle, 7, "aArcTanPtFeedback aFeedbackSetup");
  } else {
    // The conversion works in place, so it gets a copy; c is still needed unconverted for the
    // start angle below.
    double p[3];
    vectCopy3(c, p);
    feArgWPConvert(p, 257);
    // A sweep of 1 is a whole circle. It is shown by its diameter and without angles, so a radius
    // of 3 gives 6.
    if (std::fabs(a->sweep - 1) < kArcFullTol) {
      const double v[4] = {p[0], p[1], p[2], 2 * a->radius};
      pushTexts(v, nullptr, 4, "CircleFeedback aFeedbackSetup");
    } else {
      // For a clockwise arc the start angle and the sweep both change sign: a sweep of 0.25 is
      // shown as -0.25.
      const double sign = arcIsClockwise(a) ? -1 : 1;
      const double v[6] = {p[0], p[1], p[2], a->radius, sign * lineAngleInPlane(c, s), sign * a->sweep};
      const bool angle[6] = {false, false, false, false, true, true};
      pushTexts(v, angle, 6, "aCenterPointArcFeedback aFeedbackSetup");
    }
  }
  return 0;
}

int aCtrPtArc(const FeArgSlot* screen, FeText, int32_t* made) { return arcTool(screen, arcctrClass(), kModeCtrArc, made); }

int aMakeTanPtArc(const FeArgSlot* screen, int32_t* made) {
  return arcTool(screen, arctanClass(), kIeModeFirstAgain, made);
}

int aCircleTool(const FeArgSlot* screen, int32_t fixed, const FeArgSlot* vector, int32_t mode, int32_t* made) {
  *made = 0;
  feExecuteX("/EnableUpdateArc 1 store");
  CircleTrack t{};
  t.mode = mode;
  arcPlaneAxis(2, t.normal);
  t.fixed = fixed;
  vectSet3(t.vector, vector[0].r, vector[1].r, vector[2].r);
  // From the centre, the vector's length is taken as the diameter and its direction is dropped:
  // (6, 8, 0) has length 10 and becomes 5 along the plane's first axis, the radius. In mode 1 the
  // vector itself is the diameter and stays as given.
  if (fixed && mode == 0) {
    double x[3];
    arcPlaneAxis(0, x);
    vectScale3(vectMag3(t.vector) / 2, x, t.vector);
  }
  gxPushState();
  gxNormal();
  gxMode(kGxXor);
  ieTrackMode(kIeModePlane);
  // Between two clicks the hover shows the circle a click would make.
  if (!fixed) ieTrackNext(IeNext::Circle, mode == 0);
  const int32_t pixel[2] = {screen[0].i, screen[1].i};
  // With a fixed vector one point settles the circle, otherwise two are needed.
  ieTrack(pixel, circleTrackPoint, &t, fixed ? 1 : 2, circleTrackDraw);
  if (t.circle) {
    ieClear();
    sieveObjBox(t.circle, t.circle->box);
    aObjErase(t.circle);
    pushGroupOfOne(t.circle);
    *made = 1;
  }
  gxPopState();
  return 0;
}

// Both circle names run aCircleTool; the constant in the signature, 0 or 1, becomes its mode.
void arcToolsInit() {
  feInstallOpDS<aCtrPtArc>("aCtrPtArc", "!A{II}S#B");
  feInstallOpDS<aMakeTanPtArc>("aMakeTanPtArc", "!A{II}#B");
  feInstallOpDS<aCircleTool>("aCircleCtrPt", "!A{II}B AV{3D}i<0>#B");
  feInstallOpDS<aCircleTool>("aCircle2Pt", "!A{II}B AV{3D}i<1>#B");
}
