/*
 * Implements the script's dictionary operators, get and put along a path of keys, and forall over
 * a dictionary. Operators get operands and return results through the signatures in the table at
 * the end, or work on the operand stack themselves. A path walk owns one counted value at a time,
 * the container it has reached. A forall keeps its state in four execution stack entries, which a
 * marker operator advances by one filled slot per turn; a turn function does the same work in
 * place and leaves to the marker what it cannot take. Code here that changes the execution stack
 * reports it with feExecChanged.
 */
#include "fe/dictop.h"

#include <algorithm>

#include "fe/array.h"
#include "fe/class.h"
#include "fe/coreop.h"
#include "fe/dict.h"
#include "fe/exec.h"
#include "fe/op.h"
#include "fe/seqop.h"
#include "fe/stack.h"

namespace {

FeObj dictForall;

// Wraps the bare body in a temporary value that holds no reference of its own; feDup then gives
// the caller a counted one.
void dictValue(FeDict* d, FeObj* out) {
  FeObj v{};
  v.dict = d;
  v.flags = static_cast<uint16_t>(FeType::Dict);
  feDup(&v, out);
}

// The local dictionary when there is one, else the top of the dictionary
// stack.
void currentDict(FeObj* out) {
  if (FeDict* local = feLocalDict()) dictValue(local, out);
  else feDup(feStackPeek(feDictStack, 0), out);
}

int pushOp(const FeObj* v) { return fePushCopy(&feOperandStack, v); }

int pushBool(bool b) {
  FeObj v;
  feMakeBool(&v, b);
  return fePushFree(&feOperandStack, &v);
}

int instMessage(int32_t msg, const FeObj* inst, intptr_t a, intptr_t b) { return objFeMessage(inst, msg, a, b); }

int opDict(int32_t n, FeObj* out) {
  if (n < 0 || n > FE_ARRAY_MAX) return FE_RANGECHECK;
  return feMakeDict(out, n);
}

int opBegin(const FeObj* d) {
  if (!feIs(d, FeType::Dict)) return FE_TYPECHECK;
  // A new top dictionary can hide names found further down, so places remembered under the old
  // count must no longer match.
  feBindChanged();
  return fePushCopy(&feDictStack, d);
}

int opEnd() {
  // feInit pushes systemdict and userdict first; these two entries must stay, so end works only
  // from a depth of three up.
  if (feStackDepth(feDictStack) <= 2) return FE_DICTSTACKUNDERFLOW;
  feBindChanged();
  fePopN(feDictStack, 1);
  return 0;
}

int opDef() {
  if (feStackDepth(feOperandStack) < 2) return FE_STACKUNDERFLOW;
  if (int rc = feDictDef(feStackPeek(feOperandStack, 1), feStackPeek(feOperandStack, 0))) return rc;
  // Popped only after success, so a failed def leaves the key and value on the stack.
  fePopN(feOperandStack, 2);
  return 0;
}

int opStore(const FeObj* key, const FeObj* v) { return feDictStore(key, v); }
int opLoad(const FeObj* key, FeObj* out) { return feDictLoad(key, out); }

int opWhere(const FeObj* key) {
  FeDict* d = feDictWhere(key);
  if (!d) return pushBool(false);
  // Room for both results is made before the dictionary is counted, so neither push needs to grow
  // the stack and the new reference cannot be stranded.
  if (int rc = feStackReserve(&feOperandStack, 2)) return rc;
  FeObj v;
  dictValue(d, &v);
  fePushFree(&feOperandStack, &v);
  return pushBool(true);
}

int opKnown(const FeObj* c, const FeObj* key, int32_t* out) {
  FeObj v;
  *out = feDictGet(c, key, &v) == 0;
  // Only the outcome of the get matters, but a successful one handed over a counted value that
  // must be released.
  if (*out) feFree(&v);
  return 0;
}

int opCurrentDict(FeObj* out) {
  currentDict(out);
  return 0;
}

// Counts the local dictionary too, so the result is the shortest array length that dictstack
// accepts.
int opCountDictStack(int32_t* out) {
  *out = feStackDepth(feDictStack) + (feLocalDict() ? 1 : 0);
  return 0;
}

int opDictStack(const FeObj* arr, FeObj* out) {
  if (!feIs(arr, FeType::Array)) return FE_TYPECHECK;
  int32_t depth = feStackDepth(feDictStack);
  FeDict* local = feLocalDict();
  int32_t n = depth + (local ? 1 : 0);
  if (arr->len < n) return FE_RANGECHECK;
  for (int32_t k = 0; k < depth; ++k) {
    FeObj copy;
    feDup(feStackEntries(feDictStack) + k, &copy);
    feArrayPut(arr, k, &copy);
  }
  // The local dictionary is searched first, so it goes last, above the stack's top: with a depth
  // of 3 it lands at index 3 and the result is a view of 4 elements.
  if (local) {
    FeObj copy;
    dictValue(local, &copy);
    feArrayPut(arr, depth, &copy);
  }
  return feGetInterval(arr, 0, n, out);
}

// A new dictionary of the pairs, skipping those whose key is null.
int fromPairs(const FeObj* pairs, int32_t n, FeObj* out) {
  if (n % 2) return FE_LENGTHCHECK;
  // Asks for one slot per pair but at least FE_DICT_MIN: 6 elements make 3 pairs and still ask for
  // 8.
  feMakeDict(out, std::max(n / 2, FE_DICT_MIN));
  for (int32_t k = 0; k < n; k += 2) {
    if (feIs(&pairs[k], FeType::Null)) continue;
    if (int rc = feDictPut(out, &pairs[k], &pairs[k + 1])) {
      feFree(out);
      return rc;
    }
  }
  return 0;
}

int opADict(const FeObj* arr, FeObj* out) {
  if (!feIs(arr, FeType::Array)) return FE_TYPECHECK;
  return fromPairs(feArrElems(arr->arr) + arr->start, arr->len, out);
}

int opCloseDict(FeObj* out) {
  int32_t n;
  if (int rc = feCountToType(feOperandStack, FeType::Mark, &n)) return rc;
  // The n values above the mark start at top + 1 - n: with top 6 and n 4 they are entries 3 to 6,
  // and the mark is entry 2. They are popped, mark included, only once the dictionary is built, so
  // a failure leaves them all in place.
  if (int rc = fromPairs(feStackEntries(feOperandStack) + (feOperandStack->top + 1 - n), n, out)) return rc;
  fePopN(feOperandStack, n + 1);
  return 0;
}

int opMerge(const FeObj* d, const FeObj* source) {
  if (!feIs(d, FeType::Dict)) return FE_TYPECHECK;
  if (feIs(source, FeType::Dict)) {
    FeDict* s = source->dict;
    for (int32_t k = 0; k < s->cap; ++k) {
      FeSlot* slot = &s->slots[k];
      if (feTypeOf(&slot->key) == FeType::Empty) continue;
      if (int rc = feDictPut(d, &slot->key, &slot->value)) return rc;
    }
    return 0;
  }
  if (!feIs(source, FeType::Array)) return FE_TYPECHECK;
  // A last key without a value is ignored: a length of 5 puts elements 0-1 and 2-3. Pairs put
  // before a failure stay put.
  for (int32_t k = 0; k + 1 < source->len; k += 2)
    if (int rc = feDictPut(d, feArrayAt(source, k), feArrayAt(source, k + 1))) return rc;
  return 0;
}

int opMdef(const FeObj* keys) {
  if (!feIs(keys, FeType::Array)) return FE_TYPECHECK;
  int32_t n = keys->len;
  if (feStackDepth(feOperandStack) < n) return FE_STACKUNDERFLOW;
  // Keys match the values in the order they were pushed: with three keys, key 0 takes the value at
  // depth 2 and key 2 the top. A failure keeps all the values on the stack, but also the
  // definitions already made.
  for (int32_t k = 0; k < n; ++k)
    if (int rc = feDictDef(feArrayAt(keys, k), feStackPeek(feOperandStack, n - 1 - k))) return rc;
  fePopN(feOperandStack, n);
  return 0;
}

int opXGet(const FeObj* path, FeObj* out) {
  if (feIs(path, FeType::Name)) return feDictLoad(path, out);
  if (int rc = fePathCheck(path)) return rc;
  // Only the first key is looked up through the dictionary stack; the later ones are looked up in
  // whatever the key before them gave.
  if (int rc = feDictLoad(feArrayAt(path, 0), out)) return rc;
  return fePathWalk(out, path, 1, path->len);
}

int opXPut(const FeObj* v, const FeObj* path) {
  if (feIs(path, FeType::Name)) return feDictDef(path, v);
  if (int rc = fePathCheck(path)) return rc;
  // A single key has no container to put into, so it becomes a definition. With more keys the
  // first must already be defined, since it is loaded.
  if (path->len == 1) return feDictDef(feArrayAt(path, 0), v);
  FeObj cur;
  if (int rc = feDictLoad(feArrayAt(path, 0), &cur)) return rc;
  return fePathPutAt(&cur, path, 1, v);
}

int opAGet(const FeObj* c, const FeObj* path, FeObj* out) { return feAGet(c, path, out); }

int opAPut(const FeObj* c, const FeObj* path, const FeObj* v) { return feAPut(c, path, v); }

}  // namespace

int feAPut(const FeObj* c, const FeObj* path, const FeObj* v) {
  if (feIs(c, FeType::Instance))
    return instMessage(objmFeAPut, c, reinterpret_cast<intptr_t>(path), reinterpret_cast<intptr_t>(v));
  if (int rc = fePathCheck(path)) return rc;
  FeObj cur;
  // fePathPutAt frees what it walks from, so it gets a reference of its own and the caller's
  // container keeps its own.
  feDup(c, &cur);
  return fePathPutAt(&cur, path, 0, v);
}

int fePathCheck(const FeObj* path) {
  if (!feIs(path, FeType::Array)) return FE_TYPECHECK;
  return path->len < 1 ? FE_LENGTHCHECK : 0;
}

int fePathWalk(FeObj* cur, const FeObj* path, int32_t from, int32_t to) {
  for (int32_t k = from; k < to; ++k) {
    FeObj next;
    int rc = feDictGet(cur, feArrayAt(path, k), &next);
    // The container is let go only after its element has been fetched, as it may hold the last
    // reference to it.
    feFree(cur);
    if (rc) {
      // The old value is already released; null keeps a caller that frees *cur from releasing it
      // twice.
      feMakeNull(cur);
      return rc;
    }
    *cur = next;
  }
  return 0;
}

int fePathPutAt(FeObj* cur, const FeObj* path, int32_t from, const FeObj* value) {
  // Stops one key short: a path of 3 walked from 0 gets keys 0 and 1, then puts under key 2.
  int rc = fePathWalk(cur, path, from, path->len - 1);
  if (rc == 0) rc = feDictPut(cur, feArrayAt(path, path->len - 1), value);
  feFree(cur);
  return rc;
}

namespace {

// Pushes the value and true, or only false when the lookup failed.
int pushFound(int rc, FeObj* v) {
  // Whatever the error code was, the script sees just false; no error is raised.
  if (rc) return pushBool(false);
  if (int r = feStackReserve(&feOperandStack, 2)) {
    feFree(v);
    return r;
  }
  fePushFree(&feOperandStack, v);
  return pushBool(true);
}

int opGetX(const FeObj* c, const FeObj* key) {
  FeObj v;
  return pushFound(feDictGet(c, key, &v), &v);
}

int opAGetX(const FeObj* c, const FeObj* path) {
  FeObj v;
  return pushFound(feAGet(c, path, &v), &v);
}

// An executable result runs in place of the operator; a literal one is a
// result like any other.
int loadResult(const FeObj* c, const FeObj* key) {
  FeObj v;
  if (int rc = feDictGet(c, key, &v)) return rc;
  if (!feIsExec(&v)) {
    if (fePushFree(&feOperandStack, &v)) {
      feFree(&v);
      return FE_LIMITCHECK;
    }
    return 0;
  }
  FeObj* top = feStackPeek(feExecStack, 0);
  feFree(top);
  *top = v;
  // The result now stands in the operator's entry. Without this call the run loop would take that
  // entry for the finished operator and pop it before it ran.
  feExecChanged();
  return 0;
}

int opLoadKey(const FeObj* c, const FeObj* key) { return loadResult(c, key); }

int opDupLoad(const FeObj* c, const FeObj* key) {
  // Room for the container and a literal result. The container stays beneath the result, or is
  // there for an executable result to use when it runs.
  if (int rc = feStackReserve(&feOperandStack, 2)) return rc;
  int32_t depth = feStackDepth(feOperandStack);
  pushOp(c);
  int rc = loadResult(c, key);
  // A failed call must leave the operand stack as it found it.
  if (rc) fePopN(feOperandStack, feStackDepth(feOperandStack) - depth);
  return rc;
}

// The first filled slot from the cursor on; the dictionary's capacity when none is.
int32_t nextFilledSlot(const FeDict* d, int32_t s) {
  while (s < d->cap && feTypeOf(&d->slots[s].key) == FeType::Empty) ++s;
  return s;
}

// From the top down the entries are this marker, the cursor, the procedure and the dictionary.
// With a capacity of 8 and slots 2 and 5 filled, the cursor goes from 0 to 3 to 6, and the third
// search reaches 8 and pops all four.
int markDictForall() {
  if (feStackPeek(feExecStack, 0)->flags & FE_TERMINATED) {
    fePopN(feExecStack, 4);
    feExecChanged();
    return 0;
  }
  FeObj* cursor = feStackPeek(feExecStack, 1);
  FeDict* d = feStackPeek(feExecStack, 3)->dict;
  int32_t s = nextFilledSlot(d, cursor->i);
  if (s >= d->cap) {
    fePopN(feExecStack, 4);
    feExecChanged();
    return 0;
  }
  if (int rc = feStackReserve(&feExecStack, 1)) return rc;
  // Both reserves come before any push or cursor change, so a failure leaves the turn untaken.
  if (int rc = feStackReserve(&feOperandStack, 2)) return rc;
  pushOp(&d->slots[s].key);
  pushOp(&d->slots[s].value);
  // Fetched again rather than through cursor, because the reserve above may have moved the
  // execution stack.
  feStackPeek(feExecStack, 1)->i = s + 1;
  fePushDepthCopy(&feExecStack, 2);
  feExecChanged();
  return 0;
}

// The references of n values copied as they are: out of line, so that a
// turn over scalars, the commonest, saves no registers for the calls.
[[gnu::noinline]] void retainCopied(FeObj* v, int32_t n) {
  // The raw copies hold no references yet, so each is overwritten with a counted one without being
  // freed first.
  for (int32_t k = 0; k < n; ++k) {
    FeObj copy = v[k];
    feDup(&copy, &v[k]);
  }
}

// Takes markDictForall's next turn without leaving the finished body, reading the same entries
// below marker m. Null means nothing was changed and the marker must decide: no filled slot is
// left, the body that ran is not this loop's, or two more operands would not fit without growth.
const FeObj* dictForallTurn(FeObj* m, const FeArray* body) {
  FeObj* cursor = m - 1;
  const FeObj* proc = m - 2;
  const FeDict* d = m[-3].dict;
  int32_t s = nextFilledSlot(d, cursor->i);
  FeStack* ops = feOperandStack;
  if (s >= d->cap || proc->arr != body || ops->top + 2 >= ops->cap) return nullptr;
  // As the marker pushes them (an empty value is not pushed).
  const FeSlot* slot = &d->slots[s];
  FeObj* out = feStackEntries(ops) + ops->top + 1;
  out[0] = slot->key;
  // Nonzero when the key lacks FE_NOCOUNT, that is, when its copy needs a reference; the value's
  // bit is merged in below, so one test covers both.
  uint16_t counted = ~slot->key.flags & FE_NOCOUNT;
  int32_t n = 1;
  if (slot->value.flags != 0) {
    out[1] = slot->value;
    counted |= ~slot->value.flags & FE_NOCOUNT;
    n = 2;
  }
  ops->top += n;
  cursor->i = s + 1;
  if (counted) retainCopied(out, n);
  return proc;
}

}  // namespace

int feAGet(const FeObj* c, const FeObj* path, FeObj* out) {
  if (feIs(c, FeType::Instance)) {
    // Gives the output a defined value before the instance is asked to fill it.
    feMakeNull(out);
    return instMessage(objmFeAGet, c, reinterpret_cast<intptr_t>(path), reinterpret_cast<intptr_t>(out));
  }
  if (int rc = fePathCheck(path)) return rc;
  // The walk consumes this reference and leaves the last value in its place, or null on failure; a
  // path refused above leaves *out untouched.
  feDup(c, out);
  return fePathWalk(out, path, 0, path->len);
}

int feDictForall(const FeObj* dict, const FeObj* proc) {
  const FeObj* marker = feLazyMarker<markDictForall>(&dictForall, "@dictforall", FE_LOOP, dictForallTurn);
  if (int rc = feStackReserve(&feExecStack, 3)) return rc;
  // Read after the reserve, which may move the stack. The dictionary takes over the operator's
  // entry and three pushes follow; the marker, now on top, runs next and starts the first turn.
  FeObj* top = feStackPeek(feExecStack, 0);
  feDup(dict, top);  // the operator itself is a scalar
  fePushCopy(&feExecStack, proc);
  FeObj cursor;
  feMakeInt(&cursor, 0);
  fePushFree(&feExecStack, &cursor);
  fePushCopy(&feExecStack, marker);
  feExecChanged();
  return 0;
}

// In a signature, the letters before # are the operands passed to the function and those after it
// the results it writes. Operators that push a varying number of results, such as where, list none
// and push them themselves.
constexpr FeOpDef kDictDefs[] = {
    feOpDef<opDict>("dict", "I#O"),
    feOpDef<opBegin>("begin", "O"),
    feOpDef<opEnd>("end", ""),
    feOpDef<opDef>("def", ""),
    feOpDef<opStore>("store", "OO"),
    feOpDef<opLoad>("load", "O#O"),
    feOpDef<opWhere>("where", "O"),
    feOpDef<opKnown>("known", "OO#B"),
    feOpDef<opCurrentDict>("currentdict", "#O"),
    feOpDef<opCountDictStack>("countdictstack", "#I"),
    feOpDef<opDictStack>("dictstack", "O#O"),
    feOpDef<feOpMark>("<<", ""),
    feOpDef<opCloseDict>(">>", "#O"),
    feOpDef<opADict>("adict", "O#O"),
    feOpDef<opMerge>("aMerge", "OO"),
    feOpDef<opMdef>("aMdef", "O"),
    feOpDef<opXGet>("aXGet", "O#O"),
    feOpDef<opXPut>("aXPut", "OO"),
    feOpDef<opAGet>("aget", "OO#O"),
    feOpDef<opAPut>("aput", "OOO"),
    feOpDef<opGetX>("aGetX", "OO"),
    feOpDef<opAGetX>("aAGetX", "OO"),
    feOpDef<opLoadKey>("LOAD", "OO"),
    feOpDef<opDupLoad>("DUPLOAD", "OO"),
};

std::span<const FeOpDef> feDictOpDefs() { return kDictDefs; }
