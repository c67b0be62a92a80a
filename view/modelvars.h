// The working record of each model's interactive tools (ModelVars): made and
// freed with its model, current with it, with one program-wide fallback for
// when no model is current; and its place in document files.
#pragma once

#include <cstdint>

struct Group;
struct IOStream;

struct ModelVars {
  int32_t word;
  double point[3];
  Group* group;  // the current-object group, referenced
};

// Makes a record and announces it (0x10001); 0.
int32_t modelVarsNew(ModelVars** out);
// Announces (0x10002) and frees the record in the slot; the fallback becomes
// current when it was.
void modelVarsFree(ModelVars** slot);
// Announces the change (0x10002 with the previous record, 0x10004 with the
// new one) and takes the record's group as the current-object group; null
// makes the fallback current.
void modelVarsSetCur(ModelVars* rec);
// The program's current-object group (members carry header flag 0x8).
Group* modelVarsCurGroup();
// The current record; the fallback, made on first use, when none is.
void modelVarsGetCur(ModelVars** out);
// Reads (making the record when the slot is empty) or writes the record's
// flag; a model-variable section after flag 1 is skipped.
int32_t modelVarsIO(IOStream* s, ModelVars** slot);
// The model-variable section: written as the end record alone; read by
// skipping each record, stopping with errBadData at the end of the file or
// at a record of another type.
int32_t ioSheetVar(IOStream* s);
// Frees the fallback record (tests; shutdown).
void modelVarsClose();
