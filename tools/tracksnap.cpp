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
}

void plainStateInit(SnapState* s) {
  Vect3* keep = s->prevPts;
  const int32_t cap = s->prevCap;
  *s = SnapState{};
  s->prevPts = keep;
  s->prevCap = cap;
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
  workPlaneSnap(s);
  if (kind == 2) lastPtUpdate(s->point, 1);
}
int32_t noHover(double*) { return -1; }
void noDrop() {}
int32_t noErase() { return 0; }
void noReset() {}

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
};

}  // namespace

TrackSnapSeams trackSnapSeams = kLeastTrackSnapSeams;
void trackSnapSeamsReset() { trackSnapSeams = kLeastTrackSnapSeams; }

SnapState* snapState() { return &state; }

void snapStateFree() {
  freeSnapPrev(&state);
  state = SnapState{};
}
