// The surface-selection built-ins over the candidates, the highlighted
// faces and the layer view of surfsel.
#include "freeform/surfselop.h"

#include "classes/pcurve.h"
#include "fe/array.h"
#include "freeform/loop.h"
#include "freeform/surfsel.h"
#include "model/achkl.h"
#include "model/group.h"
#include "model/layerc.h"

namespace {

AChklEntry* surfSelectAttrTbl = nullptr;
constexpr AChklDef kSurfSelectAttrs[] = {{1, "probe", "2D"}, {7, "count", "I"}, {0, nullptr, nullptr}};
constexpr int32_t kProbeId = 1;

}  // namespace

// Freeing first lets a repeated call start from a fresh table; on the first call the pointer is
// still null.
void surfSelectAttrsInit() {
  uiAChklFree(&surfSelectAttrTbl);
  uiDefAChkl(&surfSelectAttrTbl, kSurfSelectAttrs);
}

void surfSelectAttrsExit() {
  uiAChklFree(&surfSelectAttrTbl);
  surfselClose();
}

int aSurfSelect(const FeObj* attrs, int32_t* out) {
  *out = 0;
  // Dropped before any check, so a call that fails leaves no candidates from an earlier probe.
  surfDropCandidates();
  if (!feIs(attrs, FeType::Array)) return FE_TYPECHECK;
  const int32_t n = feArrayLength(attrs);
  // The loop reads elements k and k + 1 together, so an odd length would leave the last key
  // without a value.
  if (n % 2 != 0) return FE_LENGTHCHECK;
  double probe[2] = {0, 0};
  for (int32_t k = 0; k < n; k += 2) {
    AChklValue v;
    const int id = uiAChkl(surfSelectAttrTbl, feArrayAt(attrs, k), feArrayAt(attrs, k + 1), &v);
    if (id == 0) return v.error;
    // Without a "probe" key the point stays at 0, 0; when the key is repeated, the last pair wins.
    if (id == kProbeId) {
      const auto* p = static_cast<const double*>(v.ptr);
      probe[0] = p[0];
      probe[1] = p[1];
    }
  }
  // Must come before surfEnclosing, which searches these candidates. An index of 0 means either
  // that the nearest one holds the probe or that none does.
  surfCollect(probe);
  *out = surfEnclosing(probe);
  return 0;
}

int aSurfToggle(int32_t index, int32_t replace) {
  surfToggle(index, replace);
  return 0;
}

int aSurfDeSelect() {
  surfDeselectAll();
  return 0;
}

int aSurfDrawSelect() {
  surfRedrawHighlighted();
  return 0;
}

int aSurfGroup(void* group, int32_t type) {
  Group* made = nullptr;
  if (int rc = pcurveMake(static_cast<const Group*>(group), nullptr, &made)) return rc;
  const int32_t loops = loopLayer();
  grpForEach(made, [&](GObj* o) {
    objStore(o);
    // A negative number means no "Loops" layer, and the object's layer is then left alone.
    if (loops >= 0) layerNoSet(o, loops, 0);
    if (PcurveObj* p = pcurveOf(o)) p->type = static_cast<uint8_t>(type);
    return 0;
  });
  grpFree(made);
  return 0;
}

int aSurfLayer() {
  // Without a document there is no layer to show: nothing happens.
  surfLayerToggle();
  return 0;
}
