// Hatch clipping: each input is a rectangle and a boundary of a few lines
// and arcs, hatched and clipped to the rectangle (hatchClipToBox) in a sheet
// window. Only crashes, hangs and sanitizer reports count.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "classes/arcsub.h"
#include "classes/hatch.h"
#include "fuzz/file_input.h"
#include "model/group.h"
#include "model/style.h"
#include "tests/tools/clip_style.h"
#include "tests/tools/snap_world.h"
#include "tools/clip.h"

namespace {

snap_world::World* world = nullptr;
Style* style = nullptr;

constexpr size_t kItem = 9;
constexpr size_t kMaxItems = 8;

double coord(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8) / 300.0; }

// A line, or (kind bit 0) an arc about the first point through the second,
// turning counter-clockwise by the kind's upper bits (1/128 turns each).
GObj* member(const uint8_t* p) {
  const double a[3] = {coord(p + 1), coord(p + 3), 0}, b[3] = {coord(p + 5), coord(p + 7), 0};
  if (!(p[0] & 1)) return lineMake(a, b);
  const double dx = b[0] - a[0], dy = b[1] - a[1], r = std::hypot(dx, dy);
  if (r < 1e-3) return nullptr;
  const double turn = 2 * M_PI * (1 + (p[0] >> 1)) / 128.0;
  const double c = std::cos(turn), s = std::sin(turn);
  const double e[3] = {a[0] + c * dx - s * dy, a[1] + s * dx + c * dy, 0}, n[3] = {0, 0, 1};
  return makeArc(b, a, e, n);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_input::start("clip");
  world = new snap_world::World(300, 200);
  if (!world->ok) std::abort();
  styleClassInit();
  hatchInit();
  if (feExecute("/aCrosshatchUpdateNameArray { } def") != 0) std::abort();
  style = clip_style::oneFamily(0, 1);
  if (!style) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 + kItem) return 0;
  double box[4];
  const double x0 = coord(data), y0 = coord(data + 2), x1 = coord(data + 4), y1 = coord(data + 6);
  box[kClipLeft] = std::min(x0, x1);
  box[kClipRight] = std::max(x0, x1);
  box[kClipBottom] = std::min(y0, y1);
  box[kClipTop] = std::max(y0, y1);
  if (box[kClipRight] - box[kClipLeft] < 1e-3 || box[kClipTop] - box[kClipBottom] < 1e-3) return 0;

  grpBegin();
  double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
  for (size_t i = 0; i < kMaxItems && 8 + (i + 1) * kItem <= size; ++i) {
    const uint8_t* p = data + 8 + i * kItem;
    for (int k = 0; k < 2; ++k) {
      lo[k] = std::min({lo[k], coord(p + 1 + 2 * k), coord(p + 5 + 2 * k)});
      hi[k] = std::max({hi[k], coord(p + 1 + 2 * k), coord(p + 5 + 2 * k)});
    }
    if (GObj* m = member(p)) grpAdd(m);
  }
  Group* boundary = grpEnd();
  // Some forty scan lines across, whatever the boundary's size.
  const double across = std::hypot(hi[0] - lo[0], hi[1] - lo[1]);
  hlsSetFloat(style->hatch.sets[0], kHlsSpacing, static_cast<float>(std::max(across / 40, 0.01)));
  hlsSetFloat(style->hatch.sets[0], kHlsAngle, static_cast<float>(data[8] / 256.0));
  Group* made = nullptr;
  hatchMakeGrp(boundary, style, &made);
  grpFree(boundary);
  hatchChange(getObj(made, 0));
  grpBegin();
  hatchClipToBox(getObj(made, 0), box);
  grpFree(grpEnd());
  grpFree(made);
  return 0;
}
