// The resolve driver: a selection of drawing objects turned into the
// solver's 2D problem in work-plane coordinates, solved, and moved to the
// solution through forward vertices and rigid transforms; then the heights
// measured along the plane's normal in a one-dimensional pass. Also the
// variable names of dimension texts and the name lookup of typed values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/gobj.h"

struct Group;
struct SymbParam;

// Mask bits of the steps, in the order they run.
inline constexpr int32_t kResolveInit = 0x001;
inline constexpr int32_t kResolveValidate = 0x002;
inline constexpr int32_t kResolveLines = 0x004;
inline constexpr int32_t kResolveArcs = 0x008;
inline constexpr int32_t kResolveDimen1 = 0x010;
inline constexpr int32_t kResolveDimen2 = 0x020;
inline constexpr int32_t kResolveRigid = 0x040;
inline constexpr int32_t kResolveSolve = 0x080;
inline constexpr int32_t kResolveMove = 0x100;
inline constexpr int32_t kResolveClear = 0x200;

// Resolves the group (null: nothing) with the mask's steps, the variable
// table (count entries, null for none) installed for dimension texts. 0, or
// the first non-zero result of a step; FE_INTERRUPT when a resolve is
// already running (a script run from inside the interrupt poll).
int32_t resolveRun(Group* group, int32_t mask, int32_t count, const SymbParam* table);
// True while a resolve runs.
bool resolveRunning();
// The tolerance of the last resolve: 0.001 of the selection's diagonal.
double resolveTolerance();

// The points of an object as the resolve sees them: 0 for clumps and
// instances (moved by their groups), -1 for objects without resolve points,
// else message 323 in point-operation mode 3.
int resolvePtOp(GObj* obj, ObjEnumFn fn, void* user);

// The name callback of typed-in values: the resolve's table while one is
// installed (-6 when absent), else the current document's "$PARAMS"
// (evaluated with this same lookup; -4141 when absent, without a document,
// or for a name met again while it is being evaluated). Dimension 1.
int resolveVarLookup(const char* name, int32_t length, double* value, int32_t* dimension);

// The identifiers used in the texts of the group's dimensions (instances'
// members included), sorted as names are and byte-equal repeats dropped.
std::vector<std::string> resolveVarNames(Group* group);

// The movie value: set when v is 0 or above the current one.
void resolveSetMovie(int32_t v);
int32_t resolveMovie();

// Registers "aResolve", "aResolveWithMask", "aGetVars", "aSetMovieFlag", the
// solver's diagnostics, "parSetRefPoint" and "aParCleanup", in that order, so
// that every run registers them at the same place; then makes the record
// classes and the rule tables, resets the store and takes the seams of the
// expression names, the parametric symbols and the dimension values.
void resolveInit();

// "aParCleanup": empties the solver's store; FE_INTERRUPT (nothing touched)
// while a resolve runs.
int aParCleanup();
