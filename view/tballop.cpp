// The trackball's built-ins, "aViewTrackPan" and "$TBALLMODE".
#include "fe/op.h"
#include "model/docvar.h"
#include "view/tball.h"
#include "view/vwpage.h"
#include "view/vwview.h"

namespace {

// The slots are read in the order left, top, right, bottom.
GxRect rectOf(const FeArgSlot* r) { return GxRect{r[0].i, r[1].i, r[2].i, r[3].i}; }

int opGetMode(int32_t* out) {
  *out = tballMode();
  return 0;
}

// Zero selects the cube and any other value the sphere; the control shows the change only when it
// is next drawn.
int opSetMode(int32_t mode) {
  tballSetMode(mode);
  return 0;
}

int opControlDraw(const FeArgSlot* rect) {
  tballDraw(rectOf(rect));
  return 0;
}

int opControlTrack(const FeArgSlot* start, const FeArgSlot* rect) {
  const int32_t at[2] = {start[0].i, start[1].i};
  return tballTrack(at, rectOf(rect), kTballInset, true);
}

int opRotate(const FeArgSlot* start, const FeArgSlot* rect) {
  const int32_t at[2] = {start[0].i, start[1].i};
  // On a 100 by 100 control the inset of 7 leaves a ball 86 pixels across, against 96 for
  // opControlTrack, and the control is not redrawn during the drag.
  return tballTrack(at, rectOf(rect), kTballRotateInset, false);
}

}  // namespace

int vwOpViewTrackPan(const FeArgSlot* start, void* view) {
  const int32_t at[2] = {start[0].i, start[1].i};
  return tballPan(at, static_cast<View*>(view));
}

int vwOpView(double scale, int32_t* made) {
  *made = 0;
  // Written as a negated comparison so that a NaN scale is refused too.
  if (!(scale > kVwMinScale)) return kVwScaleTooSmall;
  return vwToolOps.view(scale, made);
}

int vwOpViewTrack(const FeArgSlot* start, double scale, int32_t twoPoints, int32_t* made) {
  *made = 0;
  if (!(scale > kVwMinScale)) return kVwScaleTooSmall;
  const int32_t at[2] = {start[0].i, start[1].i};
  return vwToolOps.viewTrack(at, scale, twoPoints, made);
}

int vwOpViewTrackBox(const FeArgSlot* start, FeArgSlot* box, int32_t* made) {
  const int32_t at[2] = {start[0].i, start[1].i};
  double b[4] = {0, 0, 0, 0};
  *made = 0;
  const int rc = vwToolOps.viewTrackBox(at, b, made);
  // Copied back whatever rc is; b starts as zeros, so a tracker that writes no box yields four
  // zeros.
  for (int i = 0; i < 4; ++i) box[i].r = b[i];
  return rc;
}

int vwOpWPlaneTrack(const FeArgSlot* start, int32_t onePoint, int32_t* done) {
  const int32_t at[2] = {start[0].i, start[1].i};
  *done = 0;
  return vwToolOps.wplaneTrack(at, onePoint, done);
}

void tballInit() {
  // Builds the cap points drawRing reads, so it comes before the built-ins that can draw are
  // registered.
  tballReset();
  feInstallOpDS<opGetMode>("aGetTBallMode", "!#I");
  feInstallOpDS<opSetMode>("aSetTBallMode", "!I");
  feInstallOpDS<opControlDraw>("aViewControlDraw", "!A{4I}");
  feInstallOpDS<opControlTrack>("aViewControlTrack", "!A{II}A{4I}");
  feInstallOpDS<opRotate>("aViewRotate", "!A{II}A{4I}");
  docVarDef(tballVarIO, {"$TBALLMODE"});
}
