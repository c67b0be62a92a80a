// The point tools' built-ins; their order binds the compiled script image.
#include <cstring>

#include "base/alloc.h"
#include "fe/argcode.h"
#include "fe/op.h"
#include "tools/ptdrag.h"
#include "tools/ptsel.h"

namespace {

// Wraps the point selection, ambiguous list, eyedropper and point drag functions as script
// built-ins and registers them. Each wrapper copies its argument slots into plain arrays, calls
// one function of the tool modules and stores the answer through an out pointer, or returns the
// drag's own result code. The wrappers keep no state. A signature string at registration fixes how
// script operands reach the parameters, so the two must be changed together.
int opEndEye() {
  eyeDropperEnd();
  return 0;
}
int opSaveEye() {
  eyeDropperSave();
  return 0;
}
int opSetDropperObj() {
  eyeDropperFromSelection();
  return 0;
}
// The bit is not a script operand: each built-in's signature supplies it as a constant, and the
// script gives only the boolean.
int opSetEyeBit(int32_t bit, int32_t on) {
  eyeDropperSetBit(bit, on != 0);
  return 0;
}
int opGetEyeBit(int32_t bit, int32_t* out) {
  *out = (eyeDropperBits() & bit) != 0;
  return 0;
}
int opGetObjName(int32_t index, FeTextOut* out) {
  const char* name = ambiguousName(index);
  const auto n = static_cast<int32_t>(std::strlen(name));
  // The script gets its own copy of the name, because the list frees its names when the menu ends.
  // An index outside the list gives an empty text.
  strMake(name, n, &out->text);
  out->length = n;
  return 0;
}
int opMakeObjSel() {
  ambiguousMakeSel();
  return 0;
}
int opShowObj() {
  ambiguousShow();
  return 0;
}
int opSetAmb(int32_t on) {
  ambiguousSetEnabled(on != 0);
  return 0;
}
int opGetAmb(int32_t* out) {
  *out = ambiguousEnabled();
  return 0;
}
int opSetMaxAmb(double v) {
  // A value out of range raises the alert there and keeps the old maximum; the script itself sees
  // no error.
  ambiguousSetMax(v);
  return 0;
}
int opGetMaxAmb(FeTextOut* out) {
  char buf[8];
  const int32_t v = ambiguousMax();
  // Writes the number without padding, unlike the saved setting: 25 gives n = 2, then 25 / 10 = 2
  // and 25 % 10 = 5. The buffer has no terminator, so n must be exact.
  const int32_t n = v >= 100 ? 3 : v >= 10 ? 2 : 1;
  buf[0] = static_cast<char>('0' + (n == 3 ? v / 100 : n == 2 ? v / 10 : v) % 10);
  if (n >= 2) buf[1] = static_cast<char>('0' + (n == 3 ? v / 10 : v) % 10);
  if (n == 3) buf[2] = static_cast<char>('0' + v % 10);
  strMake(buf, n, &out->text);
  out->length = n;
  return 0;
}
int opSaveAmb() {
  ambiguousSettingsSave();
  return 0;
}

// The group operand comes in as the unnamed first parameter and is not used; the search covers the
// current model.
int opPointSelect(void*, const FeArgSlot* p, double r, int32_t mode, int32_t* out) {
  const double at[2] = {p[0].r, p[1].r};
  *out = ptPointHit(at, r, mode);
  return 0;
}

// One wrapper for the three box functions, which share a signature. The function is a template
// argument, so each instance is a separate built-in with nothing to look up at run time.
template <bool (*F)(const double*, double, int32_t)>
int opBox(void*, const FeArgSlot* b, double r, int32_t mode, int32_t* out) {
  const double box[4] = {b[0].r, b[1].r, b[2].r, b[3].r};
  *out = F(box, r, mode);
  return 0;
}

// A move has no reference point, so null is passed where expand and rotate give theirs. The result
// code of the drag goes back to the interpreter.
int opPointMove(intptr_t, const FeArgSlot* probe, int32_t method, int32_t copy) {
  const int32_t at[2] = {probe[0].i, probe[1].i};
  return ptDragSelected(nullptr, at, method, copy);
}
int opPointXform(const FeArgSlot* point, const FeArgSlot* probe, int32_t method, int32_t copy) {
  const double p[3] = {point[0].r, point[1].r, point[2].r};
  const int32_t at[2] = {probe[0].i, probe[1].i};
  return ptDragSelected(p, at, method, copy);
}
// Reports ptDragMoved to the script, as a separate query next to the drag built-ins.
int opXformTest(int32_t* out) {
  *out = ptDragMoved();
  return 0;
}
int opXformInc(const FeArgSlot* point, double value, int32_t method, int32_t copy) {
  const double p[3] = {point[0].r, point[1].r, point[2].r};
  return ptXformIncSelected(p, value, method, copy);
}
// Unpacks origin, start and end point into arrays of their own, in the order ptXformInc2Selected
// expects.
int opXformInc2(const FeArgSlot* o, const FeArgSlot* a, const FeArgSlot* b, int32_t method, int32_t copy) {
  const double po[3] = {o[0].r, o[1].r, o[2].r}, pa[3] = {a[0].r, a[1].r, a[2].r}, pb[3] = {b[0].r, b[1].r, b[2].r};
  return ptXformInc2Selected(po, pa, pb, method, copy);
}

// Shared by the three hover queries, which take a point and a radius but no mode.
template <bool (*F)(const double*, double)>
int opOver(const FeArgSlot* p, double r, int32_t* out) {
  const double at[2] = {p[0].r, p[1].r};
  *out = F(at, r);
  return 0;
}
int opSelectClear() {
  aPointSelectClear();
  return 0;
}
int opSelectGroup(void* group, int32_t mode) {
  aPointSelectGroup(static_cast<const Group*>(group), mode);
  return 0;
}
int opImplicit(int32_t on) {
  ptSetImplicitPoints(on != 0);
  return 0;
}

int opClick(const FeArgSlot* p, FeArgSlot* point, int32_t* click) {
  const int32_t at[2] = {p[0].i, p[1].i};
  // Zeroed first, so the script receives defined coordinates even when the hover has no point.
  double q[3] = {0, 0, 0};
  bool valid = false;
  *click = ptClick(at, q, &valid);
  for (int k = 0; k < 3; ++k) point[k].r = q[k];
  return 0;
}

}  // namespace

void ptSelInit() {
  feInstallOpDS<opEndEye>("aEndEyeDropperMode", "!");
  feInstallOpDS<opSaveEye>("SaveDropperSettings", "!");
  feInstallOpDS<opSetDropperObj>("SetDropperObj", "!");
  // A number in angle brackets is a fixed argument: here bit 1, kEyePen, goes to opSetEyeBit.
  // These constants must match EyeDropperBits.
  feInstallOpDS<opSetEyeBit>("aSetEyeDropperPen", "!I<1>B");
  feInstallOpDS<opSetEyeBit>("aSetEyeDropperText", "!I<2>B");
  feInstallOpDS<opSetEyeBit>("aSetEyeDropperDimention", "!I<4>B");
  feInstallOpDS<opSetEyeBit>("aSetEyeDropperLayer", "!I<8>B");
  feInstallOpDS<opSetEyeBit>("aSetEyeDropperColor", "!I<16>B");
  feInstallOpDS<opGetEyeBit>("aGetEyeDropperPen", "!I<1>#B");
  feInstallOpDS<opGetEyeBit>("aGetEyeDropperText", "!I<2>#B");
  feInstallOpDS<opGetEyeBit>("aGetEyeDropperDimention", "!I<4>#B");
  feInstallOpDS<opGetEyeBit>("aGetEyeDropperLayer", "!I<8>#B");
  feInstallOpDS<opGetEyeBit>("aGetEyeDropperColor", "!I<16>#B");
  feInstallOpDS<opGetObjName>("aGetObjName", "!I#S");
  feInstallOpDS<opMakeObjSel>("aMakeObjSel", "!");
  feInstallOpDS<opShowObj>("aShowObj", "!");
  feInstallOpDS<opSetAmb>("aSetAmbiguousSelect", "!B");
  feInstallOpDS<opGetAmb>("aGetAmbiguousSelect", "!#B");
  feInstallOpDS<opSetMaxAmb>("aSetMaxElAmbiguousSelect", "!R");
  feInstallOpDS<opGetMaxAmb>("aGetMaxElAmbiguousSelect", "!#S");
  feInstallOpDS<opSaveAmb>("aSaveAmbiguousSettings", "!");
  ambiguousSettingsLoad();
  // The same wrapper as aPointSelect with the mode fixed at 0, so the check clears the old
  // selection and selects what it hits.
  feInstallOpDS<opPointSelect>("aPointCheck", "!Q[group]A{DD}RI<0>#B/group point hitrad # bool/");
  feInstallOpDS<opPointSelect>("aPointSelect", "!Q[group]A{DD}RI#B/group point hitrad mode # bool/");
  feInstallOpDS<opBox<ptBoxSelect>>("aPointBoxSelect", "!Q[group]A{DDDD}RI#B/group box hitrad mode # bool/");
  feInstallOpDS<opBox<ptLockBoxSelect>>("aPtLockBoxSelect", "!Q[group]A{DDDD}RI#B/group box hitrad mode # bool/");
  feInstallOpDS<opBox<ptRemoveBox>>("aPtRemove", "!Q[group]A{DDDD}RI#B/group box hitrad mode # bool/");
  // A second name for the same operation as aPtRemove; a change to ptRemoveBox affects both.
  feInstallOpDS<opBox<ptRemoveBox>>("aSplPaste", "!Q[group]A{DDDD}RI#B/group box hitrad mode # bool/");
  // The fixed 0 is kPtMove; the two below pass 2 for kPtExpand and 1 for kPtRotate. aPointXform
  // leaves the method to the script.
  feInstallOpDS<opPointMove>("aPointMove", "PA{II}I<0>B/probe copyflag # -/");
  feInstallOpDS<opPointXform>("aPointExpand", "A{3D} A{II}I<2>B/point probe copyflag # -/");
  feInstallOpDS<opPointXform>("aPointRotate", "A{3D} A{II}I<1>B/point probe copyflag # -/");
  feInstallOpDS<opPointXform>("aPointXform", "A{3D} A{II}IB/point probe methodflag copyflag # -/");
  feInstallOpDS<opXformTest>("aPointXformTest", "!#B/- # bool/");
  feInstallOpDS<opXformInc>("aPointXformInc", "!A{3D} RIB/point value methodflag copyflag # -/");
  feInstallOpDS<opXformInc2>("aPointXformInc2",
                             "!AP{3D} AP{3D} AP{3D} IB/origin startpt endpt methodflag copyflag # -/");
  feInstallOpDS<opOver<ptOverPoint>>("aOverPoint", "!A{DD}R#B/point hitrad # bool/");
  feInstallOpDS<opOver<ptOverItem>>("aOverItem", "!A{DD}R#B/point hitrad # bool/");
  feInstallOpDS<opOver<ptCheckContext>>("aCheckContext", "!A{DD}R#B/point hitrad # bool/");
  feInstallOpDS<opSelectClear>("aPointSelectClear", "!");
  feInstallOpDS<opSelectGroup>("aPointSelectGroup", "!Q[group]I/group mode # -/");
  feInstallOpDS<opImplicit>("aSelectImplicitPoints", "!B");
  feInstallOpDS<opClick>("aClick", "!A{II}#AP{3D} B");
}
