// The solver core: places the store's nodes one after another by the rule
// tables, walking the constraint graph from a start node, joins groups by a
// rigid offset and collects violated constraints as conflicts.
#pragma once

#include <cstdint>

#include "dimension/parrule.h"
#include "dimension/parstore.h"

// Receives each vertex of a placed problem point with its solved position.
using ParApplyFn = void (*)(Vertex* vertex, const double* position, void* extra);

// One step of the walk's explicit stack: a walk at node q, or the re-walks
// after a merge from each of its members.
struct ParWalkFrame {
  ParHandle q;         // walk: the node being visited
  ParHandle resume;    // walk: the cursor to take on once a merge's re-walks end
  bool pending;        // walk: resume is due
  ParHandle* members;  // merge: the merged group's members, in chain order
  int32_t count;       // merge: how many; -1 marks a walk frame
  int32_t index;       // merge: the next member to walk from
};

// A constraint collected for the node being placed.
struct ParItem {
  bool available;
  int16_t type;  // seen from the node
  ParHandle cons;
};

struct ParSolveState {
  ParHandle* groups;  // first member of each group, -1 once merged away
  uint32_t groupsCap;
  int32_t groupEnd;  // numbers in use: 0 ... groupEnd - 1
  int32_t current;
  int32_t root;
  int32_t groupCount;  // non-empty groups after the last solve
  ParHandle* conflicts;
  uint32_t conflictsCap;
  int32_t conflictCount;
  int32_t* conflictAt;  // by constraint: its place in conflicts + 1, when it is there
  uint32_t conflictAtCap;
  ParResult error;  // the last solve's result
  ParApplyFn apply;
  void* extra;
  ParItem* items;
  uint32_t itemsCap;
  int32_t itemCount;
  ParWalkFrame* frames;
  uint32_t framesCap;
  int32_t frameCount;
  int32_t mergeFrames;  // merge frames on the stack
  // The last solve's work, for the benchmarks: groups merged, steps of the
  // walk, and how many of those re-walked merged groups.
  int32_t merges;
  int64_t steps;
  int64_t rewalkSteps;
  // Set by the builder's geometric check.
  ParHandle start = -1;  // -1 for none
  ParHandle axisRef;     // the normal-axis pass's reference point, 0 for none
  bool startInRigid;     // the start point was found on a rigid group
  double startRef[2];    // where that point must end
  bool normalAxis;       // the normal-axis pass runs
  int32_t shownGroup = -1;  // diagnostics: -1 for none
  int32_t shownConflict = -1;
};
extern ParSolveState parSolveState;

// 0 solved (also when conflicts kept the solution back), 1 interrupted or
// nothing to start from, -1 the solve failed.
int32_t parPresolve(ParApplyFn apply, void* extra);
ParResult parSolve(ParHandle start);
ParResult traverseCons(ParHandle node);
ParResult parPlaceNode(ParHandle node);
// Runs a rule on the node with the given matched constraints; first is the
// node's first collected constraint, noted as a conflict when the rule fails.
ParResult parRunRule(ParRuleFn fn, ParHandle node, const ParHandle* cons, int32_t count, ParHandle first);
ParResult parMergeGroups(int32_t other, int32_t current, const double* offset);
void offsetNode(ParHandle node, const double* offset);
void unGroup(ParHandle node);
int parCheckCons(ParHandle node, ParHandle cons);
int32_t parNoteConflict(ParHandle cons);
int32_t parApplySolution(bool useSolved);
void parChainGroups();

// The untranslated result text of the last solve, "" for none.
const char* parSolveErrorText();
// Clears the solve's results (paraminit).
void parSolveReset();
// Frees the solver's tables (module close).
void parSolveClose();
