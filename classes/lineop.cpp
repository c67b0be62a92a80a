// The line built-ins: "aLineMake", "aSetAngle", "aLinePerp".
#include "base/errcodes.h"
#include "classes/clstool.h"
#include "classes/line.h"
#include "fe/api.h"
#include "fe/argcode.h"
#include "model/group.h"
#include "model/vect.h"
#include "view/vwdraw.h"

int aLineMake(const FeObj* pairs, void** out) {
  *out = nullptr;
  GObj* line = nullptr;
  if (int rc = classMakeWithPairs(lineClass(), pairs, objAttrPut, &line)) return rc;
  *out = grpObj(line);
  return 0;
}

int aSetAngle(void* group, double turns) {
  grpForEach(static_cast<const Group*>(group), [turns](GObj* m) {
    LineObj* l = lineOf(m);
    if (!l) return 0;
    objUpdate(m, 1);
    lineSetAngle(l, turns);
    return 0;
  });
  return 0;
}

int aLinePerp(void* group, FeArgSlot* out) {
  // found keeps the latest usable line's direction; it reaches out only when the count ends at
  // exactly one.
  double normal[3] = {0, 0, 1}, found[3] = {0, 0, 0};
  feArgWPConvert(normal, 2);
  int32_t answers = 0;
  bool degenerate = false;
  grpForEach(static_cast<const Group*>(group), [&](GObj* m) {
    double p0[3], p1[3], d[3], v[3];
    if (lineGetEnds(m, p0, p1) != 0) return 0;
    vectCross(vectSub3(p0, p1, d), normal, v);
    // A line running along the normal crosses to zero. After scaling the length is 1, so 0.5 only
    // separates success from failure.
    if (!vectNorm3(v, v) || vectMag3(v) < 0.5) {
      degenerate = true;
      return 0;
    }
    vectCopy3(v, found);
    ++answers;
    return 0;
  });
  if (answers == 1) {
    for (int k = 0; k < 3; ++k) out[k].r = found[k];
    return 0;
  }
  // One usable line beside a degenerate one still succeeds. With none, or with two or more, a
  // degenerate line decides between errDegenerate and -1.
  return degenerate ? errDegenerate : -1;
}
