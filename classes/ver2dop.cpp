// The section-analysis built-ins: "aVer2D" and "aVer2DNoError".
#include "base/message.h"
#include "classes/ver2d.h"
#include "classes/zoid.h"
#include "fe/op.h"

namespace {

// Copies all kSecCount results, so out must have room for 13 slots, and returns the status and
// mask packed as ver2DAnalyze made them.
int32_t analyze(void* group, double tolerance, double density, int32_t display, int32_t fixedTolerance,
                FeArgSlot* out) {
  SectionResults r;
  const int32_t code =
      ver2DAnalyze(static_cast<const Group*>(group), tolerance, density, display, fixedTolerance, &r);
  for (int32_t i = 0; i < kSecCount; ++i) out[i].r = r.v[i];
  return code;
}

}  // namespace

int aVer2D(void* group, double tolerance, double density, int32_t display, int32_t fixedTolerance, FeArgSlot* out) {
  const int32_t code = analyze(group, tolerance, density, display, fixedTolerance, out);
  const int32_t status = code >> 16;
  if (status == kZoidOpen) uError(0, "wAnalysis Aborted!!!  Objects are not properly closed", nullptr);
  if (status == kZoidOverlap)
    uError(0, "wOverlapped Boundary Detected!!!  Perimeter includes overlapped sections", nullptr);
  // The mask is tested first because an open or aborted analysis also leaves the area at 0; its
  // mask, 0x1010 or 0x1000, has the area bit clear.
  if ((code & (1 << kSecArea)) && out[kSecArea].r <= 1e-30)
    uError(0, "wZero Area, No Calculation for Centroid and Moments of Inertia", nullptr);
  return 0;
}

// Drops the status and mask, so a script sees a failed analysis just as zero results.
int aVer2DNoError(void* group, double tolerance, double density, int32_t display, int32_t fixedTolerance,
                  FeArgSlot* out) {
  analyze(group, tolerance, density, display, fixedTolerance, out);
  return 0;
}

// The 13 in both signatures must match kSecCount.
void ver2DInit() {
  feInstallOpDS<aVer2D>("aVer2D", "!Q[group]RRII#A{13R}");
  feInstallOpDS<aVer2DNoError>("aVer2DNoError", "!Q[group]RRII#A{13R}");
}
