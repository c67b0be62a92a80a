// What the line module offers the line tool and the drawing aids: the
// tracking step (message 401) with the mid-point mode and a pending
// perpendicular or tangent start, the feedback setup (415), construction
// lines, the dash phase switch and the pen-arrow preferences of documents.
#include "classes/linetool.h"

#include <cmath>
#include <cstring>

#include "base/log.h"
#include "base/translate.h"
#include "classes/classesc.h"
#include "classes/clstool.h"
#include "classes/line.h"
#include "fe/api.h"
#include "fe/exec.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "gx/gx.h"
#include "model/docvar.h"
#include "model/group.h"
#include "model/layer.h"
#include "model/stream.h"
#include "model/vect.h"
#include "tools/ietrack.h"
#include "tools/track.h"
#include "tools/tracksnap.h"
#include "view/doc.h"
#include "view/modelvars.h"
#include "view/vwdraw.h"
#include "view/vwobj.h"
#include "view/vwsheet.h"
#include "view/vwview.h"
#include "view/wplane.h"

namespace {

// Read at each tracking step, so a switch in the middle of a drag takes effect at the next point
// that moves.
int32_t midPointMode = 0;
constexpr int32_t kTrackMarker = 9;

// Exact equality is enough: the test only has to spot a point that has not moved at all since the
// previous step.
bool samePt(const double* a, const double* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; }

void marker(const double* p) { ptDrawMode(p, kTrackMarker, -1); }

// Only capitals are pending. perpTan stores the lower-case letter once it succeeds, so a resolved
// start is not solved again.
bool pendingCode(int32_t c) { return c == 'P' || c == 'T'; }

// Moves a pending perpendicular or tangent start onto its object as seen
// from the second point; the code turns lower case once resolved.
void perpTan(IePoint* b, SnapState* s) {
  IePoint& first = b[0];
  IePoint& second = b[1];
  // Setting bit 0x20 turns 'P' into 'p' and 'T' into 't'.
  const int32_t letter = first.code | 0x20;
  int32_t a[2], c[2];
  vwWorldToPixel(first.point, a);
  vwWorldToPixel(second.point, c);
  // Taken before objPerpTanPt can move first.point, so that the old label is erased where it was
  // drawn.
  int32_t at[2];
  vwWorldToPixel(first.point, at);
  const char* label = trackSnapSeams.snapLabel(letter);
  bool done = false;
  // Within one pixel in both directions the two points give no usable direction. A start and
  // second point on the same object are left alone too.
  if ((std::abs(a[0] - c[0]) > 1 || std::abs(a[1] - c[1]) > 1) && first.obj && first.obj != second.obj) {
    done = objPerpTanPt(letter, first.obj, first.point, second.point) == 0;
    if (!done && second.obj && (second.code == 'p' || second.code == 't')) {
      // Each end's solution depends on where the other lies, so the two are solved in turn, three
      // rounds in all. Only the start's result in the last round counts as done.
      for (int pass = 0; pass < 3; ++pass) {
        objPerpTanPt(second.code, second.obj, second.point, first.point);
        done = objPerpTanPt(letter, first.obj, first.point, second.point) == 0;
      }
    }
  }
  trackSnapSeams.drawLabel(label, at);  // the old label, erased
  if (done) {
    first.code = letter;
  } else {
    // Still pending: the pixel is worked out again, since the attempts may have moved the start,
    // and the label is drawn there.
    vwWorldToPixel(first.point, at);
    trackSnapSeams.drawLabel(label, at);
  }
  // The snap state keeps its own copy of the start, which has to follow the moved point.
  if (s && s->startKind == 1) vectCopy3(first.point, s->startPoint);
}

// Handles one step of the drag. A single point only gets a marker; with two, the line in slot is
// remade and the length and angle readout follows. Calls with a negative step, no record or no
// points do nothing, and step 2 only marks the start.
int lineTrack(intptr_t step, const IeTrackRec* t, GObj** slot) {
  if (step < 0 || !t || t->count <= 0) return 0;
  IePoint* b = t->buffer;
  const int32_t n = t->count;
  if (step == 2) {
    if (n <= 2) marker(b[0].point);
    return 0;
  }
  if (n == 1) {
    if (t->previous) marker(t->previous->point);
    marker(b[0].point);
  } else if (n == 2 && !(t->previous && samePt(b[1].point, t->previous->point))) {
    if (pendingCode(b[0].code)) perpTan(b, static_cast<SnapState*>(t->snap));
    // The old shape has to be drawn before lineReMake, which replaces its ends.
    if (slot && *slot) objDraw(*slot);
    double p0[3];
    if (midPointMode) {
      // The first point is the middle, so the start is its mirror image of the second: middle (2,
      // 1) and second point (5, 3) give 2·(2, 1) − (5, 3) = (−1, −1).
      vectSub3(vectScale3(2, b[0].point, p0), b[1].point, p0);
    } else {
      vectCopy3(b[0].point, p0);
    }
    if (slot) {
      lineReMake(slot, p0, b[1].point, nullptr);
      // Looked up after the remake, which receives the slot's address and may have filled it. The
      // flag lets feedbackSetup show the line from its middle.
      if (LineObj* l = lineOf(*slot)) l->midPoint = midPointMode ? 1 : 0;
      objDraw(*slot);
    }
    // Measured from the first input point, so in mid-point mode this is half the line's length.
    setLenAng(b[0].point, b[1].point);
  }
  setLastPt(b[n - 1].point);
  return 0;
}

// The line's values in the script's feedback box.
int feedbackSetup(LineObj* l) {
  double p0[3], p1[3], d[3];
  lineStart(l, p0);
  lineEnd(l, p1);
  vectSub3(p1, p0, d);
  double length = PtDistance3(p0, p1);
  const bool mid = l->midPoint != 0;
  if (mid) {
    length /= 2;
    vectScale3(0.5, d, d);
    vectAdd3(p0, d, p0);
  }
  const double values[8] = {p0[0], p0[1], p0[2], d[0], d[1], d[2], length, lineAngleInPlane(p0, p1)};
  FeObj array;
  feMakeRealArray(&array, values, 8);
  // The array has to be on the operand stack before the feedback script below runs.
  fePushFree(&feOperandStack, &array);
  feExecuteX(mid ? "aLineFeedbackC aFeedbackSetup" : "aLineFeedback aFeedbackSetup");
  feExecuteX("aFeedBoxShow");
  feExecuteX(mid ? "/onReturn {aSingleLineCOnReturn aCurLineObj 1 aSelect} store"
                 : "/onReturn {aSingleLineOnReturn \taCurLineObj 1 aSelect} store");
  feExecuteX(
      "aToolDict /aInit {16 aSetBold aFeedbackMenu dup [10 /dirty2] false aput dup [13 /dirty2] false aput "
      "dup [16 /dirty2] false aput dup [17 /dirty2] false aput pop} put");
  return 0;
}

// The stretch of the infinite line base + t·dir that covers the current
// view: the view's corners projected onto the line.
bool clipToView(const double base[3], const double dir[3], double a[3], double b[3]) {
  RECT r{};
  if (vwGetCurViewBox(&r) != 0) return false;
  const int32_t corners[4][2] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
  double lo = 0, hi = 0;
  for (int i = 0; i < 4; ++i) {
    double w[3], rel[3];
    vwScreenToWPlane(corners[i], w);
    const double t = vectDot3(vectSub3(w, base, rel), dir);
    // The first corner sets both limits. Starting from 0 instead would stretch the line to base
    // even when base lies outside the view.
    lo = i ? std::min(lo, t) : t;
    hi = i ? std::max(hi, t) : t;
  }
  if (hi <= lo) return false;
  double s[3];
  vectAdd3(base, vectScale3(lo, dir, s), a);
  vectAdd3(base, vectScale3(hi, dir, s), b);
  return true;
}

int32_t arrowVarIO(const char* name, void*, IOStream* s);

// Makes one line for each pair of offset and angle, so 2 offsets and 3 angles give up to 6. Pairs
// for which constrLine returns null are left out of the group.
int opConstrMake2(const FeArgSlot* at, FeRealArray offsets, FeRealArray angles, const FeObj* attrs, void** out) {
  const double p[3] = {at[0].r, at[1].r, at[2].r};
  gxPushState();
  saveWind();
  setWind(vwGetCurSheet());
  grpBegin();
  for (int32_t i = 0; i < offsets.count; ++i)
    for (int32_t k = 0; k < angles.count; ++k)
      if (GObj* l = constrLine(p, angles.values[k], offsets.values[i], attrs)) grpAdd(l);
  *out = grpEnd();
  // The window and graphics state are restored in the reverse order of their saving.
  loadWind();
  gxPopState();
  return 0;
}

// Stores up to 100000 lines, each 0.01 above the last, so the hundredth lies at about y = 1. A
// non-zero answer from spin ends the run early, and the busy state is cleared either way.
int opLineTest() {
  double p0[3] = {-1, 0, 0}, p1[3] = {1, 0, 0};
  classToolSeams.busy(true);
  for (long i = 1; i <= 100000 && !classToolSeams.spin(1); ++i) {
    p0[1] += 0.01;
    p1[1] += 0.01;
    if (GObj* l = lineMake(p0, p1)) objStore(l);
    if (i % 10 == 0) print("[lineTest] line count %ld\n", i);
  }
  classToolSeams.busy(false);
  return 0;
}

void redrawCurSheet() {
  if (vwGetCurSheet()) feExecuteX("aCurSheet aDrawSheet");
}
int opPhaseOn() {
  lineSetPhaseScaling(1);
  redrawCurSheet();
  return 0;
}
int opPhaseOff() {
  lineSetPhaseScaling(0);
  redrawCurSheet();
  return 0;
}
int opGetPhase(int32_t* out) {
  *out = lineGetPhaseScaling();
  return 0;
}
int opMidOn() {
  midPointMode = 1;
  return 0;
}
int opMidOff() {
  midPointMode = 0;
  return 0;
}

// A script variable's numeric value (0 when it has none).
double scriptNumber(const char* name) {
  // The depth beforehand shows whether the script left a value. Without it, a script that pushes
  // nothing would cost the caller an operand of its own.
  const int32_t depth = feOperandStack ? feOperandStack->top : -1;
  double v = 0;
  if (feExecuteX(name) == 0 && feOperandStack && feOperandStack->top > depth) {
    FeObj top;
    fePopOpStack(&top);
    feValNum(&top, &v);
    feFree(&top);
  }
  return v;
}

struct ArrowVar {
  const char* name;
  const char* variable;
};
// arrowVarIO compares these names exactly, so they have to match the list in lineToolInit letter
// for letter, "$PENARROWIDTH" with its single W included.
constexpr ArrowVar kArrowVars[] = {{"$PENARROWSIZE", "aArrowPt"},
                                   {"$PENARROWHEIGHT", "aArrowHeight"},
                                   {"$PENARROWIDTH", "aArrowWidth"}};

bool applies(const IOStream* s) { return docVarGlobalsApply(s); }

// Reads or writes one preference through the same ioFormat call. On reading, the value is taken
// from the stream even when it is not applied, so the stream stays in step. A negative result goes
// back to the caller, and an unknown name gives 0.
int32_t arrowVarIO(const char* name, void*, IOStream* s) {
  const bool reading = ioReading(s);
  if (std::strcmp(name, "$LINEPHASESCALING") == 0) {
    int32_t on = lineGetPhaseScaling();
    if (int32_t n = ioFormat(s, "l", &on); n < 0) return n;
    if (reading && applies(s)) lineSetPhaseScaling(on ? 1 : 0);
    return 0;
  }
  if (std::strcmp(name, "$PENARROWHEAD") == 0) {
    int32_t head = static_cast<int32_t>(reading ? 0 : scriptNumber("aArrowHeadNo"));
    if (int32_t n = ioFormat(s, "i", &head); n < 0) return n;
    if (reading && applies(s)) feExecf("%d /aArrowHeadNo exch store aArrowHeadNo aSetArrowHead", static_cast<int>(head));
    return 0;
  }
  for (const ArrowVar& v : kArrowVars) {
    if (std::strcmp(name, v.name) != 0) continue;
    double value = reading ? 0 : scriptNumber(v.variable);
    if (int32_t n = ioFormat(s, "d", &value); n < 0) return n;
    if (reading && applies(s)) {
      // The value is pushed as a number, not printed into the script text, so it loses no digits.
      // The script then pushes the name, and exch puts the two in the order store expects.
      feRealPush(value);
      feExecf("/%s exch store", v.variable);
    }
    return 0;
  }
  return 0;
}

}  // namespace

// Tracking works without a line, since the line may not exist until the second point; the feedback
// setup needs one.
int32_t lineToolMessage(LineObj* l, int32_t msg, intptr_t a, intptr_t b, intptr_t c) {
  if (msg == objmTrack) return lineTrack(a, reinterpret_cast<const IeTrackRec*>(b), reinterpret_cast<GObj**>(c));
  if (msg == objmFeedbackSetup && l) return feedbackSetup(l);
  return 0;
}

void lineSetMidPointMode(int32_t on) { midPointMode = on; }
int32_t lineGetMidPointMode() { return midPointMode; }

GObj* constrLine(const double* point, double angle, double offset, const FeObj* attrs) {
  double p[3];
  if (point) {
    vectCopy3(point, p);
  } else {
    ModelVars* v = trackVars();
    if (!v) return nullptr;
    vectCopy3(v->curPt, p);
  }
  double x[3], y[3], nrm[3], c, s;
  vwWPVect(0, x);
  vwWPVect(1, y);
  vwWPVect(2, nrm);
  uCosSin(angle, &c, &s);
  double d[3], side[3], base[3], t1[3], t2[3];
  vectAdd3(vectScale3(c, x, t1), vectScale3(s, y, t2), d);
  // With right-handed axes a positive offset lies to the left of the direction: at angle 0, d is x
  // and side is y, so an offset of 2 moves base by 2 along y.
  vectCross(nrm, d, side);
  // If side cannot be scaled to unit length, the offset is dropped and the line passes through the
  // point itself.
  if (!vectNorm3(side, side)) vectZero3(side);
  vectAdd3(p, vectScale3(offset, side, side), base);
  double a[3], b[3];
  if (!clipToView(base, d, a, b)) return nullptr;
  GObj* line = lineMake(a, b);
  if (!line) return nullptr;
  line->style = 1;
  const char* layer = nullptr;
  translate(0, "Construction", &layer);
  layerNameSet(line, layer, static_cast<int32_t>(std::strlen(layer)), 0);
  // Applied last, so the caller's attributes can replace the style and layer set above.
  if (attrs && feIs(attrs, FeType::Array)) objAttrPutList(line, attrs);
  return line;
}

void lineToolInit() {
  feInstallOpDS<opConstrMake2>("aConstrMake2", "! AP{3D} AR AR O#Q");
  feInstallOpDS<opLineTest>("aLineTest", "!");
  feInstallOpDS<opPhaseOn>("aLnfontPhaseScalingOn", "!");
  feInstallOpDS<opPhaseOff>("aLnfontPhaseScalingOff", "!");
  feInstallOpDS<opGetPhase>("aGetLnfontPhaseScaling", "!#B");
  feInstallOpDS<opMidOn>("aSetMidPointMode", "!");
  feInstallOpDS<opMidOff>("aClrMidPointMode", "!");
  docVarDef(arrowVarIO,
            {"$LINEPHASESCALING", "$PENARROWHEAD", "$PENARROWSIZE", "$PENARROWHEIGHT", "$PENARROWIDTH"});
}
