// The label built-ins: tracking the arrow and label points with a rubber
// line, making a label from them and the frame settings, and finding and
// dragging the label point of a selected label.
#include <algorithm>

#include "classes/arrow.h"
#include "classes/classesc.h"
#include "dimension/gdt.h"
#include "dimension/label.h"
#include "fe/op.h"
#include "gx/gx.h"
#include "model/gobject.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/vect.h"
#include "tools/ietrack.h"
#include "tools/ptdrag.h"
#include "view/vwdrawc.h"
#include "view/wplane.h"

namespace {

constexpr int32_t kTrackMarker = 9;
constexpr int32_t kTrackMode = 3;
constexpr uint16_t kSkipFlags = kGobjHidden | kGobjMasked;

bool lineShown = false;
bool markerShown = false;

void rubberLine() {
  const GdtTracked& t = labelTracked();
  fMoveTo(t.arrow);
  fLineTo(t.label);
}

int trackStep(IePoint* buffer, int32_t count, const IePoint* previous, int32_t, void*) {
  GdtTracked& t = labelTracked();
  const double* p = buffer[count - 1].point;
  if (count == 1) {
    // The marker in exclusive-or, so that taking it away leaves the
    // drawing as it was.
    if (previous && markerShown) ptDrawMode(previous->point, kTrackMarker, kGxXor);
    vectCopy3(p, t.arrow);
    // A label made from one point has its two points together.
    vectCopy3(p, t.label);
    ptDrawMode(p, kTrackMarker, kGxXor);
    markerShown = true;
    setLastPt(p);
    return 0;
  }
  gxMode(kGxXor);
  if (lineShown) rubberLine();
  vectCopy3(p, t.label);
  rubberLine();
  lineShown = true;
  setLastPt(p);
  return 0;
}

void trackFeedback(int32_t mode) {
  gxMode(mode);
  if (markerShown) ptDrawMode(labelTracked().arrow, kTrackMarker, mode);
  if (lineShown) rubberLine();
}

// The selected, shown label whose frame's box holds the work-plane point
// under the pixel in x and y.
struct Search {
  double at[3];
  GdtLabel* found;
};

int testLabel(GObj* obj, void* data) {
  auto* s = static_cast<Search*>(data);
  GdtLabel* l = labelOf(obj);
  if (!l || (obj->flags & kSkipFlags) || !(obj->flags & kGobjSelected) || !l->frame) return 0;
  double box[6];
  if (objEnvelope(&l->frame->g, box) != 0) return 0;
  if (s->at[0] >= box[0] && s->at[0] <= box[3] && s->at[1] >= box[1] && s->at[1] <= box[4]) s->found = l;
  return 0;
}

GdtLabel* labelAt(const int32_t pixel[2], double at[3]) {
  vwScreenToWPlane(pixel, at);
  Sieve* sieve = sieveCurrent();
  if (!sieve) return nullptr;
  Search s{{at[0], at[1], at[2]}, nullptr};
  const RECT box{pixel[0] - 1, pixel[1] - 1, pixel[0] + 1, pixel[1] + 1};
  sieveEnum(sieve, testLabel, &s, 0, &box, 0, 0);
  return s.found;
}

// A and B in the work plane; the 0.25h step of kinds 1 and 2 moves A
// toward B, along x when they differ in x, else along y.
void startPoints(int32_t kind, double h, const double toPlane[16], double a[3], double b[3]) {
  const GdtTracked& t = labelTracked();
  vectXform3(t.arrow, toPlane, a);
  vectXform3(t.label, toPlane, b);
  if (kind != 1 && kind != 2) return;
  for (int axis = 0; axis < 2; ++axis) {
    if (a[axis] == b[axis]) continue;
    a[axis] += a[axis] > b[axis] ? -0.25 * h : 0.25 * h;
    return;
  }
}

}  // namespace

int aGDTLabel(const FeObj* attrs, int32_t kind, int32_t arrowType, int32_t colour, double h, void** out) {
  *out = nullptr;
  GdtSettings& s = gdtSettings();
  if (GObj* edited = s.editedLabel) {
    colour = edited->color;
    if (edited->flags & kGobjInSieve) objDelete(edited, 1);
    objDeRef(&s.editedLabel);
    s.editedLabel = nullptr;
  }
  GdtLabel* l = labelMake();
  if (!l) return 0;
  l->g.color = static_cast<uint8_t>(colour);
  l->arrowType = static_cast<uint8_t>(arrowType);
  l->pointSel = 0;
  l->kind = kind;
  // The height's own arrowheads unless the attributes say otherwise.
  arrowDims(h, l->arrowType, &l->arrowLength, &l->arrowHeight, &l->dotSize);
  if (attrs && feIs(attrs, FeType::Array)) {
    labelSetCreating(true);
    objAttrPutList(&l->g, attrs);
    labelSetCreating(false);
  }
  double toPlane[16], toWorld[16];
  vwPlaneXforms(toPlane, toWorld);
  double a[3], b[3];
  startPoints(kind, h, toPlane, a, b);
  labelSetPoints(l, a, b, b);
  labelLayout(l, h);
  double t[3];
  labelPoints(l, a, t, b);
  GdtFrame* f = nullptr;
  if (kind >= 0 && kind <= 2) f = gdtBuild(s, t[0], kind == 0 ? t[1] + h : t[1], t[2], h, colour);
  if (!f) {
    objFree(&l->g);
    return 0;
  }
  objRef(&f->g);
  l->frame = f;
  std::copy_n(toWorld, 16, f->placement);
  labelPlaceFrame(l);
  objChanged(&l->g, 0);
  *out = grpObj(&l->g);
  return 0;
}

int aGDTTrack(const FeArgSlot* start, int32_t acceptOne, int32_t* done) {
  *done = 0;
  lineShown = false;
  int32_t held = 0;
  ieGetPtBuf(nullptr, &held);
  if (held == 0) markerShown = false;  // a marker of an abandoned tracking went with its redraw
  const int32_t pixel[2] = {start[0].i, start[1].i};
  gxPushState();
  gxNormal();
  gxMode(kGxXor);
  ieTrack(pixel, trackStep, nullptr, kTrackMode, trackFeedback);
  IePoint* buffer = nullptr;
  int32_t count = 0;
  ieGetPtBuf(&buffer, &count);
  if (count == 2 || (count == 1 && acceptOne)) {
    ieClear();
    // The marker and the rubber line go (erasing the line takes every pixel
    // it drew, whatever line font drew it); the label draws itself.
    if (markerShown) ptDrawMode(labelTracked().arrow, kTrackMarker, kGxXor);
    markerShown = false;
    gxMode(kGxErase);
    if (lineShown) rubberLine();
    *done = 1;
  }
  lineShown = false;
  gxPopState();
  return 0;
}

int aGDTTest(const FeArgSlot* point, int32_t* found) {
  const int32_t pixel[2] = {point[0].i, point[1].i};
  double at[3];
  *found = labelAt(pixel, at) != nullptr;
  return 0;
}

int aGDTDrag(const FeArgSlot* point) {
  const int32_t pixel[2] = {point[0].i, point[1].i};
  double at[3];
  GdtLabel* l = labelAt(pixel, at);
  if (!l) return 0;
  // The drag takes and drops a reference of its own: ours keeps the group.
  Group* g = grpObj(&l->g);
  objRef(g);
  objSelect(&l->g, 0);
  l->pointSel = kLabelSelLabel;
  l->g.flags |= kGobjPtsSelected;
  ptDragXform(at, pixel, 0, 0, g);
  objSelect(&l->g, 1);
  objDeRef(&g);
  return 0;
}
