/*
 * Implements the operators that build, take apart, search and loop over strings and arrays. Most
 * handlers check their operands and pass the work to the array, string or dictionary code,
 * returning a result through out; those with a varying number of results push them on the operand
 * stack themselves. forall does not loop in C++: it leaves the procedure, the sequence and a
 * marker on the execution stack, and the marker's function starts one round each time it is
 * reached.
 */
#include "fe/seqop.h"

#include "fe/array.h"
#include "fe/class.h"
#include "fe/coreop.h"
#include "fe/dict.h"
#include "fe/dictop.h"
#include "fe/exec.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "fe/string.h"

namespace {

FeObj stringForall, arrayForall;

int pushOp(const FeObj* v) { return fePushCopy(&feOperandStack, v); }

int opString(int32_t n, FeObj* out) {
  if (n < 0 || n > FE_ARRAY_MAX) return FE_RANGECHECK;
  return feMakeString(out, nullptr, n);
}

int opArray(int32_t n, FeObj* out) {
  if (n < 0 || n > FE_ARRAY_MAX) return FE_RANGECHECK;
  return feMakeArray(out, nullptr, n);
}

int opCloseArray(FeObj* out) {
  int32_t n;
  // n counts the entries above the mark: for [ 1 2 ] it is 2. Once they have become the array, the
  // mark is on top and is popped.
  if (int rc = feCountToType(feOperandStack, FeType::Mark, &n)) return rc;
  if (n > FE_ARRAY_MAX) return FE_LIMITCHECK;
  if (int rc = feStackToArray(feOperandStack, n, out)) return rc;
  fePopN(feOperandStack, 1);
  return 0;
}

int opAload(const FeObj* a, FeObj* out) {
  if (!feIs(a, FeType::Array)) return FE_TYPECHECK;
  // The extra place is for the array itself, returned through out. With the room reserved, the
  // pushes below need no check.
  if (int rc = feStackReserve(&feOperandStack, a->len + 1)) return rc;
  for (int32_t k = 0; k < a->len; ++k) pushOp(feArrayAt(a, k));
  feDup(a, out);
  return 0;
}

int opAstore(const FeObj* a, FeObj* out) {
  if (!feIs(a, FeType::Array)) return FE_TYPECHECK;
  if (feStackDepth(feOperandStack) < a->len) return FE_STACKUNDERFLOW;
  // The top operand belongs in the last element, so it fills from the end: 1 2 3 stored in three
  // elements puts 3 at index 2.
  for (int32_t k = a->len - 1; k >= 0; --k) {
    FeObj v;
    fePop(feOperandStack, &v);
    feArrayPut(a, k, &v);
  }
  feDup(a, out);
  return 0;
}

int opGet(const FeObj* c, const FeObj* key, FeObj* out) { return feDictGet(c, key, out); }
int opPut(const FeObj* c, const FeObj* key, const FeObj* v) { return feDictPut(c, key, v); }
int opGetInterval(const FeObj* v, int32_t index, int32_t count, FeObj* out) {
  return feGetInterval(v, index, count, out);
}
int opPutInterval(const FeObj* target, int32_t index, const FeObj* source) {
  return fePutInterval(target, index, source);
}
int opCat(const FeObj* a, const FeObj* b, FeObj* out) { return feCat(a, b, out); }

// Pushes the found parts (each a counted view) and the flag; the parts the
// search did not fill are skipped.
int pushFound(const FeObj* s, bool found, FeObj* parts, int n) {
  FeObj flag;
  feMakeBool(&flag, found);
  // A failed search gives back the whole string below false.
  if (!found) pushOp(s);
  for (int k = 0; k < n && found; ++k) fePushFree(&feOperandStack, &parts[k]);
  return fePushFree(&feOperandStack, &flag);
}

int opSearch(const FeObj* s, const FeObj* seek) {
  if (!feIs(s, FeType::String) || !feIs(seek, FeType::String)) return FE_TYPECHECK;
  // Room for three parts and the flag, so pushFound cannot run out halfway; opAnchorSearch has one
  // part fewer and reserves three.
  if (int rc = feStackReserve(&feOperandStack, 4)) return rc;
  bool found = false;
  FeObj parts[3];
  if (int rc = feSearch(s, seek, &found, &parts[0], &parts[1], &parts[2])) return rc;
  return pushFound(s, found, parts, 3);
}

int opAnchorSearch(const FeObj* s, const FeObj* seek) {
  if (!feIs(s, FeType::String) || !feIs(seek, FeType::String)) return FE_TYPECHECK;
  if (int rc = feStackReserve(&feOperandStack, 3)) return rc;
  bool found = false;
  FeObj parts[2];
  if (int rc = feAnchorSearch(s, seek, &found, &parts[0], &parts[1])) return rc;
  return pushFound(s, found, parts, 2);
}

// The forall marker of strings and arrays: the sequence sits below it, the
// procedure below that. Each round takes the first element off the view.
int markSeqForall() {
  FeObj* m = feStackPeek(feExecStack, 0);
  FeObj* seq = feStackPeek(feExecStack, 1);
  // Ends on an empty view or a terminated loop and drops the marker, the sequence and the
  // procedure together.
  if ((m->flags & FE_TERMINATED) || seq->len == 0) {
    fePopN(feExecStack, 3);
    feExecChanged();
    return 0;
  }
  if (int rc = feStackReserve(&feExecStack, 1)) return rc;
  // Fetched again because reserving may have moved the stack's entries.
  seq = feStackPeek(feExecStack, 1);
  FeObj element;
  if (feIs(seq, FeType::String)) feMakeInt(&element, feStrBytes(seq->str)[seq->start]);
  else feDup(feArrElems(seq->arr) + seq->start, &element);
  if (fePushFree(&feOperandStack, &element)) {
    feFree(&element);
    return FE_LIMITCHECK;
  }
  // Only the view on the execution stack shrinks; the elements and the program's own value stay as
  // they are. For (ab) the rounds push 97 and then 98.
  ++seq->start;
  --seq->len;
  // Depth 2 is the procedure. Its copy runs above the marker, which is reached again afterwards
  // for the next round.
  fePushDepthCopy(&feExecStack, 2);
  feExecChanged();
  return 0;
}

int opForall(const FeObj* c, const FeObj* proc) {
  if (!feIs(proc, FeType::Array) || !feIsExec(proc)) return FE_TYPECHECK;
  const FeObj* marker;
  switch (feTypeOf(c)) {
    case FeType::String: marker = feLazyMarker<markSeqForall>(&stringForall, "@stringforall", FE_LOOP, feSeqForallTurn);
      break;
    case FeType::Array: marker = feLazyMarker<markSeqForall>(&arrayForall, "@arrayforall", FE_LOOP, feSeqForallTurn);
      break;
    case FeType::Dict: return feDictForall(c, proc);
    case FeType::Instance: return objFeMessage(c, objmFeForAll, reinterpret_cast<intptr_t>(proc));
    default: return FE_TYPECHECK;
  }
  // Two places are enough for three entries, because the procedure takes over the operator's own
  // slot.
  if (int rc = feStackReserve(&feExecStack, 2)) return rc;
  FeObj* top = feStackPeek(feExecStack, 0);
  feDup(proc, top);  // the operator itself is a scalar
  fePushCopy(&feExecStack, c);
  fePushCopy(&feExecStack, marker);
  feExecChanged();
  return 0;
}

}  // namespace

int feOpMark() {
  FeObj m;
  feMakeMark(&m);
  return fePushFree(&feOperandStack, &m);
}

constexpr FeOpDef kSeqDefs[] = {
    feOpDef<opString>("string", "I#O"),
    feOpDef<opArray>("array", "I#O"),
    feOpDef<feOpMark>("[", ""),
    feOpDef<opCloseArray>("]", "#O"),
    feOpDef<opAload>("aload", "O#O"),
    feOpDef<opAstore>("astore", "O#O"),
    feOpDef<opGet>("get", "OO#O"),
    feOpDef<opPut>("put", "OOO"),
    feOpDef<opGetInterval>("getinterval", "OII#O"),
    feOpDef<opPutInterval>("putinterval", "OIO"),
    feOpDef<opSearch>("search", "OO"),
    feOpDef<opAnchorSearch>("anchorsearch", "OO"),
    feOpDef<opCat>("aCat", "OO#O"),
    feOpDef<opForall>("forall", "OO"),
};

std::span<const FeOpDef> feSeqOpDefs() { return kSeqDefs; }
