// The core built-ins: the one ordered list through which the interpreter's
// own operators are registered, and the arithmetic, comparison, logic,
// conversion, stack, control and debugging operators themselves.
#pragma once

#include <cstdint>
#include <span>

#include "fe/op.h"

// One built-in as its module offers it to the ordered registration.
using FeOpInstallFn = int (*)(const FeObj* dict, const char* name, const char* signature, intptr_t param);
struct FeOpDef {
  const char* name;
  const char* signature;
  FeOpInstallFn install;
};
template <auto F>
constexpr FeOpDef feOpDef(const char* name, const char* signature) {
  return {name, signature, &feInstallOpDict<F>};
}

// The built-ins each interpreter module offers; the core list decides their
// order.
std::span<const FeOpDef> feExecOpDefs();
std::span<const FeOpDef> feSeqOpDefs();
std::span<const FeOpDef> feDictOpDefs();
std::span<const FeOpDef> feConsoleOpDefs();
std::span<const FeOpDef> feFileOpDefs();
std::span<const FeOpDef> feScanOpDefs();
std::span<const FeOpDef> feImageOpDefs();

// Number of core built-ins; the error handler, "recorderror" and the control
// markers follow them.
constexpr uint32_t FE_CORE_OPS = 153;

// Registers the core built-ins in systemdict in their fixed order. A name the
// list does not find in any module, or one offered twice, is reported as an
// internal error and the result is FE_UNIMPLEMENTED: images would bind the wrong
// operators. Also puts the random generator back to its start state.
int feCoreOpsInit();
// Starts the clock "usertime" counts from.
void feCoreStartClock();

