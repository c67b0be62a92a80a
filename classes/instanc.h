// Placed symbols ("instanc2", under "contain"): a symbol reference, a 4x4
// placement and two bill-of-materials texts.
#pragma once

#include <cstdint>

#include "classes/symb.h"
#include "model/gobj.h"

struct InstanceObj {
  GObj g;
  void* symbol;        // master or copy, counted
  double placement[16];  // row-major, the origin in the last column
  int32_t pendingCount;
  SymbParam* pending;  // values given since the last recompute
  char* itemNo;
  char* quantity;
};

inline constexpr int32_t kInstClassVersion = 2;

uint16_t instClass();
int32_t instMethod(void* rec, int32_t msg, intptr_t a, intptr_t b, intptr_t c);
InstanceObj* instOf(GObj* obj);

// A new instance of the master for the values (taken over), placed by the
// matrix when given; the resolve's answer is kept for "aInstanceError".
extern "C" GObj* instMake(SymbolMaster* master, int32_t count, SymbParam* params, const double* matrix);
int32_t instLastResolveError();

// objSeams.instEnumMembers and instPlacement: the symbol's contents, its
// base point and the placement.
int instSeamMembers(GObj* inst, ObjEnumFn fn, void* data);
bool instSeamPlacement(GObj* inst, double origin[3], double matrix[16]);
// Whether objRead drops the object without a message: an instance of an
// empty master.
bool instDropsQuietly(void* obj);

// The walls an instance of a symbol with walls keeps up to date, over a
// box and the instance's layer. Least default: nothing.
struct InstWallSeams {
  void (*update)(const double box[6], int32_t layer);
};
extern InstWallSeams instWallSeams;
void instWallSeamsReset();

// Registers "instanc2" and its built-ins.
void instInit();
void instExit();
