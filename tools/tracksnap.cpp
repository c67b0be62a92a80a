/*
 * Holds the one snap state and the table of function pointers through which tracking snaps, and
 * fills that table with plain defaults. With these, a pixel passes from the step entry through the
 * snap entry to the work plane, and the world point comes back in the state. Callers use the
 * table, so an entry can be replaced at run time. snapStateFree calls whichever end entry is
 * installed, so it belongs before trackSnapSeamsReset.
 */
#include "tools/tracksnap.h"

#include <cstdlib>
#include <cstring>

#include "tools/ietrack.h"
#include "view/wplane.h"

namespace {

SnapState state{};

void freeSnapPrev(SnapState* s) {
  std::free(s->prevPts);
  s->prevPts = nullptr;
  s->prevCount = s->prevCap = 0;
  std::free(s->dirs);
  s->dirs = nullptr;
  s->dirCount = s->dirCap = 0;
}

// Clears the state but carries over both buffers with their capacities, so they are reused and not
// leaked. Their counts drop to 0, which makes the old contents unreachable.
void plainStateInit(SnapState* s) {
  Vect3* keep = s->prevPts;
  const int32_t cap = s->prevCap;
  Vect3* dirs = s->dirs;
  const int32_t dirCap = s->dirCap;
  *s = SnapState{};
  s->prevPts = keep;
  s->prevCap = cap;
  s->dirs = dirs;
  s->dirCap = dirCap;
}
void noBegin(SnapState*) {}
// Free points: the work-plane point under the pixel.
int32_t workPlaneSnap(SnapState* s) {
  vwScreenToWPlane(s->screen, s->point);
  s->obj = nullptr;
  s->objCount = 0;
  s->code = 'n';
  return 0;
}
void noEnd(SnapState*) {}
int32_t noKey() { return 0; }
int32_t noFeedback(int32_t) { return 0; }
void noDrawFeedback(int32_t, int32_t) {}
const char* noLabel(int32_t) { return ""; }
void noDrawLabel(const char*, const int32_t*) {}
void plainSnapStep(const int32_t pixel[2], SnapState* s, int32_t kind) {
  s->counter = 0;
  s->screen[0] = pixel[0];
  s->screen[1] = pixel[1];
  // Goes through the table, not straight to workPlaneSnap, so a replaced snap entry takes effect
  // here too.
  trackSnapSeams.snap(s);
  if (kind == 2) lastPtUpdate(s->point, 1);
}
// A non-zero answer makes the start-point phase of aLineTrack fall back to tracking a lone point.
int32_t noHover(double*) { return -1; }
void noDrop() {}
int32_t noErase() { return 0; }
void noReset() {}
void noFeedbackUpdate(SnapState*) {}
int32_t noFeedbackLine(int32_t, SnapLine*) { return -1; }
void noRemember(const double*, int32_t) {}
int32_t noRemembered(int32_t, int32_t*, double*) { return -1; }
void noForget() {}
uint32_t noneDisabled() { return 0; }
int32_t noPercents(const double** out) {
  *out = nullptr;
  return 0;
}
// Writes no more than max entries and returns how many: a max of 1 yields just "x". The list
// selector is ignored.
int32_t planeAxes(int32_t, SnapDir* out, int32_t max) {
  int32_t n = 0;
  for (int32_t axis = 0; axis < 2 && n < max; ++axis, ++n) {
    vwWPVect(axis, out[n].dir);
    out[n].label = axis ? "y" : "x";
  }
  return n;
}
bool snapOn() { return true; }
void noCurvesNear(const double*, double, int (*)(GObj*, void*, double), void*) {}

constexpr TrackSnapSeams kLeastTrackSnapSeams = {
    .stateInit = plainStateInit,
    .begin = noBegin,
    .snap = workPlaneSnap,
    .end = noEnd,
    .keyToSnap = noKey,
    .clearFeedback = noFeedback,
    .drawFeedback = noDrawFeedback,
    .snapLabel = noLabel,
    .drawLabel = noDrawLabel,
    .snapStep = plainSnapStep,
    .hoverPoint = noHover,
    .dropPoint = noDrop,
    .eraseFeedback = noErase,
    .reset = noReset,
    .feedbackUpdate = noFeedbackUpdate,
    .feedbackLine = noFeedbackLine,
    .remember = noRemember,
    .remembered = noRemembered,
    .forgetRemembered = noForget,
    .disabled = noneDisabled,
    .percents = noPercents,
    .alignDirs = planeAxes,
    .enabled = snapOn,
    .nearPtEnum = noCurvesNear,
};

}  // namespace

TrackSnapSeams trackSnapSeams = kLeastTrackSnapSeams;
void trackSnapSeamsReset() { trackSnapSeams = kLeastTrackSnapSeams; }

SnapState* snapState() { return &state; }

void snapStateFree() {
  // The snapper's end releases the objects it referenced.
  trackSnapSeams.end(&state);
  // The buffers go before the state is cleared, which would lose their pointers.
  freeSnapPrev(&state);
  state = SnapState{};
}
