// The selection's and the hit radius's built-ins.
#include "fe/argcode.h"
#include "fe/op.h"
#include "model/gobj.h"
#include "model/group.h"
#include "tools/sel.h"

namespace {

// Installs the operators through which scripts read and set the hit radius, select objects and
// switch the select-by bits. Each wrapper converts its arguments, calls the matching function of
// tools/sel.h and returns 0, or FE_TYPECHECK for a wrong instance. hitRadInit and selInit are
// separate start-up steps.
int opHitRad(int32_t* out) {
  *out = hitRadGet();
  return 0;
}
int opSetHitRad(int32_t radius) {
  hitRadSet(radius);
  return 0;
}

// A single object counts as a group of one; any other instance is refused.
int opSelect(void* rec, int32_t mode) {
  // A null record takes this path too and is handed to grpForEach as it is, before any class test.
  if (!rec || objInClass(rec, "group") > 0) {
    grpForEach(static_cast<const Group*>(rec), [mode](GObj* m) {
      objSelect(m, mode);
      return 0;
    });
    return 0;
  }
  if (objInClass(rec, "gobject") <= 0) return FE_TYPECHECK;
  objSelect(static_cast<GObj*>(rec), mode);
  return 0;
}
int opSetSelectBy(int32_t bit, int32_t on) {
  selBySet(static_cast<uint16_t>(bit), on != 0);
  return 0;
}
int opGetSelectBy(int32_t bit, int32_t* out) {
  *out = (selByGet() & bit) != 0;
  return 0;
}

}  // namespace

void hitRadInit() {
  feInstallOpDS<opHitRad>("aHitRad", "!#i");
  feInstallOpDS<opSetHitRad>("aSetHitRad", "!i");
}

void selInit() {
  selInitState();
  feInstallOpDS<opSelect>("aSelect", "QI");
  // The four names share one function; the number in angle brackets differs and equals the kSelBy
  // bit concerned.
  feInstallOpDS<opSetSelectBy>("aSetSelectByBlink", "!I<1>B");
  feInstallOpDS<opSetSelectBy>("aSetSelectByColor", "!I<2>B");
  feInstallOpDS<opSetSelectBy>("aSetSelectByStyle", "!I<4>B");
  feInstallOpDS<opSetSelectBy>("aSetSelectByWeight", "!I<8>B");
  feInstallOpDS<opGetSelectBy>("aGetSelectByBlink", "!I<1>#B");
  feInstallOpDS<opGetSelectBy>("aGetSelectByColor", "!I<2>#B");
  feInstallOpDS<opGetSelectBy>("aGetSelectByStyle", "!I<4>#B");
  feInstallOpDS<opGetSelectBy>("aGetSelectByWeight", "!I<8>#B");
}
