// The four-sided grid's reviewed picture: a face of four arcs whose right
// side is two lines meeting at a joint, and the dotted grid "aLoopDiv4"
// draws over it, in the drawing tests' scene transform.
#pragma once

#include <array>
#include <vector>

#include "classes/arc.h"
#include "classes/arcgeom.h"
#include "classes/line.h"
#include "classes/pcurve.h"
#include "freeform/loop.h"
#include "freeform/loopop.h"
#include "gx/gx.h"
#include "model/ctm.h"
#include "model/group.h"
#include "model/vertex.h"
#include "tests/view/vwdraw_testing.h"

namespace loopgrid_scene {

using P2 = std::array<double, 2>;

// The arc from s to e counter-clockwise about c, no count held.
inline GObj* arc(P2 c, P2 s, P2 e) {
  auto* a = reinterpret_cast<ArcObj*>(objNew(arcClass()));
  double cc[3] = {c[0], c[1], 0}, ss[3] = {s[0], s[1], 0}, ee[3] = {e[0], e[1], 0}, n[3] = {0, 0, 1};
  vertexSet(cc, &a->centre);
  vertexSet(ss, &a->start);
  vertexSet(ee, &a->end);
  vertexSet(n, &a->fourth);
  arcSetNormal(a, n);
  objChanged(&a->g, 0);
  return &a->g;
}

inline GObj* line(P2 s, P2 e) {
  const double p0[3] = {s[0], s[1], 0}, p1[3] = {e[0], e[1], 0};
  return lineMake(p0, p1);
}

// The face of the curves in chain order, no count held.
inline GObj* faceOf(const std::vector<GObj*>& curves) {
  Group* g = loopGroupInOrder(curves);
  Group* out = nullptr;
  pcurveMake(g, nullptr, &out);
  grpFree(g);
  GObj* p = out ? getObj(out, 0) : nullptr;
  if (p) objRef(p);
  grpFree(out);
  if (p) p->head.ref--;
  return p;
}

// Corners (2, 1), (12, 1), (12, 9), (2, 9): the bottom bulging down, the
// right side two lines through (13, 5) meeting at a joint, the top bulging
// up and the left bulging left.
inline GObj* pillow() {
  GObj* p = faceOf({arc({7, 8}, {2, 1}, {12, 1}), line({12, 1}, {13, 5}), line({13, 5}, {12, 9}),
                    arc({7, 2}, {12, 9}, {2, 9}), arc({9, 5}, {2, 9}, {2, 1})});
  if (p) pcurveOf(p)->first->next->next->undoMark = kCurveJointStart;
  return p;
}

inline constexpr int32_t kAlong = 5, kAcross = 4;

// The face (the caller holds a count) and its grid, white-backed, into the
// device context.
inline void draw(HDC dc, GObj* face) {
  gxtest::PortOn port(dc);
  const GxRect all{0, 0, vwdraw_testing::kSceneW, vwdraw_testing::kSceneH};
  gxFillRect(&all, 0);
  ctmPush();
  ctmSet(vwdraw_testing::kSceneXform, 0);
  objDraw(face);
  grpBegin();
  grpAdd(face);
  Group* g = grpEnd();
  aLoopDiv4(g, kAlong, kAcross);
  grpFree(g);
  ctmPop();
}

}  // namespace loopgrid_scene
