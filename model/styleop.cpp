/*
 * Gives the interpreter its style operators as thin adapters: they check or convert the operands,
 * call the style module and pass its error code back. The style class is set up before any
 * operator is installed.
 */
#include "model/styleop.h"

#include "fe/obj.h"
#include "fe/op.h"
#include "model/style.h"

namespace {

template <uint16_t Kind>
int aStyleNew(const FeObj* pairs, void** out) {
  *out = nullptr;
  Style* s = styleNew(Kind);
  // Until the pairs are accepted the new style is held only here, so a refused pair releases it
  // and *out stays null.
  if (int rc = stylePutPairs(s, pairs)) {
    styleUnref(s);
    return rc;
  }
  *out = s;
  return 0;
}

int aStyleHatch(const FeObj* pairs, void** out) {
  if (feIs(pairs, FeType::Null)) pairs = nullptr;
  return styleMakeHatch(pairs, reinterpret_cast<Style**>(out));
}

int aStyleCopy(void* s, void** out) {
  *out = nullptr;
  if (!styleIs(s)) return FE_TYPECHECK;
  return styleCopy(static_cast<Style*>(s), reinterpret_cast<Style**>(out));
}

template <int (*Set)(const Style*)>
int aStyleSetDef(void* s) {
  // Null is let through to Set.
  if (s && !styleIs(s)) return FE_TYPECHECK;
  return Set(static_cast<const Style*>(s));
}

}  // namespace

void styleInit() {
  styleClassInit();
  feInstallOpDS<aStyleNew<kStyleText>>("aStyleText", "O#Q");
  feInstallOpDS<aStyleNew<kStylePara>>("aStylePara", "O#Q");
  feInstallOpDS<aStyleNew<kStyleChar>>("aStyleChar", "O#Q");
  feInstallOpDS<aStyleHatch>("aStyleHatch", "O#Q");
  feInstallOpDS<aStyleCopy>("aStyleCopy", "Q#Q");
  feInstallOpDS<aStyleSetDef<styleSetDefText>>("aStyleSetDefText", "Q");
  feInstallOpDS<aStyleSetDef<styleSetDefPara>>("aStyleSetDefPara", "Q");
  feInstallOpDS<aStyleSetDef<styleSetDefChar>>("aStyleSetDefChar", "Q");
}
