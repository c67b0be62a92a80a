// The operator table, registration of built-ins and the argument marshaller.
#pragma once

#include <cstdint>

#include "fe/argcode.h"
#include "fe/obj.h"

struct FeOpEntry {
  FeThunk handler;
  uint16_t name;
  uint16_t codeLength;  // items in the compiled signature, 0 without one
  FeArgCode* code;      // null when the signature is empty
  char* signature;  // the entry's own copy, for the registration list
  intptr_t param;  // the registration parameter, what a P item receives
  FeDirect direct;  // set when the signature lets the marshaller call it so
};

struct FeOpTable {
  FeOpEntry* entries;
  uint32_t cap;
  uint32_t count;
};
extern FE_HOT FeOpTable feOps;

// The dictionary built-ins go into (the interpreter's systemdict).
extern FeObj feSystemDict;
// Set while the dictionaries were built fresh rather than read from an
// image, and once start-up has finished: registration then enters names.
extern bool feEnterOps;
// Operators whose name in an image held another index; the image reader
// treats any as an unreadable image.
extern uint32_t feOpMismatches;

// Untyped registration; the typed templates below are what modules call.
// `params` lists the handler's parameters, checked against the signature.
int feMakeOpRaw(FeObj* out, const char* name, int32_t length, FeThunk handler, const FeSlotKind* params,
                const char* signature, intptr_t param, FeDirect direct = nullptr);
int feInstallOpDictRaw(const FeObj* dict, const char* name, FeThunk handler, const FeSlotKind* params,
                       const char* signature, intptr_t param, FeDirect direct = nullptr);

template <auto F>
int feMakeOp(FeObj* out, const char* name, int32_t length, const char* signature, intptr_t param = 0) {
  return feMakeOpRaw(out, name, length, FeHandler<F>::call, FeHandler<F>::kinds, signature, param,
                     FeHandler<F>::direct);
}
template <auto F>
int feInstallOpDict(const FeObj* dict, const char* name, const char* signature, intptr_t param = 0) {
  return feInstallOpDictRaw(dict, name, FeHandler<F>::call, FeHandler<F>::kinds, signature, param,
                            FeHandler<F>::direct);
}
template <auto F>
int feInstallOpDS(const char* name, const char* signature, intptr_t param = 0) {
  return feInstallOpDictRaw(&feSystemDict, name, FeHandler<F>::call, FeHandler<F>::kinds, signature, param,
                            FeHandler<F>::direct);
}

// The same for a handler that reads its slots itself (plug-ins written in C):
// one slot per signature item, inputs then outputs, as the signature says.
extern "C" int32_t feInstallOpDS(const char* name, FeThunk handler, const char* signature, intptr_t param);

// Runs an operator: the marshaller with its signature, else the bare handler.
int feOpCall(const FeObj* op);
inline uint16_t feOpIndex(const FeObj* op) { return op->u16; }
int feOpPrint(const FeObj* op, int mode);
int feOpEqual(const FeObj* a, const FeObj* b);
// The operator's name text; false for an index outside the table.
bool feOpNameText(uint16_t index, const char** text, int32_t* length);
void feOpTableFree();
