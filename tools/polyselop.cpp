// The polygon and fence selection built-ins and the fence's rubber line
// ("selPolyInit").
//
// Both polygon built-ins output the group of objects whose selection they
// changed and its count (their signatures always had the two outputs).
#include <vector>

#include "base/log.h"
#include "fe/api.h"
#include "fe/argcode.h"
#include "fe/array.h"
#include "fe/obj.h"
#include "fe/op.h"
#include "gx/dpmouse.h"
#include "gx/gx.h"
#include "gx/gxplot.h"
#include "model/group.h"
#include "platform/win/user.h"
#include "tools/polysel.h"

namespace {

int opSelectPolygon(const FeObj* array, void* candidates, void* edges, int32_t mode, void** outGroup,
                    int32_t* outCount) {
  *outGroup = nullptr;
  *outCount = 0;
  const int32_t length = feIs(array, FeType::Array) ? feArrayLength(array) : 0;
  print("felength = %ld\n", static_cast<long>(length));
  std::vector<double> v(static_cast<size_t>(length / 2 * 2));
  for (size_t i = 0; i < v.size(); ++i) {
    double x = 0;
    feValNum(feArrayAt(array, static_cast<int32_t>(i)), &x);
    v[i] = x;
  }
  Group* changed = nullptr;
  *outCount = polySelectInside(length / 2, v.data(), candidates, edges, mode, &changed);
  *outGroup = changed;
  return 0;
}

int opSelectByPolygon(FeRealArray array, void* candidates, void* edges, int32_t mode, int32_t flags,
                      void** outGroup, int32_t* outCount) {
  Group* changed = nullptr;
  *outCount = polySelectByPolygon(array.count / 2, array.values, candidates, edges, mode, flags, &changed);
  *outGroup = changed;
  return 0;
}

int opSelectLine(const FeArgSlot* line, void* candidates, void** out) {
  const double a[2] = {line[0].r, line[1].r}, b[2] = {line[2].r, line[3].r};
  *out = fenceSelect(a, b, candidates);
  return 0;
}

int opTrackLine(int32_t x, int32_t y, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
  const int32_t start[2] = {x, y};
  int32_t out[4];
  trackLine(start, out);
  *x0 = out[0];
  *y0 = out[1];
  *x1 = out[2];
  *y1 = out[3];
  return 0;
}

// Only a line whose ends coincide is left out, drawing and erasing alike,
// so that a level or plumb fence shows while it is dragged.
void rubber(const int32_t* from, POINT to) {
  if (from[0] == to.x && from[1] == to.y) return;
  gxMoveTo(POINT{from[0], from[1]});
  gxLineTo(to);
}

}  // namespace

void trackLine(const int32_t start[2], int32_t out[4]) {
  HWND window{};
  gxGetWindow(&window);
  gxPushState();
  gxLineStyle(1);
  gxPenWidth(0);
  SetCapture(window);
  gxMode(kGxXor);
  POINT last{start[0], start[1]}, at = last;
  bool drawn = false;
  while (dpFollowMouse(&at, true)) {
    if (feSeams.pollAttn()) break;
    if (drawn && at.x == last.x && at.y == last.y) continue;
    if (drawn) rubber(start, last);
    rubber(start, at);
    last = at;
    drawn = true;
  }
  if (drawn) rubber(start, last);
  ReleaseCapture();
  gxPopState();
  out[0] = start[0];
  out[1] = start[1];
  out[2] = last.x;
  out[3] = last.y;
}

void selPolyInit() {
  feInstallOpDS<opSelectPolygon>("atObjectSelectPolygon", "!OQQI#QL");
  feInstallOpDS<opSelectLine>("atObjectSelectLine", "!A{4D}Q[group]#Q");
  feInstallOpDS<opTrackLine>("atTrackLine", "!II#IIII");
  feInstallOpDS<opSelectByPolygon>("aSelectByPolygon", "!AR QQII#QL");
}
