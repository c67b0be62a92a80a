// The interpreter's stacks: blocks that grow by whole steps of 20 entries
// (half the block again once it is large), keeping every older block
// readable until the stack is freed, so an entry's address taken before a
// push stays valid.
#pragma once

#include <cstdint>

#include "fe/obj.h"

struct FeStack {
  int32_t cap;     // entries the block is used for
  int32_t top;     // index of the top entry, -1 when empty
  FeStack* prev;   // block this one replaced, kept for old entry addresses
};

inline FeObj* feStackEntries(FeStack* s) {
  return reinterpret_cast<FeObj*>(reinterpret_cast<char*>(s) + sizeof(FeStack));
}

constexpr int32_t FE_STACK_STEP = 20;
constexpr int32_t FE_STACK_LIMIT = 32766;
constexpr int32_t FE_STACK_POOLED = 40;
// Entries past the limit that only the error machinery opens, so that
// raising an overflow, its handler and the script after stopped have room.
constexpr int32_t FE_STACK_RESERVE = 40;

extern FE_HOT FeStack* feOperandStack;
extern FE_HOT FeStack* feExecStack;
extern FE_HOT FeStack* feDictStack;   // systemdict at the bottom, userdict above it
extern FE_HOT FeStack* feLocalStack;  // a local dictionary or null per scope
// feOperandStack itself, exported to plug-ins under this name.
extern "C" FeStack* feOpStack;

void feStackNew(FeStack** var, int32_t capacity);
void feStackFree(FeStack** var);
// Grows the stack by a step or more; FE_LIMITCHECK (after a panic report) when that
// would take it past 32766 entries, or past the reserve once that is open.
int feStackGrow(FeStack** var);
// Room for n more entries (n at most a growth step) for the error machinery:
// grows as usual, or opens the reserve past the limit without a report.
// False when the reserve is spent too.
bool feStackOpenRoom(FeStack** var, int32_t n);
// The same for pushes that must not fail again: a spent reserve gives up
// top entries. True when entries were given up.
bool feStackMakeRoom(FeStack** var, int32_t n);
// Closes an open reserve once the stack is back under its limit.
void feStackSettle(FeStack* s);
// Frees the pooled blocks.
void feStackPoolClear();

inline int32_t feStackDepth(const FeStack* s) { return s->top + 1; }
inline FeObj* feStackPeek(FeStack* s, int32_t depth) {
  if (depth < 0 || depth > s->top) return nullptr;
  return feStackEntries(s) + (s->top - depth);
}
// Pushes an uninitialised entry; null when the stack cannot grow.
inline FeObj* fePushSlot(FeStack** var) {
  FeStack* s = *var;
  if (s->top + 1 >= s->cap) [[unlikely]] {
    if (feStackGrow(var) != 0) return nullptr;
    s = *var;
  }
  return feStackEntries(s) + ++s->top;
}
// Hands the value's reference over to the stack.
extern "C" inline int fePushFree(FeStack** var, const FeObj* v) {
  FeObj* e = fePushSlot(var);
  if (!e) return FE_LIMITCHECK;
  *e = *v;
  return 0;
}
// Pushes a counted copy; an empty value (flags 0) is not pushed.
inline int fePushCopy(FeStack** var, const FeObj* v) {
  if (v->flags == 0) return 0;
  FeObj* e = fePushSlot(var);
  if (!e) return FE_LIMITCHECK;
  feDup(v, e);
  return 0;
}
// Moves the top entry out with its reference; the caller checks the depth.
extern "C" inline void fePop(FeStack* s, FeObj* out) {
  *out = feStackEntries(s)[s->top--];
  if (s->cap > FE_STACK_LIMIT) [[unlikely]] feStackSettle(s);
}
inline void fePopN(FeStack* s, int32_t n) {
  FeObj* e = feStackEntries(s);
  for (; n > 0 && s->top >= 0; --n) feFree(&e[s->top--]);
  if (s->cap > FE_STACK_LIMIT) [[unlikely]] feStackSettle(s);
}
inline void feStackClear(FeStack* s) { fePopN(s, s->top + 1); }
// Pushes a counted copy of the entry that was at the depth before the push.
int fePushDepthCopy(FeStack** var, int32_t depth);
int feStackRoll(FeStack* s, int32_t n, int32_t j);
// Entries above the topmost entry of the type; FE_UNMATCHEDMARK when there is none.
int feCountToType(FeStack* s, FeType type, int32_t* out);
// An array of the top n entries, bottom first, taking their references.
int feStackToArray(FeStack* s, int32_t n, FeObj* result);

inline FeObj* feExecTop() { return feExecStack ? feStackPeek(feExecStack, 0) : nullptr; }
inline void feExecPop() { fePopN(feExecStack, 1); }
int feLocalTop(FeObj* out);
// The top local dictionary, or null when the top scope is null or absent.
inline FeDict* feLocalDict() {
  FeStack* s = feLocalStack;
  if (!s || s->top < 0) return nullptr;
  FeObj* t = feStackEntries(s) + s->top;
  return feIs(t, FeType::Dict) ? t->dict : nullptr;
}

extern "C" inline FeStack* feGetOpStack() { return feOperandStack; }
extern "C" inline int fePushOpStack(const FeObj* v) { return fePushCopy(&feOperandStack, v); }
extern "C" inline int32_t feOpStackHeight() { return feStackDepth(feOperandStack); }
extern "C" inline void fePopOpStack(FeObj* out) { fePop(feOperandStack, out); }

// Makes the operand (40), dictionary (4) and local-scope (4) stacks.
void feStacksInit();
// Frees every stack and the pool.
void feStacksClose();
