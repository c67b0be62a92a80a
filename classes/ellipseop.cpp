// The ellipse built-ins on groups: "aElSetMajor", "aElGetMajor",
// "aElSetMinor", "aElGetMinor", "aElCenterAnchor".
#include "classes/ellipse.h"
#include "model/group.h"
#include "model/vect.h"
#include "view/vwdraw.h"

namespace {

// Column 0 is the first semi-axis A, column 1 the second B.
void setAxisLength(void* group, int col, double value) {
  grpForEach(static_cast<const Group*>(group), [col, value](GObj* m) {
    EllipseObj* e = ellipseOf(m);
    if (!e) return 0;
    // objUpdate comes before the frame changes and objChanged after it, for each ellipse in turn;
    // members of other kinds are skipped.
    objUpdate(m, 1);
    // The column keeps its direction and gets half of value, as the frame holds semi-axes: 10
    // gives a column of length 5. If vectNorm3 fails, the old column stays.
    double v[3] = {e->frame[0][col], e->frame[1][col], e->frame[2][col]}, u[3];
    if (vectNorm3(v, u))
      for (int i = 0; i < 3; ++i) e->frame[i][col] = u[i] * value / 2;
    objChanged(m, 0);
    return 0;
  });
}

EllipseObj* firstEllipse(void* group) {
  EllipseObj* found = nullptr;
  // A non-zero return ends the walk, so the group's first ellipse is the one found.
  grpForEach(static_cast<const Group*>(group), [&found](GObj* m) {
    found = ellipseOf(m);
    return found ? 1 : 0;
  });
  return found;
}

int getAxisLength(void* group, int col, double* out) {
  const EllipseObj* e = firstEllipse(group);
  // Without an ellipse the answer is 1 and out is not written.
  if (!e) return 1;
  const double v[3] = {e->frame[0][col], e->frame[1][col], e->frame[2][col]};
  *out = 2 * vectMag3(v);
  return 0;
}

}  // namespace

int aElSetMajor(void* group, double value) {
  setAxisLength(group, 0, value);
  return 0;
}
int aElGetMajor(void* group, double* out) { return getAxisLength(group, 0, out); }
int aElSetMinor(void* group, double value) {
  setAxisLength(group, 1, value);
  return 0;
}
int aElGetMinor(void* group, double* out) { return getAxisLength(group, 1, out); }

int aElCenterAnchor(void* group, int32_t centred) {
  // Only the first ellipse is changed here, while the setters above go through the whole group.
  EllipseObj* e = firstEllipse(group);
  if (!e) return 1;
  if (centred) e->flags |= kEllipseCentred;
  else e->flags &= static_cast<uint16_t>(~kEllipseCentred);
  return 0;
}
