// The executor: any text a user or a plug-in hands the interpreter, run by
// the scanner under stopped. Built-ins that reach the file system, plug-in
// libraries or the clock are replaced by stand-ins that fail harmlessly, and
// a budget of steps ends script that would run for ever. Besides crashes,
// leaks and sanitizer reports, a run whose stopped returns with the
// execution or local-scope stack not as it found them fails, and so does a
// run whose outcome (operand stack, error, the stacks $error recorded)
// differs from the same text's run with every procedure stepped plainly,
// one element a step from its own entry: the quick forms may only be
// quicker, also on procedures that change while they run.
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#include "base/log.h"
#include "fe/array.h"
#include "fe/dict.h"
#include "fe/exec.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "fe/string.h"
#include "text/bom.h"

namespace {

constexpr int64_t kStepBudget = 200000;
// Plain steps are single elements: a script the quick run finished within
// its budget gets this many, and is compared only when it finishes in them.
constexpr int64_t kPlainStepBudget = 20 * kStepBudget;

// Every built-in that opens, reads, writes or runs files, loads plug-in
// libraries, writes or switches the compiled image, or reads the clock.
constexpr const char* kHarmful[] = {
    "file",      "run",         "closefile", "currentfile", "resetfile", "flushfile", "bytesavailable",
    "status",    "write",       "writestring", "writehexstring", "readline", "read", "aInclude",
    "aLoad",     "aUnload",     "aChangeLang", "aBOut", "prompt", "echo", "usertime", "quit",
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

// Script can store a container into itself, or into one it holds; counted
// references never free such a cycle, and the leak checker would report it.
// Emptying every array and dictionary alive breaks the cycles, so that only
// values the interpreter lost are reported.
void breakCycles() {
  // Each body is held by a counted value while the others are emptied.
  std::vector<FeObj> held;
  auto hold = [&](auto* body) {
    ++body->head.ref;
    FeObj v{};
    if constexpr (std::is_same_v<decltype(body), FeArray*>) {
      v.arr = body;
      v.flags = static_cast<uint16_t>(FeType::Array);
    } else {
      v.dict = body;
      v.flags = static_cast<uint16_t>(FeType::Dict);
    }
    held.push_back(v);
  };
  for (FeArray* a : feFuzzArrays()) hold(a);
  for (FeDict* d : feFuzzDicts()) hold(d);
  for (FeObj& v : held) {
    if (feIs(&v, FeType::Array)) {
      for (int32_t k = 0; k < v.arr->length; ++k) {
        feFree(&feArrElems(v.arr)[k]);
        feMakeNull(&feArrElems(v.arr)[k]);
      }
    } else {
      // Keys too: a dictionary may be a key in itself.
      for (int32_t k = 0; k < v.dict->cap; ++k) {
        FeSlot* slot = &v.dict->slots[k];
        if (feTypeOf(&slot->key) == FeType::Empty) continue;
        feFree(&slot->key);
        feFree(&slot->value);
        slot->key = FeObj{};
        slot->value = FeObj{};
      }
      v.dict->count = 0;
    }
  }
  for (FeObj& v : held) feFree(&v);
}

// A value as text for comparing two runs: bodies by content to a small
// depth (a body's address differs between runs), dictionaries by count.
void describe(const FeObj* v, int depth, std::string* out) {
  char text[64];
  std::snprintf(text, sizeof text, "%d%c", static_cast<int>(feTypeOf(v)), feIsExec(v) ? 'x' : ' ');
  *out += text;
  switch (feTypeOf(v)) {
    case FeType::Bool:
    case FeType::Operator: std::snprintf(text, sizeof text, "%u", v->u16); break;
    case FeType::Int: std::snprintf(text, sizeof text, "%d", v->i); break;
    case FeType::Real: std::snprintf(text, sizeof text, "%" PRIx64, v->bits); break;
    case FeType::Name: {
      const char* name;
      int32_t length;
      feValNameStr(v, &name, &length);
      out->append(name, static_cast<size_t>(length));
      text[0] = 0;
      break;
    }
    case FeType::String:
      out->append(reinterpret_cast<const char*>(feStrBytes(v->str)) + v->start, v->len);
      text[0] = 0;
      break;
    case FeType::Dict: std::snprintf(text, sizeof text, "<%u>", v->dict->count); break;
    case FeType::Array:
      *out += '[';
      for (int32_t k = 0; depth > 0 && k < v->len && k < 40; ++k) {
        describe(feArrElems(v->arr) + v->start + k, depth - 1, out);
        *out += ' ';
      }
      std::snprintf(text, sizeof text, "]%u", v->len);
      break;
    default: text[0] = 0; break;
  }
  *out += text;
  *out += '\n';
}

void describeError(const char* key, std::string* out) {
  FeObj v;
  if (feDictGetName(&feErrorState, key, &v) != 0) return;
  *out += key;
  *out += ": ";
  describe(&v, 3, out);
  feFree(&v);
}

// Runs the text once, plainly or not; false when it ran out of steps. The
// outcome goes to *out.
bool runOnce(const uint8_t* data, size_t size, bool plain, std::string* out) {
  feFuzzResetUniqueIds();
  if (feInitFresh() != 0) std::abort();
  for (const char* name : kHarmful) feInstallOpDS<standIn>(name, "");
  bomDatabaseInit();  // built-ins on script values alone
  // The wrapper {enter stopped check} holds its operators as values, in no
  // dictionary, so that no script can call them.
  FeObj wrapper, parts[3];
  feMakeOp<enter>(&parts[0], "enter", 5, "");
  feMakeOp<check>(&parts[2], "check", 5, "");
  parts[0].flags |= FE_EXEC;
  parts[2].flags |= FE_EXEC;
  feDictGetName(&feSystemDict, "stopped", &parts[1]);
  feMakeArray(&wrapper, parts, 3);
  wrapper.flags |= FE_EXEC;

  FeObj text;
  feMakeString(&text, data, static_cast<int32_t>(size));
  text.flags |= FE_EXEC;
  fePushFree(&feOperandStack, &text);
  feFuzzPlainSteps = plain;
  feFuzzStepsLeft = plain ? kPlainStepBudget : kStepBudget;
  int rc = feExecObj(&wrapper);
  bool finished = feFuzzStepsLeft != 0;
  feFuzzStepsLeft = -1;
  feFuzzPlainSteps = false;
  feFree(&wrapper);
  if (finished) {
    *out = "rc " + std::to_string(rc) + "\n";
    for (int32_t k = 0; k < feStackDepth(feOperandStack); ++k) describe(feStackEntries(feOperandStack) + k, 3, out);
    for (const char* key : {"newerror", "errorname", "command", "ostack", "estack"}) describeError(key, out);
  }
  breakCycles();
  feStackClear(feOperandStack);
  feClose();
  return finished;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > FE_STRING_MAX) return 0;
  feSeams.write = [](const char*, int32_t) {};
  feSeams.message = [](const char*) {};
  // Overflow reports are expected here: taken, and kept out of the output.
  logSeams.uiEvent = [](int32_t, int64_t, int64_t, void*) { return 1; };
  logSeams.consoleWrite = [](const char*, int32_t) { return true; };
  std::string quick, plain;
  if (!runOnce(data, size, false, &quick) || !runOnce(data, size, true, &plain)) return 0;
  if (quick != plain) {
    std::fprintf(stderr, "quick run:\n%s\nplain run:\n%s\n", quick.c_str(), plain.c_str());
    std::abort();
  }
  return 0;
}
