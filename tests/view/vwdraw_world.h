// The modules object drawing needs, started and closed around a test or a
// benchmark, with one document made current. Nothing here asserts, so that
// the benchmarks can share it.
#pragma once

#include "fe/exec.h"
#include "fe/stack.h"
#include "model/ctm.h"
#include "model/event.h"
#include "model/gobj.h"
#include "model/group.h"
#include "model/sieve.h"
#include "model/viewseams.h"
#include "view/doc.h"
#include "gx/gx.h"
#include "view/vwdraw.h"
#include "view/vwobj.h"
#include "view/vwops.h"

namespace vwdraw_world {

// The interpreter, the transform stack, the spatial index and the view
// module with its drawing seams; stored objects take ids of tag 1. Returns
// the new current document, or null when the interpreter did not start.
inline Doc* drawModulesStart() {
  if (feInitFresh() != 0) return nullptr;
  ctmInit();
  sieveInit();
  vwInit();
  vwConnectModelSeams();
  vwConnectDrawSeams();
  vwDrawReset();
  objSeams.docIds = [](void*, uint8_t* tag, uint32_t** counter) {
    static uint32_t ids = uint32_t{1} << 24;  // the tag in the top byte, as a document keeps it
    *tag = 1;
    *counter = &ids;
    return true;
  };
  Doc* doc = vwDocNew();
  vwDocLink(doc);
  vwSetCurDoc(doc);
  return doc;
}

// Closes every document and the modules, and puts their seams back.
inline void drawModulesStop() {
  if (feOperandStack) feStackClear(feOperandStack);
  gxSetWindow(HWND{});
  vwDocClose();
  docSeamsReset();
  grpClose();
  eventClose();
  feClose();
  sieveClose();
  ctmClose();
  objClassClose();
  viewSeamsReset();
  objSeamsReset();
  vwDrawReset();
}

}  // namespace vwdraw_world
