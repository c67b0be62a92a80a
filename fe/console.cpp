/*
 * Carries the interpreter's printed text to the console seam, or to a procedure that aOut has
 * installed. The printing operators format a value with fePrint, and feConsoleWrite decides where
 * bytes go. While the redirect procedure runs, a flag sends its own output straight to the
 * console, so it can't call itself. Wrapping applies only between the start and end of one
 * printWrapped call.
 */
#include "fe/console.h"

#include <cstdio>

#include "fe/coreop.h"
#include "fe/dict.h"
#include "fe/exec.h"
#include "fe/op.h"
#include "fe/stack.h"
#include "fe/string.h"

namespace {

FeObj redirect;
bool redirecting;
int32_t wrapLimit;
int32_t wrapCount;

constexpr int32_t kWrapColumns = 60;

// Runs the redirect procedure with the text, as "exec" would run it.
void toRedirect(const char* bytes, int32_t n) {
  // The string and the procedure go on the operand stack in the order "exec" expects, the
  // procedure on top.
  FeObj s, exec;
  if (feMakeString(&s, bytes, n) != 0) return;
  if (fePushFree(&feOperandStack, &s) != 0) {
    feFree(&s);
    return;
  }
  fePushOpStack(&redirect);
  if (feDictGetName(&feSystemDict, "exec", &exec) != 0) return;
  // Output of the procedure itself goes to the console, not round again.
  struct Guard {
    Guard() { redirecting = true; }
    ~Guard() { redirecting = false; }
  } guard;
  feExecObj(&exec);
  feFree(&exec);
}

void newline() { feConsoleWrite("\r", 1); }

int printed(const FeObj* v, int mode) {
  int rc = fePrint(v, mode);
  newline();
  return rc;
}

// The limit is cleared before the closing line end, so that one is not counted.
int printWrapped(const FeObj* v) {
  wrapLimit = kWrapColumns;
  wrapCount = 0;
  int rc = fePrint(v, 1);
  wrapLimit = 0;
  newline();
  return rc;
}

// Every operand from the top down; an interrupt stops the listing early.
int listStack(bool wrapped) {
  for (int32_t i = feOperandStack->top; i >= 0; --i) {
    if (feSeams.pollAttn()) break;
    if (i > feOperandStack->top) continue;  // a redirect procedure ate entries
    FeObj v;
    // The counted copy keeps the value alive if printing runs a redirect procedure that pops the
    // original.
    feDup(feStackEntries(feOperandStack) + i, &v);
    if (wrapped) printWrapped(&v);
    else printed(&v, 0);
    feFree(&v);
  }
  return 0;
}

// The new value is copied before the old one is released. Installing null turns the redirect off.
int opAOut(const FeObj* v) {
  FeObj copy;
  feDup(v, &copy);
  feFree(&redirect);
  redirect = copy;
  return 0;
}
int opPrint(const FeObj* v) { return fePrint(v, 0); }
int opEq(const FeObj* v) { return printed(v, 0); }
int opEqEq(const FeObj* v) { return printWrapped(v); }
int opStack() { return listStack(false); }
int opPStack() { return listStack(true); }
int opPrompt() {
  feConsoleWrite("PS>", 3);
  return 0;
}

}  // namespace

void feConsoleWrite(const char* bytes, int32_t n) {
  if (n <= 0) return;
  if (!redirecting && redirect.flags != 0 && !feIs(&redirect, FeType::Null) && feOperandStack) {
    toRedirect(bytes, n);
    return;
  }
  // Lines break between pieces, not inside one: with 50 bytes counted, a piece of 11 makes 61 and
  // gets a line end first.
  if (wrapLimit > 0) {
    wrapCount += n;
    if (wrapCount > wrapLimit) {
      wrapCount = 0;
      feSeams.write("\r", 1);
    }
  }
  feSeams.write(bytes, n);
}

void feConsoleReset() {
  // Zero flags mean the redirect was never set, so there is nothing to free.
  if (redirect.flags != 0) feFree(&redirect);
  feMakeNull(&redirect);
  wrapLimit = wrapCount = 0;
}

constexpr FeOpDef kConsoleDefs[] = {
    feOpDef<opAOut>("aOut", "!O"),
    feOpDef<opPrint>("print", "O"),
    feOpDef<opEq>("=", "O"),
    feOpDef<opEqEq>("==", "O"),
    feOpDef<opStack>("stack", ""),
    feOpDef<opPStack>("pstack", ""),
    feOpDef<opPrompt>("prompt", ""),
};

std::span<const FeOpDef> feConsoleOpDefs() { return kConsoleDefs; }
