// The undo built-ins and the "$UNDOS" preference variable.
#include <cstring>

#include "fe/op.h"
#include "model/docvar.h"
#include "model/stream.h"
#include "view/doc.h"
#include "view/undo.h"

namespace {

int opUndoStart(int32_t flags) {
  aUndoStart(flags);
  return 0;
}
int opUndoSetup(int32_t depth) {
  aUndoSetup(depth);
  return 0;
}
int opUndoClear() {
  aUndoClear();
  return 0;
}
int opGetUndoDepth(int32_t* out) {
  *out = undoState().depth;
  return 0;
}

}  // namespace

int32_t undoVarIO(const char* name, void*, IOStream* s) {
  if (std::strcmp(name, "$UNDOS") != 0) return 0;
  int32_t depth = undoState().depth;
  const int32_t n = ioFormat(s, "l", &depth);
  if (n < 0) return n;
  // Only reading the preferences document sets the depth; a locked file's
  // settings are not taken.
  if (ioReading(s) && docVarGlobalsApply(s)) aUndoSetup(depth);
  return 0;
}

void undoInit() {
  feInstallOpDS<opUndoStart>("aUndoStart", "!I<1>");
  feInstallOpDS<aUndo>("aUndo", "");
  feInstallOpDS<aRedo>("aRedo", "");
  feInstallOpDS<opUndoSetup>("aUndoSetup", "!I");
  feInstallOpDS<opUndoClear>("aUndoClear", "!");
  feInstallOpDS<opGetUndoDepth>("aGetUndoDepth", "!#I");
  docVarDef(undoVarIO, {"$UNDOS"});
}
