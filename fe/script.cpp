/*
 * Runs script code from C++: a procedure is named, its operands are pushed and feExecObjX executes
 * it, while feProcRunInt formats a short text for feExecuteX.
 */
#include "fe/script.h"

#include <cstdio>

#include "fe/dict.h"
#include "fe/exec.h"
#include "fe/name.h"
#include "fe/stack.h"

int feProcRun(const char* name) {
  FeObj proc;
  if (int rc = feMakeNameX(&proc, name)) return rc;
  return feExecObjX(&proc);
}

int feProcRunWith(const char* name, const FeObj* operand) {
  if (fePushOpStack(operand)) return FE_LIMITCHECK;
  return feProcRun(name);
}

int feProcRunValues(const char* name, const FeObj* values, int32_t count) {
  const int32_t depth = feStackDepth(feOperandStack);
  int rc = 0;
  for (int32_t i = 0; i < count && rc == 0; ++i) rc = fePushOpStack(&values[i]) ? FE_LIMITCHECK : 0;
  if (rc == 0) rc = feProcRun(name);
  const int32_t now = feStackDepth(feOperandStack);
  // Done after a failure too, so operands pushed before it do not stay behind.
  if (now > depth) fePopN(feOperandStack, now - depth);
  return rc;
}

int feProcRunInt(const char* format, int32_t n) {
  // snprintf cuts longer text at 63 characters, so formats must stay short.
  char text[64];
  std::snprintf(text, sizeof text, format, static_cast<int>(n));
  return feExecuteX(text);
}

void feRunStart() {
  FeObj key, v;
  // Without a "start" entry nothing runs.
  if (feMakeName(&key, "start", 5) != 0 || feDictLoad(&key, &v) != 0) return;
  // Nobody sees the result: an error that ends "start" is reported, as
  // handleerror reports it, not one the script caught itself.
  feExecObjX(&v);
  feFree(&v);
}
