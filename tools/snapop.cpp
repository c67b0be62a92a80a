// The snap assistant's built-in ("aAuto").
#include <cmath>
#include <string>

#include "classes/clstool.h"
#include "fe/argcode.h"
#include "fe/op.h"
#include "model/gobj.h"
#include "tools/snap.h"

namespace {

int32_t toPixel(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int32_t>(std::fmax(-2147483648.0, std::fmin(2147483647.0, std::nearbyint(v))));
}

// Snaps the screen point once with a fresh state: the given string (the
// default for none or "*"), the document's hit radius, no previous points.
int opAuto(const FeArgSlot* screen, FeText text, FeArgSlot* out) {
  std::string letters = text.text && text.length > 0 ? std::string(text.text, static_cast<size_t>(text.length)) : "";
  if (letters.empty() || letters == "*") letters = kSnapDefaultString;
  SnapState s{};
  s.screen[0] = toPixel(screen[0].r);
  s.screen[1] = toPixel(screen[1].r);
  s.hitRadius = snapClampRadius(classToolSeams.hitRadius());
  s.snapText = letters.c_str();
  daSnap(&s);
  for (int k = 0; k < 3; ++k) out[k].r = s.point[k];
  if (s.obj) objDeRefT(&s.obj);
  if (s.obj2) objDeRefT(&s.obj2);
  return 0;
}

}  // namespace

void snapOpsInit() { feInstallOpDS<opAuto>("aAuto", "!A{DD}S#AP{3D}"); }
