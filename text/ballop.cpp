// The balloon's creator and built-ins: making a balloon from the last two
// tracked points, tracking them with a rubber band, and finding and
// dragging the leader end of a selected balloon.
#include <cstring>

#include "base/alloc.h"
#include "classes/arrow.h"
#include "classes/classesc.h"
#include "classes/ptmark.h"
#include "fe/op.h"
#include "fe/script.h"
#include "gx/gx.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "model/viewseams.h"
#include "text/balloon.h"
#include "text/txapic.h"
#include "tools/ietrack.h"
#include "tools/ptdrag.h"
#include "view/vwdrawc.h"
#include "view/wplane.h"

GObj* ballMakeText(const BalloonObj* b, const char* chars, int32_t length, const double anchor[3]);
void ballClassInit(uint16_t parentClass);

namespace {

constexpr int32_t kTrackMarker = 9;
// A balloon carrying either flag is passed over by findBalloon, so it can be neither hit nor
// dragged.
constexpr uint16_t kSkipFlags = kGobjHidden | kGobjMasked;

// Outlives a single tracking run: aBallTrack leaves the two points here and ballCreate reads them
// later. The two flags tell what is on the screen at the moment, because drawing in exclusive-or a
// second time is what removes it.
struct Tracked {
  double tip[3];        // world
  double leaderEnd[3];  // world
  int32_t tipPixel[2];
  bool lineShown;
  bool markerShown;
};
Tracked tracked{};

void rubberBand() {
  fMoveTo(tracked.tip);
  fLineTo(tracked.leaderEnd);
}

// Takes the newest point of the buffer. The first point sets both ends, so the leader starts with
// no length; a later one moves the leader end alone and leaves the tip where it is.
int trackStep(IePoint* buffer, int32_t count, const IePoint* previous, int32_t, void*) {
  const double* p = buffer[count - 1].point;
  if (count == 1) {
    // When the first point is taken again, drawing the marker at its previous place erases it
    // there before it appears at the new one.
    if (previous && tracked.markerShown) ptDraw(previous->point, kTrackMarker);
    vectCopy3(p, tracked.tip);
    vectCopy3(p, tracked.leaderEnd);
    vwWorldToPixel(p, tracked.tipPixel);
    ptDraw(p, kTrackMarker);
    tracked.markerShown = true;
    return 0;
  }
  // The old band must go before leaderEnd is overwritten, since rubberBand draws from the stored
  // points and could no longer retrace the old line.
  if (tracked.lineShown) rubberBand();
  vectCopy3(p, tracked.leaderEnd);
  rubberBand();
  tracked.lineShown = true;
  return 0;
}

// Draws again just what the flags say is showing, in the mode asked for, and leaves the flags
// alone.
void trackFeedback(int32_t mode) {
  gxMode(mode);
  if (tracked.markerShown) ptDraw(tracked.tip, kTrackMarker);
  if (tracked.lineShown) rubberBand();
}

struct Found {
  GObj* ball;
};

// Returns 0 on a match too, so a later match in the same enumeration replaces an earlier one.
int findBalloon(GObj* obj, void* data) {
  if (!ballOf(obj) || !(obj->flags & kGobjSelected) || (obj->flags & kSkipFlags)) return 0;
  static_cast<Found*>(data)->ball = obj;
  return 0;
}

GObj* balloonAt(const int32_t pixel[2]) {
  Sieve* sieve = sieveCurrent();
  if (!sieve) return nullptr;
  Found f{nullptr};
  // One pixel of tolerance on each side: a pick at (100, 50) searches from (99, 49) to (101, 51).
  const RECT box{pixel[0] - 1, pixel[1] - 1, pixel[0] + 1, pixel[1] + 1};
  sieveEnum(sieve, findBalloon, &f, 0, &box, 0, 0);
  return f.ball;
}

}  // namespace

void ballSetTracked(const double tip[3], const double leaderEnd[3]) {
  vectCopy3(tip, tracked.tip);
  vectCopy3(leaderEnd, tracked.leaderEnd);
}

// The tracked points must be set beforehand, by aBallTrack or ballSetTracked. On an error the
// half-made balloon is freed and the output stays null.
int32_t ballCreate(const FeObj* attrs, int32_t frameKind, int32_t arrowKind, double width, double textSize,
                   const char* text1, int32_t length1, const char* text2, int32_t length2, int32_t colour,
                   GObj** out) {
  *out = nullptr;
  GObj* obj = objNew(ballClass());
  BalloonObj* b = ballOf(obj);
  if (!b) return -1;
  b->g.color = static_cast<uint8_t>(colour);
  b->arrowKind = static_cast<uint8_t>(arrowKind);
  b->pointSel = 0;
  b->frameKind = static_cast<uint8_t>(frameKind);
  b->width = width;
  b->inset = ballInsetFactor(frameKind) * width;
  double toPlane[16];
  vwPlaneXforms(toPlane, b->placement);
  vectXform3(tracked.tip, toPlane, b->tip);
  vectXform3(tracked.leaderEnd, toPlane, b->leaderEnd);
  strMake("1", 1, &b->itemNo);
  strMake("1", 1, &b->quantity);
  vectCopy3(b->leaderEnd, b->attach);
  // The shoulder leads away from the tip. With the tip at x 10, the leader end at 4 and an inset
  // of 2, attach lands at x 2; with equal x values it stays on the leader end.
  if (b->tip[0] != b->leaderEnd[0]) b->attach[0] += b->tip[0] > b->leaderEnd[0] ? -b->inset : b->inset;
  // Needs attach and the frame kind already set, and must come before the texts because it fills
  // in the anchors they are placed at.
  ballBuildFrame(b);
  b->textSize = textSize;
  // Until the attributes say otherwise, the arrowhead goes with the text.
  arrowDims(textSize, b->arrowKind, &b->arrowPrefWidth, &b->arrowPrefSize, &b->arrowPrefPtSize);
  b->text1 = ballMakeText(b, text1, length1, b->anchor1);
  b->text2 = ballMakeText(b, text2, length2, b->anchor2);
  int rc = 0;
  if (attrs && feIs(attrs, FeType::Array)) {
    // The switch is shared state, so it goes off again before the result is looked at, on failure
    // as well.
    ballSetCreating(1);
    rc = objAttrPutList(obj, attrs);
    ballSetCreating(0);
  }
  if (rc != 0) {
    objFree(obj);
    return rc;
  }
  *out = obj;
  return 0;
}

int aBallLabel(const FeObj* attrs, int32_t frameKind, int32_t arrowKind, double width, double textSize, FeText text1,
               FeText text2, int32_t colour, void** out) {
  *out = nullptr;
  GObj* ball = nullptr;
  if (int rc = ballCreate(attrs, frameKind, arrowKind, width, textSize, text1.text, text1.length, text2.text,
                          text2.length, colour, &ball))
    return rc;
  *out = grpObj(ball);
  feProcRun(feproc::kBalloonsUpdateNameArray);
  return 0;
}

int aBallTrack(const FeArgSlot* start, int32_t onePointAllowed, int32_t* made) {
  *made = 0;
  // Flags left from an earlier run would make the first step draw over marks that are no longer
  // there, which in exclusive-or would add them.
  tracked.lineShown = false;
  tracked.markerShown = false;
  const int32_t pixel[2] = {start[0].i, start[1].i};
  gxPushState();
  gxNormal();
  gxMode(kGxXor);
  ieTrack(pixel, trackStep, nullptr, 2, trackFeedback);
  IePoint* buffer = nullptr;
  int32_t count = 0;
  ieGetPtBuf(&buffer, &count);
  // The tip's marker goes as it came, in exclusive-or.
  if (tracked.markerShown) {
    gxMode(kGxXor);
    ptDraw(tracked.tip, kTrackMarker);
    tracked.markerShown = false;
  }
  int rc = 0;
  if (count == 2 || (count == 1 && onePointAllowed)) {
    ieClear();
    // Erase mode takes the rubber band away; the balloon draws itself.
    gxMode(kGxErase);
    if (tracked.lineShown) rubberBand();
    *made = 1;
  } else if (count != 1) {
    // An empty buffer gives -2. A single point where two are required is no error: it returns 0
    // with nothing made.
    rc = count - 2;
  }
  tracked.lineShown = false;
  gxPopState();
  return rc;
}

int aBallTest(const FeArgSlot* point, int32_t* over) {
  const int32_t pixel[2] = {point[0].i, point[1].i};
  *over = balloonAt(pixel) != nullptr;
  return 0;
}

// With no selected balloon under the pixel this does nothing and still reports success.
int aBallDrag(const FeArgSlot* point) {
  const int32_t pixel[2] = {point[0].i, point[1].i};
  GObj* obj = balloonAt(pixel);
  BalloonObj* b = ballOf(obj);
  if (!b) return 0;
  // The drag takes and drops a reference of its own: ours keeps the group.
  Group* g = grpObj(obj);
  objRef(g);
  // For the drag the selection passes from the whole balloon to its leader end. Selecting the
  // balloon again afterwards matters because findBalloon accepts selected ones only.
  objSelect(obj, 0);
  b->pointSel = kBallSelLeaderEnd;
  obj->flags |= kGobjPtsSelected;
  double start[3];
  vwScreenToWPlane(pixel, start);
  ptDragXform(start, pixel, 0, 0, g);
  objSelect(obj, 1);
  objDeRef(&g);
  return 0;
}

void ballInit() {
  // The class comes first, since aBallLabel creates its objects from it.
  ballClassInit(gobjectClass());
  feInstallOpDS<aBallLabel>("aBallLabel", "OIIRRSSI#Q");
  feInstallOpDS<aBallTrack>("aBallTrack", "!A{II}B#B");
  feInstallOpDS<aBallTest>("aBallTest", "!A{II}#B");
  feInstallOpDS<aBallDrag>("aBallDrag", "!A{II}");
}
