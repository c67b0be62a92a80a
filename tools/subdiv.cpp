/*
 * Cuts curves and walls into n pieces of equal length by repeatedly splitting the head off a
 * working copy, not off the input object. subDivideCurve hands each piece to a callback, which
 * must take its own hold on a piece it keeps, since the reference held here is dropped right after
 * the call. For a group the callback adds the pieces to the group collected between grpBegin and
 * grpEnd, and a break discards that group.
 */
#include "tools/subdiv.h"

#include "base/message.h"
#include "classes/clstool.h"
#include "fe/api.h"
#include "fe/op.h"
#include "model/gobj.h"
#include "model/group.h"
#include "tools/constr.h"
#include "tools/fillet.h"

namespace {

constexpr double kLengthTol = 1e-8;
constexpr int32_t kSpinPerPiece = 8;

void addPiece(GObj* piece, void*) { grpAdd(piece); }

}  // namespace

int subDivideCurve(GObj* curve, int32_t n, SubDivideFn fn, void* data) {
  if (objInClass(curve, "curve") <= 0 && objInClass(curve, "wall") <= 0) return -1;
  double total = 0;
  if (int rc = objLength(curve, 0, 1, kLengthTol, &total)) return rc;
  if (n <= 0) n = 1;
  // The same step is measured from the start of whatever remains: length 12 with n 4 gives step 3,
  // and the rest shrinks 12, 9, 6, 3.
  const double step = total / n;
  GObj* rest = nullptr;
  objCopy(curve, &rest);
  if (!rest) return -1;
  objRef(rest);
  for (int32_t i = 1; i < n; ++i) {
    if (classToolSeams.spin(kSpinPerPiece)) {
      objDeRefT(&rest);
      return kUserBreak;
    }
    double t = 0;
    objLengthToParam(rest, step, kLengthTol, &t);
    GObj* head = nullptr;
    GObj* tail = nullptr;
    objReParam(rest, 0, t, &head);
    if (!head) {
      objDeRefT(&rest);
      return -1;
    }
    objRef(head);
    fn(head, data);
    objDeRefT(&head);
    objReParam(rest, t, 1, &tail);
    if (!tail) {
      objDeRefT(&rest);
      return -1;
    }
    objRef(tail);
    objDeRefT(&rest);
    rest = tail;
  }
  fn(rest, data);
  objDeRefT(&rest);
  return 0;
}

int subDivideGroup(Group* g, int32_t n, Group** out) {
  *out = nullptr;
  classToolSeams.busy(true);
  Group* unlocked = nullptr;
  int32_t removed = 0;
  aGListRmLocked(g, &unlocked, &removed);
  grpBegin();
  const int rc = grpForEach(unlocked, [&](GObj* o) {
    const int r = subDivideCurve(o, n, addPiece, nullptr);
    if (r == kUserBreak) return r;
    // An object that is neither curve nor wall answers -1 and goes into the result undivided.
    if (r != 0) grpAdd(o);
    return 0;
  });
  Group* made = grpEnd();
  if (unlocked != g) grpFree(unlocked);
  classToolSeams.busy(false);
  if (rc == kUserBreak) grpFree(made);
  else *out = made;
  if (removed) uError(0, "WLocked objects were not divided.", nullptr);
  return rc == kUserBreak ? kUserBreak : 0;
}

namespace {

int aSubDivide(void* g, int32_t n, void** out) {
  Group* made = nullptr;
  const int rc = subDivideGroup(static_cast<Group*>(g), n, &made);
  *out = made;
  return rc;
}

}  // namespace

void subDivideInit() { feInstallOpDS<aSubDivide>("aSubDivide", "Q[group]I#Q"); }
