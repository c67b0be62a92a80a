// The working record of each model's interactive tools (ModelVars): made and
// freed with its model, current with it, with one program-wide fallback for
// when no model is current; and its place in document files.
#pragma once

#include <cstdint>

struct GObj;
struct Group;
struct IOStream;

inline constexpr int32_t kModelVarsMax = 16;  // current objects and last points each
inline constexpr uint8_t kModelVarsChanged = 0x1;  // the objects changed since the last points were built

struct ModelVars {
  int32_t word;
  double point[3];
  Group* group;  // the current-object group, referenced
  // The drawing command in progress: its objects and the points the next
  // step may start from, oldest first.
  uint8_t flags;
  int16_t lastCount;
  int16_t curCount;
  double curPt[3];  // the end of the newest object or the newest last point
  double lastPts[kModelVarsMax][3];
  GObj* curObjs[kModelVarsMax];  // referenced, header flag 0x8
  double endPt[3];  // of the newest current object
  double endTan[3];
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
// Drops the record's current objects (flag 0x8 cleared, references released).
void modelVarsDropCurObjs(ModelVars* rec);
// Frees the fallback record (tests; shutdown).
void modelVarsClose();
