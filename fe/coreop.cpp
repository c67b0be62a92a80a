/*
 * Implements the interpreter's arithmetic, comparison, conversion, stack and control operators,
 * and installs the whole built-in set. A table ties each function to an operator name and a
 * signature that says which operands it takes and which results it gives. Most functions only
 * compute from their arguments, while the stack and control ones edit the operand or execution
 * stack directly. Loops such as aCond and aForallN leave their state on the execution stack under
 * a marker whose function runs once a round. feCoreOpsInit gathers the tables of the other modules
 * as well and installs everything in one fixed order, on which compiled images depend.
 */
#include "fe/coreop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string_view>

#include "base/log.h"
#include "fe/array.h"
#include "fe/console.h"
#include "fe/dict.h"
#include "fe/exec.h"
#include "fe/name.h"
#include "fe/scan.h"
#include "fe/seqop.h"
#include "fe/stack.h"
#include "fe/string.h"

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
// Nesting depth at which element-wise arithmetic and bind stop: only a
// self-containing array goes this deep.
constexpr int kNestLimit = 256;

// Whole state of the random generator: srand sets it, rrand reads it, and feCoreOpsInit puts it
// back to 1.
uint32_t randState = 1;
std::chrono::steady_clock::time_point clockStart = std::chrono::steady_clock::now();

// A name of 0 marks an unused slot, which opLogPrint passes over.
struct LogEntry {
  uint16_t name;
  int32_t number;
};
constexpr int kLogRing = 50;
LogEntry callLog[kLogRing];
int callLogAt;

FeObj condMarker, forallNMarker;

bool isNumber(const FeObj* v) { return feIs(v, FeType::Int) || feIs(v, FeType::Real); }

// A double fits a 32-bit integer; checked before any conversion, which
// would be undefined outside the range (and for NaN).
bool fitsInt(double d) { return d >= -2147483648.0 && d <= 2147483647.0; }

// ---- Arithmetic

enum ArithOp : int32_t { kAdd = 1, kSub, kMul, kDiv };

// Two integers give an integer where the result fits, except for division, which always gives a
// real: 6 4 div is 1.5. Two arrays of equal length combine element by element, nested arrays
// included, so [1 2] [3 4] add gives [4 6]. A number paired with an array is a typecheck. The
// output is written only on success.
int arith(int32_t op, const FeObj* a, const FeObj* b, FeObj* out, int depth) {
  if (feIs(a, FeType::Int) && feIs(b, FeType::Int) && op != kDiv) {
    // Exact in 64 bits; a result outside the integer range becomes the real
    // the double arithmetic below would give.
    int64_t x = a->i, y = b->i;
    // Even the largest product, the smallest integer squared, is 2 to the power 62, so 64 bits
    // hold every case. 2147483647 + 1 therefore comes out as the real 2147483648.
    int64_t r = op == kAdd ? x + y : op == kSub ? x - y : x * y;
    if (r >= INT32_MIN && r <= INT32_MAX) feMakeInt(out, static_cast<int32_t>(r));
    else feMakeReal(out, static_cast<double>(r));
    return 0;
  }
  if (isNumber(a) && isNumber(b)) {
    double x = feNumVal(a), y = feNumVal(b), r;
    switch (op) {
      case kAdd: r = x + y; break;
      case kSub: r = x - y; break;
      case kMul: r = x * y; break;
      default: r = x / y; break;
    }
    // Integers stay integers until the exact result leaves their range.
    if (op != kDiv && feIs(a, FeType::Int) && feIs(b, FeType::Int) && fitsInt(r))
      feMakeInt(out, static_cast<int32_t>(r));
    else
      feMakeReal(out, r);
    return 0;
  }
  if (!feIs(a, FeType::Array) || !feIs(b, FeType::Array)) return FE_TYPECHECK;
  if (a->len != b->len) return FE_LENGTHCHECK;
  if (depth >= kNestLimit) return FE_LIMITCHECK;
  FeObj result;
  // The array under construction belongs to this call until the end, so a failing element must
  // free it, along with the elements already stored.
  if (int rc = feMakeArray(&result, nullptr, a->len)) return rc;
  for (int32_t k = 0; k < a->len; ++k) {
    FeObj e;
    if (int rc = arith(op, feArrayAt(a, k), feArrayAt(b, k), &e, depth + 1)) {
      feFree(&result);
      return rc;
    }
    feArrayPut(&result, k, &e);
  }
  *out = result;
  return 0;
}

// The operation number is not an operand: the table binds it, as "I<2>OO#O" does for sub, so the
// ArithOp values must agree with the table.
int opArith(int32_t op, const FeObj* a, const FeObj* b, FeObj* out) { return arith(op, a, b, out, 0); }

int opExp(double base, double power, double* out) {
  *out = std::pow(base, power);
  return 0;
}
int opLn(double x, double* out) {
  *out = std::log(x);
  return 0;
}
int opLog(double x, double* out) {
  *out = std::log10(x);
  return 0;
}

// The quotient of the smallest integer by -1 does not fit; it is the one
// case left out of the integer operators' range, so it is a rangecheck
// rather than a trap.
int opIdiv(int32_t a, int32_t b, int32_t* out) {
  // Zero divisors share this error. The quotient is cut toward zero, so -7 2 idiv gives -3.
  if (b == 0 || (a == INT32_MIN && b == -1)) return FE_RANGECHECK;
  *out = a / b;
  return 0;
}
// The result takes the sign of the dividend: -7 3 mod gives -1. A divisor of -1 is answered
// directly because the smallest integer % -1 is undefined in C++, though the remainder is plainly
// 0.
int opMod(int32_t a, int32_t b, int32_t* out) {
  if (b == 0) return FE_UNDEFINEDRESULT;
  *out = b == -1 ? 0 : a % b;
  return 0;
}
int opFmod(double a, double b, double* out) {
  // Written as a negated test so that a NaN divisor is refused too, together with zero, negative
  // and very small ones.
  if (!(b >= 0.00000001)) return FE_UNDEFINED;
  *out = std::fmod(a, b);
  return 0;
}
int opSqrt(double x, double* out) {
  if (x < 0) return FE_RANGECHECK;
  *out = std::sqrt(x);
  return 0;
}
// Answers in degrees from 0 to 360 rather than the -180 to 180 of atan2: -1 0 atan is -90 at first
// and becomes 270.
int opAtan(double y, double x, double* out) {
  double deg = std::atan2(y, x) / kDegree;
  *out = deg < 0 ? deg + 360.0 : deg + 0.0;  // + 0.0 turns -0 into 0
  return 0;
}
int opSin(double x, double* out) {
  *out = std::sin(x * kDegree);
  return 0;
}
int opCos(double x, double* out) {
  *out = std::cos(x * kDegree);
  return 0;
}
int opTan(double x, double* out) {
  *out = std::tan(x * kDegree);
  return 0;
}

// The smallest integer has no positive counterpart in 32 bits, so its absolute value becomes a
// real. opNeg treats it the same way.
int opAbs(const FeObj* v, FeObj* out) {
  if (feIs(v, FeType::Int)) {
    if (v->i == INT32_MIN) feMakeReal(out, 2147483648.0);
    else feMakeInt(out, v->i < 0 ? -v->i : v->i);
    return 0;
  }
  if (!feIs(v, FeType::Real)) return FE_TYPECHECK;
  feMakeReal(out, std::fabs(v->r));
  return 0;
}
int opNeg(const FeObj* v, FeObj* out) {
  if (feIs(v, FeType::Int)) {
    if (v->i == INT32_MIN) feMakeReal(out, 2147483648.0);
    else feMakeInt(out, -v->i);
    return 0;
  }
  if (!feIs(v, FeType::Real)) return FE_TYPECHECK;
  feMakeReal(out, -v->r);
  return 0;
}

// Shared body of ceiling, floor, round and truncate. Integers pass unchanged and reals stay reals,
// so 2.5 round gives 3.0, not the integer 3.
template <double (*F)(double)>
int opRound(const FeObj* v, FeObj* out) {
  if (feIs(v, FeType::Int)) {
    *out = *v;
    return 0;
  }
  if (!feIs(v, FeType::Real)) return FE_TYPECHECK;
  feMakeReal(out, F(v->r));
  return 0;
}
// Halves go upward, not away from zero as with std::round: 2.5 gives 3 and -2.5 gives -2.
double roundHalfUp(double x) { return std::floor(x + 0.5); }
double ceilingOf(double x) { return std::ceil(x); }
double floorOf(double x) { return std::floor(x); }
double truncateOf(double x) { return std::trunc(x); }

// Each call moves the generator two steps. The low 16 bits of the answer are the high half of the
// first step, and the bits above come from the second with the top bit masked off, so the result
// is never negative. Unsigned arithmetic makes the wraparound well defined.
int opRand(int32_t* out) {
  uint32_t t = randState * 1103515245u + 12345u;
  uint32_t u = t * 1103515245u + 12345u;
  randState = u;
  *out = static_cast<int32_t>((t >> 16) | (u & 0x7fff0000u));
  return 0;
}
// Gives the state itself, not a new number: passing it to srand later replays the same sequence.
int opRRand(int32_t* out) {
  *out = static_cast<int32_t>(randState);
  return 0;
}
int opSRand(int32_t state) {
  randState = static_cast<uint32_t>(state);
  return 0;
}

// ---- Comparison and logic

int opEq(const FeObj* a, const FeObj* b, int32_t* out) {
  // feEq answers 0 for equal and FE_NOTEQUAL for different; any other code is a real error and is
  // passed on instead of becoming false.
  int rc = feEq(a, b);
  if (rc != 0 && rc != FE_NOTEQUAL) return rc;
  *out = rc == 0;
  return 0;
}
int opNe(const FeObj* a, const FeObj* b, int32_t* out) {
  int rc = feEq(a, b);
  if (rc != 0 && rc != FE_NOTEQUAL) return rc;
  *out = rc != 0;
  return 0;
}

// The table supplies these numbers through its "I<n>" prefixes, so a renumbering must be made in
// both places.
enum CompareOp : int32_t { kLt = 1, kLe, kGt, kGe };

int opCompare(int32_t op, const FeObj* a, const FeObj* b, int32_t* out) {
  int order;  // below, at or above 0 as a is below, equal to or above b
  if (feIs(a, FeType::String) && feIs(b, FeType::String)) {
    // Only the common length counts: a string equals any string it begins.
    int32_t n = std::min(a->len, b->len);
    // Bytes compare as unsigned values. With an empty string no bytes are compared and the order
    // is 0, so le and ge are true against any string.
    order = n ? std::memcmp(feStrBytes(a->str) + a->start, feStrBytes(b->str) + b->start, static_cast<size_t>(n)) : 0;
  } else if (isNumber(a) && isNumber(b)) {
    double x = feNumVal(a), y = feNumVal(b);
    order = x < y ? -1 : x > y ? 1 : 0;
    // NaN is ordered with nothing.
    if (std::isnan(x) || std::isnan(y)) {
      *out = 0;
      return 0;
    }
  } else {
    return FE_TYPECHECK;
  }
  switch (op) {
    case kLt: *out = order < 0; break;
    case kLe: *out = order <= 0; break;
    case kGt: *out = order > 0; break;
    default: *out = order >= 0; break;
  }
  return 0;
}

enum LogicOp : int32_t { kAnd = 1, kOr, kXor };

// Works bit by bit on two integers and logically on two booleans; a mix of the two is a typecheck.
int opLogic(int32_t op, const FeObj* a, const FeObj* b, FeObj* out) {
  if (feIs(a, FeType::Int) && feIs(b, FeType::Int)) {
    uint32_t x = static_cast<uint32_t>(a->i), y = static_cast<uint32_t>(b->i);
    uint32_t r = op == kAnd ? x & y : op == kOr ? x | y : x ^ y;
    feMakeInt(out, static_cast<int32_t>(r));
    return 0;
  }
  if (feIs(a, FeType::Bool) && feIs(b, FeType::Bool)) {
    bool x = feValBool(a), y = feValBool(b);
    feMakeBool(out, op == kAnd ? x && y : op == kOr ? x || y : x != y);
    return 0;
  }
  return FE_TYPECHECK;
}

int opNot(const FeObj* v, FeObj* out) {
  // Integers are complemented bitwise, so 5 not gives -6; only booleans are negated logically.
  if (feIs(v, FeType::Int)) feMakeInt(out, ~v->i);
  else if (feIs(v, FeType::Bool)) feMakeBool(out, !feValBool(v));
  else return FE_TYPECHECK;
  return 0;
}

// A positive count shifts left, a negative one right: 1 33 gives 2, since 33 counts as 1, and -1
// -4 gives 268435455. The count is widened before it is negated because the smallest integer has
// no 32-bit negative.
int opBitshift(int32_t value, int32_t n, int32_t* out) {
  auto x = static_cast<uint32_t>(value);
  // Counts go modulo 32; the right shift brings in zeros.
  if (n >= 0) x <<= static_cast<uint32_t>(n) & 31u;
  else x >>= static_cast<uint32_t>(-static_cast<int64_t>(n)) & 31u;
  *out = static_cast<int32_t>(x);
  return 0;
}

// ---- Conversion

int numberOf(const FeObj* v, FeObj* num) {
  // Common entry for the numeric conversions: numbers pass as they are, and strings must scan as a
  // number or give a syntaxerror.
  if (isNumber(v)) {
    *num = *v;
    return 0;
  }
  if (!feIs(v, FeType::String)) return FE_TYPECHECK;
  const char* text;
  int32_t n;
  feValString(v, &text, &n);
  if (!feScanNumber(text, n, num) || !isNumber(num)) return FE_SYNTAXERROR;
  return 0;
}

int toInt(const FeObj* v, int32_t* out) {
  FeObj num;
  if (int rc = numberOf(v, &num)) return rc;
  if (feIs(&num, FeType::Int)) {
    *out = num.i;
    return 0;
  }
  // The fraction is dropped before the range test, so 2147483647.9 still converts while
  // 2147483648.0 is refused. A NaN fails the test too.
  double t = std::trunc(num.r);
  if (!fitsInt(t)) return FE_RANGECHECK;
  *out = static_cast<int32_t>(t);
  return 0;
}

int opCvi(const FeObj* v, int32_t* out) { return toInt(v, out); }

int opCvr(const FeObj* v, double* out) {
  FeObj num;
  if (int rc = numberOf(v, &num)) return rc;
  *out = feNumVal(&num);
  return 0;
}

// Writes the number into the caller's string and returns the part used. Reals and radixes go
// through toInt, so a fraction is dropped first: 255.9 16 gives FF.
int opCvrs(const FeObj* v, int32_t radix, const FeObj* target, FeObj* out) {
  if (!feIs(target, FeType::String) || !isNumber(v)) return FE_TYPECHECK;
  if (radix < 2 || radix > 36) return FE_RANGECHECK;
  int32_t n;
  if (int rc = toInt(v, &n)) return rc;
  // Decimal keeps the sign; other radixes show the 32-bit pattern, so that
  // -1 16 gives FFFFFFFF.
  bool negative = radix == 10 && n < 0;
  // The negation is done unsigned, which is also right for the smallest integer.
  uint32_t u = negative ? 0u - static_cast<uint32_t>(n) : static_cast<uint32_t>(n);
  // The longest output is 32 binary digits, so 40 places are enough.
  char digits[40];
  int32_t count = 0;
  // Digits come out lowest first and are reversed when copied. Testing at the end of the loop
  // gives zero its single digit.
  do {
    uint32_t d = u % static_cast<uint32_t>(radix);
    digits[count++] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
    u /= static_cast<uint32_t>(radix);
  } while (u);
  if (negative) digits[count++] = '-';
  // Checked before the first byte is stored, so a target that is too short stays untouched.
  if (count > target->len) return FE_RANGECHECK;
  uint8_t* at = feStrBytes(target->str) + target->start;
  for (int32_t k = 0; k < count; ++k) at[k] = static_cast<uint8_t>(digits[count - 1 - k]);
  return feGetInterval(target, 0, count, out);
}

// The executable flag is changed on the duplicate, so the operand value itself keeps its own.
// opCvlit works the same way in reverse.
int opCvx(const FeObj* v, FeObj* out) {
  feDup(v, out);
  out->flags |= FE_EXEC;
  return 0;
}
int opCvlit(const FeObj* v, FeObj* out) {
  feDup(v, out);
  out->flags &= static_cast<uint16_t>(~FE_EXEC);
  return 0;
}
int opCvp(const FeObj* v, FeObj* out) {
  if (!feIs(v, FeType::Array)) return FE_TYPECHECK;
  feDup(v, out);
  out->flags |= FE_LOCALPROC;
  return 0;
}
int opXcheck(const FeObj* v, int32_t* out) {
  *out = feIsExec(v);
  return 0;
}

int opCvs(const FeObj* v, const FeObj* target, FeObj* out) { return feCvs(v, target, out); }
int opACvs(const FeObj* v, FeObj* out) { return feCvs(v, nullptr, out); }
int opCvn(const FeObj* v, FeObj* out) { return feStrToName(v, out); }
int opType(const FeObj* v, FeObj* out) { return feType(v, out); }
int opLength(const FeObj* v, int32_t* out) { return feLength(v, out); }
int opMaxLength(const FeObj* v, int32_t* out) { return feMaxLength(v, out); }

// ---- Operand stack

int opDup() { return feStackDepth(feOperandStack) < 1 ? FE_STACKUNDERFLOW : fePushDepthCopy(&feOperandStack, 0); }

int opPop() {
  if (feStackDepth(feOperandStack) < 1) return FE_STACKUNDERFLOW;
  fePopN(feOperandStack, 1);
  return 0;
}

int opExch() {
  if (feStackDepth(feOperandStack) < 2) return FE_STACKUNDERFLOW;
  // Swapping the entries in place only moves ownership, so no counts change.
  std::swap(*feStackPeek(feOperandStack, 0), *feStackPeek(feOperandStack, 1));
  return 0;
}

// Two forms: an integer n duplicates the top n entries, and any other operand is a target that the
// entry below it is copied into.
int opCopy(const FeObj* arg) {
  if (feIs(arg, FeType::Int)) {
    int32_t n = arg->i;
    if (n < 0) return FE_RANGECHECK;
    if (n > feStackDepth(feOperandStack)) return FE_STACKUNDERFLOW;
    if (int rc = feStackReserve(&feOperandStack, n)) return rc;
    // The depth stays n - 1 because each push moves the next entry to that same depth. For a b
    // with n = 2 it copies a, then b, giving a b a b. Space was reserved beforehand, so the group
    // is not left half copied.
    for (int32_t k = 0; k < n; ++k) fePushDepthCopy(&feOperandStack, n - 1);
    return 0;
  }
  if (feStackDepth(feOperandStack) < 1) return FE_STACKUNDERFLOW;
  FeObj source, result;
  fePop(feOperandStack, &source);
  if (int rc = feCopy(&source, arg, &result)) {
    // A failed copy puts the source back on the stack.
    fePushFree(&feOperandStack, &source);
    return rc;
  }
  feFree(&source);
  return fePushFree(&feOperandStack, &result);
}

int opIndex(int32_t n, FeObj* out) {
  // 0 is the top entry. A negative index and one past the bottom both end as a rangecheck.
  const FeObj* v = n >= 0 ? feStackPeek(feOperandStack, n) : nullptr;
  if (!v) return FE_RANGECHECK;
  feDup(v, out);
  return 0;
}

int opRoll(int32_t n, int32_t j) {
  if (n < 0 || n > feStackDepth(feOperandStack)) return FE_RANGECHECK;
  return feStackRoll(feOperandStack, n, j);
}

int opClear() {
  feStackClear(feOperandStack);
  return 0;
}
int opCount(int32_t* out) {
  *out = feStackDepth(feOperandStack);
  return 0;
}
int opClearToMark() {
  int32_t n;
  if (int rc = feCountToType(feOperandStack, FeType::Mark, &n)) return rc;
  // n counts the entries above the mark, and the extra one removes the mark itself. Without a mark
  // the call above fails and nothing is popped.
  fePopN(feOperandStack, n + 1);
  return 0;
}
int opCountToMark(int32_t* out) { return feCountToType(feOperandStack, FeType::Mark, out); }

// ---- Control

void bindBody(const FeObj* proc, int depth) {
  // Replaces executable names by the operators they stand for at this moment, in the procedure's
  // own elements and in nested procedures. Names that are undefined, or that mean something other
  // than an operator, stay and are looked up when run.
  if (depth >= kNestLimit) return;
  for (int32_t k = 0; k < proc->len; ++k) {
    const FeObj* e = feArrayAt(proc, k);
    if (feIs(e, FeType::Array) && feIsExec(e)) {
      bindBody(e, depth + 1);
    } else if (feIs(e, FeType::Name) && feIsExec(e)) {
      const FeObj* v = feLookupName(e->u16);
      if (v && feIs(v, FeType::Operator)) *feGetPtr(proc, k) = *v;  // both are scalars
    }
  }
}

int opBind(const FeObj* proc, FeObj* out) {
  if (!feIs(proc, FeType::Array) || !feIsExec(proc)) return FE_TYPECHECK;
  // The body is edited in place before the duplicate is taken, so the result already carries the
  // bound operators.
  bindBody(proc, 0);
  feDup(proc, out);
  return 0;
}

// Puts a counted copy of the value where the running operator is, so that
// it runs next (a literal is then moved to the operand stack).
void replaceRunning(const FeObj* v) {
  FeObj* top = feExecTop();
  feFree(top);
  feDup(v, top);
  feExecChanged();
}

// Runs the value paired with the first equal key. The default is searched for in a second pass, so
// it may stand anywhere: 2 [/default (b) 2 (c)] aCase picks (c). With no match and no default,
// nothing runs and no error is given. An error from feEq counts as unequal.
int opCase(const FeObj* value, const FeObj* pairs) {
  if (!feIs(pairs, FeType::Array)) return FE_TYPECHECK;
  if (pairs->len % 2) return FE_LENGTHCHECK;
  FeObj fallback;
  feMakeName(&fallback, "default", 7);
  const FeObj* chosen = nullptr;
  for (int32_t k = 0; k < pairs->len && !chosen; k += 2)
    if (feEq(feArrayAt(pairs, k), value) == 0) chosen = feArrayAt(pairs, k + 1);
  for (int32_t k = 0; k < pairs->len && !chosen; k += 2)
    if (feEq(feArrayAt(pairs, k), &fallback) == 0) chosen = feArrayAt(pairs, k + 1);
  if (chosen) replaceRunning(chosen);
  return 0;
}

// The array below the marker is a view that loses its first element each
// round: an even length left means a condition is next, an odd one its
// action.
int markCond() {
  // Each round takes one element. With [c1 a1 c2 a2], taking c1 leaves 3, so c1 is run; the next
  // round takes a1, leaves 2, and reads the answer of c1 to decide whether a1 runs.
  FeObj* arr = feStackPeek(feExecStack, 1);
  // Every condition failed: the marker and the array are dropped and no action runs.
  if (arr->len == 0) {
    fePopN(feExecStack, 2);
    feExecChanged();
    return 0;
  }
  if (int rc = feStackReserve(&feExecStack, 1)) return rc;
  // Fetched again because reserving space may have moved the stack.
  arr = feStackPeek(feExecStack, 1);
  FeObj next;
  feDup(feArrayAt(arr, 0), &next);
  ++arr->start;
  --arr->len;
  // An executable condition leaves its answer on the operand stack, and the marker stays below it
  // to pick that answer up.
  if (arr->len % 2) {  // a condition was taken
    fePushFree(&feExecStack, &next);
  } else {
    bool yes = false;
    // An empty operand stack or an answer that is not a boolean counts as false.
    if (feStackDepth(feOperandStack) > 0) {
      FeObj result;
      fePop(feOperandStack, &result);
      yes = feIs(&result, FeType::Bool) && feValBool(&result);
      feFree(&result);
    }
    if (yes) {
      // The marker and the array go before the action is pushed, so no later pair is tried. The
      // action survives because it was duplicated first.
      fePopN(feExecStack, 2);
      fePushFree(&feExecStack, &next);
    } else {
      feFree(&next);
    }
  }
  feExecChanged();
  return 0;
}

int opCond(const FeObj* pairs) {
  if (!feIs(pairs, FeType::Array)) return FE_TYPECHECK;
  if (pairs->len % 2) return FE_LENGTHCHECK;
  const FeObj* marker = feLazyMarker<markCond>(&condMarker, "@cond", 0);
  // Space for the marker is reserved before the running operator is overwritten, so a failure here
  // leaves the execution stack as it was.
  if (int rc = feStackReserve(&feExecStack, 1)) return rc;
  replaceRunning(pairs);
  feExecTop()->flags &= static_cast<uint16_t>(~FE_EXEC);  // the array is data here, never run
  fePushCopy(&feExecStack, marker);
  return 0;
}

// Below the marker: the array view, the procedure and the group size.
int markForallN() {
  // One round: puts the next n elements on the operand stack and runs the procedure, with this
  // marker left beneath it for the following round.
  FeObj* m = feStackPeek(feExecStack, 0);
  FeObj* arr = feStackPeek(feExecStack, 1);
  int32_t n = feStackPeek(feExecStack, 3)->i;
  // Ends when the marker is flagged terminated or fewer than n elements remain. Leftovers are not
  // passed on: five elements in groups of 2 give two rounds, and the fifth is dropped. The four
  // entries popped are marker, view, procedure and count.
  if ((m->flags & FE_TERMINATED) || arr->len < n) {
    fePopN(feExecStack, 4);
    feExecChanged();
    return 0;
  }
  if (int rc = feStackReserve(&feExecStack, 1)) return rc;
  if (int rc = feStackReserve(&feOperandStack, n)) return rc;
  // The reservation above may have moved the entries, so the view is fetched anew before its start
  // and length are changed.
  arr = feStackPeek(feExecStack, 1);
  for (int32_t k = 0; k < n; ++k) fePushCopy(&feOperandStack, feArrayAt(arr, k));
  arr->start = static_cast<uint16_t>(arr->start + n);
  arr->len = static_cast<uint16_t>(arr->len - n);
  // Depth 2 is the procedure; a copy is run, so the original stays for later rounds.
  fePushDepthCopy(&feExecStack, 2);
  feExecChanged();
  return 0;
}

// Lays out, from the bottom, the count in the operator's own place, the procedure, the array view
// and the marker. markForallN reads them by depth, so the order must match there. aForall2 shares
// this function with n bound to 2.
int opForallN(const FeObj* arr, const FeObj* proc, int32_t n) {
  if (!feIs(arr, FeType::Array) || !feIs(proc, FeType::Array) || !feIsExec(proc)) return FE_TYPECHECK;
  if (n < 0 || n > 15) return FE_LIMITCHECK;
  const FeObj* marker = feLazyMarker<markForallN>(&forallNMarker, "@arrayforallN", FE_LOOP);
  if (int rc = feStackReserve(&feExecStack, 3)) return rc;
  FeObj count;
  feMakeInt(&count, n);
  replaceRunning(&count);
  fePushCopy(&feExecStack, proc);
  FeObj* view = fePushSlot(&feExecStack);
  feDup(arr, view);
  // The view is data: left executable, it could be run as a procedure. Only this duplicate loses
  // the flag.
  view->flags &= static_cast<uint16_t>(~FE_EXEC);
  fePushCopy(&feExecStack, marker);
  return 0;
}

// ---- Debugging

int opSetDebugFlags(int32_t flags) {
  uSetDebugFlags(static_cast<uint32_t>(flags));
  print("[fe.dir:uSetDebugFlags] %ld\n", static_cast<long>(flags));
  return 0;
}

int opDebugFlags() {
  FeObj v;
  feMakeInt(&v, static_cast<int32_t>(uDebugFlags()));
  return fePushFree(&feOperandStack, &v);
}

// Prints from the execution stack saved in the error state: the entry just below each trace
// marker, innermost first. Without such a record it does nothing and still succeeds.
int opStackTrace() {
  FeObj trace;
  if (!feIs(&feErrorState, FeType::Dict) || feDictGetName(&feErrorState, "estack", &trace) != 0) return 0;
  if (feIs(&trace, FeType::Array)) {
    const FeObj* mark = feTraceMarker();
    for (int32_t k = trace.len - 1; k >= 1; --k) {
      if (feEq(feArrayAt(&trace, k), mark) != 0) continue;
      fePrint(feArrayAt(&trace, k - 1), 0);
      feOutf("\r");
    }
  }
  feFree(&trace);
  return 0;
}

// Does for the live execution stack what opStackTrace does for the saved one. Depth 0 is the top,
// so d + 1 is the entry under the marker, and the loop stops where none is left below.
void stackCrawl() {
  if (!feExecStack) return;
  const FeObj* mark = feTraceMarker();
  for (int32_t d = 0; d + 1 < feStackDepth(feExecStack); ++d) {
    if (feEq(feStackPeek(feExecStack, d), mark) != 0) continue;
    fePrint(feStackPeek(feExecStack, d + 1), 0);
    feOutf(" \r");
  }
}

int opStackCrawl() {
  stackCrawl();
  return 0;
}

int opLogPrint() {
  // Goes from newest to oldest, treating callLogAt as one past the newest entry. Adding the ring
  // size before the modulo keeps the index positive: from 0 it steps to 49.
  for (int k = 0, at = callLogAt; k < kLogRing; ++k) {
    at = (at + kLogRing - 1) % kLogRing;
    const LogEntry& e = callLog[at];
    if (e.name == 0) continue;
    const char* text;
    int32_t n;
    feNameText(e.name, &text, &n);
    feOutf("%d %.*s\n", e.number, n, text);
  }
  return 0;
}

// ---- The rest

int opNothing() { return 0; }
int opEcho(int32_t) { return 0; }

int opVersion(FeObj* out) { return feMakeString(out, "1.0", 3); }

// Milliseconds since feCoreStartClock, or since program start before that. The steady clock
// ignores changes to the system time. The count is cut to 32 bits, so it turns negative after
// about 24.8 days.
int opUserTime(int32_t* out) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clockStart);
  *out = static_cast<int32_t>(static_cast<uint32_t>(ms.count()));
  return 0;
}

// Stores the value under the name in the system dictionary, whichever dictionary is current;
// opLoad reads from the same place.
int opUnload(FeText name, const FeObj* v) {
  FeObj key;
  if (int rc = feMakeName(&key, name.text, name.length)) return rc;
  return feDictPut(&feSystemDict, &key, v);
}

int opLoad(FeText name, FeObj* out) {
  FeObj key;
  if (int rc = feMakeName(&key, name.text, name.length)) return rc;
  const FeObj* v = feDictFindValue(feSystemDict.dict, &key);
  if (!v) return FE_UNDEFINED;
  feDup(v, out);
  return 0;
}

// In a signature, the letters before # are operands and those after it results, while "I<n>"
// passes a fixed number and takes no operand. The order here is free, since installation follows
// kCoreOrder.
constexpr FeOpDef kCoreDefs[] = {
    feOpDef<opACvs>("aCvs", "O#O"),
    feOpDef<opCase>("aCase", "OO"),
    feOpDef<opCond>("aCond", "O"),
    feOpDef<opForallN>("aForall2", "OOI<2>"),
    feOpDef<opForallN>("aForallN", "OOI"),
    feOpDef<opSetDebugFlags>("aSetDebugFlags", "!I"),
    feOpDef<opDebugFlags>("aDebugFlags", "!"),
    feOpDef<opStackTrace>("aStackTrace", "!"),
    feOpDef<opStackCrawl>("aStackCrawl", "!"),
    feOpDef<opLogPrint>("aLogPrint", "!"),
    feOpDef<opUnload>("aUnload", "SO"),
    feOpDef<opLoad>("aLoad", "S#O"),
    feOpDef<opNothing>("flush", ""),
    feOpDef<opEcho>("echo", "B"),
    feOpDef<opArith>("add", "I<1>OO#O"),
    feOpDef<opArith>("sub", "I<2>OO#O"),
    feOpDef<opArith>("mul", "I<3>OO#O"),
    feOpDef<opArith>("div", "I<4>OO#O"),
    feOpDef<opExp>("exp", "RR#R"),
    feOpDef<opLn>("ln", "R#R"),
    feOpDef<opLog>("log", "R#R"),
    feOpDef<opIdiv>("idiv", "II#I"),
    feOpDef<opMod>("mod", "II#I"),
    feOpDef<opFmod>("fmod", "RR#R"),
    feOpDef<opSqrt>("sqrt", "R#R"),
    feOpDef<opAtan>("atan", "RR#R"),
    feOpDef<opSin>("sin", "R#R"),
    feOpDef<opCos>("cos", "R#R"),
    feOpDef<opTan>("tan", "R#R"),
    feOpDef<opAbs>("abs", "O#O"),
    feOpDef<opNeg>("neg", "O#O"),
    feOpDef<opRound<ceilingOf>>("ceiling", "O#O"),
    feOpDef<opRound<floorOf>>("floor", "O#O"),
    feOpDef<opRound<roundHalfUp>>("round", "O#O"),
    feOpDef<opRound<truncateOf>>("truncate", "O#O"),
    feOpDef<opRand>("rand", "#I"),
    feOpDef<opRRand>("rrand", "#I"),
    feOpDef<opSRand>("srand", "I"),
    feOpDef<opCvs>("cvs", "OO#O"),
    feOpDef<opType>("type", "O#O"),
    feOpDef<opVersion>("version", "#O"),
    feOpDef<opUserTime>("usertime", "#I"),
    feOpDef<opBind>("bind", "O#O"),
    feOpDef<opLength>("length", "O#I"),
    feOpDef<opMaxLength>("maxlength", "O#I"),
    feOpDef<opEq>("eq", "OO#B"),
    feOpDef<opNe>("ne", "OO#B"),
    feOpDef<opCompare>("lt", "I<1>OO#B"),
    feOpDef<opCompare>("le", "I<2>OO#B"),
    feOpDef<opCompare>("gt", "I<3>OO#B"),
    feOpDef<opCompare>("ge", "I<4>OO#B"),
    feOpDef<opLogic>("and", "I<1>OO#O"),
    feOpDef<opLogic>("or", "I<2>OO#O"),
    feOpDef<opLogic>("xor", "I<3>OO#O"),
    feOpDef<opNot>("not", "O#O"),
    feOpDef<opBitshift>("bitshift", "II#I"),
    feOpDef<opDup>("dup", ""),
    feOpDef<opPop>("pop", ""),
    feOpDef<opExch>("exch", ""),
    feOpDef<opCopy>("copy", "O"),
    feOpDef<opIndex>("index", "I#O"),
    feOpDef<opRoll>("roll", "II"),
    feOpDef<opClear>("clear", ""),
    feOpDef<opCount>("count", "#I"),
    feOpDef<feOpMark>("mark", ""),
    feOpDef<opClearToMark>("cleartomark", ""),
    feOpDef<opCountToMark>("counttomark", "#I"),
    feOpDef<opCvn>("cvn", "O#O"),
    feOpDef<opCvx>("cvx", "O#O"),
    feOpDef<opCvp>("cvp", "O#O"),
    feOpDef<opCvlit>("cvlit", "O#O"),
    feOpDef<opXcheck>("xcheck", "O#B"),
    feOpDef<opCvi>("cvi", "O#I"),
    feOpDef<opCvr>("cvr", "O#R"),
    feOpDef<opCvrs>("cvrs", "OIO#O"),
};

// Compiled images hold operators by their index in this order: a change
// here makes every existing image unreadable.
constexpr std::string_view kCoreOrder[FE_CORE_OPS] = {
    "aCvs", "aCase", "aCond", "aGetX", "aAGetX", "aMerge", "aForall2", "aForallN", "aMdef", "aSetDebugFlags",
    "aDebugFlags", "aStackTrace", "aStackCrawl", "aCat", "aLogPrint", "aload", "astore", "array", "]", "aUnload",
    "aLoad", "aBOut", "if", "ifelse", "quit", "loop", "repeat", "for", "exit", "stop",
    "stopped", "execstack", "countexecstack", "exec", "suspend", "resume", "known", "def", "store", "load",
    "where", "currentdict", "countdictstack", "dict", "begin", "end", "dictstack", "handleerror", "closefile",
    "currentfile", "resetfile", "flushfile", "flush", "bytesavailable", "echo", "status", "write", "writestring",
    "writehexstring", "readline", "aOut", "file", "read", "run", "print", "=", "==", "stack",
    "pstack", "prompt", "add", "sub", "mul", "div", "exp", "ln", "log", "idiv",
    "mod", "fmod", "sqrt", "atan", "sin", "cos", "tan", "abs", "neg", "ceiling",
    "floor", "round", "truncate", "rand", "rrand", "srand", "get", "put", "aget", "aput",
    "cvs", "getinterval", "putinterval", "token", "forall", "type", "version", "usertime", "bind", "adict",
    "length", "maxlength", "eq", "ne", "lt", "le", "gt", "ge", "and", "or",
    "xor", "not", "bitshift", "dup", "pop", "exch", "copy", "index", "roll", "clear",
    "count", "mark", "[", "cleartomark", "counttomark", "cvn", "string", "anchorsearch", "search", "cvx",
    "LOAD", "DUPLOAD", "cvp", "cvlit", "xcheck", "cvi", "cvr", "cvrs", "APP", "aXPut",
    "aXGet", "<<", ">>", "aInclude", "aChangeLang",
};
// Too many names already fail to compile against the array size; too few would leave empty entries
// at the end, which this catches.
static_assert(!kCoreOrder[FE_CORE_OPS - 1].empty(), "every place of the core list is named");

}  // namespace

int feCoreOpsInit() {
  randState = 1;
  feSeams.stackCrawl = stackCrawl;
  const std::span<const FeOpDef> modules[] = {
      std::span<const FeOpDef>(kCoreDefs), feExecOpDefs(), feSeqOpDefs(),  feDictOpDefs(),
      feConsoleOpDefs(),                   feFileOpDefs(), feScanOpDefs(), feImageOpDefs(),
  };
  int result = 0;
  size_t offered = 0;
  for (const auto& m : modules) offered += m.size();
  // Checked on the total first: an operator offered by a module but absent from kCoreOrder would
  // not be noticed by the name loop below.
  if (offered != FE_CORE_OPS) {
    panic("[feCoreOpsInit] %zu built-ins offered for %u places\n", offered, FE_CORE_OPS);
    result = FE_UNIMPLEMENTED;
  }
  // Installing in list order, not module order, gives each operator the position that compiled
  // images refer to.
  for (std::string_view name : kCoreOrder) {
    const FeOpDef* def = nullptr;
    int found = 0;
    for (const auto& m : modules)
      for (const FeOpDef& d : m)
        if (name == d.name) {
          def = &d;
          ++found;
        }
    // A name offered more than once is still installed, with the last definition found, while a
    // missing one is skipped. Both make the overall result FE_UNIMPLEMENTED.
    if (found != 1) {
      panic("[feCoreOpsInit] '%.*s' is offered %d times\n", static_cast<int>(name.size()), name.data(), found);
      result = FE_UNIMPLEMENTED;
      if (!def) continue;
    }
    // The first error is the one returned, but later operators are still installed.
    if (int rc = def->install(&feSystemDict, def->name, def->signature, 0); rc && !result) result = rc;
  }
  return result;
}

void feCoreStartClock() { clockStart = std::chrono::steady_clock::now(); }
