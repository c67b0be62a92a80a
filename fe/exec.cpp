#include "fe/exec.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <vector>

#include "base/alloc.h"
#include "base/log.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/class.h"
#include "fe/console.h"
#include "fe/coreop.h"
#include "fe/dict.h"
#include "fe/name.h"
#include "fe/op.h"
#include "fe/dictop.h"
#include "fe/quickop.h"
#include "fe/file.h"
#include "fe/scan.h"
#include "fe/seqop.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "platform/win/user.h"

namespace {
int scanNotBuilt(FeObj*, FeObj*) { return FE_UNIMPLEMENTED; }
void closeNotBuilt(FeObj*) {}
int imageReadNotBuilt(const char*, int32_t) { return FE_IOERROR; }
constexpr FeExecSeams kFeExecDefaults = {
    .scanToken = scanNotBuilt, .closeOnUnwind = closeNotBuilt, .imageRead = imageReadNotBuilt};
}  // namespace

FeExecSeams feExecSeams = kFeExecDefaults;
void feExecSeamsReset() { feExecSeams = kFeExecDefaults; }
FeObj* feExecCurrent;
FeObj feUserDict;
FeObj feErrorDict;
FeObj feErrorState;
#ifdef KX_FUZZING
int64_t feFuzzStepsLeft = -1;
bool feFuzzPlainSteps;
#endif

namespace {

struct ErrName {
  int32_t code;
  const char* name;
  uint16_t index;  // interned at definition, so raising never interns
};

struct Markers {
  FeObj stop, stopped, loop, repeat, rfor, ifor, st, recorderror;
};

std::vector<ErrName> errNames;
std::vector<FeObj*> lazyMarkers;
std::vector<void (*)()> exitHooks;
Markers mk;
FeStack* suspended;
// Runs nested natively (a built-in running script, suspend): each costs
// native stack, so script that nests them without end is stopped short.
int32_t nestedRuns;
constexpr int32_t kMaxNestedRuns = 200;
FeObj errorCheck;

constexpr ErrName kErrors[] = {
    {FE_SYNTAXERROR, "syntaxerror", 0},
    {FE_NOTANUMBER, "notanumber", 0},
    {FE_UNMATCHEDMARK, "unmatchedmark", 0},
    {FE_STACKUNDERFLOW, "stackunderflow", 0},
    {FE_UNDEFINED, "undefined", 0},
    {FE_DICTFULL, "dictfull", 0},
    {FE_RANGECHECK, "rangecheck", 0},
    {FE_TYPECHECK, "typecheck", 0},
    {FE_LIMITCHECK, "limitcheck", 0},
    {FE_INVALIDFILENAME, "invalidfilename", 0},
    {FE_INVALIDFILEACCESS, "invalidfileaccess", 0},
    {FE_IOERROR, "ioerror", 0},
    {FE_UNDEFINEDRESULT, "undefinedresult", 0},
    {FE_UNIMPLEMENTED, "unimplemented", 0},
    {FE_INVALIDEXIT, "invalidexit", 0},
    {FE_INVALIDACCESS, "invalidaccess", 0},
    {FE_INTERRUPT, "interrupt", 0},
    {FE_DICTSTACKUNDERFLOW, "dictstackunderflow", 0},
    {FE_EOF, "eof", 0},
    {FE_LENGTHCHECK, "lengthcheck", 0},
};

// Built-ins that neither look at nor change the execution stack and never
// run script text, so a procedure body may call them directly. Some also
// have a quick form for the commonest operands.
enum class Quick : uint8_t {
  None, Add, Sub, Mul, Lt, Le, Gt, Ge, Eq, Ne, Get, Dup, Exch, Pop, If, IfElse, Exec,
  // Integer division and logic, then sequences, conversions, the operand
  // stack and dictionaries (quickop): out of the way of the arithmetic.
  Mod, Idiv, And, Or, Xor,
  Length, String, GetInterval, PutInterval, Search, AnchorSearch, Cvs, Cvn, Not, Cvi, Cvr, Index, Roll, Copy,
  Load, Known, Mark, CloseArray, Aload, Cvx,
  // A put or astore may take a procedure run in place out of its container:
  // the quick forms end before them there until the procedure is held, and
  // before Call in a procedure's own step.
  Put, Astore,
  Call,  // no quick form
  // Called in line only while their debug flag is clear (crawlsOnDef).
  Def, Store,
};

struct InlineOp {
  const char* name;
  Quick quick;
};

constexpr InlineOp kInlineOps[] = {
    {"add", Quick::Add}, {"sub", Quick::Sub}, {"mul", Quick::Mul}, {"lt", Quick::Lt},
    {"le", Quick::Le},   {"gt", Quick::Gt},   {"ge", Quick::Ge},   {"eq", Quick::Eq},
    {"ne", Quick::Ne},   {"div", Quick::Call}, {"exp", Quick::Call}, {"ln", Quick::Call},
    {"log", Quick::Call}, {"idiv", Quick::Idiv}, {"mod", Quick::Mod}, {"fmod", Quick::Call},
    {"sqrt", Quick::Call}, {"atan", Quick::Call}, {"sin", Quick::Call}, {"cos", Quick::Call},
    {"tan", Quick::Call}, {"abs", Quick::Call}, {"neg", Quick::Call}, {"ceiling", Quick::Call},
    {"floor", Quick::Call}, {"round", Quick::Call}, {"truncate", Quick::Call}, {"and", Quick::And},
    {"or", Quick::Or}, {"xor", Quick::Xor}, {"not", Quick::Not}, {"bitshift", Quick::Call},
    {"dup", Quick::Dup}, {"pop", Quick::Pop}, {"exch", Quick::Exch}, {"index", Quick::Index},
    {"roll", Quick::Roll}, {"count", Quick::Call}, {"mark", Quick::Call}, {"cleartomark", Quick::Call},
    {"counttomark", Quick::Call}, {"cvi", Quick::Cvi}, {"cvr", Quick::Cvr}, {"cvx", Quick::Cvx},
    {"cvlit", Quick::Call}, {"xcheck", Quick::Call}, {"length", Quick::Length}, {"get", Quick::Get},
    {"put", Quick::Put}, {"type", Quick::Call},
    // Sequences, strings and dictionaries.
    {"string", Quick::String}, {"array", Quick::Call}, {"[", Quick::Mark}, {"]", Quick::CloseArray},
    {"aload", Quick::Aload}, {"astore", Quick::Astore}, {"getinterval", Quick::GetInterval},
    {"putinterval", Quick::PutInterval}, {"search", Quick::Search}, {"anchorsearch", Quick::AnchorSearch},
    {"aCat", Quick::Call}, {"cvs", Quick::Cvs}, {"cvn", Quick::Cvn}, {"cvrs", Quick::Call},
    {"copy", Quick::Copy}, {"clear", Quick::Call},
    {"dict", Quick::Call}, {"begin", Quick::Call}, {"end", Quick::Call}, {"load", Quick::Load},
    {"where", Quick::Call}, {"known", Quick::Known}, {"currentdict", Quick::Call}, {"countdictstack", Quick::Call},
    {"<<", Quick::Call}, {">>", Quick::Call},
    // With their debug flag these show a crawl of the execution stack.
    {"def", Quick::Def}, {"store", Quick::Store},
    // These change the execution stack: never called in line, but their
    // commonest use is taken in the procedure's own step (quickBranch).
    {"if", Quick::If}, {"ifelse", Quick::IfElse}, {"exec", Quick::Exec},
};

// By operator index, every index having its entry: the lookup is one load.
Quick inlineOps[UINT16_MAX + 1];
std::vector<FeLoopTurnFn> loopTurns;  // by operator index of the marker
// Which turn a loop marker takes, by its operator index, past the three
// commonest (compared first): one load and one jump decide the rest.
enum class Turn : uint8_t { None, RealFor, SeqForall, Other };
Turn turnKinds[UINT16_MAX + 1];
int32_t runDepth = 1;  // the depth the innermost running feExecLoop runs down to
// Steps until the next interrupt poll; shared by nested runs, so that work
// done in many short runs (a native enumerator's) is polled as well.
int32_t attnCountdown = kFeAttnSteps;

void markInlineOps() {
  std::fill(std::begin(inlineOps), std::end(inlineOps), Quick::None);
  for (const InlineOp& op : kInlineOps) {
    FeObj v;
    if (feDictGetName(&feSystemDict, op.name, &v) != 0) continue;
    if (feIs(&v, FeType::Operator)) inlineOps[v.u16] = op.quick;
    feFree(&v);
  }
}

Quick inlineKind(const FeObj* v) {
  return feIs(v, FeType::Operator) ? inlineOps[v->u16] : Quick::None;
}

// def and store log a crawl of the execution stack while the debug flag
// 0x20 is set, so they then run from their own entries as it shows them.
inline bool crawlsOnDef(Quick q) { return q >= Quick::Def && (uDebugFlags() & 0x20); }

// def or store of a name without the operator's entry, where it cannot fail.
inline bool quickDefine(Quick q, FeStack* s) { return q == Quick::Def ? feQuickDef(s) : feQuickStore(s); }

template <class T>
bool compare(Quick q, T x, T y) {
  switch (q) {
    case Quick::Lt: return x < y;  // NaN compares false every way, as the operators say
    case Quick::Le: return x <= y;
    case Quick::Gt: return x > y;
    case Quick::Ge: return x >= y;
    case Quick::Eq: return x == y;
    default: return x != y;
  }
}

// The value under a number key, hashed as the operator hashes it, or under
// the name a text spells (one never interned is no key); null otherwise. A
// text key found is let go: the value lives in the dictionary, not in it.
[[gnu::noinline]] const FeObj* dictValueByOtherKey(FeDict* d, FeObj* key) {
  if (feIs(key, FeType::Int) || feIs(key, FeType::Real)) return feDictFindValue(d, key);
  if (!feIs(key, FeType::String)) return nullptr;
  uint16_t index =
      feNameFind(reinterpret_cast<const char*>(feStrBytes(key->str)) + key->start, std::min<int32_t>(key->len, FE_NAME_MAX));
  const FeObj* v = index ? feDictFindName(d, index) : nullptr;
  if (v) feFree(key);
  return v;
}

// get from a dictionary, or of an element of an array or string inside its
// view; false (nothing done) otherwise.
bool quickGet(FeStack* s, FeObj* c, FeObj* key) {
  const FeObj* v;
  if (feIs(c, FeType::Dict)) {
    v = feIs(key, FeType::Name) ? feDictFindName(c->dict, key->u16) : dictValueByOtherKey(c->dict, key);
    if (!v) return false;
  } else if (feIs(key, FeType::Int) && (feIs(c, FeType::Array) || feIs(c, FeType::String))) {
    if (key->i < 0 || key->i >= c->len) return false;
    if (feIs(c, FeType::String)) {
      uint8_t byte = feStrBytes(c->str)[c->start + key->i];
      feFree(c);
      feMakeInt(c, byte);
      --s->top;
      return true;
    }
    v = feArrElems(c->arr) + c->start + key->i;
  } else {
    return false;
  }
  FeObj held = *c;  // the value lives in the container: copied before it is let go
  feDup(v, c);
  --s->top;
  feFree(&held);
  return true;
}

// mod, idiv, and, or and xor on two integers (the logic also on two
// booleans), as the operators give them; false for anything else, and for
// a divisor the operator refuses. One copy per operator, as quickBinary.
template <Quick Q>
[[gnu::always_inline]] inline bool quickIntegers(FeStack* s) {
  constexpr bool logic = Q == Quick::And || Q == Quick::Or || Q == Quick::Xor;
  if (s->top < 1) return false;
  FeObj* b = feStackEntries(s) + s->top;
  FeObj* a = b - 1;
  if constexpr (logic) {
    if (feIs(a, FeType::Bool) && feIs(b, FeType::Bool)) {
      bool x = feValBool(a), y = feValBool(b);
      feMakeBool(a, Q == Quick::And ? x && y : Q == Quick::Or ? x || y : x != y);
      --s->top;
      return true;
    }
  }
  if (!feIs(a, FeType::Int) || !feIs(b, FeType::Int)) return false;
  int32_t x = a->i, y = b->i;
  int32_t r;
  if constexpr (Q == Quick::Mod) {
    if (y == 0) return false;
    r = y == -1 ? 0 : x % y;
  } else if constexpr (Q == Quick::Idiv) {
    if (y == 0 || (x == INT32_MIN && y == -1)) return false;
    r = x / y;
  } else {
    r = Q == Quick::And ? x & y : Q == Quick::Or ? x | y : x ^ y;
  }
  feMakeInt(a, r);
  --s->top;
  return true;
}

// The quick forms of integer division, logic, sequences and conversions,
// dispatched where they are stepped: one shared dispatch is mispredicted
// between neighbours.
[[gnu::always_inline]] inline bool quickSeq(Quick q, FeStack* s) {
  switch (q) {
    case Quick::Length: return feQuickLength(s);
    case Quick::String: return feQuickString(s);
    case Quick::GetInterval: return feQuickGetInterval(s);
    case Quick::PutInterval: return feQuickPutInterval(s);
    case Quick::Search: return feQuickSearch(s);
    case Quick::AnchorSearch: return feQuickAnchorSearch(s);
    case Quick::Cvs: return feQuickCvs(s);
    case Quick::Cvn: return feQuickCvn(s);
    case Quick::Not: return feQuickNot(s);
    case Quick::Cvi: return feQuickCvi(s);
    case Quick::Cvr: return feQuickCvr(s);
    case Quick::Index: return feQuickIndex(s);
    case Quick::Roll: return feQuickRoll(s);
    case Quick::Copy: return feQuickCopy(s);
    case Quick::Load: return feQuickLoad(s);
    case Quick::Known: return feQuickKnown(s);
    case Quick::Mark: return feQuickMark(s);
    case Quick::CloseArray: return feQuickCloseArray(s);
    case Quick::Aload: return feQuickAload(s);
    case Quick::Cvx: return feQuickCvx(s);
    case Quick::Put: return feQuickPut(s);
    case Quick::Astore: return feQuickAstore(s);
    case Quick::Mod: return quickIntegers<Quick::Mod>(s);
    case Quick::Idiv: return quickIntegers<Quick::Idiv>(s);
    case Quick::And: return quickIntegers<Quick::And>(s);
    case Quick::Or: return quickIntegers<Quick::Or>(s);
    case Quick::Xor: return quickIntegers<Quick::Xor>(s);
    default: return false;
  }
}

// The operator on two numbers on top of the operand stack, with the result
// the operator itself gives; false (nothing done) for other operands, for eq
// and ne on anything but two integers or two names, and for an integer sum,
// difference or product outside the integer range. One copy per operator,
// so that none tests which operator it is.
template <Quick Q>
[[gnu::always_inline]] inline bool quickBinary(FeStack* s) {
  constexpr bool arith = Q == Quick::Add || Q == Quick::Sub || Q == Quick::Mul;
  constexpr bool equality = Q == Quick::Eq || Q == Quick::Ne;
  if (s->top < 1) return false;
  FeObj* b = feStackEntries(s) + s->top;
  FeObj* a = b - 1;
  if (feIs(a, FeType::Int) && feIs(b, FeType::Int)) {
    int64_t x = a->i, y = b->i;
    if constexpr (!arith) {
      feMakeBool(a, compare(Q, x, y));
    } else {
      int64_t r = Q == Quick::Add ? x + y : Q == Quick::Sub ? x - y : x * y;
      if (r < INT32_MIN || r > INT32_MAX) return false;
      a->i = static_cast<int32_t>(r);
    }
    --s->top;
    return true;
  }
  bool numbers = (feIs(a, FeType::Int) || feIs(a, FeType::Real)) && (feIs(b, FeType::Int) || feIs(b, FeType::Real));
  if (!numbers) {
    // Names are interned: one text, one index.
    if (!equality || !feIs(a, FeType::Name) || !feIs(b, FeType::Name)) return false;
    bool same = a->u16 == b->u16;
    feFree(a);
    feFree(b);
    feMakeBool(a, same == (Q == Quick::Eq));
    --s->top;
    return true;
  }
  if constexpr (equality) return false;
  // Both are numbers: read in line rather than through feNumVal's call.
  double x = feIs(a, FeType::Int) ? a->i : a->r, y = feIs(b, FeType::Int) ? b->i : b->r;
  if constexpr (arith) feMakeReal(a, Q == Quick::Add ? x + y : Q == Quick::Sub ? x - y : x * y);
  else feMakeBool(a, compare(Q, x, y));
  --s->top;
  return true;
}

// The quick form of an operator on the operand stack: true when it ran,
// false (nothing done) when the operator itself must run.
[[gnu::always_inline]] inline bool quickNumbers(Quick q) {
  FeStack* s = feOperandStack;
  FeObj* top = feStackEntries(s) + s->top;
  switch (q) {
    case Quick::Add: return quickBinary<Quick::Add>(s);
    case Quick::Sub: return quickBinary<Quick::Sub>(s);
    case Quick::Mul: return quickBinary<Quick::Mul>(s);
    case Quick::Lt: return quickBinary<Quick::Lt>(s);
    case Quick::Le: return quickBinary<Quick::Le>(s);
    case Quick::Gt: return quickBinary<Quick::Gt>(s);
    case Quick::Ge: return quickBinary<Quick::Ge>(s);
    case Quick::Eq: return quickBinary<Quick::Eq>(s);
    case Quick::Ne: return quickBinary<Quick::Ne>(s);
    case Quick::Get: return s->top >= 1 && quickGet(s, top - 1, top);
    case Quick::Dup:
      if (s->top < 0 || s->top + 1 >= s->cap) return false;  // the operator grows the stack
      feDup(top, top + 1);
      ++s->top;
      return true;
    case Quick::Exch:
      if (s->top < 1) return false;
      std::swap(top[0], top[-1]);
      return true;
    case Quick::Pop:
      if (s->top < 0) return false;
      feFree(top);
      --s->top;
      return true;
    default: return quickSeq(q, s);
  }
}

bool isProc(const FeObj* v) { return feIs(v, FeType::Array) && feIsExec(v); }

bool isBranch(Quick q) { return q == Quick::If || q == Quick::IfElse || q == Quick::Exec; }

enum class Branch { Declined, Skipped, Chosen };

// if or ifelse on a boolean and a procedure to run: the chosen procedure
// goes to *chosen, with its reference, to run as the operator would
// replace itself with it, without the operator's own entry and turn; room
// for its entry is there. Declined (nothing done) for anything else, which
// the operator then handles and reports.
Branch quickBranch(Quick q, FeObj* chosenOut) {
  FeStack* s = feOperandStack;
  if (q == Quick::Exec) {
    // exec of a procedure, which the operator would replace itself with.
    if (s->top < 0 || feExecStack->top + 1 >= feExecStack->cap) return Branch::Declined;
    FeObj* p = feStackEntries(s) + s->top;
    if (!isProc(p)) return Branch::Declined;
    --s->top;
    if (p->len == 0) {
      feFree(p);
      return Branch::Skipped;
    }
    *chosenOut = *p;
    return Branch::Chosen;
  }
  bool withElse = q == Quick::IfElse;
  int32_t n = withElse ? 3 : 2;
  if (s->top < n - 1 || feExecStack->top + 1 >= feExecStack->cap) return Branch::Declined;
  FeObj* b = feStackEntries(s) + (s->top - (n - 1));
  if (!feIs(b, FeType::Bool)) return Branch::Declined;
  FeObj* chosen = feValBool(b) ? b + 1 : withElse ? b + 2 : nullptr;
  if (chosen && !isProc(chosen)) return Branch::Declined;
  // An empty procedure would only be pushed and popped again.
  if (chosen && chosen->len == 0) chosen = nullptr;
  for (FeObj* v = b + 1; v < b + n; ++v)
    if (v != chosen) feFree(v);
  s->top -= n;
  if (!chosen) return Branch::Skipped;
  *chosenOut = *chosen;
  return Branch::Chosen;
}

FeObj* execAt(int32_t depth) { return feStackPeek(feExecStack, depth); }

const FeObj* lookupAhead(FeArray* body, uint16_t at, uint16_t name);

// The branch operator an element of a body runs, itself or through its name.
Quick branchAt(FeArray* body, uint16_t at) {
  const FeObj* el = feArrElems(body) + at;
  if (feIs(el, FeType::Name) && feIsExec(el)) el = lookupAhead(body, at, el->u16);
  if (!el || !feIsExec(el)) return Quick::None;
  Quick q = inlineKind(el);
  return q == Quick::If || q == Quick::IfElse ? q : Quick::None;
}

// A literal procedure at `at` followed by "if", or by a second one and
// "ifelse", on a boolean: the branch is taken without pushing the
// procedures only for the operator to pop them. Nothing could see them
// there, and with room for them the pushes could not have failed. Gives the
// elements taken, 0 (nothing done) for anything else, and the procedure to
// run (an element of the body), null for none. Room for the chosen
// procedure's entry is there.
struct Taken {
  const FeObj* pick;
  uint16_t n;
};
Taken takeBranch(FeArray* body, uint16_t at, uint16_t left) {
  FeStack* s = feOperandStack;
  if (s->top < 0 || s->top + 2 >= s->cap || feExecStack->top + 1 >= feExecStack->cap) return {};
  FeObj* b = feStackEntries(s) + s->top;
  const FeObj* first = feArrElems(body) + at;
  if (!feIs(b, FeType::Bool)) return {};
  // A second procedure next can only be ifelse's: one look ahead, not two.
  uint16_t n;
  if (left >= 3 && isProc(first + 1)) {
    if (branchAt(body, at + 2) != Quick::IfElse) return {};
    n = 3;
  } else if (left >= 2 && branchAt(body, at + 1) == Quick::If) {
    n = 2;
  } else {
    return {};
  }
  const FeObj* pick = feValBool(b) ? first : n == 3 ? first + 1 : nullptr;
  --s->top;  // a boolean holds no reference
  return {pick && pick->len != 0 ? pick : nullptr, n};
}

// A body run more than once is decoded into its records: each element's
// kind, so that the stepping loops dispatch on one byte rather than on its
// flags, and for a name, the kind of what it found. The records go with any
// write into the body (feArrayWritten), so they always describe it.
enum ElemKind : uint8_t {
  kUndecoded,
  kValue,    // pushed as it is
  kQuickOp,  // an operator with a quick form run in place (quickNumbers)
  kName,     // what it finds is in the record while the record is current
  kProc,     // (found by a name) a procedure to call
  kOther,    // stepped as its flags say
};

// What a value pushed, called or run is, as decoded: kValue, kQuickOp with
// its quick form in *quick, kName for a procedure, or kOther.
uint8_t decodeValue(const FeObj* v, uint8_t* quick) {
  if (!feIsExec(v)) return v->flags != 0 ? kValue : kOther;
  if (feIs(v, FeType::Operator)) {
    Quick q = inlineOps[v->u16];
    if (q == Quick::None || q >= Quick::Put || isBranch(q)) return kOther;
    *quick = static_cast<uint8_t>(q);
    return kQuickOp;
  }
  return kOther;
}

void makeRecords(FeArray* body) {
  FeBound* r = static_cast<FeBound*>(uAlloc(&body->bound, nullptr, body->length, static_cast<int32_t>(sizeof(FeBound))));
  const FeObj* el = feArrElems(body);
  for (int32_t k = 0; k < body->length; ++k) {
    bool name = feIs(&el[k], FeType::Name) && feIsExec(&el[k]);
    r[k].kind = name ? uint8_t{kName} : decodeValue(&el[k], &r[k].quick);
  }
}

// A body started without records: decoded the second time.
[[gnu::noinline]] void decodeOnRerun(FeArray* body) {
  if (body->runs < 2 && ++body->runs < 2) return;
  if (body->length != 0) makeRecords(body);
}

// What name element `at` of a body found (v), remembered for the element,
// so the next run of the body skips the walk while nothing it depends on
// changed; the record, or null when none was made.
[[gnu::always_inline]] inline FeBound* recordLookup(FeArray* body, uint16_t at, uint16_t name, const FeObj* v) {
  const FeNameEntry* e = feNameEntry(name);
  // Found outside the cache, or by a name that may live in a local scope:
  // nothing to check it by later.
  if (!v || (e->cache & FE_CACHE_LOCAL) || (e->cache & FE_CACHE_DEPTH) == 0) return nullptr;
  if (!body->bound) {
    // A body run once (one built at run time) is not worth a table: it is
    // made when the body comes round to its first name again.
    if (body->firstName != at + 1) {
      if (body->firstName == 0) body->firstName = static_cast<uint16_t>(at + 1);
      return nullptr;
    }
    makeRecords(body);
  }
  FeBound* r = body->bound + at;
  r->value = v;
  r->count = feBindCount;
  r->where = feNameWhere(e);
  r->found = isProc(v) ? uint8_t{kProc} : decodeValue(v, &r->foundQuick);
  return r;
}

[[gnu::noinline]] const FeObj* lookupAndBind(FeArray* body, uint16_t at, uint16_t name) {
  const FeObj* v = feLookupName(name);
  recordLookup(body, at, name, v);
  return v;
}

// What the name element at `at` finds, as feLookupName would find it. A
// write into the body drops its records (feArrayWritten), so a record is
// always of the name the element holds.
inline const FeObj* lookupInBody(FeArray* body, uint16_t at, uint16_t name) {
  if (const FeBound* b = body->bound) {
    b += at;
    if (b->count == feBindCount && b->where == feNameWhere(feNameEntry(name))) return b->value;
  }
  return lookupAndBind(body, at, name);
}

// The same for an element ahead of the one being stepped, out of line: the
// stepping loops keep their own lookups in line.
[[gnu::noinline]] const FeObj* lookupAhead(FeArray* body, uint16_t at, uint16_t name) {
  return lookupInBody(body, at, name);
}

// The decoded kind of element `at` of a body with records, and what it runs:
// for a name whose record is current, what the name found.
struct Decoded {
  uint8_t kind;
  Quick quick;
  const FeObj* run;
};
// A name whose record is not current looked up again, and what it found
// decoded; anything but a value, a quick form or a procedure is looked up
// once more as its flags say.
[[gnu::noinline]] Decoded lookupDecoded(FeArray* body, uint16_t at, uint16_t name) {
  const FeObj* v = feLookupName(name);
  if (const FeBound* r = recordLookup(body, at, name, v)) return {r->found, static_cast<Quick>(r->foundQuick), v};
  if (!v) return {kOther, Quick::None, nullptr};
  uint8_t quick = 0;
  uint8_t kind = isProc(v) ? uint8_t{kProc} : decodeValue(v, &quick);
  return {kind, static_cast<Quick>(quick), v};
}
[[gnu::always_inline]] inline Decoded decodedAt(const FeBound* r, const FeObj* el, FeArray* body, uint16_t at) {
  if (r->kind == kName) {
    if (r->count == feBindCount && r->where == feNameWhere(feNameEntry(el->u16)))
      return {r->found, static_cast<Quick>(r->foundQuick), r->value};
    return lookupDecoded(body, at, el->u16);
  }
  return {r->kind, static_cast<Quick>(r->quick), el};
}

void popLocalScope() {
  if (feLocalStack && feLocalStack->top >= 0) fePopN(feLocalStack, 1);
}

// Pops the top of the execution stack as an unwind does: a scope it opened
// is closed, a file it reads is closed.
void unwindPop() {
  FeObj v;
  fePop(feExecStack, &v);
  if (v.flags & FE_OPENEDSCOPE) popLocalScope();
  if (v.flags & FE_CLOSEUNWIND) feExecSeams.closeOnUnwind(&v);
  feFree(&v);
}

// Replaces the running operator (a scalar) with a counted copy of v.
void replaceTop(const FeObj* v) {
  FeObj* t = execAt(0);
  feFree(t);
  feDup(v, t);
  feExecChanged();
}

int pushExec(const FeObj* v) { return fePushCopy(&feExecStack, v); }

int stepName(FeObj* e) {
  FeObj* v = feLookupName(e->u16);
  if (!v) return FE_UNDEFINED;
  if (feIsExec(v)) {
    feDup(v, e);  // the name is a scalar: nothing to release
  } else {
    if (fePushCopy(&feOperandStack, v)) return FE_LIMITCHECK;
    --feExecStack->top;
  }
  feExecChanged();
  return 0;
}

// A stored procedure hides its caller's local dictionary behind a null
// scope; when the top scope is null already, a second one would hide
// nothing and is not opened.
bool nullScopeOnTop(const FeObj* e) {
  if (e->flags & FE_LOCALPROC) return false;
  FeStack* s = feLocalStack;
  return s && s->top >= 0 && feIs(feStackEntries(s) + s->top, FeType::Null);
}

// Opens the scope a procedure entry opens as it starts.
[[gnu::noinline]] int openScopeSlow(FeObj* e) {
  if ((e->flags & FE_OPENEDSCOPE) || nullScopeOnTop(e)) return 0;
  // Made in its slot: a copy just after the making stalls the processor.
  FeObj* scope = fePushSlot(&feLocalStack);
  if (!scope) return FE_LIMITCHECK;
  if (e->flags & FE_LOCALPROC) feMakeDict(scope, 4);
  else feMakeNull(scope);
  e->flags |= FE_OPENEDSCOPE;
  return 0;
}
// Most procedures open none: tested in line.
inline int openScope(FeObj* e) { return (e->flags & (FE_STOREDPROC | FE_LOCALPROC)) ? openScopeSlow(e) : 0; }

// A called procedure may run in place, without its entry, while nothing
// could tell: its names find what they would find under its scope (a
// stored procedure's null scope hides only a local dictionary), and there
// is room to give it its entry and scope the moment something could.
[[gnu::always_inline]] inline bool canRunInPlace(const FeObj* p) {
  if (p->len == 0 || (p->flags & FE_LOCALPROC) || feExecStack->top + 2 >= feExecStack->cap) return false;
  if (!(p->flags & FE_STOREDPROC)) return true;
  // No local dictionary on top (feLocalDict), and room for the null scope.
  FeStack* s = feLocalStack;
  if (!s || s->top + 1 >= s->cap) return false;
  return s->top < 0 || !feIs(feStackEntries(s) + s->top, FeType::Dict);
}

// The elements from `from` up to `to` of one body, as a view's count.
inline uint16_t indexIn(const FeObj* from, const FeObj* to) { return static_cast<uint16_t>(to - from); }

// A reference more to a procedure's body, taken without a copy of the value.
inline void retainBody(const FeObj* p) {
  if (!(p->flags & FE_NOCOUNT)) ++p->arr->head.ref;
}

// The entry of a procedure run in place so far, stepped to `from`, with the
// scope it opened; the caller's reference to the body moves over to it.
// Room was checked, so neither the push nor the scope can fail.
FeObj* giveEntry(const FeObj* p, uint16_t from, uint16_t count) {
  FeObj v = *p;  // made whole before it is stored: narrow stores stall a copy
  v.start = from;
  v.len = count;
  FeObj* slot = feStackEntries(feExecStack) + ++feExecStack->top;
  *slot = v;
  openScope(slot);
  return slot;
}

// Runs the elements of a called procedure that need no entry of their own:
// values, names for values, plain operators and branches that run nothing.
// At the first other element the procedure gets its entry there, stepped
// that far and with the scope it opened, as if it had run from its entry all
// along; *next is then that entry, or the branch it chose, above it. A
// failed operator is raised from its own entry above it. Written without
// closures: copies of their captures stall the processor.
[[gnu::always_inline]] inline int callInPlace(const FeObj* proc, FeObj** next, bool owned = false) {
  // Held from the first operator called on (unless the caller's reference
  // passes over): that one may take it out of its dictionary. Values, names
  // and the quick forms before it change no dictionary.
  FeObj p = *proc;
  bool held = owned;
  // Walked by address: 16-bit counters cost a widening at every use.
  const FeObj* elems = feArrElems(p.arr);
  const FeObj* el = elems + p.start;
  const FeObj* end = el + p.len;
  FeStack* ops = feOperandStack;
  if (!p.arr->bound) decodeOnRerun(p.arr);
  while (el != end) {
    // Decoded values and quick forms first; anything else as its flags say.
    if (const FeBound* r = p.arr->bound) {
      Decoded d = decodedAt(r + (el - elems), el, p.arr, indexIn(elems, el));
      if (d.kind == kValue) {
        if (ops->top + 1 < ops->cap) {
          feDup(d.run, feStackEntries(ops) + ++ops->top);
          ++el;
          continue;
        }
      } else if (d.kind == kQuickOp && quickNumbers(d.quick)) {
        ++el;
        continue;
      }
    }
    const FeObj* run = el;
    if (feIsExec(el) && !feIs(el, FeType::Array)) {
      run = feIs(el, FeType::Name) ? lookupInBody(p.arr, indexIn(elems, el), el->u16) : el;
      if (!run) break;
    }
    if (!feIsExec(run) || feIs(el, FeType::Array)) {
      if (Taken t = run == el && isProc(el) ? takeBranch(p.arr, indexIn(elems, el), indexIn(el, end)) : Taken{};
          t.n != 0) {
        el += t.n;
        if (!t.pick) continue;
        // Room for both entries was checked.
        if (!held) retainBody(&p);
        giveEntry(&p, indexIn(elems, el), indexIn(el, end));
        *next = feStackEntries(feExecStack) + ++feExecStack->top;
        feDup(t.pick, *next);
        return 0;
      }
      if (ops->top + 1 >= ops->cap) break;  // growth and its failure are the entry's
      if (run->flags != 0) feDup(run, feStackEntries(ops) + ++ops->top);
      ++el;
      continue;
    }
    Quick quick = inlineKind(run);
    if (quick == Quick::None) break;
    if (isBranch(quick)) {
      // A branch that runs nothing is over at once: no entry could show it.
      // A chosen procedure runs above this one's entry, stepped past the
      // branch, as it would from there; room for both was checked.
      FeObj chosen;
      Branch taken = quickBranch(quick, &chosen);
      if (taken == Branch::Declined) break;
      ++el;
      if (taken == Branch::Skipped) continue;
      if (!held) retainBody(&p);
      giveEntry(&p, indexIn(elems, el), indexIn(el, end));
      *next = feStackEntries(feExecStack) + ++feExecStack->top;
      **next = chosen;  // the reference moves over
      return 0;
    }
    if (quick < Quick::Put && quickNumbers(quick)) {
      ++el;
      continue;
    }
    if (quick > Quick::Call && crawlsOnDef(quick)) break;
    FeObj op = *run;
    ++el;
    if (!held) retainBody(&p);
    held = true;
    if (quick > Quick::Call ? quickDefine(quick, ops) : quick >= Quick::Put && quickSeq(quick, ops))
      continue;
    if (int rc = feOpCall(&op)) {
      giveEntry(&p, indexIn(elems, el), indexIn(el, end));
      fePushFree(&feExecStack, &op);
      feExecChanged();
      return rc;
    }
    ops = feOperandStack;  // the operator may have grown it
  }
  if (el == end) {
    if (held) feFree(&p);
    *next = nullptr;
    return 0;
  }
  if (!held) retainBody(&p);
  *next = giveEntry(&p, indexIn(elems, el), indexIn(el, end));
  return 0;
}

inline void setView(FeObj* e, uint16_t start, uint16_t len) {
  e->start = start;
  e->len = len;
}

// Runs the branch takeBranch chose above entry e, stepped past the branch:
// in place when it can, else from its own entry as *next. Out of line, so
// that the stepping loop keeps its registers.
[[gnu::noinline]] int runTaken(FeObj* e, uint16_t at, uint16_t left, const FeObj* pick, FeObj** next) {
  setView(e, at, left);
  FeObj chosen;
  feDup(pick, &chosen);  // its own reference: the body holding it may change
  if (canRunInPlace(&chosen)) return callInPlace(&chosen, next, true);
  *next = feStackEntries(feExecStack) + ++feExecStack->top;
  **next = chosen;  // the reference moves over
  return 0;
}

template <bool inLine = false>
[[gnu::always_inline]] inline bool rerunLoopBody(FeObj* t, int32_t depth);

// Fuzzing builds count each turn a loop takes within a step against the
// budget, as the executor's loop counts its own steps.
inline bool turnBudget() {
#ifdef KX_FUZZING
  if (feFuzzStepsLeft == 0) return false;
  if (feFuzzStepsLeft > 0) --feFuzzStepsLeft;
#endif
  return true;
}
[[gnu::noinline]] bool interruptDue(const FeObj* e);

// Pops finished entry e whose caller has finished as well (a call that
// ended in the branch): that one takes its loop's next turn, or goes too,
// its scope closed, down to a procedure with elements left. Gives the entry
// to step next, now current, or null (with *rc set when an interrupt is
// due) when the executor's loop must go on.
[[gnu::noinline]] FeObj* returnPastDone(FeObj* e, int* rc) {
  do {
    feExecPop();
    --e;
    feExecCurrent = e;
    if (e->len != 0) return e;
    if (turnBudget() && rerunLoopBody(e, runDepth)) {
      if (--attnCountdown == 0 && interruptDue(e)) [[unlikely]] {
        *rc = FE_INTERRUPT;
        return nullptr;
      }
      return e;
    }
    if (e->flags & FE_OPENEDSCOPE) {
      popLocalScope();
      e->flags &= static_cast<uint16_t>(~FE_OPENEDSCOPE);
    }
  } while (feExecStack->top >= runDepth && isProc(e - 1));
  return nullptr;
}

// Steps a procedure entry; a procedure it pushes goes to *next, unstepped.
// A body run to its end takes its loop's next turn, or returns to the
// procedure under it (then the current entry), here rather than in its caller.
// In line in stepProc, so that a call stepped next costs no call of its own.
[[gnu::always_inline]] inline int stepBody(FeObj* e, FeObj** next) {
turn:
  FeArray* body = e->arr;
  if (!body->bound) decodeOnRerun(body);
  // openScope, with its cheapest test first.
  if ((e->flags & (FE_STOREDPROC | FE_LOCALPROC)) && e->len != 0 && e->len == body->length)
    if (int rc = openScopeSlow(e)) return rc;
  // The view is stepped in locals and stored on every way out: stepping it
  // in place makes the processor wait on its own stores.
  FeObj* elems = feArrElems(body);
  uint16_t at = e->start, left = e->len;
  while (left > 0) {
    const FeObj* el = elems + at;
    // Decoded values, quick forms and calls first; anything else, and what
    // they decline, as its flags say.
    if (const FeBound* r = body->bound) {
      Decoded d = decodedAt(r + at, el, body, at);
      if (d.kind == kValue) {
        FeStack* s = feOperandStack;
        if (s->top + 1 < s->cap) {
          feDup(d.run, feStackEntries(s) + ++s->top);
          ++at, --left;
          continue;
        }
      } else if (d.kind == kQuickOp) {
        if (feExecStack->top + 1 < feExecStack->cap && quickNumbers(d.quick)) {
          ++at, --left;
          continue;
        }
      } else if (d.kind == kProc && canRunInPlace(d.run)) {
        e->start = static_cast<uint16_t>(at + 1);
        e->len = static_cast<uint16_t>(left - 1);
        if (int rc = callInPlace(d.run, next)) return rc;
        if (*next) return 0;
        ++at, --left;
        continue;
      }
    }
    if (!feIsExec(el) || feIs(el, FeType::Array)) {
      if (Taken t = isProc(el) ? takeBranch(body, at, left) : Taken{}; t.n != 0) {
        at = static_cast<uint16_t>(at + t.n);
        left = static_cast<uint16_t>(left - t.n);
        if (!t.pick) continue;
        int rc = runTaken(e, at, left, t.pick, next);
        if (rc != 0 || *next) return rc;
        continue;
      }
      if (fePushCopy(&feOperandStack, el)) return setView(e, at, left), FE_LIMITCHECK;
      ++at, --left;
      continue;
    }
    // A name stands for what it finds, as its own entry would become.
    const FeObj* run = el;
    if (feIs(el, FeType::Name)) {
      const FeObj* v = lookupInBody(body, at, el->u16);
      if (v && !feIsExec(v)) {
        if (fePushCopy(&feOperandStack, v)) break;  // raised from the name's own entry
        ++at, --left;
        continue;
      }
      if (v) run = v;
    }
    // An operator that never looks at the execution stack runs without an
    // entry of its own; only a failure shows it, so it gets one to raise
    // from. Room for that entry is there before the call.
    Quick quick = inlineKind(run);
    if (isBranch(quick)) {
      FeObj chosen;
      Branch taken = quickBranch(quick, &chosen);
      if (taken == Branch::Skipped) {
        ++at, --left;
        continue;
      }
      if (taken == Branch::Chosen) {
        e->start = static_cast<uint16_t>(at + 1);
        e->len = static_cast<uint16_t>(left - 1);
        if (canRunInPlace(&chosen)) {
          if (int rc = callInPlace(&chosen, next, true)) return rc;
          if (*next) return 0;
          ++at, --left;
          continue;
        }
        // Room was there, so the stack does not move; the reference moves over.
        *next = feStackEntries(feExecStack) + ++feExecStack->top;
        **next = chosen;
        return 0;
      }
    } else if (quick != Quick::None && feExecStack->top + 1 < feExecStack->cap) {
      if (quick < Quick::Call && quickNumbers(quick)) {
        ++at, --left;
        continue;
      }
      if (quick <= Quick::Call || !crawlsOnDef(quick)) {
        FeObj op = *run;  // the call may overwrite the slot it came from
        ++at, --left;
        if (quick > Quick::Call && quickDefine(quick, feOperandStack)) continue;
        if (int rc = feOpCall(&op)) {
          setView(e, at, left);
          fePushFree(&feExecStack, &op);
          feExecChanged();
          return rc;
        }
        continue;
      }
    }
    // Stored before the push, which may move the stack to a new block; a
    // failed push leaves the stack unmoved, so e is still the entry.
    e->start = static_cast<uint16_t>(at + 1);
    e->len = static_cast<uint16_t>(left - 1);
    if (run != el && isProc(run) && canRunInPlace(run)) {
      if (int rc = callInPlace(run, next)) return rc;
      if (*next) return 0;
      ++at, --left;
      continue;
    }
    FeObj* slot = fePushSlot(&feExecStack);
    if (!slot) return setView(e, at, left), FE_LIMITCHECK;
    feDup(run, slot);
    if (isProc(slot)) *next = slot;
    else feExecChanged();
    return 0;
  }
  if (left > 0) {
    // A value a name found did not fit on the operand stack: the name gets
    // its entry, and the error is raised from it.
    e->start = static_cast<uint16_t>(at + 1);
    e->len = static_cast<uint16_t>(left - 1);
    if (fePushCopy(&feExecStack, elems + at)) setView(e, at, left);
    else feExecChanged();
    return FE_LIMITCHECK;
  }
  setView(e, at, left);
  if (e->flags & FE_OPENEDSCOPE) {
    popLocalScope();
    e->flags &= static_cast<uint16_t>(~FE_OPENEDSCOPE);
  }
  // Nothing above it: what ran in the body left no entry.
  if (e == feStackEntries(feExecStack) + feExecStack->top) {
    if (turnBudget() && rerunLoopBody<true>(e, runDepth)) {
      if (--attnCountdown == 0 && interruptDue(e)) [[unlikely]] return FE_INTERRUPT;
      goto turn;
    }
    // A finished procedure (a branch, a call) returns to the procedure
    // under it as the loop would: popped, and that one stepped next.
    FeObj* caller = e - 1;
    if (feExecStack->top >= runDepth && isProc(caller)) {
      if (caller->len == 0) {
        int rc = 0;
        e = returnPastDone(e, &rc);
        if (!e) return rc;
        goto turn;
      }
      feExecPop();
      e = caller;
      feExecCurrent = e;
      goto turn;
    }
  }
  return 0;
}

// Whatever runs long steps procedures (a loop's body, a recursive call) or
// reads text, so the interrupt is polled there: out of line, so that a step
// pays only for the countdown. An interrupt is raised in place of the entry
// about to be stepped: a copy of it goes on top, for the executor to raise
// from as the offending command, so that the entry stays and a handler that
// returns lets the run go on where it was.
FeObj* execCopy(const FeObj* e, FeObj* out);

[[gnu::noinline]] bool interruptDue(const FeObj* e) {
  bool interrupted = feSeams.attnPending();
  attnCountdown = kFeAttnSteps;  // after the poll, which may set it itself
  if (!interrupted) return false;
  FeObj copy;
  if (fePushFree(&feExecStack, execCopy(e, &copy))) feFree(&copy);  // raised from e itself
  return true;
}

// A procedure a body calls is stepped at once, as the next turn of the loop
// would step it.
int stepProc(FeObj* e) {
  if (--attnCountdown == 0 && interruptDue(e)) [[unlikely]] return FE_INTERRUPT;
  for (;;) {
    FeObj* next = nullptr;
    int rc = stepBody(e, &next);
    if (!next) return rc;
    e = next;
    feExecCurrent = e;
    if (--attnCountdown == 0 && interruptDue(e)) [[unlikely]] return FE_INTERRUPT;
  }
}

int stepSource(FeObj* e) {
  // Text read straight from a string or file runs no procedure: polled here.
  if (--attnCountdown == 0 && interruptDue(e)) [[unlikely]] return FE_INTERRUPT;
  FeObj tok;
  tok.flags = 0;
  if (int rc = feExecSeams.scanToken(e, &tok)) return rc;
  if (tok.flags == 0) return 0;
  // A scanner code still held in the value is text not yet read.
  bool emptied = feIs(e, FeType::String) && e->len == 0 && e->spare == 0;
  if (feIsExec(&tok) && !feIs(&tok, FeType::Array)) {
    if (emptied) {
      feFree(e);
      *e = tok;
    } else if (fePushFree(&feExecStack, &tok)) {
      feFree(&tok);
      return FE_LIMITCHECK;
    }
  } else {
    if (fePushFree(&feOperandStack, &tok)) {
      feFree(&tok);
      return FE_LIMITCHECK;
    }
    if (emptied) feExecPop();
  }
  feExecChanged();
  return 0;
}

int moveToOperands(FeObj* e) {
  if (fePushFree(&feOperandStack, e)) return FE_LIMITCHECK;
  --feExecStack->top;
  feExecChanged();
  return 0;
}

#ifdef KX_FUZZING
// A procedure's next element from its own entry (a value to the operand
// stack), as the plain reading of a body runs it.
int stepPlain(FeObj* e) {
  if (e->len != 0 && e->len == e->arr->length)
    if (int rc = openScope(e)) return rc;
  if (e->len == 0) {
    if (e->flags & FE_OPENEDSCOPE) {
      popLocalScope();
      e->flags &= static_cast<uint16_t>(~FE_OPENEDSCOPE);
    }
    return 0;
  }
  const FeObj* el = feArrElems(e->arr) + e->start;
  ++e->start, --e->len;
  bool value = !feIsExec(el) || feIs(el, FeType::Array);
  if (value ? fePushCopy(&feOperandStack, el) : pushExec(el)) {
    --e->start, ++e->len;
    return FE_LIMITCHECK;
  }
  feExecChanged();
  return 0;
}
#endif

int stepArray(FeObj* e) {
#ifdef KX_FUZZING
  if (feFuzzPlainSteps) return stepPlain(e);
#endif
  return stepProc(e);
}

int step(FeObj* e) {
  // The two commonest entries first, tested plainly.
  uint16_t kind = e->flags & (FE_EXEC | FE_TYPE_MASK);
  if (kind == (FE_EXEC | static_cast<uint16_t>(FeType::Array))) return stepArray(e);
  if (kind == (FE_EXEC | static_cast<uint16_t>(FeType::Operator))) return feOpCall(e);
  FeType t = feTypeOf(e);
  if (!feIsExec(e)) return t == FeType::Null ? 0 : moveToOperands(e);
  switch (t) {
    case FeType::Name: return stepName(e);
    case FeType::Array: return stepArray(e);
    case FeType::Operator: return feOpCall(e);
    case FeType::String:
    case FeType::File: return stepSource(e);
    case FeType::Instance: return (e->flags & FE_CLOSEUNWIND) ? stepSource(e) : moveToOperands(e);
    case FeType::Null: return 0;
    default: return moveToOperands(e);
  }
}

// A copy of a stack entry did not open the scope its original opened, so
// running the copy must not close it.
FeObj* execCopy(const FeObj* e, FeObj* out) {
  feDup(e, out);
  out->flags &= static_cast<uint16_t>(~FE_OPENEDSCOPE);
  return out;
}

// Copies of a stack's entries, bottom first; at most what an array holds.
void stackArray(FeStack* s, FeObj* out) {
  int32_t n = std::min(feStackDepth(s), FE_ARRAY_MAX);
  feMakeArray(out, nullptr, n);
  FeObj* first = feStackEntries(s) + (s->top + 1 - n);
  for (int32_t k = 0; k < n; ++k) execCopy(&first[k], feGetPtr(out, k));
}

// Saves the current execution stack and gives a fresh one; the destructor
// frees whatever stack is current then (suspend may have swapped it) and
// restores the saved one, also when an abandon unwinds through the run.
class FreshRun {
 public:
  FreshRun() : saved_(feExecStack), savedCurrent_(feExecCurrent) {
    ++nestedRuns;
    feExecStack = nullptr;
    feStackNew(&feExecStack, FE_STACK_POOLED);
    localDepth_ = feLocalStack ? feStackDepth(feLocalStack) : 0;
  }
  ~FreshRun() {
    --nestedRuns;
    feStackFree(&feExecStack);
    feExecStack = saved_;
    feExecCurrent = savedCurrent_;
    if (std::uncaught_exceptions() > exceptions_) {
      // Scopes the abandoned run opened have no procedure left to close them.
      if (feLocalStack) fePopN(feLocalStack, feStackDepth(feLocalStack) - localDepth_);
      feStackFree(&suspended);
    }
  }
  FreshRun(const FreshRun&) = delete;
  FreshRun& operator=(const FreshRun&) = delete;

 private:
  FeStack* saved_;
  FeObj* savedCurrent_;
  int32_t localDepth_ = 0;
  int exceptions_ = std::uncaught_exceptions();
};

int runFresh(const FeObj* operand, const FeObj* exec) {
  if (nestedRuns >= kMaxNestedRuns) return FE_LIMITCHECK;
  FreshRun run;
  if (operand && fePushOpStack(operand)) return FE_LIMITCHECK;
  pushExec(exec);
  return feExecLoop(1, nullptr);
}

int runText(const char* text, bool caught) {
  FeObj s;
  if (int rc = feMakeString(&s, text, static_cast<int32_t>(std::strlen(text)))) return rc;
  s.flags |= FE_EXEC;
  int rc = caught ? runFresh(&s, &errorCheck) : runFresh(nullptr, &s);
  feFree(&s);
  return rc;
}

// Operators of the executor.

int opIf(int32_t b, const FeObj* proc, int32_t) {
  if (b) replaceTop(proc);
  return 0;
}

int opIfElse(int32_t b, const FeObj* yes, const FeObj* no) {
  replaceTop(b ? yes : no);
  return 0;
}

int opQuit() {
  PostQuitMessage(0);
  return 0;
}

int opLoop(const FeObj* proc) {
  if (!isProc(proc)) return FE_TYPECHECK;
  if (int rc = feStackReserve(&feExecStack, 2)) return rc;
  replaceTop(proc);
  pushExec(&mk.loop);
  pushExec(proc);
  return 0;
}

int opRepeat(int32_t n, const FeObj* proc) {
  if (!isProc(proc)) return FE_TYPECHECK;
  if (n < 0) return FE_RANGECHECK;
  if (n == 0) return 0;
  if (int rc = feStackReserve(&feExecStack, 3)) return rc;
  replaceTop(proc);
  FeObj count;
  feMakeInt(&count, n - 1);
  pushExec(&count);
  pushExec(&mk.repeat);
  pushExec(proc);
  return 0;
}

int opFor(const FeObj* init, const FeObj* inc, const FeObj* limit, const FeObj* proc) {
  if (!isProc(proc)) return FE_TYPECHECK;
  bool ints = feIs(init, FeType::Int) && feIs(inc, FeType::Int) && feIs(limit, FeType::Int);
  FeObj v[3];
  const FeObj* given[3] = {limit, inc, init};
  for (int k = 0; k < 3; ++k) {
    if (ints) {
      v[k] = *given[k];
      continue;
    }
    if (!feIs(given[k], FeType::Int) && !feIs(given[k], FeType::Real)) return FE_TYPECHECK;
    feMakeReal(&v[k], feNumVal(given[k]));
  }
  if (int rc = feStackReserve(&feExecStack, 4)) return rc;
  replaceTop(proc);
  for (const FeObj& x : v) pushExec(&x);
  pushExec(ints ? &mk.ifor : &mk.rfor);
  return 0;
}

int opExit() {
  int rc = feUnwind(FE_LOOP | FE_STOPPED, FE_TERMINATED);
  if (rc == 0) feExecChanged();
  return rc;
}

int opStop() {
  if (feUnwind(FE_STOPPED, FE_TERMINATED | FE_BYSTOP) != 0)
    while (feExecStack->top >= 0) unwindPop();
  feExecChanged();
  return 0;
}

int opStopped(const FeObj* v) {
  if (int rc = feStackReserve(&feExecStack, 1)) return rc;
  replaceTop(&mk.stopped);
  pushExec(v);
  return 0;
}

int opExecStack(const FeObj* arr, FeObj* out) {
  if (!feIs(arr, FeType::Array)) return FE_TYPECHECK;
  int32_t n = feStackDepth(feExecStack);
  if (arr->len < n) return FE_RANGECHECK;
  FeObj* first = feStackEntries(feExecStack);
  FeObj copy;
  for (int32_t k = 0; k < n; ++k) feArrayPut(arr, k, execCopy(&first[k], &copy));
  return feGetInterval(arr, 0, n, out);
}

int opCountExecStack(int32_t* out) {
  *out = feStackDepth(feExecStack);
  return 0;
}

int opExec(const FeObj* v) {
  if (feIsExec(v)) replaceTop(v);
  else fePushOpStack(v);
  return 0;
}

int opSuspend(const FeObj* text) {
  if (!feIs(text, FeType::String)) return FE_TYPECHECK;
  if (nestedRuns >= kMaxNestedRuns) return FE_LIMITCHECK;
  struct Nested {
    Nested() { ++nestedRuns; }
    ~Nested() { --nestedRuns; }
  } nested;
  feExecPop();
  // Only one run can wait; an older one is given up rather than leaked.
  feStackFree(&suspended);
  suspended = feExecStack;
  feExecStack = nullptr;
  feStackNew(&feExecStack, FE_STACK_POOLED);
  FeObj s;
  feDup(text, &s);
  s.flags |= FE_EXEC;
  fePushFree(&feExecStack, &s);
  feExecLoop(1, nullptr);
  feExecChanged();
  return 0;
}

int opResume() {
  if (!suspended) return FE_RANGECHECK;
  // The abandoned stack's procedures opened the topmost scopes, and its
  // files were being run: both are closed as an unwind closes them.
  while (feExecStack->top >= 0) unwindPop();
  feStackFree(&feExecStack);
  feExecStack = suspended;
  suspended = nullptr;
  feExecChanged();
  return 0;
}

int opHandleError() {
  const FeObj* h = nullptr;
  FeObj key;
  if (feIs(&feErrorDict, FeType::Dict) && feMakeName(&key, "handleerror", 11) == 0)
    h = feDictFindValue(feErrorDict.dict, &key);
  if (!h) return FE_UNDEFINED;
  replaceTop(h);
  return 0;
}

int errorGet(const char* name, FeObj* out) {
  if (!feIs(&feErrorState, FeType::Dict)) return FE_UNDEFINED;
  return feDictGetName(&feErrorState, name, out);
}

int printEntry(const char* name) {
  FeObj v;
  if (int rc = errorGet(name, &v)) return rc;
  int rc = fePrint(&v, 0);
  feFree(&v);
  return rc;
}

// errordict's handleerror: prints the recorded error once.
int opPrintError() {
  FeObj flag;
  if (errorGet("newerror", &flag) != 0) return 0;
  if (!feIs(&flag, FeType::Bool) || !feValBool(&flag)) return 0;
  feMakeBool(&flag, 0);
  feDictPutName(&feErrorState, "newerror", &flag);
  feOutf("%s[ Error: ", "%%");
  if (int rc = printEntry("errorname")) return rc;
  feOutf("; OffendingCommand: ");
  if (int rc = printEntry("command")) return rc;
  feOutf(" ]%s\r", "%%");
  return 0;
}

void putError(const char* name, const FeObj* v) {
  if (feIs(&feErrorState, FeType::Dict)) feDictPutName(&feErrorState, name, v);
}

void putStack(const char* name, FeStack* s) {
  FeObj a;
  stackArray(s, &a);
  putError(name, &a);
  feFree(&a);
}

// Never fails: a failing recorder would be raised again, forever.
int opRecordError(const FeObj* command, const FeObj* name) {
  FeObj t;
  feMakeBool(&t, 1);
  putError("newerror", &t);
  putError("command", command);
  putError("errorname", name);
  putStack("ostack", feOperandStack);
  putStack("dstack", feDictStack);
  putStack("estack", feExecStack);
  replaceTop(&mk.stop);
  return 0;
}

int markLoop() {
  FeObj* m = execAt(0);
  if (m->flags & FE_TERMINATED) {
    fePopN(feExecStack, 2);
  } else {
    if (int rc = fePushDepthCopy(&feExecStack, 1)) return rc;
  }
  feExecChanged();
  return 0;
}

// The stepping of repeat and for, shared by their markers and by the turn in
// place (rerunLoopBody).
// A repeat takes another turn while its count is above zero, counting down.
bool repeatTurns(int32_t* count) {
  if (*count <= 0) return false;
  --*count;
  return true;
}
bool intForTurns(int32_t c, int32_t inc, int32_t limit) { return inc >= 0 ? c <= limit : c >= limit; }
// The counter after a turn; false when it would step past the integer range,
// where it has passed any limit and the loop ends.
bool intForNext(int32_t c, int32_t inc, int32_t* next) {
  int64_t n = static_cast<int64_t>(c) + inc;
  if (n > INT32_MAX || n < INT32_MIN) return false;
  *next = static_cast<int32_t>(n);
  return true;
}
bool realForTurns(double c, double inc, double limit) { return inc >= 0 ? !(c > limit) : c >= limit; }
// Steps the counter and gives the value of this turn: (c + inc) - inc, which
// rounding may set apart from c.
double realForStep(double* counter, double inc) {
  double next = *counter + inc;
  *counter = next;
  return next - inc;
}

int markRepeat() {
  if (execAt(0)->flags & FE_TERMINATED) {
    fePopN(feExecStack, 3);
    feExecChanged();
    return 0;
  }
  if (int rc = feStackReserve(&feExecStack, 1)) return rc;
  if (repeatTurns(&execAt(1)->i)) pushExec(execAt(2));
  else fePopN(feExecStack, 3);
  feExecChanged();
  return 0;
}

// Shared tail of the two for markers once the step has been decided: pushes
// the procedure and gives the operand slot for the counter's old value, or
// null when the operand stack is full. The value is made in its slot: a copy
// just after the making stalls the processor.
FeObj* forStep(bool go) {
  if (!go) {
    fePopN(feExecStack, 5);
    feExecChanged();
    return nullptr;
  }
  FeObj* value = fePushSlot(&feOperandStack);
  if (!value) return nullptr;
  pushExec(execAt(4));
  feExecChanged();
  return value;
}

int markIFor() {
  if (execAt(0)->flags & FE_TERMINATED) return forStep(false), 0;
  if (int rc = feStackReserve(&feExecStack, 1)) return rc;
  int32_t c = execAt(1)->i, inc = execAt(2)->i, limit = execAt(3)->i;
  bool go = intForTurns(c, inc, limit);
  FeObj* value = forStep(go);
  if (!go) return 0;
  if (!value) return FE_LIMITCHECK;
  feMakeInt(value, c);
  // The procedure now sits above the marker and the counter.
  if (!intForNext(c, inc, &execAt(2)->i)) execAt(1)->flags |= FE_TERMINATED;
  return 0;
}

int markRFor() {
  if (execAt(0)->flags & FE_TERMINATED) return forStep(false), 0;
  if (int rc = feStackReserve(&feExecStack, 1)) return rc;
  double c = execAt(1)->r, inc = execAt(2)->r, limit = execAt(3)->r;
  bool go = realForTurns(c, inc, limit);
  FeObj* value = forStep(go);
  if (!go) return 0;
  if (!value) return FE_LIMITCHECK;
  feMakeReal(value, realForStep(&execAt(2)->r, inc));  // the procedure now sits above the counter
  return 0;
}

// After an overflow the operand stack may still be full: the answer is part
// of raising the error and takes the reserve.
int markStopped() {
  FeObj b;
  feMakeBool(&b, (execAt(0)->flags & FE_TERMINATED) != 0);
  feStackMakeRoom(&feOperandStack, 1);
  return fePushOpStack(&b) ? FE_LIMITCHECK : 0;
}

int markSt() {
  fePopN(feExecStack, 2);
  feExecChanged();
  return 0;
}

template <auto F>
void makeMarker(FeObj* v, const char* name, uint16_t bits) {
  feMakeOp<F>(v, name, static_cast<int32_t>(std::strlen(name)), "");
  v->flags |= static_cast<uint16_t>(FE_EXEC | bits);
}

void makeDicts() {
  feMakeDict(&feSystemDict, 800);
  feMakeDict(&feUserDict, 2000);
  feMakeDict(&feErrorDict, 20);
  feMakeDict(&feErrorState, 10);
}

void defineConstants() {
  FeObj v;
  feMakeNull(&v);
  feDictPutName(&feSystemDict, "null", &v);
  feMakeBool(&v, 1);
  feDictPutName(&feSystemDict, "true", &v);
  feMakeBool(&v, 0);
  feDictPutName(&feSystemDict, "false", &v);
  feDictPutName(&feSystemDict, "systemdict", &feSystemDict);
  feDictPutName(&feSystemDict, "userdict", &feUserDict);
  feDictPutName(&feSystemDict, "errordict", &feErrorDict);
  feDictPutName(&feSystemDict, "$error", &feErrorState);
}

// errorcheck is {stopped {handleerror} if}, built here so that it needs no
// scanner.
void defineErrorCheck() {
  FeObj inner, outer, elems[3];
  FeObj handle;
  feMakeNameX(&handle, "handleerror");
  feMakeArray(&inner, &handle, 1);
  inner.flags |= FE_EXEC;
  feMakeNameX(&elems[0], "stopped");
  elems[1] = inner;
  feMakeNameX(&elems[2], "if");
  feMakeArray(&outer, elems, 3);
  outer.flags |= FE_EXEC;
  feDictPutName(&feSystemDict, "errorcheck", &outer);
  feFree(&outer);
}

void lookupDicts() {
  feDictGetName(&feSystemDict, "userdict", &feUserDict);
  feDictGetName(&feSystemDict, "errordict", &feErrorDict);
  feDictGetName(&feSystemDict, "$error", &feErrorState);
}

}  // namespace

int feStackReserve(FeStack** var, int32_t n) {
  while ((*var)->top + n >= (*var)->cap)
    if (int rc = feStackGrow(var)) return rc;
  return 0;
}

int feDefError(int32_t code, const char* name) {
  uint16_t index = feNameIntern(name, static_cast<int32_t>(std::strlen(name)));
  errNames.push_back({code, name, index});
  return static_cast<int>(errNames.size());
}

const char* feErrorName(int32_t code) {
  for (const ErrName& e : errNames)
    if (e.code == code) return e.name;
  return nullptr;
}

void feRaise(int32_t code) {
  FeObj offending;
  feMakeNull(&offending);
  if (feExecStack && feExecStack->top >= 0) {
    fePop(feExecStack, &offending);
    if (offending.flags & FE_OPENEDSCOPE) {
      popLocalScope();
      offending.flags &= static_cast<uint16_t>(~FE_OPENEDSCOPE);
    }
  }
  feExecChanged();
  FeObj key;
  feMakeInt(&key, code);
  for (const ErrName& e : errNames) {
    if (e.code != code) continue;
    if (e.index) feMakeNameIdx(&key, e.index);
    break;
  }
  const FeObj* handler = feIs(&feErrorDict, FeType::Dict) ? feDictFindValue(feErrorDict.dict, &key) : nullptr;
  // Raising never fails again: the stacks' reserves give room, also for the
  // handler's first steps. Once a reserve is spent too, a handler of the
  // script is passed over, so that one that overflows again cannot keep the
  // error going round.
  if (feStackMakeRoom(&feOperandStack, 2)) handler = nullptr;
  if (feExecStack && !feStackOpenRoom(&feExecStack, 2)) handler = nullptr;
  fePushFree(&feOperandStack, &offending);
  if (!handler) fePushFree(&feOperandStack, &key);
  if (!feExecStack) return;  // raised outside any run: nothing to unwind
  // The offending entry was popped, so this push has room.
  fePushCopy(&feExecStack, handler ? handler : &mk.recorderror);
}

int feUnwind(uint16_t mask, uint16_t bits) {
  FeObj* e = feStackEntries(feExecStack);
  int32_t at = feExecStack->top;
  while (at >= 0 && !(e[at].flags & mask)) --at;
  if (at < 0) return FE_INVALIDEXIT;
  e[at].flags |= bits;
  while (feExecStack->top > at) unwindPop();
  return 0;
}

const FeObj* feStopMarker() { return &mk.stop; }

// A built-in runs from its own entry on top of the execution stack, popped
// once it returns. What it hands to the script takes that entry's place, so
// that it runs next and the built-in does not run again; later pushes go
// above it. Seen from the built-in, its own entry is not on the stack.
namespace {
bool builtinRunning() {
  return feExecCurrent && feExecStack && feExecStack->top >= 0 && feExecCurrent == execAt(0) &&
         feIs(feExecCurrent, FeType::Operator);
}
}  // namespace

int fePushExecStack(const FeObj* v) {
  if (v->flags == 0) return 0;
  if (builtinRunning()) {
    replaceTop(v);
    return 0;
  }
  if (int rc = pushExec(v)) return rc;
  feExecChanged();
  return 0;
}

int fePushExecStop() { return fePushExecStack(&mk.stop); }

int32_t feExecStackHeight() {
  if (!feExecStack) return 0;
  return feStackDepth(feExecStack) - (builtinRunning() ? 1 : 0);
}

const FeObj* feTraceMarker() { return &mk.st; }

namespace {

bool isDoneProc(const FeObj* t) {
  return (t->flags & (FE_EXEC | FE_TYPE_MASK)) == (FE_EXEC | static_cast<uint16_t>(FeType::Array)) && t->len == 0;
}

// The turn of a loop marker other than the three commonest, with room on
// the operand stack for its value; gives the procedure to run again, or null
// when the marker must decide.
[[gnu::always_inline]] inline const FeObj* otherTurn(FeObj* m, const FeArray* body) {
  switch (turnKinds[m->u16]) {
    case Turn::RealFor: {
      const FeObj* src = m - 4;
      double c = m[-1].r, inc = m[-2].r, limit = m[-3].r;
      if (!realForTurns(c, inc, limit) || src->arr != body) return nullptr;
      FeObj* value = feStackEntries(feOperandStack) + ++feOperandStack->top;
      feMakeReal(value, realForStep(&m[-1].r, inc));
      return src;
    }
    // The commonest, forall over an array, without the call through the table.
    case Turn::SeqForall: return feSeqForallTurn(m, body);
    case Turn::Other: return loopTurns[m->u16](m, body);
    default: return nullptr;
  }
}
// For the places that take fewer turns: out of line, so that the code around
// them keeps its registers.
[[gnu::noinline]] const FeObj* otherTurnOutOfLine(FeObj* m, const FeArray* body) { return otherTurn(m, body); }

// A loop body run to its end, with its loop's marker just under it, starts
// its next turn in place: the marker's work without popping the body and
// pushing a new copy. Between the two nothing runs, so no script sees the
// difference. False (nothing done) when the marker must decide: the loop
// ends, it was left, or a turn that pushes onto the operand stack finds it
// full (the marker grows it, or reports the overflow once).
template <bool inLine>
inline bool rerunLoopBody(FeObj* t, int32_t depth) {
#ifdef KX_FUZZING
  if (feFuzzPlainSteps) return false;
#endif
  if (feExecStack->top < depth) return false;  // the marker belongs to an outer run
  FeObj* m = t - 1;
  if ((m->flags & (FE_LOOP | FE_TERMINATED | FE_TYPE_MASK)) != (FE_LOOP | static_cast<uint16_t>(FeType::Operator)))
    return false;
  const FeObj* src;
  if (m->u16 == mk.repeat.u16) {
    src = m - 2;
    if (src->arr != t->arr || !repeatTurns(&m[-1].i)) return false;
  } else if (m->u16 == mk.loop.u16) {
    src = m - 1;
    if (src->arr != t->arr) return false;
  } else if (feOperandStack->top + 1 >= feOperandStack->cap) {
    return false;  // only a for's turn and a marker's own turn push onto the operand stack
  } else if (m->u16 == mk.ifor.u16) {
    src = m - 4;
    int32_t c = m[-1].i, inc = m[-2].i, limit = m[-3].i;
    if (!intForTurns(c, inc, limit) || src->arr != t->arr) return false;
    FeObj* value = feStackEntries(feOperandStack) + ++feOperandStack->top;
    feMakeInt(value, c);
    if (!intForNext(c, inc, &m[-1].i)) m->flags |= FE_TERMINATED;
  } else {
    src = inLine ? otherTurn(m, t->arr) : otherTurnOutOfLine(m, t->arr);
    if (!src) return false;
  }
  if (t->flags & FE_OPENEDSCOPE) popLocalScope();
  t->start = src->start;
  t->len = src->len;
  t->flags = src->flags;
  return true;
}

}  // namespace

void feExecPollSoon() { attnCountdown = 1; }

int feExecLoop(int32_t depth, uint16_t* outFlags) {
  if (depth < 1) depth = 1;
  struct Restore {
    FeObj* saved = feExecCurrent;
    int32_t savedDepth = runDepth;
    ~Restore() {
      feExecCurrent = saved;
      runDepth = savedDepth;
    }
  } restore;
  runDepth = depth;
  int result = 0;
  bool finished = false;
  uint16_t finishedFlags = 0;
  while (feExecStack && feExecStack->top + 1 >= depth) {
#ifdef KX_FUZZING
    if (feFuzzStepsLeft == 0) {
      while (feExecStack->top + 1 >= depth) unwindPop();
      result = FE_INTERRUPT;
      break;
    }
    if (feFuzzStepsLeft > 0) --feFuzzStepsLeft;
#endif
    FeObj* e = feStackEntries(feExecStack) + feExecStack->top;
    feExecCurrent = e;
    int rc = step(e);
    finished = false;
    if (rc) {
      feRaise(rc);
      result = rc;
    } else if (feExecCurrent) {
      e = feExecCurrent;  // the step may have gone on into a procedure it pushed
      if (isDoneProc(e) && rerunLoopBody(e, depth)) continue;
      finishedFlags = e->flags;
      finished = true;
      feExecPop();
      // Procedures run to their end go now, as their next step would take
      // them, without a turn of the loop each.
      while (feExecStack->top + 1 >= depth) {
        FeObj* t = feStackEntries(feExecStack) + feExecStack->top;
        if (!isDoneProc(t)) break;
        if (rerunLoopBody<true>(t, depth)) {
          finished = false;
          break;
        }
        if (t->flags & FE_OPENEDSCOPE) popLocalScope();
        finishedFlags = t->flags & static_cast<uint16_t>(~FE_OPENEDSCOPE);
        feExecPop();
      }
    }
  }
  if (outFlags) {
    const FeObj* top = feExecStack ? feExecTop() : nullptr;
    *outFlags = finished ? finishedFlags : top ? top->flags : 0;
  }
  return result;
}

int feExecute(const char* text) { return runText(text, false); }
int feExecuteX(const char* text) { return runText(text, true); }
int feExecObj(const FeObj* v) { return runFresh(nullptr, v); }
int feExecObjX(const FeObj* v) { return runFresh(v, &errorCheck); }

void feExecReset() {
  feStackFree(&feExecStack);
  feStackFree(&suspended);
  feExecCurrent = nullptr;
}

constexpr FeOpDef kExecDefs[] = {
    feOpDef<opIf>("if", "BOI<0>"),
    feOpDef<opIfElse>("ifelse", "BOO"),
    feOpDef<opQuit>("quit", "!"),
    feOpDef<opLoop>("loop", "O"),
    feOpDef<opRepeat>("repeat", "IO"),
    feOpDef<opFor>("for", "OOOO"),
    feOpDef<opExit>("exit", ""),
    feOpDef<opStop>("stop", ""),
    feOpDef<opStopped>("stopped", "O"),
    feOpDef<opExecStack>("execstack", "O#O"),
    feOpDef<opCountExecStack>("countexecstack", "#I"),
    feOpDef<opExec>("exec", "O"),
    feOpDef<opSuspend>("suspend", "O"),
    feOpDef<opResume>("resume", ""),
    feOpDef<opHandleError>("handleerror", ""),
};

std::span<const FeOpDef> feExecOpDefs() { return kExecDefs; }

void feTrackMarker(FeObj* v, FeLoopTurnFn turn) {
  lazyMarkers.push_back(v);
  if (!turn) return;
  if (loopTurns.size() <= v->u16) loopTurns.resize(v->u16 + 1u);
  loopTurns[v->u16] = turn;
  turnKinds[v->u16] = turn == feSeqForallTurn ? Turn::SeqForall : Turn::Other;
}

int feInit(const char* imagePath, int32_t length) {
  feConsoleReset();
  feStacksInit();
  int result = 0;
  bool fresh = true;
  if (imagePath) {
    result = feExecSeams.imageRead(imagePath, length);
    if (result == 0) {
      fresh = false;
      lookupDicts();
    } else {
      char text[80];
      if (result == FE_LIMITCHECK) std::snprintf(text, sizeof text, "FInsufficient memory to load");
      else std::snprintf(text, sizeof text, "WCannot find or read *.FEB file [%d]", result);
      feSeams.message(text);
    }
  }
  if (fresh) makeDicts();
  feEnterOps = fresh;
  feBindChanged();  // the image brings its own lookup caches
  fePushCopy(&feDictStack, &feSystemDict);
  fePushCopy(&feDictStack, &feUserDict);

  feFileOpsInit();
  feScanOpsInit();
  if (int rc = feCoreOpsInit(); rc && !result) result = rc;

  if (fresh) defineConstants();
  for (const ErrName& e : kErrors) feDefError(e.code, e.name);
  feInstallOpDict<opPrintError>(&feErrorDict, "handleerror", "");
  feMakeOp<opRecordError>(&mk.recorderror, "recorderror", 11, "OO");
  mk.recorderror.flags |= FE_EXEC;
  makeMarker<opStop>(&mk.stop, "stop", 0);
  makeMarker<markStopped>(&mk.stopped, "@stopped", FE_STOPPED);
  makeMarker<markLoop>(&mk.loop, "@loop", FE_LOOP);
  makeMarker<markRepeat>(&mk.repeat, "@repeat", FE_LOOP);
  makeMarker<markRFor>(&mk.rfor, "@rfor", FE_LOOP);
  makeMarker<markIFor>(&mk.ifor, "@ifor", FE_LOOP);
  makeMarker<markSt>(&mk.st, "@st", 0);
  turnKinds[mk.rfor.u16] = Turn::RealFor;
  if (fresh) defineErrorCheck();
  feDictGetName(&feSystemDict, "errorcheck", &errorCheck);
  markInlineOps();
  feEnterOps = true;
  feCoreStartClock();
  return result;
}

int feInitFresh() { return feInit(nullptr, 0); }

void feClose() {
  // The modules' clean-ups (loaded bitmaps, plug-ins) run first, newest
  // first, while everything they may use still exists; each runs once.
  std::vector<void (*)()> hooks;
  hooks.swap(exitHooks);
  for (auto h = hooks.rbegin(); h != hooks.rend(); ++h) (*h)();
  feExecReset();
  feConsoleReset();
  feFree(&errorCheck);
  feMakeNull(&errorCheck);
  // systemdict holds itself and the others, and $error holds copies of the
  // dictionary stack: emptying the values first breaks those cycles.
  FeObj* dicts[] = {&feSystemDict, &feUserDict, &feErrorDict, &feErrorState};
  for (FeObj* d : dicts) {
    if (!feIs(d, FeType::Dict)) continue;
    for (int32_t k = 0; k < d->dict->cap; ++k) {
      FeObj* v = &d->dict->slots[k].value;
      if (feTypeOf(&d->dict->slots[k].key) == FeType::Empty) continue;
      feFree(v);
      feMakeNull(v);
    }
  }
  for (FeObj* d : dicts) {
    feFree(d);
    feMakeNull(d);
  }
  feStacksClose();
  fePoolClear();
  for (FeObj* m : lazyMarkers) m->flags = 0;
  lazyMarkers.clear();
  loopTurns.clear();
  std::fill(std::begin(turnKinds), std::end(turnKinds), Turn::None);
  errNames.clear();
  mk = Markers{};
  std::fill(std::begin(inlineOps), std::end(inlineOps), Quick::None);
  feOpTableFree();
  // The registry's built-in went with the table: the next start registers
  // both again at the first class.
  objClassClose();
  feNameClose();
  feScanClose();
}

int feAddExitHook(void (*hook)()) {
  exitHooks.push_back(hook);
  return static_cast<int>(exitHooks.size());
}
