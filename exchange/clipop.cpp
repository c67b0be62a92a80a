/*
 * Built-ins that pass their arguments on to the clipboard code and answer a result code. Only
 * object copy and paste can report an error; the others answer 0 even when there was nothing to
 * do. The work-layer flag lives in the clipboard code and is reached two ways, through its set and
 * get built-ins and as a document variable.
 */
#include "exchange/clipop.h"

#include "exchange/clip.h"
#include "fe/op.h"
#include "model/docvar.h"
#include "model/group.h"

namespace {
constexpr const char* kToWorkLayerVar = "$SCRATCHTOWORKLAYER";
}  // namespace

int aObjScratchCopy(void* group) { return clipCopy(static_cast<const Group*>(group)); }

int aObjScratchPaste(void** out) {
  Group* g = nullptr;
  const int rc = clipPaste(&g);
  if (rc != 0) {
    // An error leaves *out unwritten, so a group that came with it has no other taker and is freed
    // here.
    if (g) grpFree(g);
    return rc;
  }
  // Nothing to paste answers an empty group.
  *out = g ? g : grpObj(nullptr);
  return 0;
}

int aObjScratchReset() {
  clipReset();
  return 0;
}

int aPasteMenu() {
  clipPasteMenu();
  return 0;
}

int aScratchToWorkLayerSetState(int32_t on) {
  clipSetToWorkLayer(on != 0);
  return 0;
}

int aScratchToWorkLayerGetState(int32_t* out) {
  *out = clipToWorkLayer() ? 1 : 0;
  return 0;
}

int aTextScratchCopy() {
  clipTextCopy();
  return 0;
}

int aTextScratchPaste() {
  clipTextPaste();
  return 0;
}

void clipOpInstallScratch() {
  feInstallOpDS<aObjScratchCopy>("aObjScratchCopy", "!Q[group]");
  feInstallOpDS<aObjScratchPaste>("aObjScratchPaste", "!#Q");
  feInstallOpDS<aObjScratchReset>("aObjScratchReset", "!");
  feInstallOpDS<aPasteMenu>("aPasteMenu", "!");
}

void clipOpInstallFlagAndText() {
  feInstallOpDS<aScratchToWorkLayerSetState>("aScratchToWorkLayerSetState", "!B");
  feInstallOpDS<aScratchToWorkLayerGetState>("aScratchToWorkLayerGetState", "!#B");
  feInstallOpDS<aTextScratchCopy>("aTextScratchCopy", "");
  feInstallOpDS<aTextScratchPaste>("aTextScratchPaste", "");
}

void clipOpInstallVariable() {
  // A second start of the classes finds it registered.
  if (!docVarFind(kToWorkLayerVar)) docVarDef(clipToWorkLayerIO, {kToWorkLayerVar});
}
