// The executor: any text a user or a plug-in hands the interpreter, run by
// the scanner under stopped. Built-ins that reach the file system, plug-in
// libraries or the clock are replaced by stand-ins that fail harmlessly, and
// a budget of steps ends script that would run for ever. Besides crashes,
// leaks and sanitizer reports, a run whose stopped returns with the
// execution or local-scope stack not as it found them fails.
#include <cstdint>
#include <cstdlib>

#include "app/log.h"
#include "fe/exec.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "fe/string.h"

namespace {

constexpr int64_t kStepBudget = 200000;

// Every built-in that opens, reads, writes or runs files, loads plug-in
// libraries, switches the language image or reads the clock.
constexpr const char* kHarmful[] = {
    "file",      "run",         "closefile", "currentfile", "resetfile", "flushfile", "bytesavailable",
    "status",    "write",       "writestring", "writehexstring", "readline", "read", "aInclude",
    "aLoad",     "aUnload",     "aChangeLang", "prompt", "echo", "usertime", "quit",
};

int standIn() { return FE_INVALIDFILEACCESS; }

struct Entered {
  int32_t exec, local;
} entered;

int enter() {
  entered = {feStackDepth(feExecStack), feStackDepth(feLocalStack)};
  return 0;
}

// Runs just after stopped: the stacks stopped must have put back.
int check() {
  const FeObj* top = feStackPeek(feOperandStack, 0);
  if (!top || !feIs(top, FeType::Bool)) std::abort();
  if (feStackDepth(feExecStack) != entered.exec || feStackDepth(feLocalStack) != entered.local) std::abort();
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > FE_STRING_MAX) return 0;
  feHooks.write = [](const char*, int32_t) {};
  feHooks.message = [](const char*) {};
  uUiEventHook = [](int32_t, int64_t, int64_t, void*) { return 1; };
  if (feInitFresh() != 0) std::abort();
  for (const char* name : kHarmful) feInstallOpDS<standIn>(name, "");
  feInstallOpDS<enter>("kxEnter", "");
  feInstallOpDS<check>("kxCheck", "");

  FeObj text;
  feMakeString(&text, data, static_cast<int32_t>(size));
  text.flags |= FE_EXEC;
  fePushFree(&feOperandStack, &text);
  feFuzzStepsLeft = kStepBudget;
  // Text after kxCheck keeps the source on the execution stack while it runs.
  feExecute("kxEnter stopped kxCheck 0 pop");
  feFuzzStepsLeft = -1;
  feStackClear(feOperandStack);
  feClose();
  return 0;
}
