// The solver's diagnostics: printouts of the problem and its rules, the
// trace of the builder's calls, node checks, and the highlighting of a
// group, a conflict or a rigid object in the drawing, with the built-ins the
// scripts use to explain a failed resolve.
#pragma once

#include <cstdint>

#include "dimension/parstore.h"
#include "fe/argcode.h"

struct GObj;

// Console output of the diagnostics: one formatted piece of at most 255
// characters (longer output is cut).
void parPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The debugging flag ("pardebug"): while set, the node list follows the
// builder's geometric check.
bool parDebugging();

// The description of a constraint as seen from node, ^0 replaced by zero.
// Written into out (NUL-terminated, cut to size); returns out.
char* parDescribeCons(ParHandle cons, ParHandle node, const char* zero, char* out, int32_t size);
// The first active constraint of the node that its check finds violated, 0
// for none.
ParHandle parFirstViolated(ParHandle node);

// Printouts.
void parPrintNode(ParHandle node);
void parPrintCons(ParHandle cons, ParHandle node);
void parPrintNodes();
void parPrintRules();
void parCheckNodes();

// Highlighting, in exclusive-or mode in the views of the current model.
// A mark at a work-plane point; the bad object drawn as objects are.
void parHighlightMark(const double* plane);
void parHighlightBadObject();
// Draws group n (counted among the non-empty groups) or conflict n; nothing
// for one that does not exist.
void parDrawGroup(int32_t n);
void parDrawConflictNodes(int32_t n);

// How the highlights reach the device; the defaults draw through the views.
struct ParDrawSeams {
  // fn(arg) in every view of the current model in exclusive-or mode.
  void (*inViews)(void (*fn)(void* arg), void* arg);
  // Pen width (0 leaves it), style byte and colour (negative leaves them).
  void (*pen)(int32_t width, int32_t style, int32_t color);
  void (*moveTo)(const double* world);
  void (*lineTo)(const double* world);
  void (*mark)(const double* world, int32_t size);
  // The object through the normal object drawing, drawing flags 3.
  void (*object)(GObj* obj);
};
extern ParDrawSeams parDrawSeams;
void parDrawSeamsReset();

// The built-ins.
int opParDebug(int32_t flag);
int opParTrace(FeText path);
int opPrintNodes();
int opPrintRules();
int opCheckNode(int32_t node, int32_t* out);
int opCheckNodes();
int opPrintPt(int32_t node, double* x, double* y);
int opPrintLn(int32_t node, double* a, double* b, double* c);
int opPrintCr(int32_t node, double* x, double* y, double* r);
int opNGroups(int32_t* out);
int opDrawGroup(int32_t n);
int opNConflicts(int32_t* out);
int opDrawConflict(int32_t n, FeTextOut* out);
int opParBadClump(int32_t* out);
int opParDrawRg();

// Registers the fifteen built-ins in their fixed order.
void parDebugInstall();
// Wires the trace into the store's seams and the highlights' redraw into the
// views; closes the trace file and clears the flags.
void parDebugInit();
void parDebugClose();
