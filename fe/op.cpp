/*
 * Keeps the table of built-in operators and runs them. Registration compiles a signature, checks
 * it against the handler's parameter kinds and stores both in feOps; an operator value is just an
 * index into that table. A call takes its operands off feOperandStack, converts them to argument
 * slots, runs the handler and pushes the outputs, or puts the operands back when it fails. Scalar
 * signatures take a short path without heap storage; arrays, texts and groups go through argexec,
 * whose Call object owns the temporary memory.
 */
#include "fe/op.h"

#include <cstring>
#include <memory>
#include <vector>

#include "base/alloc.h"
#include "base/log.h"
#include "fe/api.h"
#include "fe/array.h"
#include "fe/dict.h"
#include "fe/name.h"
#include "fe/stack.h"
#include "fe/string.h"

// Entries may move when the table grows, so hold an index across anything that can register an
// operator, not a pointer.
FeOpTable feOps;
FeObj feSystemDict;
// When false, registration still fills the table but leaves the dictionary as it is and only
// compares the two.
bool feEnterOps = true;
uint32_t feOpMismatches;

namespace {

constexpr uint32_t kTableStep = 100;
// Limits the converted arrays and copied C strings of one call; one more fails as FE_TYPECHECK.
// Group storage is not counted.
constexpr int kMaxTemporaries = 20;
constexpr int kLocalOperands = 16;
constexpr int kLocalSlots = 16;

// The names are found by the kind's number, so their order has to follow FeSlotKind.
const char* kindName(FeSlotKind k) {
  static const char* const names[] = {"end",    "O",      "O out",  "int",    "int out", "real",  "real out",
                                      "S",      "S out",  "C",      "C out",   "P",       "Q",     "Q out",
                                      "AI",     "AR",     "AS",     "group",   "group out"};
  return names[static_cast<int>(k)];
}

// Everything one call owns; released on every exit.
struct Call {
  const FeOpEntry* op;
  FeObj local[kLocalOperands];
  std::vector<FeObj> more;
  // Points at local, or at more when the signature takes over 16 operands. As it can point into
  // the object itself, a Call must not be copied.
  FeObj* operands = local;
  // How many operands this call owns. It must drop to 0 whenever they are pushed back or released,
  // or the destructor frees them a second time.
  int32_t popped = 0;
  // Index of the next operand to convert; constants and parameters do not advance it.
  int32_t next = 0;
  int temporaries = 0;
  std::vector<std::unique_ptr<FeArgSlot[]>> groups;
  std::vector<std::unique_ptr<char[]>> buffers;

  // An abandon thrown through a handler must not leak the operands.
  ~Call() {
    for (int32_t k = 0; k < popped; ++k) feFree(&operands[k]);
  }

  char* temporary(size_t bytes) {
    // At least one byte is allocated, so an empty array still gives the handler a non-null
    // pointer. The memory lives until the Call ends, and the vector may grow because it holds only
    // the pointers.
    buffers.emplace_back(new char[bytes > 0 ? bytes : 1]);
    ++temporaries;
    return buffers.back().get();
  }
  FeArgSlot* groupStorage(size_t n) {
    groups.emplace_back(new FeArgSlot[n > 0 ? n : 1]);
    // Cleared so that an output item the handler leaves alone reads as zero or null rather than as
    // stray memory.
    std::memset(static_cast<void*>(groups.back().get()), 0, sizeof(FeArgSlot) * (n > 0 ? n : 1));
    return groups.back().get();
  }
};

// Borrows the bytes without copying them; they are not NUL-terminated and last only while the
// value keeps its body.
bool textOf(const FeObj* v, FeText* out) {
  if (feIs(v, FeType::String)) {
    feValString(v, &out->text, &out->length);
    return true;
  }
  if (feIs(v, FeType::Name)) {
    feValNameStr(v, &out->text, &out->length);
    return true;
  }
  return false;
}

bool isArrayKind(FeArgKind k) {
  return k == FeArgKind::IntArray || k == FeArgKind::IntArrayI || k == FeArgKind::RealArray ||
         k == FeArgKind::TextArray;
}

void convertWp(const FeArgItem& group, FeArgSlot* storage, int kind) {
  if (!group.wp || group.items.size() < 3) return;
  // Slots are 16 bytes each, so the three reals are not adjacent. They are gathered into a plain
  // array for the conversion and written back afterwards.
  double xyz[3] = {storage[0].r, storage[1].r, storage[2].r};
  feArgWPConvert(xyz, kind);
  for (int k = 0; k < 3; ++k) storage[k].r = xyz[k];
}

int convertIn(Call& call, const FeArgItem& it, const FeObj* v, FeArgSlot* s);

// Converts a group's items from the elements of an array, which must match
// them exactly.
int convertGroup(Call& call, const FeArgItem& group, const FeObj* arr, FeArgSlot* s) {
  if (!feIs(arr, FeType::Array)) return FE_TYPECHECK;
  FeArgSlot* storage = call.groupStorage(group.items.size());
  s->group = storage;
  int32_t used = 0;
  for (size_t k = 0; k < group.items.size(); ++k) {
    const FeArgItem& it = group.items[k];
    const FeObj* e = nullptr;
    // Constants and parameters take nothing from the array. A group of two integers and one
    // constant fills three slots from an array of two elements.
    if (!it.constant && it.kind != FeArgKind::Param) {
      e = feArrayAt(arr, used++);
      // The array ran out before the items did; the test after the loop catches the opposite case,
      // elements left over.
      if (!e) return FE_LENGTHCHECK;
    }
    // May recurse for a nested group. What was already allocated stays with the Call and goes when
    // it ends.
    if (int rc = convertIn(call, it, e, &storage[k])) return rc;
  }
  if (used != arr->len) return FE_LENGTHCHECK;
  // Runs last, as it needs the first three slots already filled with reals.
  convertWp(group, storage, group.wp);
  return 0;
}

int convertArray(Call& call, const FeArgItem& it, const FeObj* arr, FeArgSlot* s) {
  if (!feIs(arr, FeType::Array) || call.temporaries >= kMaxTemporaries) return FE_TYPECHECK;
  int32_t n = arr->len;
  switch (it.kind) {
    case FeArgKind::IntArray:
    case FeArgKind::IntArrayI: {
      auto* out = reinterpret_cast<int32_t*>(call.temporary(sizeof(int32_t) * static_cast<size_t>(n)));
      for (int32_t k = 0; k < n; ++k) {
        const FeObj* e = feArrayAt(arr, k);
        // No rounding of reals here: one real among the elements fails the whole operand.
        if (!feIs(e, FeType::Int)) return FE_TYPECHECK;
        out[k] = e->i;
      }
      s->ai = {n, out};
      return 0;
    }
    case FeArgKind::RealArray: {
      auto* out = reinterpret_cast<double*>(call.temporary(sizeof(double) * static_cast<size_t>(n)));
      for (int32_t k = 0; k < n; ++k) {
        const FeObj* e = feArrayAt(arr, k);
        if (!feIs(e, FeType::Int) && !feIs(e, FeType::Real)) return FE_TYPECHECK;
        // Integers are widened, so [1 2.5] arrives as 1.0 and 2.5.
        out[k] = feNumVal(e);
      }
      s->ar = {n, out};
      return 0;
    }
    default: {
      // Only the pointer and length pairs are stored. The characters stay in the elements, which
      // the operand's array keeps for the length of the call.
      auto* out = reinterpret_cast<FeText*>(call.temporary(sizeof(FeText) * static_cast<size_t>(n)));
      for (int32_t k = 0; k < n; ++k)
        if (!textOf(feArrayAt(arr, k), &out[k])) return FE_TYPECHECK;
      s->as = {n, out};
      return 0;
    }
  }
}

// Parameters, constants and the scalar kinds: what needs no storage of a call.
int convertScalar(const FeArgItem& it, const FeObj* v, intptr_t param, FeArgSlot* s) {
  if (it.kind == FeArgKind::Param) {
    s->param = param;
    return 0;
  }
  if (it.constant) {
    switch (it.kind) {
      case FeArgKind::Real:
      case FeArgKind::Double: s->r = it.rvalue; return 0;
      // Points into the compiled signature, which the table owns, so a handler must not write to
      // it or free it.
      case FeArgKind::Text: s->s = {it.text.data(), static_cast<int32_t>(it.text.size())}; return 0;
      case FeArgKind::CText: s->c = it.text.c_str(); return 0;
      default: s->i = it.ivalue; return 0;
    }
  }
  switch (it.kind) {
    // Lends the operand itself. The call still owns it, so a handler that keeps the value needs a
    // reference of its own.
    case FeArgKind::Obj: s->o = v; return 0;
    case FeArgKind::Bool:
      if (!feIs(v, FeType::Bool)) return FE_TYPECHECK;
      s->i = feValBool(v);
      return 0;
    case FeArgKind::Int:
    case FeArgKind::Int16:
      if (!feIs(v, FeType::Int)) return FE_TYPECHECK;
      s->i = v->i;
      return 0;
    default:
      // Reached for the real kinds, which accept an integer too: 3 becomes 3.0.
      if (!feIs(v, FeType::Int) && !feIs(v, FeType::Real)) return FE_TYPECHECK;
      s->r = feNumVal(v);
      return 0;
  }
}

int convertIn(Call& call, const FeArgItem& it, const FeObj* v, FeArgSlot* s) {
  // Tested first because v is null for parameters and constants, and the switch below would read
  // it.
  if (it.kind == FeArgKind::Param || it.constant || feArgScalarKind(it.kind))
    return convertScalar(it, v, call.op->param, s);
  switch (it.kind) {
    case FeArgKind::Text: return textOf(v, &s->s) ? 0 : FE_TYPECHECK;
    case FeArgKind::CText: {
      FeText t;
      if (!textOf(v, &t) || call.temporaries >= kMaxTemporaries) return FE_TYPECHECK;
      // A string may be a view that ends in the middle of its body, so a terminated copy is made.
      // The extra byte holds the NUL.
      char* copy = call.temporary(static_cast<size_t>(t.length) + 1);
      std::memcpy(copy, t.text, static_cast<size_t>(t.length));
      copy[t.length] = '\0';
      s->c = copy;
      return 0;
    }
    case FeArgKind::Inst:
      // A null value is accepted as "no instance" and skips the class test.
      if (feIs(v, FeType::Null)) {
        s->q = nullptr;
        return 0;
      }
      if (!feIs(v, FeType::Instance)) return FE_TYPECHECK;
      // Checked only if the signature names a class and the registry can answer; zero and negative
      // answers both refuse.
      if (!it.text.empty() && feInstOps.inClass && feInstOps.inClass(v->inst, it.text.c_str()) <= 0)
        return FE_TYPECHECK;
      s->q = v->inst;
      return 0;
    case FeArgKind::Group: return convertGroup(call, it, v, s);
    default:
      if (isArrayKind(it.kind)) return convertArray(call, it, v, s);
      panic("%x: unknown inparam type in argexec", static_cast<unsigned>(it.kind));
      return 0;
  }
}

void takeText(char* text, int32_t length, FeObj* out) {
  // A text too long for a string leaves the null in its place.
  if (text && length >= 0 && length <= FE_STRING_MAX) feMakeString(out, text, length);
  // The handler has handed the text over, so it is freed whether or not a string was made from it.
  if (text) uFree(&text);
}

void buildOut(const FeArgItem& it, FeArgSlot* s, FeObj* out) {
  // Overwrites out without releasing it, so out must not hold a counted value. The null also
  // remains as the result where a case below produces nothing.
  feMakeNull(out);
  switch (it.kind) {
    case FeArgKind::Obj:
      // A handler that wrote nothing leaves a null, never an empty value.
      if (s->obj.flags != 0) *out = s->obj;
      return;
    case FeArgKind::Bool: feMakeBool(out, s->i); return;
    case FeArgKind::Int:
    case FeArgKind::Int16: feMakeInt(out, s->i); return;
    case FeArgKind::Real:
    case FeArgKind::Double: feMakeReal(out, s->r); return;
    case FeArgKind::Text: takeText(s->sout.text, s->sout.length, out); return;
    case FeArgKind::CText: takeText(s->cout, s->cout ? static_cast<int32_t>(std::strlen(s->cout)) : 0, out); return;
    case FeArgKind::Inst:
      if (!s->q) return;
      // Written without FE_NOCOUNT, so that a later feFree releases the instance; the retain below
      // takes the reference that release gives up.
      out->flags = static_cast<uint16_t>(FeType::Instance);
      out->inst = s->q;
      if (feInstOps.retain) feInstOps.retain(s->q);
      return;
    case FeArgKind::Group: {
      // The added bit selects the conversion for outputs, the counterpart of the one convertGroup
      // makes for inputs.
      convertWp(it, s->group, it.wp | 0x100);
      auto n = static_cast<int32_t>(it.items.size());
      // The array is made at full length first, then each element is built in place, with nested
      // groups recursing.
      feMakeArray(out, nullptr, n);
      for (int32_t k = 0; k < n; ++k) buildOut(it.items[k], &s->group[k], feGetPtr(out, k));
      return;
    }
    default: panic("%x: unknown outparam type in argexec", static_cast<unsigned>(it.kind)); return;
  }
}

// Gives popped operands back to the stack, as a failed call leaves them.
void giveBack(FeObj* operands, int32_t* popped) {
  // Index 0 holds the deepest operand, so pushing upwards restores the original order. Each
  // operand returns to the stack, and the zeroed count then keeps the destructor from freeing it.
  for (int32_t k = 0; k < *popped; ++k) fePushFree(&feOperandStack, &operands[k]);
  *popped = 0;
}

inline void release(FeObj* operands, int32_t* popped) {
  for (int32_t k = 0; k < *popped; ++k) feFree(&operands[k]);
  *popped = 0;
}

void pushBack(Call& call) { giveBack(call.operands, &call.popped); }
void release(Call& call) { release(call.operands, &call.popped); }

// Pushes a handler's one output; FE_LIMITCHECK, with the output released, when the
// stack is full.
int pushOut(const FeArgItem& it, FeArgSlot* s) {
  // Made in its slot: a copy just after the making stalls the processor.
  if (FeObj* slot = fePushSlot(&feOperandStack)) {
    // The slot is already on the stack, and buildOut gives it a valid value in each of its cases.
    buildOut(it, s, slot);
    return 0;
  }
  // The output is built even though it has no place to go, because building takes over the text or
  // object the handler gave, and freeing the value then releases it.
  FeObj v;
  buildOut(it, s, &v);
  feFree(&v);
  return FE_LIMITCHECK;
}

// Operands of a call through the quick path; an abandon thrown through the
// handler must not leak them.
struct ScalarOperands {
  // Only the first popped entries are owned; before the pop the copies belong to the stack and
  // popped is 0.
  FeObj v[FE_ARG_SCALAR_OPERANDS];
  int32_t popped = 0;
  ~ScalarOperands() { release(v, &popped); }
};

// Pushes a scalar signature's output, if any, and lets the operands go.
[[gnu::always_inline]] inline int pushResult(const FeArgCode* code, const FeArgSlot* out, ScalarOperands* operands) {
  const FeScalarPlan& plan = code->plan;
  int pushed = 0;
  if (plan.hasOut) {
    // Made in its slot: a copy just after the making stalls the processor.
    if (FeObj* slot = fePushSlot(&feOperandStack)) {
      // A scalar plan has no text, group or instance output, so the default is left with the real
      // kinds. An object is moved without a new reference, which means the handler must supply
      // one.
      switch (plan.out) {
        case FeArgKind::Obj:
          // A handler that wrote nothing leaves a null, never an empty value.
          if (out->obj.flags != 0) *slot = out->obj;
          else feMakeNull(slot);
          break;
        case FeArgKind::Bool: feMakeBool(slot, out->i); break;
        case FeArgKind::Int:
        case FeArgKind::Int16: feMakeInt(slot, out->i); break;
        default: feMakeReal(slot, out->r); break;
      }
    } else {
      FeObj lost;
      // buildOut wants a slot it may change, while out is read-only here.
      FeArgSlot held = *out;
      buildOut(code->outputs[0], &held, &lost);
      feFree(&lost);
      pushed = FE_LIMITCHECK;
    }
  }
  // Happens on a full stack too: the handler has already run, so the operands are spent and only
  // the output is lost.
  release(operands->v, &operands->popped);
  return pushed;
}

// The same call as argexec for scalar signatures, without the set-up that
// arrays, texts and groups need. Operands are converted before they are
// popped, so a conversion that fails leaves the stack as it was.
int argexecScalar(const FeOpEntry* op) {
  // A handler may make operators (a lazy marker, a plug-in's), which can
  // move the table holding op: after the call only the code is read.
  const FeArgCode* code = op->code;
  const FeScalarPlan& plan = code->plan;
  int32_t n = plan.operands;
  FeStack* stack = feOperandStack;
  // Tested before anything moves, so a short stack is left untouched.
  if (feStackDepth(stack) < n) return FE_STACKUNDERFLOW;
  ScalarOperands operands;
  // top is the index of the uppermost entry. With top = 4 and two operands, first is entry 3, and
  // entries 3 and 4 are copied in that order.
  const FeObj* first = feStackEntries(stack) + (stack->top + 1 - n);
  // Plain copies that take no references: until top is lowered the stack remains the owner.
  for (int32_t k = 0; k < n; ++k) operands.v[k] = first[k];

  FeArgSlot slots[FE_ARG_SCALAR_SLOTS];
  if (op->direct) {
    // Lowering top and setting popped belong together: they pass the operands from the stack to
    // this call, so that each has exactly one owner.
    stack->top -= n;
    operands.popped = n;
    std::memset(static_cast<void*>(&slots[0]), 0, sizeof slots[0]);
    int rc = op->direct(operands.v, &slots[0]);
    // ignoreResult is not consulted, because directFits refuses signatures that set it.
    if (rc != 0) {
      giveBack(operands.v, &operands.popped);
      return rc;
    }
    return pushResult(code, &slots[0], &operands);
  }
  const FeObj* v = operands.v;
  for (int32_t k = 0; k < plan.inputs; ++k) {
    FeArgSlot& s = slots[k];
    // Points into the local copies, which stay put when the stack changes during the handler.
    if (plan.steps[k] == FeScalarStep::Obj) {  // the commonest, tested first
      s.o = v++;
      continue;
    }
    switch (plan.steps[k]) {
      case FeScalarStep::Obj: s.o = v++; break;
      case FeScalarStep::Bool:
        // Returning here is harmless to the stack because nothing has been popped yet; popped is
        // 0, so the destructor frees nothing.
        if (!feIs(v, FeType::Bool)) return FE_TYPECHECK;
        s.i = feValBool(v++);
        break;
      case FeScalarStep::Int:
        if (!feIs(v, FeType::Int)) return FE_TYPECHECK;
        s.i = v++->i;
        break;
      case FeScalarStep::Num:
        if (feIs(v, FeType::Int)) s.r = v->i;
        else if (feIs(v, FeType::Real)) s.r = v->r;
        else return FE_TYPECHECK;
        ++v;
        break;
      case FeScalarStep::Param: s.param = op->param; break;
      case FeScalarStep::Const: s = plan.constant[k]; break;
    }
  }
  stack->top -= n;
  operands.popped = n;
  // Outputs follow inputs, so with two inputs the output is slot 2. It is cleared so that an
  // object the handler never writes has flags 0 and is pushed as null.
  FeArgSlot& out = slots[plan.inputs];
  if (plan.hasOut) std::memset(static_cast<void*>(&out), 0, sizeof out);

  int rc = op->handler(slots);
  if (rc != 0 && !code->ignoreResult) {
    giveBack(operands.v, &operands.popped);
    return rc;
  }
  return pushResult(code, &out, &operands);
}

int argexec(const FeOpEntry* op) {
  // Refers to the code block itself, not to the table entry, so it holds even if the handler
  // registers operators and the table moves.
  const FeArgCode& code = *op->code;
  if (code.scalar) return argexecScalar(op);
  int32_t n = code.operands;
  if (feStackDepth(feOperandStack) < n) return FE_STACKUNDERFLOW;
  Call call;
  call.op = op;
  if (n > kLocalOperands) {
    call.more.resize(static_cast<size_t>(n));
    call.operands = call.more.data();
  }
  FeObj* first = feStackEntries(feOperandStack) + (feOperandStack->top + 1 - n);
  // Moves the values with their references, so no counts change. From here on, in contrast to the
  // scalar path, each failure has to push the operands back.
  std::memcpy(static_cast<void*>(call.operands), first, sizeof(FeObj) * static_cast<size_t>(n));
  feOperandStack->top -= n;
  call.popped = n;

  size_t nIn = code.inputs.size(), nSlots = nIn + code.outputs.size();
  FeArgSlot local[kLocalSlots];
  std::vector<FeArgSlot> heap;
  FeArgSlot* slots = local;
  if (nSlots > kLocalSlots) {
    heap.resize(nSlots);
    slots = heap.data();
  }
  // Clears inputs and outputs together; a text or object output the handler skips then reads as
  // null.
  std::memset(static_cast<void*>(slots), 0, sizeof(FeArgSlot) * (nSlots > 0 ? nSlots : 1));

  for (size_t k = 0; k < nIn; ++k) {
    const FeArgItem& it = code.inputs[k];
    const FeObj* v = nullptr;
    // Stays null for constants and parameters, which use up no operand.
    if (!it.constant && it.kind != FeArgKind::Param) v = &call.operands[call.next++];
    if (int rc = convertIn(call, it, v, &slots[k])) {
      pushBack(call);
      return rc;
    }
  }
  for (size_t k = 0; k < code.outputs.size(); ++k) {
    const FeArgItem& it = code.outputs[k];
    // The handler receives ready storage for a group output and fills in its items; it does not
    // allocate the slots itself.
    if (it.kind == FeArgKind::Group) slots[nIn + k].group = call.groupStorage(it.items.size());
  }

  int rc = op->handler(slots);
  // With ignoreResult a nonzero return counts as success and the outputs are pushed. Conversion
  // errors above are still reported.
  if (rc != 0 && !code.ignoreResult) {
    pushBack(call);
    return rc;
  }
  int pushed = 0;
  for (size_t k = 0; k < code.outputs.size(); ++k) {
    // After the first failed push the remaining outputs are built and freed at once, so that what
    // they own is not lost. Outputs pushed earlier stay on the stack.
    if (pushed == 0) {
      pushed = pushOut(code.outputs[k], &slots[nIn + k]);
    } else {
      FeObj v;
      buildOut(code.outputs[k], &slots[nIn + k], &v);
      feFree(&v);
    }
  }
  release(call);
  return pushed;
}

// Compares the handler's list, which must finish with End, against the kinds the signature gives.
// Without a signature the list has to be empty. On a mismatch, why names the first parameter that
// differs, counted from 1.
bool sameKinds(const FeArgCode* code, const FeSlotKind* params, std::string* why) {
  std::vector<FeSlotKind> want;
  if (code) want = feArgSlotKinds(*code);
  size_t k = 0;
  for (; params[k] != FeSlotKind::End; ++k) {
    if (k >= want.size() || want[k] != params[k]) {
      *why = "parameter " + std::to_string(k + 1) + " is " + kindName(params[k]) + ", the signature gives " +
             (k < want.size() ? kindName(want[k]) : "nothing");
      return false;
    }
  }
  // Each listed parameter matched, but the signature has more; k is the first one the handler
  // lacks.
  if (k != want.size()) {
    *why = std::string("the signature gives ") + kindName(want[k]) + " as parameter " + std::to_string(k + 1);
    return false;
  }
  return true;
}

// A direct call reads each operand as its parameter's type: it fits a
// signature of operands of exactly those kinds, at most one output, and no
// ignored result (whose conversion errors the direct call could not tell
// from the handler's).
bool directFits(const FeArgCode* code, const FeSlotKind* params) {
  if (!code || !code->scalar || code->ignoreResult) return false;
  const FeScalarPlan& plan = code->plan;
  // Unequal counts mean that some input is a constant or a parameter, which takes no operand and
  // which a direct call would not receive.
  if (plan.inputs != plan.operands) return false;
  for (int32_t k = 0; k < plan.inputs; ++k) {
    // params is read without looking for End, so sameKinds must have accepted the list first, as
    // feMakeOpRaw sees to.
    FeSlotKind p = params[k];
    FeScalarStep s = plan.steps[k];
    if (!((p == FeSlotKind::Obj && s == FeScalarStep::Obj) || (p == FeSlotKind::Int && s == FeScalarStep::Int) ||
          (p == FeSlotKind::Real && s == FeScalarStep::Num)))
      return false;
  }
  return true;
}

}  // namespace

int feMakeOpRaw(FeObj* out, const char* name, int32_t length, FeThunk handler, const FeSlotKind* params,
                const char* signature, intptr_t param, FeDirect direct) {
  std::unique_ptr<FeArgCode> code;
  if (signature && *signature) {
    code = std::make_unique<FeArgCode>();
    // A bad signature is reported twice, in full on the console and as a short "W" message, before
    // the table or the name is touched.
    if (feArgCompile(signature, code.get()) != 0) {
      feOutf("[feMakeOp] Error: name '%.*s', argstr '%s'\n", length, name, signature);
      char warning[64];
      std::snprintf(warning, sizeof warning, "WError in defining op '%.31s'", name);
      feSeams.message(warning);
      return FE_SYNTAXERROR;
    }
  }
  std::string why;
  if (!sameKinds(code.get(), params, &why)) {
    // A handler that does not fit its signature would read the wrong slots.
    panic("[feMakeOp] handler of '%.*s' does not fit '%s': %s\n", length, name, signature ? signature : "",
          why.c_str());
    return FE_SYNTAXERROR;
  }
  // An operator value stores its index in 16 bits, so 65535 is the last usable one and a count of
  // 65536 means full.
  if (feOps.count > 0xFFFF) return FE_LIMITCHECK;
  FeObj nameValue;
  // Interned before the entry is claimed, so a full name table leaves feOps.count unchanged.
  if (int rc = feMakeName(&nameValue, name, length)) return rc;
  if (feOps.count >= feOps.cap)
    uAllocT(&feOps.entries, &feOps.cap, static_cast<int32_t>(feOps.cap + kTableStep));
  uint32_t index = feOps.count++;
  FeOpEntry* e = &feOps.entries[index];
  e->handler = handler;
  e->name = feValName(&nameValue);
  // One more than the number of slots: two inputs and one output give 4, while an operator without
  // a signature gets 0.
  e->codeLength = static_cast<uint16_t>(code ? code->inputs.size() + code->outputs.size() + 1 : 0);
  // The table takes ownership here; feOpTableFree deletes the code.
  e->code = code.release();
  e->signature = strMake(signature ? signature : "", signature ? static_cast<int32_t>(std::strlen(signature)) : 0,
                         nullptr);
  e->param = param;
  // A direct function that does not fit is dropped without a message, and calls go through the
  // handler instead.
  e->direct = direct && directFits(e->code, params) ? direct : nullptr;
  feMakeOpIdx(out, static_cast<uint16_t>(index));
  return 0;
}

int feInstallOpDictRaw(const FeObj* dict, const char* name, FeThunk handler, const FeSlotKind* params,
                       const char* signature, intptr_t param, FeDirect direct) {
  if (!feIs(dict, FeType::Dict)) return FE_TYPECHECK;
  FeObj op;
  auto length = static_cast<int32_t>(std::strlen(name));
  // The table entry comes first and is kept even if the dictionary step below fails.
  if (int rc = feMakeOpRaw(&op, name, length, handler, params, signature, param, direct)) return rc;
  FeObj key;
  if (int rc = feMakeName(&key, name, length)) return rc;
  int rc = 0;
  if (feEnterOps) {
    // Only the stored value needs the flag: it makes the interpreter see the entry as executable.
    op.flags |= FE_EXEC;
    // Looked up before the put, since afterwards the name would be found in any case. The new
    // definition goes in despite the warning.
    if (feDictFindValue(dict->dict, &key))
      feOutf("[feInstallOpDict] Warning: Operator %s defined more than once.\n", name);
    rc = feDictPut(dict, &key, &op);
  }
  // Looked up again after a possible put. When the put stored this operator the indexes agree, so
  // the mismatch is mainly for runs with feEnterOps off, where the dictionary still holds an
  // earlier index.
  const FeObj* held = feDictFindValue(dict->dict, &key);
  if (held && feIs(held, FeType::Operator) && held->u16 != op.u16) {
    const char* other;
    int32_t otherLength;
    if (!feOpNameText(held->u16, &other, &otherLength)) {
      other = "?";
      otherLength = 1;
    }
    // Logged only: the image check after the inits reports an image made
    // for other built-ins once, as an unreadable image.
    ++feOpMismatches;
    print("[feInstallOpDict] name mismatch %.*s!=%.*s\n", otherLength, other, length, name);
  }
  return rc;
}

// A C handler indexes its slots with the plug-in header's 16-byte union.
static_assert(sizeof(FeArgSlot) == 16 && alignof(FeArgSlot) == 8);

int32_t feInstallOpDS(const char* name, FeThunk handler, const char* signature, intptr_t param) {
  if (!name || !handler) return FE_TYPECHECK;
  std::vector<FeSlotKind> kinds;
  FeArgCode code;
  // A signature that does not compile is reported by the registration.
  if (signature && *signature && feArgCompile(signature, &code) == 0) kinds = feArgSlotKinds(code);
  kinds.push_back(FeSlotKind::End);
  return feInstallOpDictRaw(&feSystemDict, name, handler, kinds.data(), signature, param);
}

int feOpCall(const FeObj* op) {
  if (op->u16 >= feOps.count) return FE_UNDEFINED;
  const FeOpEntry* e = &feOps.entries[op->u16];
  // Without a signature the handler gets no slots and nothing is checked or popped for it; it has
  // to work on the operand stack itself.
  if (!e->code) return e->handler(nullptr);
  return e->code->scalar ? argexecScalar(e) : argexec(e);
}

bool feOpNameText(uint16_t index, const char** text, int32_t* length) {
  // On false neither output is written, so callers preset them or test the answer.
  if (index >= feOps.count) return false;
  feNameText(feOps.entries[index].name, text, length);
  return true;
}

int feOpPrint(const FeObj* op, int mode) {
  const char* text;
  int32_t n;
  // An unknown index prints nothing and still counts as success.
  if (!feOpNameText(op->u16, &text, &n)) return 0;
  if (mode == 0) feOutf("%.*s", n, text);
  else if (mode == 1) feOutf("--%.*s--", n, text);
  return 0;
}

int feOpEqual(const FeObj* a, const FeObj* b) {
  return feIs(b, FeType::Operator) && b->u16 == a->u16 ? 0 : FE_NOTEQUAL;
}

void feOpTableFree() {
  for (uint32_t k = 0; k < feOps.count; ++k) {
    delete feOps.entries[k].code;
    strFree(&feOps.entries[k].signature);
  }
  uAlloc(&feOps.entries, &feOps.cap, 0, 1);
  // Resets the count as well, so an operator value that outlives the table fails the range test in
  // feOpCall with FE_UNDEFINED.
  feOps = FeOpTable{};
}
