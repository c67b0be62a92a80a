// Argument signatures of built-ins: the compiled form, the slots a handler
// receives, and the typed bridge from a C++ handler to those slots.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fe/obj.h"

// Item kinds of a signature.
enum class FeArgKind : uint8_t {
  Obj = 1,        // O
  Bool = 2,       // B
  Text = 3,       // S
  Int = 4,        // I L l
  Real = 5,       // R
  Group = 6,      // A{...} AP{...} AV{...}
  Double = 7,     // D
  Param = 8,      // P
  Inst = 9,       // Q
  IntArray = 10,  // AI AL Al
  RealArray = 11, // AR AD
  TextArray = 13, // AS
  Int16 = 16,     // i
  IntArrayI = 17, // Ai
  CText = 18,     // C
};

struct FeText {
  const char* text;
  int32_t length;
};
// A text a handler returns; it allocates it with uAlloc or strMake and the
// marshaller frees it.
struct FeTextOut {
  char* text;
  int32_t length;
};
struct FeIntArray {
  int32_t count;
  const int32_t* values;
};
struct FeRealArray {
  int32_t count;
  const double* values;
};
struct FeTextArray {
  int32_t count;
  const FeText* texts;
};

// One converted input or one output's storage.
union FeArgSlot {
  int32_t i;
  double r;
  intptr_t param;
  FeText s;
  FeTextOut sout;
  const char* c;
  char* cout;
  void* q;
  const FeObj* o;
  FeObj obj;
  FeIntArray ai;
  FeRealArray ar;
  FeTextArray as;
  FeArgSlot* group;  // a group's storage: one slot per item
};

// What a handler parameter is, as the signature and the C++ type both say.
enum class FeSlotKind : uint8_t {
  End,
  Obj, ObjOut, Int, IntOut, Real, RealOut, Text, TextOut, CText, CTextOut,
  Param, Inst, InstOut, IntArray, RealArray, TextArray, GroupIn, GroupOut,
};

struct FeArgItem {
  FeArgKind kind;
  bool output;
  bool constant;
  uint8_t wp;          // AP: 1 (point), AV: 2 (vector), else 0
  int32_t ivalue;      // B, I, L, l, i constants
  double rvalue;       // R, D constants
  std::string text;    // S, C constants; the class of Q[...]
  std::vector<FeArgItem> items;  // a group's items
};

// Bounds of a signature the quick path takes.
constexpr int32_t FE_ARG_SCALAR_OPERANDS = 6;
constexpr size_t FE_ARG_SCALAR_SLOTS = 8;

// A scalar signature as the quick path reads it: one step per input and the
// output's kind, in a few bytes beside each other rather than spread over
// the items.
enum class FeScalarStep : uint8_t { Obj, Bool, Int, Num, Param, Const };
struct FeScalarPlan {
  uint8_t inputs;
  uint8_t operands;
  bool hasOut;
  FeArgKind out;
  FeScalarStep steps[FE_ARG_SCALAR_SLOTS];
  FeArgSlot constant[FE_ARG_SCALAR_SLOTS];  // what a Const step passes
};

struct FeArgCode {
  bool ignoreResult;
  // Every input a number, boolean, value or parameter and at most one such
  // output, within the small fixed bounds the marshaller's quick path holds.
  bool scalar;
  int32_t operands;  // popped by a call
  std::vector<FeArgItem> inputs;
  std::vector<FeArgItem> outputs;
  std::string comment;
  FeScalarPlan plan;  // filled when scalar
};

// The kinds that convert without storage of their own.
constexpr bool feArgScalarKind(FeArgKind k) {
  return k == FeArgKind::Obj || k == FeArgKind::Bool || k == FeArgKind::Int || k == FeArgKind::Int16 ||
         k == FeArgKind::Real || k == FeArgKind::Double;
}

// Compiles a signature; FE_SYNTAXERROR when it does not follow the grammar or does not
// fit the compiler's bounds (256 items a side, 16 open groups, 256 areas).
int feArgCompile(const char* signature, FeArgCode* code);
// The handler's parameter list the compiled signature asks for.
std::vector<FeSlotKind> feArgSlotKinds(const FeArgCode& code);

// Typed handlers. Each parameter type stands for one slot kind.
template <class T>
struct FeArgOf;
#define FE_ARG_OF(T, K, EXPR)                            \
  template <>                                          \
  struct FeArgOf<T> {                                  \
    static constexpr FeSlotKind kind = FeSlotKind::K;  \
    static T get(FeArgSlot& s) { return EXPR; }        \
  }
FE_ARG_OF(const FeObj*, Obj, s.o);
FE_ARG_OF(FeObj*, ObjOut, &s.obj);
FE_ARG_OF(int32_t, Int, s.i);
FE_ARG_OF(int32_t*, IntOut, &s.i);
FE_ARG_OF(double, Real, s.r);
FE_ARG_OF(double*, RealOut, &s.r);
FE_ARG_OF(FeText, Text, s.s);
FE_ARG_OF(FeTextOut*, TextOut, &s.sout);
FE_ARG_OF(const char*, CText, s.c);
FE_ARG_OF(char**, CTextOut, &s.cout);
FE_ARG_OF(intptr_t, Param, s.param);
FE_ARG_OF(void*, Inst, s.q);
FE_ARG_OF(void**, InstOut, &s.q);
FE_ARG_OF(FeIntArray, IntArray, s.ai);
FE_ARG_OF(FeRealArray, RealArray, s.ar);
FE_ARG_OF(FeTextArray, TextArray, s.as);
FE_ARG_OF(const FeArgSlot*, GroupIn, s.group);
FE_ARG_OF(FeArgSlot*, GroupOut, s.group);
#undef FE_ARG_OF

using FeThunk = int (*)(FeArgSlot* slots);
// A handler called straight from its popped operands, each read as its
// parameter type reads it, the output into *out: FE_TYPECHECK, before the
// handler runs, when an operand is not of that type. Only for signatures
// whose every item is an operand of that type (see the marshaller).
using FeDirect = int (*)(const FeObj* operands, FeArgSlot* out);

template <class T>
struct FeDirectArg {
  static constexpr bool fits = false;
};
template <>
struct FeDirectArg<const FeObj*> {
  static constexpr bool fits = true;
  static bool ok(const FeObj*) { return true; }
  static const FeObj* get(const FeObj* v, FeArgSlot*) { return v; }
};
template <>
struct FeDirectArg<int32_t> {
  static constexpr bool fits = true;
  static bool ok(const FeObj* v) { return feIs(v, FeType::Int); }
  static int32_t get(const FeObj* v, FeArgSlot*) { return v->i; }
};
template <>
struct FeDirectArg<double> {
  static constexpr bool fits = true;
  static bool ok(const FeObj* v) { return feIs(v, FeType::Int) || feIs(v, FeType::Real); }
  static double get(const FeObj* v, FeArgSlot*) { return feIs(v, FeType::Int) ? v->i : v->r; }
};
#define FE_DIRECT_OUT(T, EXPR)                                  \
  template <>                                                   \
  struct FeDirectArg<T> {                                       \
    static constexpr bool fits = true;                          \
    static bool ok(const FeObj*) { return true; }               \
    static T get(const FeObj*, FeArgSlot* out) { return EXPR; } \
  }
FE_DIRECT_OUT(FeObj*, &out->obj);
FE_DIRECT_OUT(int32_t*, &out->i);
FE_DIRECT_OUT(double*, &out->r);
#undef FE_DIRECT_OUT

template <auto F>
struct FeHandler;
template <class... A, int (*F)(A...)>
struct FeHandler<F> {
  static constexpr FeSlotKind kinds[] = {FeArgOf<A>::kind..., FeSlotKind::End};
  static int call(FeArgSlot* slots) { return callWith(slots, std::index_sequence_for<A...>{}); }

 private:
  template <size_t... I>
  static int callWith([[maybe_unused]] FeArgSlot* slots, std::index_sequence<I...>) {
    return F(FeArgOf<A>::get(slots[I])...);
  }
  static int directCall(const FeObj* operands, FeArgSlot* out) {
    return directWith(operands, out, std::index_sequence_for<A...>{});
  }
  // Operands stand first, in order; an output parameter is the last.
  template <size_t... I>
  static int directWith([[maybe_unused]] const FeObj* operands, [[maybe_unused]] FeArgSlot* out,
                        std::index_sequence<I...>) {
    if (!(FeDirectArg<A>::ok(operands + I) && ...)) return FE_TYPECHECK;
    return F(FeDirectArg<A>::get(operands + I, out)...);
  }

 public:
  static constexpr FeDirect direct = [] {
    if constexpr ((FeDirectArg<A>::fits && ...)) return &directCall;
    else return static_cast<FeDirect>(nullptr);
  }();
};
