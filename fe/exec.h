// The executor: runs the execution stack, raises errors through errordict,
// runs script from native code on fresh execution stacks, and starts and
// closes the interpreter.
#pragma once

#include <cstdint>

#include "fe/obj.h"
#include "fe/op.h"

// What the executor needs of the interpreter's later modules.
using FeScanFn = int (*)(FeObj* source, FeObj* token);
using FeImageReadFn = int (*)(const char* path, int32_t length);
struct FeExecSeams {
  // Reads one token from a source on the execution stack (a string, a file
  // or a character-stream instance), advancing the source in place. Returns
  // 0 with *token set (a value whose reference passes to the caller), or 0
  // with token->flags == 0 at the end of the text, or an error code. The
  // scanner's ops init sets it. Default: FE_UNIMPLEMENTED.
  FeScanFn scanToken;
  // Closes the file an unwound entry with the close-on-unwind flag holds. The
  // file module's ops init sets it. Default: unwinding only releases the value.
  void (*closeOnUnwind)(FeObj* file);
  // Reads the compiled image at start-up (0 on success); start-up wires it.
  // Default: a path given to feInit counts as an unreadable image.
  FeImageReadFn imageRead;
};
extern FeExecSeams feExecSeams;
// Puts every seam back to its default.
void feExecSeamsReset();

// The entry being executed in this step. A handler that changes the
// execution stack under it clears it (feExecChanged), so that the executor
// does not pop the entry as finished.
extern FE_HOT FeObj* feExecCurrent;
inline void feExecChanged() { feExecCurrent = nullptr; }

// The interpreter's dictionaries (null values before feInit).
extern FeObj feUserDict;
extern FeObj feErrorDict;
extern FeObj feErrorState;  // $error

// Error names: the first pair with a code wins.
int feDefError(int32_t code, const char* name);
// The name of an error code, or null when it has none.
const char* feErrorName(int32_t code);

// Runs NUL-terminated script text on a fresh execution stack; the last error
// raised (0 if none).
extern "C" int feExecute(const char* text);
// The same under errorcheck: errors are printed and otherwise swallowed.
extern "C" int feExecuteX(const char* text);
// Runs a counted copy of any value on a fresh execution stack.
int feExecObj(const FeObj* v);
// The same under errorcheck.
int feExecObjX(const FeObj* v);
// Runs the current execution stack until it holds fewer than depth entries
// (at least 1). *outFlags (may be null) receives the flags of the entry the
// last step finished, or of the top entry when the last step changed the
// stack: 0x80 tells a native caller that exit or stop ended its procedure,
// 0x2000 that it was stop (the caller then pushes the stop marker again).
int feExecLoop(int32_t depth, uint16_t* outFlags);
// The executor asks feSeams.attnPending once every this many procedure
// steps and tokens read, and at the next one after feExecPollSoon: a flag
// that stands from before a run still stops it soon, and the poll's cost
// cannot be measured.
constexpr int32_t kFeAttnSteps = 4096;
// Makes the executor poll at its next procedure step or token, for an
// interrupt set while a built-in runs, so that the script stops before it
// goes on.
void feExecPollSoon();
#ifdef KX_FUZZING
// Fuzzing builds only: steps left before every run is ended with 277, so
// that a script that never ends cannot hang the fuzzer; -1 for no budget.
extern int64_t feFuzzStepsLeft;
// Fuzzing builds only: procedures stepped one element a step, each element
// from its own entry and each loop turn from its marker, without any quick
// form, so that a fuzz target can hold the quick forms against it.
extern bool feFuzzPlainSteps;
#endif
// Raises an error as the executor does for a failed step.
void feRaise(int32_t code);
// Runs "start" when it is defined.
void feRunStart();
// Unwinds the execution stack to the nearest entry with any bit of mask,
// setting bits on it; FE_INVALIDEXIT when there is none.
int feUnwind(uint16_t mask, uint16_t bits);
// Makes sure n more entries fit on a stack without growing it in between;
// FE_LIMITCHECK when they cannot.
int feStackReserve(struct FeStack** var, int32_t n);

// The stop marker, for native callers that pass a stop on.
const FeObj* feStopMarker();

// After an abandon reached the main loop: frees every execution stack and
// the suspended one, so that the next run starts clean.
void feExecReset();

int feInit(const char* imagePath, int32_t length);
int feInitFresh();
void feClose();
// Adds a clean-up that feClose runs; returns the number of them.
int feAddExitHook(void (*hook)());

// The marker "@st" that traces on the execution stack carry.
const FeObj* feTraceMarker();

// A loop marker's next turn taken by its body, run to its end just above
// it, in place of the marker: the marker's work on its own entries and the
// operand stack (which has room for one more), giving the procedure entry
// the body restarts as. Null, with nothing done, when the marker must decide
// (the loop ends, the body is not the loop's, no room).
using FeLoopTurnFn = const FeObj* (*)(FeObj* marker, const FeArray* body);

// Control markers that live only on the execution stack, made on first use
// and forgotten when the interpreter closes; a loop's marker may give its
// turn in place.
void feTrackMarker(FeObj* v, FeLoopTurnFn turn = nullptr);
template <auto F>
const FeObj* feLazyMarker(FeObj* v, const char* name, uint16_t bits, FeLoopTurnFn turn = nullptr) {
  if (v->flags == 0) {
    if (feMakeOp<F>(v, name, static_cast<int32_t>(__builtin_strlen(name)), "") != 0) return v;
    v->flags |= static_cast<uint16_t>(FE_EXEC | bits);
    feTrackMarker(v, turn);
  }
  return v;
}
