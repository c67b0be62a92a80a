// The loop built-ins over the loop graph: preparing the curves, the faces or
// the one cycle, the feedback and the pcurves on the layer "Loops".
#include "freeform/loopop.h"

#include <algorithm>
#include <vector>

#include "base/log.h"
#include "base/message.h"
#include "classes/pcurve.h"
#include "fe/class.h"
#include "freeform/loop.h"
#include "model/group.h"
#include "view/undo.h"
#include "view/vwdraw.h"
#include "view/vwobj.h"

namespace {

// The graph of the last call freed, the group's curves (split at their
// crossings when asked) added as edges; false with a warning when no vertex
// resulted.
bool prepare(const Group* group, bool split) {
  loopGraphFree(&loopGraph);
  std::vector<GObj*> curves = loopCollectCurves(group);
  if (split) {
    std::vector<GObj*> pieces;
    for (GObj* c : curves)
      for (GObj* p : loopSplitAtCrossings(c, curves)) pieces.push_back(p);
    for (GObj* c : curves) objDeRef(&c);
    curves = std::move(pieces);
  }
  for (GObj* c : curves) loopAddCurve(&loopGraph, c);
  for (GObj* c : curves) objDeRef(&c);
  if (!loopGraph.vertices.empty()) return true;
  uError(0, "WNo object for polyface", nullptr);
  return false;
}

void* finish(int32_t layer) {
  loopDrawFeedback(&loopGraph);
  std::vector<GObj*> made;
  loopMakePcurves(&loopGraph, layer, &made);
  return made.empty() ? nullptr : loopGroupInOrder(made);
}

constexpr uint8_t kJoints = kCurveJointStart | kCurveJointEnd;

// The object's record in the undo files leaves the curve-flag byte out: the
// joint bits are put back by a record of their own, which records the bits
// it replaces for the redo.
void restoreJoints(void* obj, int32_t bits, void*) {
  auto* curve = static_cast<GObj*>(obj);
  undoRememberFn(restoreJoints, curve, curve->undoMark & kJoints, nullptr);
  curve->undoMark = static_cast<uint8_t>((curve->undoMark & ~kJoints) | (bits & kJoints));
  objDrawDeferred(curve);
}

// Recorded for undo and redraw before the byte changes.
void mark(GObj* curve, uint8_t bits, int32_t flag) {
  if (!bits) return;
  objUpdate(curve, 1);
  undoRememberFn(restoreJoints, curve, curve->undoMark & kJoints, nullptr);
  curve->undoMark = static_cast<uint8_t>(flag ? curve->undoMark | bits : curve->undoMark & ~bits);
}

}  // namespace

int aPolyFace(void* group, int32_t split, void** out) {
  *out = nullptr;
  // Looked up at every call: each document has its own "Loops".
  const int32_t layer = loopLayer();
  if (!prepare(static_cast<const Group*>(group), split != 0)) return 0;
  loopMakeJunctions(&loopGraph);
  loopMakePaths(&loopGraph);
  loopMakeFaces(&loopGraph);
  *out = finish(layer);
  return 0;
}

int aPolyLine(void* group, void** out) {
  *out = nullptr;
  const int32_t layer = loopLayer();
  if (!prepare(static_cast<const Group*>(group), false)) {
    uError(0, "WNo curve for polyCurve", nullptr);
    return 0;
  }
  loopMakeJunctions(&loopGraph);
  bool branching = false, open = false;
  for (const LoopVertex* v : loopGraph.vertices) {
    branching = branching || v->degree > 2;
    open = open || v->degree == 1;
  }
  if (branching) {
    uError(0, "WMore than two objects jointing together", nullptr);
    return 0;
  }
  if (open) {
    uError(0, "WObjects are not closed", nullptr);
    return 0;
  }
  // A chain of joints only: its newest vertex stands for the corner.
  if (loopGraph.junctions.empty()) {
    loopMakeJunction(&loopGraph, loopGraph.vertices.back());
  }
  loopMakePaths(&loopGraph);
  if (!loopFollowCycle(&loopGraph)) return 0;
  *out = finish(layer);
  return 0;
}

int aLoopSetJoint(void* group, int32_t flag) {
  const auto* g = static_cast<const Group*>(group);
  if (CountGroup(g) < 2) return 0;
  GObj* a = getObj(g, 0);
  GObj* b = getObj(g, 1);
  if (!a || !b || objInClass(a, "curve") <= 0 || objInClass(b, "curve") <= 0) return 0;
  double s[3] = {0, 0, 0}, e[3] = {0, 0, 0}, bs[3] = {0, 0, 0}, be[3] = {0, 0, 0};
  objEvalPt(a, 0, s);
  objEvalPt(a, 1, e);
  objEvalPt(b, 0, bs);
  objEvalPt(b, 1, be);
  struct Case {
    const double* first;   // the first curve's end
    const double* second;  // the second's
    uint8_t firstBit, secondBit;
  };
  const Case cases[] = {{s, bs, kCurveJointStart, kCurveJointStart},
                        {s, be, kCurveJointStart, kCurveJointEnd},
                        {e, bs, kCurveJointEnd, kCurveJointStart},
                        {e, be, kCurveJointEnd, kCurveJointEnd}};
  // Every meeting is marked: two arcs of a circle meet twice.
  uint8_t firstBits = 0, secondBits = 0;
  for (const Case& c : cases)
    if (loopSameSpot(c.first, c.second)) {
      firstBits |= c.firstBit;
      secondBits |= c.secondBit;
    }
  mark(a, firstBits, flag);
  mark(b, secondBits, flag);
  return 0;
}

int aLoopDiv4(void* group, int32_t n1, int32_t n2) {
  // A count below one divides by nothing.
  if (n1 < 1 || n2 < 1) return FE_RANGECHECK;
  grpForEach(static_cast<const Group*>(group), [n1, n2](GObj* loop) {
    std::vector<std::vector<GObj*>> sides;
    if (pcurveOf(loop)) sides = loopSideCurves(loop);
    if (sides.size() == 4) {
      std::vector<LoopPt> bottom = loopSampleSide(sides[0], n1);
      std::vector<LoopPt> right = loopSampleSide(sides[1], n2);
      std::vector<LoopPt> top = loopSampleSide(sides[2], n1);
      std::vector<LoopPt> left = loopSampleSide(sides[3], n2);
      // Sides 3 and 4 run back against 1 and 2.
      std::reverse(top.begin(), top.end());
      std::reverse(left.begin(), left.end());
      loopDrawGrid(loopCoonsGrid(bottom, right, top, left));
    } else {
      print("Loop is not a Loop object or not four-sided\n");
    }
    for (auto& side : sides)
      for (GObj*& c : side) objDeRef(&c);
    return 0;
  });
  return 0;
}

int aLoopDiv4InView(void* group, int32_t n1, int32_t n2) {
  // A script may ask from a dialog, where the output is whatever the last
  // paint left, clipped to what it redrew: the current view is set again.
  if (View* v = vwGetCurView()) vwSetCurView(v);
  return aLoopDiv4(group, n1, n2);
}
