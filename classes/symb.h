// Symbols: named drawings defined once per document (masters, "symbmast")
// and their re-solved copies for each set of parameter values ("symbcopy");
// the symbol reference of document records (format "Y"), the symbol section
// of document files (segment 3) and the symbol built-ins.
#pragma once

#include <cstdint>

#include "fe/class.h"
#include "fe/obj.h"
#include "model/gobj.h"

struct Group;
struct IOStream;
struct IoArgs;

struct SymbParam {
  char* name;
  double value;
};

struct SymbolCopy;

struct SymbolMaster {
  ObjHeader head;  // one count is the document list's
  uint8_t flags;   // kSymbWalls
  Group* contents;
  double envelope[6];
  uint16_t envelopeGeneration;
  SymbolMaster* master;  // itself, so that masters and copies read alike
  SymbolCopy* firstCopy;
  SymbolMaster* next;
  char* name;
  int32_t id;
  uint16_t placeFlags;  // kSymbPlaceNoOffset
  double base[3];
};

struct SymbolCopy {
  ObjHeader head;
  uint8_t flags;
  Group* contents;
  SymbolMaster* master;  // counted
  SymbolCopy* next;
  uint16_t count;
  SymbParam* params;
};

inline constexpr uint8_t kSymbWalls = 0x01;
inline constexpr uint16_t kSymbPlaceNoOffset = 0x0001;

// A symbol reference is a master or a copy; null answers null.
SymbolMaster* symbMasterOf(const void* symbol);
Group* symbContents(const void* symbol);
// The master's name, the parameter count and list (a master has none).
void symbParams(const void* symbol, const char** name, int32_t* count, const SymbParam** params);
bool symbIsSymbol(const void* symbol);

// The current document's master of that base name; a new empty one when
// missing and create is non-zero, else null.
SymbolMaster* symbFind(const char* name, int32_t length, int32_t create);
// An empty master of that name at the head of the current document's list.
SymbolMaster* symbNew(const char* name, int32_t length);
// Defines (empty slot) or redefines the master in the slot from a deep copy
// of the group; 0 or -4154 when the master would contain itself.
int symbDefine(const Group* group, const char* name, int32_t length, const double* base, SymbolMaster** slot);
int symbCheckRecursion(const void* symbol, const SymbolMaster* master);
// The slot receives the master itself (count 0) or the copy for the values,
// shared with equal ones; the copy takes the parameters over. The resolve's
// answer (0 for a reused copy).
int symbCopyMake(SymbolMaster* master, int32_t count, SymbParam* params, void** slot);
int symbResolve(SymbolCopy* copy);
// The point the contents land on an instance's origin by.
void symbRefPoint(int32_t exact, const Group* group, double out[3]);
extern "C" void symbOffsetXform(const void* symbol, double matrix[16]);
int symbObjEnum(const void* symbol, ObjEnumFn fn, void* data, int32_t all);
void symbEnvelope(const void* symbol, double box[6]);
void symbTst(const void* symbol);
// Releases every master of a document's list (its DocData::symbols).
void symbFreeAll(void* symbols);
// The parameter list's copy and release.
SymbParam* symbParamsCopy(int32_t count, const SymbParam* params);
void symbParamsFree(int32_t count, SymbParam** params);

// Raised whenever an existing master is redefined.
uint16_t symbGeneration();

// The symbol reference's format character 'Y' and segment 3.
int32_t symbFormatIO(IOStream* s, int32_t count, IoArgs& args);
int32_t symbSegmentIO(IOStream* s, int32_t op);
// True while the symbol section is being read.
bool symbReadingSection();

// The constraint solver the parametric symbols ask. Least defaults: the
// resolve points are the control points, no reference point is kept, the
// resolve leaves the contents as they are and answers -1, nothing to reset.
struct SymbSolverSeams {
  int (*resolvePoints)(GObj* curve, ObjEnumFn fn, void* data);
  void (*setRefPoint)(const double point[3]);
  int (*resolve)(Group* work, int32_t count, const SymbParam* params);
  void (*cleanup)();
};
extern SymbSolverSeams symbSolverSeams;
void symbSolverSeamsReset();

// Registers the two classes, 'Y', segment 3 and the symbol built-ins.
void symbInit();
// The symbol built-ins, the preview among them (the symbol init's last step).
void symbOpsInit();
void symbExit();
