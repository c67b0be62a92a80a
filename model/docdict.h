// Class "docdict": a document's "$PARAMS" attribute list seen by scripts as
// a dictionary (get, put, forall).
#pragma once

#include <cstdint>

#include "fe/obj.h"
#include "model/attrlist.h"

// Services of modules that are not built yet.
struct DocdictSeams {
  // The "$PARAMS" list slot of the document with this id, or null when there
  // is no such document (any more).
  AttrList** (*params)(uint32_t docId);
};
extern DocdictSeams docdictSeams;
void docdictSeamsReset();

// Registers the class under the root.
void docdictInit();
// A new docdict value for the document ("aDocAttr"). The object keeps the
// id only, so it outlives its document safely: gets and puts then give
// FE_UNDEFINED.
int docdictMake(uint32_t docId, FeObj* out);
uint16_t docdictClass();
