// "aNearest" and "aNearestN": the nearest search with its attributes given
// as an array of key, value pairs.
#include <algorithm>
#include <cstring>

#include "fe/api.h"
#include "fe/array.h"
#include "fe/op.h"
#include "model/achkl.h"
#include "model/gobj.h"
#include "model/group.h"
#include "tools/nearest.h"

namespace {

// Ids start at 1 because nearestParse takes 0 from uiAChkl as no match, and 0 also ends the table.
enum NearKey : int16_t { kProbe = 1, kHitRad, kType, kLookin, kSelect, kLocked, kCount, kBox, kXform };
constexpr AChklDef kNearChkl[] = {{kProbe, "probe", "2D"}, {kHitRad, "hitrad", "I"}, {kType, "type", "S"},
                                  {kLookin, "lookin", "B"}, {kSelect, "select", "B"}, {kLocked, "locked", "B"},
                                  {kCount, "count", "I"},  {kBox, "box", "4D"},     {kXform, "xform", "B"},
                                  {0, nullptr, nullptr}};
// Built by nearestInit, which must run before nearestParse can know a key.
AChklEntry* nearChkl = nullptr;

}  // namespace

// Pairs are applied in order, so a later key overrides an earlier one, and an error leaves r with
// the pairs before it already applied.
int nearestParse(const FeObj* pairs, NearestReq* r) {
  if (!feIs(pairs, FeType::Array)) return FE_TYPECHECK;
  const int32_t n = feArrayLength(pairs);
  if (n % 2) return FE_LENGTHCHECK;
  for (int32_t i = 0; i < n; i += 2) {
    AChklValue rec;
    const int id = uiAChkl(nearChkl, feArrayAt(pairs, i), feArrayAt(pairs, i + 1), &rec);
    // An unknown key is skipped with its value; any other error ends the parse.
    if (id == 0) {
      if (rec.error && rec.error != FE_UNDEFINED) return rec.error;
      continue;
    }
    if (rec.error) return rec.error;
    const auto* d = static_cast<const double*>(rec.ptr);
    switch (id) {
      case kProbe: r->probe[0] = d[0]; r->probe[1] = d[1]; break;
      // A negative radius becomes 0, which nearestRun replaces by the hit radius.
      case kHitRad: r->radius = std::max(rec.number, 0); break;
      case kType: {
        const auto len = static_cast<size_t>(std::clamp(rec.number, 0, 8));
        std::memcpy(r->cls, rec.ptr, len);
        r->cls[len] = 0;
        r->curve = std::strcmp(r->cls, "curve") == 0;
        break;
      }
      case kLookin: r->lookin = rec.number != 0; break;
      // The mask bit makes the flag count at all; the value bit then asks for selected or
      // unselected objects.
      case kSelect:
        r->mask |= kGobjSelected;
        r->value = static_cast<uint16_t>(rec.number ? r->value | kGobjSelected : r->value & ~kGobjSelected);
        break;
      case kLocked:
        r->mask |= kGobjLocked;
        r->value = static_cast<uint16_t>(rec.number ? r->value | kGobjLocked : r->value & ~kGobjLocked);
        break;
      case kCount: r->count = rec.number; break;
      // The box counts only by its centre: 10 20 30 60 probes at 20, 40.
      case kBox: r->probe[0] = (d[0] + d[2]) / 2; r->probe[1] = (d[1] + d[3]) / 2; break;
      case kXform: r->xform = rec.number != 0; break;
      default: break;
    }
  }
  return 0;
}

namespace {

int search(NearestReq& r, const FeObj* pairs, void** out) {
  *out = nullptr;
  if (int rc = nearestParse(pairs, &r)) return rc;
  Group* g = nullptr;
  nearestRun(r, &g);
  *out = g;
  return 0;
}

int opNearest(const FeObj* pairs, void** out) {
  NearestReq r = nearestDefaults();
  return search(r, pairs, out);
}

// A count key in the array wins over the operand, since the pairs are parsed afterwards.
int opNearestN(int32_t count, const FeObj* pairs, void** out) {
  NearestReq r = nearestDefaults();
  r.count = count;
  return search(r, pairs, out);
}

}  // namespace

void nearestInit() {
  // Dropping the old table first lets the set-up run again.
  uiAChklFree(&nearChkl);
  uiDefAChkl(&nearChkl, kNearChkl);
  feInstallOpDS<opNearest>("aNearest", "!O#Q/attributes # group/");
  feInstallOpDS<opNearestN>("aNearestN", "!iO#Q/attributes # group/");
}
